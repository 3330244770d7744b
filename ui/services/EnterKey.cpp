#include "EnterKey.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QErrorMessage>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProgressDialog>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QWizard>

#include "DateBox.h"

namespace {

const char *const JobProperty = "lumentaEnterDoesJob";
const char *const PressesProperty = "lumentaEnterPresses";
const char *const StaysProperty = "lumentaEnterStays";
const char *const EndsAtProperty = "lumentaEnterEndsAt";

bool isEnter(const QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(e);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Ctrl+Enter and Alt+Enter stay free for shortcuts.
    return !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Qt's own dialogs answer Enter with the default button they offer (a
// question's safe answer, a file dialog's 打开); the rule is for our windows.
bool isOurWindow(const QWidget *window)
{
    if (!window || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip)
        return false;
    return !(qobject_cast<const QMessageBox *>(window) || qobject_cast<const QFileDialog *>(window)
             || qobject_cast<const QInputDialog *>(window) || qobject_cast<const QPrintDialog *>(window)
             || qobject_cast<const QPageSetupDialog *>(window) || qobject_cast<const QPrintPreviewDialog *>(window)
             || qobject_cast<const QColorDialog *>(window) || qobject_cast<const QFontDialog *>(window)
             || qobject_cast<const QProgressDialog *>(window) || qobject_cast<const QErrorMessage *>(window)
             || qobject_cast<const QWizard *>(window));
}

bool insideGrid(const QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
    return false;
}

bool isReadOnly(const QWidget *w)
{
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->isReadOnly();
    if (auto *s = qobject_cast<const QAbstractSpinBox *>(w))
        return s->isReadOnly();
    if (auto *d = qobject_cast<const TypedDateBox *>(w))
        return d->isReadOnly();
    if (auto *t = qobject_cast<const QPlainTextEdit *>(w))
        return t->isReadOnly();
    if (auto *t = qobject_cast<const QTextEdit *>(w))
        return t->isReadOnly();
    return false;
}

bool isMultiLine(const QWidget *w)
{
    return qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w);
}

// Enter in a multi-line box breaks the line, except where a break would
// only make an empty line: in an empty box, or a second Enter at the end of
// the text (the empty line it made is taken back). There it moves on.
bool multiLineMovesOn(QWidget *box)
{
    QTextCursor cursor;
    QString text;
    if (auto *p = qobject_cast<QPlainTextEdit *>(box)) {
        cursor = p->textCursor();
        text = p->toPlainText();
    } else if (auto *t = qobject_cast<QTextEdit *>(box)) {
        cursor = t->textCursor();
        text = t->toPlainText();
    } else {
        return false;
    }
    if (text.isEmpty())
        return true;
    if (cursor.hasSelection() || !cursor.atEnd() || !text.endsWith(QLatin1Char('\n')))
        return false;
    cursor.deletePreviousChar();
    return true;
}

// The box whose part `w` is: the line edit of a date box is the date box's
// own typing place, so the search for the next box starts from the line edit.
QWidget *boxOf(QWidget *w)
{
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (EnterKey::isBox(p))
            return p;
    return nullptr;
}

QWidget *focusTarget(QWidget *w)
{
    while (w->focusProxy())
        w = w->focusProxy();
    return w;
}

// The next box after `from` in the focus order; `wrapped` tells whether the
// search went round past the window's last box to its first.
QWidget *nextBox(QWidget *from, bool *wrapped = nullptr)
{
    QWidget *window = from->window();
    QWidget *fromTarget = focusTarget(from);
    if (wrapped)
        *wrapped = false;
    for (QWidget *w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if (w == window && wrapped)
            *wrapped = true;
        if (w->window() != window || !EnterKey::isBox(w) || !w->isEnabled() || !w->isVisible())
            continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || isReadOnly(w) || insideGrid(w))
            continue;
        // A swipe or search box is where staff start, never a stop on the way
        // through a form: a second Enter there would run its job on nothing.
        if (w->property(JobProperty).isValid() && w->property(JobProperty).toInt() == int(EnterKey::AfterJob::Stay))
            continue;
        QWidget *target = focusTarget(w);
        if (target == fromTarget || !target->isEnabled() || isReadOnly(target))
            continue;
        return w;
    }
    return nullptr;
}

QPushButton *endButton(const QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->property(EndsAtProperty).toBool() && b->isEnabled() && b->isVisible())
            return b;
    return nullptr;
}

QPushButton *designatedButton(const QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->property(PressesProperty).toBool())
            return b;
    return nullptr;
}

// Takes every hidden default off the buttons of one of our windows.
void noDefaults(QWidget *window)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        const bool designated = b->property(PressesProperty).toBool();
        b->setAutoDefault(false);
        if (b->isDefault() != designated)
            b->setDefault(designated);
    }
}

