#include "SmsWidgets.h"

#include "SmsComposer.h"

#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

QWidget *smsHeader(const QString &title, const QString &line, QWidget *parent)
{
    auto *box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(box);
    auto *t = new QLabel(title, box);
    QFont f = t->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    t->setFont(f);
    layout->addWidget(t);
    layout->addWidget(new QLabel(line, box));
    return box;
}

LimitedTextEdit::LimitedTextEdit(QWidget *parent) : QPlainTextEdit(parent) {}

bool LimitedTextEdit::full() const
{
    return !SmsComposer::acceptsTyping(SmsComposer::length(toPlainText()));
}

void LimitedTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (beforeKey)
        beforeKey();
    const bool typesText = !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((typesText || newLine) && full()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && full()) {
        QInputMethodEvent cleared(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&cleared);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}
