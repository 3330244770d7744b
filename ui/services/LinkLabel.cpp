/*
 * A QLabel showing plain text that acts as a button: enter and leave events set m_hovered, and
 * applyLook builds the font and colour from that flag and the resting Look. A left-button release
 * inside the label emits clicked().
 */
#include "LinkLabel.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : LinkLabel(text, Look{}, parent) {}

LinkLabel::LinkLabel(const QString &text, Look resting, QWidget *parent) : QLabel(text, parent), m_resting(resting)
{
    setCursor(Qt::PointingHandCursor);
    setTextFormat(Qt::PlainText);
    applyLook();
}

void LinkLabel::setRestingLook(Look look)
{
    m_resting = look;
    applyLook();
}

// Hovered uses bold, underline and hoverColor(); resting uses m_resting, and an invalid resting
// colour clears the style sheet so the palette colour shows again.
void LinkLabel::applyLook()
{
    QFont f = font();
    QString color;
    if (m_hovered) {
        f.setBold(true);
        f.setUnderline(true);
        color = hoverColor().name();
    } else {
        f.setBold(m_resting.bold);
        f.setUnderline(m_resting.underline);
        if (m_resting.color.isValid())
            color = m_resting.color.name();
    }
    setFont(f);
    // A style sheet on the label itself wins over the application's style.
    setStyleSheet(color.isEmpty() ? QString() : QStringLiteral("QLabel { color: %1; }").arg(color));
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    applyLook();
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    m_hovered = false;
    applyLook();
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the label before release emits nothing, and neither does a click
    // on a disabled label.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
