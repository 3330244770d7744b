#pragma once

#include <QColor>
#include <QLabel>

// A label that acts as a button. While the mouse is over it the text is blue
// (0, 118, 236), bold and underlined; when it leaves, the resting colour and
// style come back. Clicking emits clicked(); a disabled label does nothing.
class LinkLabel : public QLabel
{
    Q_OBJECT
public:
    struct Look
    {
        QColor color;          // invalid: the palette's text colour
        bool bold = true;
        bool underline = false;
    };

    explicit LinkLabel(const QString &text, QWidget *parent = nullptr);
    LinkLabel(const QString &text, Look resting, QWidget *parent = nullptr);

    static QColor hoverColor() { return QColor(0, 118, 236); }
    void setRestingLook(Look look);
    bool isHovered() const { return m_hovered; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyLook();

    Look m_resting;
    bool m_hovered = false;
};
