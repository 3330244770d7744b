#pragma once

class QPushButton;
class QWidget;

// What Enter does in every window of the program, in one place.
//
// Enter moves to the next box of the window (a text box, a drop-down, a date,
// a tick box), skipping buttons, read-only boxes and what is switched off. It
// never presses a button the user did not choose: no push button of our
// windows is a default button, so Enter in 本次收费 takes no payment, Enter
// in a box of order registration saves nothing and Enter in the SMS number
// box sends and flips nothing. Money, saves and sends happen only by their
// own button (a click, Space on the focused button, or Enter on it).
//
// A multi-line text box is a box like the others: Enter reaches it. Inside
// it Enter breaks the line, except in an empty box or as a second Enter at
// the end of the text (the empty line is taken back): there it moves on, as
// Tab does (a multi-line box takes no tab characters).
//
// Enter in a window's last box goes round to its first box without
// selecting the text there, or to the button the window names with endsAt().
//
// A box whose design gives Enter a job of its own (a swiped card is looked
// up, a typed number is added to the list) says so with doesJob(); Enter then
// does that job and the caret stays in the box. A grid keeps Enter for its
// cells, a drop-down's open list for the choice. Qt's own dialogs (message boxes, file and print dialogs) keep their
// default button: there Enter answers with the safe choice the box offers.
//
// The rule is installed on every QApplication as it starts (nothing to call);
// install() is there for a program that makes its application object before
// this library is loaded.
namespace EnterKey {

void install();

// Enter in this box does the box's own job (connected to returnPressed) and
// presses no button; then the caret stays for the next entry (a swipe box,
// the SMS number box) or moves on to the next box (a sub-card looked up on
// the way through a form).
enum class AfterJob { Stay, MoveOn };
void doesJob(QWidget *box, AfterJob after = AfterJob::Stay);

// While `stay` holds, Enter leaves the caret in the box: what was typed
// there was refused and is shown for correction (a date that cannot exist).
void stays(QWidget *box, bool stay);

// Enter in the window's last box moves the cursor to this button (the
// window's save), which the next Enter presses, instead of round to the first box.
void endsAt(QPushButton *button);

// The design makes this button what Enter presses in its window (a search
// window whose only purpose is 开始查找). The one exception to the rule.
void presses(QPushButton *button);

// Whether Enter moves on from this widget: the kinds of boxes staff type into or choose in.
bool isBox(const QWidget *widget);

} // namespace EnterKey