class EnterRule : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Polish:
            if (auto *b = qobject_cast<QPushButton *>(watched); b && isOurWindow(b->window())
                && !b->property(PressesProperty).toBool())
                b->setAutoDefault(false);
            // Tab leaves a multi-line box (no tab characters typed into a note).
            if (auto *p = qobject_cast<QPlainTextEdit *>(watched))
                p->setTabChangesFocus(true);
            else if (auto *t = qobject_cast<QTextEdit *>(watched))
                t->setTabChangesFocus(true);
            return false;
        case QEvent::FocusIn:
            // Arriving in a multi-line box from another box (Enter, Tab), the
            // cursor goes to the end of what is there: the next typing adds to
            // the text, and Enter there breaks a line or moves on, never
            // pushing the text down. A click keeps the place clicked.
            if (static_cast<QFocusEvent *>(e)->reason() != Qt::MouseFocusReason) {
                if (auto *p = qobject_cast<QPlainTextEdit *>(watched); p && !p->textCursor().hasSelection())
                    p->moveCursor(QTextCursor::End);
                else if (auto *t = qobject_cast<QTextEdit *>(watched); t && !t->textCursor().hasSelection())
                    t->moveCursor(QTextCursor::End);
            }
            return false;
        case QEvent::Show:
            // A window's own Show comes after its children's, when a button
            // box has already made its first button the default.
            if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow() && isOurWindow(w))
                noDefaults(w);
            return false;
        case QEvent::KeyPress:
            if (!isEnter(e))
                return false;
            if (m_inFlight.contains(e)) {
                // The box's copy goes no further than the window's boxes: a
                // window's own handling (a dialog's default button) never sees it.
                auto *w = qobject_cast<QWidget *>(watched);
                if (w && w->isWindow()) {
                    e->ignore();
                    return true;
                }
                return false;
            }
            return enter(watched, static_cast<QKeyEvent *>(e));
        default:
            return false;
        }
    }

private:
    bool enter(QObject *watched, QKeyEvent *e)
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !isOurWindow(w->window()) || insideGrid(w))
            return false;
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            // Enter on the button staff moved to is that button's press.
            if (b->isEnabled() && !b->property(PressesProperty).toBool())
                b->click();
            return !b->property(PressesProperty).toBool();
        }
        QWidget *box = boxOf(w);
        if (!box)
            return false;
        if (designatedButton(box->window()))
            return false;   // the window's design: Enter presses that button
        if (isMultiLine(box)) {
            // The box keeps Enter for its line breaks, except where a break
            // would only make an empty line: there Enter moves on.
            if (isReadOnly(box) || !multiLineMovesOn(box))
                return false;
            moveOn(box);
            return true;
        }
        // The box (and whatever watches it) sees Enter first, without any
        // button of the window being pressed; what nobody used moves on.
        QPointer<QWidget> alive(w);
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
                       e->nativeModifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()), e->device());
        m_inFlight.append(&copy);
        QCoreApplication::sendEvent(w, &copy);
        m_inFlight.removeOne(&copy);
        if (!alive || copy.isAccepted())
            return true;
        for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
            if (p->property(JobProperty).isValid() && p->property(JobProperty).toInt() == int(EnterKey::AfterJob::Stay))
                return true;
        if (box->property(StaysProperty).toBool() || w->property(StaysProperty).toBool())
            return true;   // a refused entry stays for correction
        moveOn(w);
        return true;
    }

    static void moveOn(QWidget *w)
    {
        bool wrapped = false;
        QWidget *next = nextBox(w, &wrapped);
        if (!next)
            return;
        if (!wrapped) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
        // Past the last box: to the button the window names for it (its
        // save, which the next Enter presses), or round to the first box
        // without selecting its text, so the next typing overwrites nothing.
        if (QPushButton *end = endButton(w->window()))
            end->setFocus(Qt::TabFocusReason);
        else
            next->setFocus(Qt::OtherFocusReason);
    }

    QList<QEvent *> m_inFlight;
};

} // namespace

namespace EnterKey {

void install()
{
    QCoreApplication *app = QCoreApplication::instance();
    const QString name = QStringLiteral("lumentaEnterRule");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *rule = new EnterRule(app);
    rule->setObjectName(name);
    app->installEventFilter(rule);
}

void doesJob(QWidget *box, AfterJob after)
{
    box->setProperty(JobProperty, int(after));
}

void stays(QWidget *box, bool stay)
{
    box->setProperty(StaysProperty, stay);
}

void endsAt(QPushButton *button)
{
    button->setProperty(EndsAtProperty, true);
}

void presses(QPushButton *button)
{
    button->setProperty(PressesProperty, true);
    button->setDefault(true);
}

bool isBox(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)
           || qobject_cast<const QComboBox *>(w) || qobject_cast<const QCheckBox *>(w)
           || qobject_cast<const QRadioButton *>(w) || qobject_cast<const TypedDateBox *>(w) || isMultiLine(w);
}

} // namespace EnterKey
