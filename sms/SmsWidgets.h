#pragma once

#include "WindowHeader.h"

#include <QList>
#include <QPlainTextEdit>

#include <functional>
#include <utility>

class QBoxLayout;
class QPushButton;

// A row of buttons at the right of `layout`, each running its action; Enter
// elsewhere in the window presses none of them. Returns the buttons in order.
QList<QPushButton *> addButtonRow(QWidget *owner, QBoxLayout *layout,
                                  const QList<std::pair<QString, std::function<void()>>> &buttons);

// A text box that refuses typed characters once its text has reached its
// length limit (one SMS, 70, unless set otherwise), with the system's beep
// (Backspace still works). Pasting and setting the text are not limited.
// `beforeKey` runs before every typed key is judged.
class LimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LimitedTextEdit(QWidget *parent = nullptr);
    std::function<void()> beforeKey;
    void setLimit(int characters) { m_limit = characters; }
    int limit() const { return m_limit; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool full() const;
    int m_limit;
};
