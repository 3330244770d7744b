#pragma once

#include <QList>
#include <QWidget>

class LinkLabel;

// The "界面" page of the settings window: ten links "风格(一)" to "风格(十)"
// for the styles 0 to 9. A click applies the style at once and stores it.
class TF_JM : public QWidget
{
    Q_OBJECT
public:
    explicit TF_JM(QWidget *parent = nullptr);

    const QList<LinkLabel *> &styleLinks() const { return m_links; }

private:
    QList<LinkLabel *> m_links;
};
