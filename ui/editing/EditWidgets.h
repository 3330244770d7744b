#pragma once

#include "DateBox.h"
#include "EditController.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QSqlRecord>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QAbstractItemView;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// The widget side of the editing pattern (see EditController.h for the whole
// picture): the button bar, the detail boxes bound to columns, and the link
// between the list, the boxes and the controller.

// The buttons of the pattern in one row, kept in step with the controller's
// state: visibility, enabling and caption. A press runs
// EditController::press(role); 关闭 makes the controller emit closeRequested.
class EditButtonBar : public QWidget
{
    Q_OBJECT

public:
    using Role = EditController::Role;

    static QList<Role> allRoles()
    {
        return {Role::Add, Role::Modify, Role::Delete, Role::Cancel, Role::Save, Role::Close};
    }

    explicit EditButtonBar(EditController *controller, QWidget *parent = nullptr, const QList<Role> &roles = allRoles());

    // nullptr for a role the bar was not built with.
    QPushButton *button(Role role) const;
    QHBoxLayout *layout() const { return m_layout; }

private:
    void refresh();

    EditController *m_controller;
    QHBoxLayout *m_layout;
    QList<QPair<Role, QPushButton *>> m_buttons;
};

// One choice for a bound drop-down: the text shown and the value stored.
struct BoundChoice
{
    QString text;
    QVariant value;
};

// Detail boxes bound to the columns of the current record. load() fills them
// from a record (a row of the list), values() reads them back as
// column -> value for the save, clear() empties them for a new record.
// The index of the drop-down item whose stored value is `value` (booleans
// compare as booleans); -1 when none, or when the value is empty.
int choiceIndexOf(const QComboBox *box, const QVariant &value);

class RecordBinder : public QObject
{
    Q_OBJECT

public:
    explicit RecordBinder(QObject *parent = nullptr);

    void bindText(const QString &column, QLineEdit *edit);
    void bindText(const QString &column, QPlainTextEdit *edit);
    // A new line edit for the column, named after it and bound; the caller places it.
    QLineEdit *textEditor(const QString &column, QWidget *parent);
    void bindDate(const QString &column, DateBox *box);
    // A drop-down that shows choice texts and stores choice values. A stored
    // value without a choice shows the box blank.
    void bindChoice(const QString &column, QComboBox *box, const QList<BoundChoice> &choices);
    // Replaces the choices of a bound drop-down (keeps the selected value when it is still offered).
    void setChoices(QComboBox *box, const QList<BoundChoice> &choices);

    void load(const QSqlRecord &record);
    void clear();
    // Null for blank dates and unchosen drop-downs; texts as typed.
    QVariantMap values() const;
    QVariant value(const QString &column) const { return values().value(column); }
    void setEnabled(bool enabled);
    QList<QWidget *> editors() const;
    QWidget *editor(const QString &column) const;

private:
    struct Binding
    {
        QString column;
        QWidget *widget;
        enum Kind { Line, Plain, Date, Choice } kind;
    };
    QList<Binding> m_bindings;
};

// Shows the columns `shown` of a list's model in that order and hides the
// others, again every time the model is reloaded (a reset forgets them).
void setListColumns(QTableView *view, const QList<int> &shown);

// Keeps a list (a view over a QSqlQueryModel, directly or through proxy
// models), the bound boxes and the controller together: the list is enabled
// and the boxes disabled while browsing and the reverse while editing; moving
// in the list shows the row in the boxes and re-evaluates the buttons.
class EditListBinding : public QObject
{
    Q_OBJECT

public:
    EditListBinding(EditController *controller, QAbstractItemView *list, RecordBinder *binder, QObject *parent = nullptr);

    bool hasCurrent() const;
    // The record of the current row; empty when there is none.
    QSqlRecord currentRecord() const;
    // Makes the first row whose column `column` equals `value` (compared as text) current;
    // false when there is none.
    bool selectWhere(const QString &column, const QVariant &value);
    // Shows the current record in the boxes again (after the list was reloaded, or on 撤销).
    void showCurrent();

private:
    void applyState();

    EditController *m_controller;
    QAbstractItemView *m_list;
    RecordBinder *m_binder;
};
