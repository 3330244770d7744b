#pragma once

#include <QPlainTextEdit>

#include <functional>

class QLabel;

// The bold header with its explaining line at the top of the SMS windows.
QWidget *smsHeader(const QString &title, const QString &line, QWidget *parent);

// A text box that refuses typed characters once its text has reached the
// SMS length limit (Backspace still works). Pasting and setting the text are
// not limited. `beforeKey` runs before every typed key is judged.
class LimitedTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit LimitedTextEdit(QWidget *parent = nullptr);
    std::function<void()> beforeKey;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    bool full() const;
};
