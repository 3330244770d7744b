/*
 * Shared widgets for the SMS windows: a builder for a row of action buttons, and a plain text box
 * that refuses further typed or IME-committed text once SmsComposer judges its length full.
 */
#include "SmsWidgets.h"

#include "SmsComposer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>

QList<QPushButton *> addButtonRow(QWidget *owner, QBoxLayout *layout,
                                  const QList<std::pair<QString, std::function<void()>>> &buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    QList<QPushButton *> out;
    for (const auto &[caption, action] : buttons) {
        auto *b = new QPushButton(caption, owner);
        // Keeps Enter in dialogs from pressing these buttons.
        b->setAutoDefault(false);
        // With `owner` as the context, the action is disconnected once the owner is destroyed.
        QObject::connect(b, &QPushButton::clicked, owner, action);
        row->addWidget(b);
        out << b;
    }
    layout->addLayout(row);
    return out;
}

LimitedTextEdit::LimitedTextEdit(QWidget *parent) : QPlainTextEdit(parent), m_limit(SmsComposer::MaxLength) {}

bool LimitedTextEdit::full() const
{
    return !SmsComposer::acceptsTyping(SmsComposer::length(toPlainText()), m_limit);
}

void LimitedTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (beforeKey)
        beforeKey();
    // Key chords with Ctrl, Alt or Meta, and keys without printable text such as Backspace and the
    // arrows, pass even when the box is full.
    const bool typesText = !event->text().isEmpty() && event->text().at(0).isPrint()
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((typesText || newLine) && full()) {
        QApplication::beep(); // refused, and heard so
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void LimitedTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty() && full()) {
        // An input method's commit is dropped but its preedit is kept, so the composition stays on
        // screen while no text is added.
        QInputMethodEvent cleared(event->preeditString(), event->attributes());
        QPlainTextEdit::inputMethodEvent(&cleared);
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}
