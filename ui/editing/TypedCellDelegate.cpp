/*
 * Supplies grid cell editors chosen by the column type the model reports through ColumnTypes::Role
 * on the horizontal header. A lookup list from the Choices callback gives a combo box of names,
 * dates get a DateTimeBox, other typed columns get a right-aligned line edit, and text, memo and
 * picture columns keep the base editor. Typed editors carry their type in a dynamic property, so
 * the free helpers can find and read them from any widget. Editing keys, focus loss and
 * setModelData all convert the text through valueOf, and m_telling keeps the refusal message from
 * being raised twice.
 */
#include "TypedCellDelegate.h"

#include "DateBox.h"
#include "DateText.h"
#include "UiServices.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Dynamic property set on typed editors: its presence marks the editor and its int value is the
// ColumnType.
const char *const TypeProperty = "lumentaColumnType";

// Text, memo and picture columns, and cells whose header gives no type, keep the base delegate's
// editor.
bool isTyped(std::optional<ColumnType> t)
{
    return t && *t != ColumnType::Text && *t != ColumnType::Memo && *t != ColumnType::Picture;
}

// The typed editor a widget belongs to (the date box around its text box); nullptr for others.
QWidget *typedEditor(QObject *o)
{
    // Checks the object and then its parent only, so a DateTimeBox's inner line edit maps to the
    // box; deeper children give nullptr.
    for (int depth = 0; o && depth < 2; ++depth, o = o->parent())
        if (o->property(TypeProperty).isValid())
            return qobject_cast<QWidget *>(o);
    return nullptr;
}

// A date box edits through its line edit; any other typed editor is itself a QLineEdit, and for
// other widgets the cast gives nullptr.
QLineEdit *textBoxOf(QWidget *editor)
{
    if (auto *box = qobject_cast<DateTimeBox *>(editor))
        return box->lineEdit();
    return qobject_cast<QLineEdit *>(editor);
}

ColumnType typeOfEditor(QWidget *editor)
{
    // Reverses the int(*type) stored by createEditor.
    return ColumnType(editor->property(TypeProperty).toInt());
}

// The value the editor's text stands for; none when the column cannot hold it.
// Dates are read as the program's date box reads them.
std::optional<QVariant> valueOf(QWidget *editor)
{
    const QString text = textBoxOf(editor)->text();
    // Non-date types are checked and converted by ColumnTypes::storable, whose empty optional
    // marks a refused text.
    if (typeOfEditor(editor) != ColumnType::Date)
        return ColumnTypes::storable(typeOfEditor(editor), text);
    QDateTime dt;
    // Blank text stores a null QVariant, which clears the cell and differs from the nullopt that
    // marks a refusal; the date box's own parser is used, so the grid accepts the same dates the
    // box does.
    switch (TypedDateBox::parse(text, true, &dt)) {
    case TypedDateBox::Parse::Blank: return QVariant();
    case TypedDateBox::Parse::Valid: return QVariant(dt);
    case TypedDateBox::Parse::Invalid: break;
    }
    return std::nullopt;
}

} // namespace

TypedCellDelegate::TypedCellDelegate(QObject *parent, Choices choices)
    : QStyledItemDelegate(parent), m_choices(std::move(choices))
{
}

std::optional<ColumnType> TypedCellDelegate::typeOf(const QModelIndex &index)
{
    // An invalid index has no type; otherwise the type comes from the column's horizontal header
    // data under ColumnTypes::Role.
    if (!index.isValid())
        return std::nullopt;
    return ColumnTypes::fromHeader(index.model()->headerData(index.column(), Qt::Horizontal, ColumnTypes::Role));
}

QWidget *TypedCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A lookup list takes precedence over the column type; the callback is asked again in
    // setEditorData and setModelData, so it has to give the same answer for an index throughout
    // one edit.
    if (const QList<LookupEntry> *list = m_choices ? m_choices(index) : nullptr) {
        auto *box = new QComboBox(parent);
        // Item 0 is blank with null data, so choosing it stores null.
        box->addItem(QString(), QVariant());
        for (const LookupEntry &e : *list)
            box->addItem(e.name, e.id);
        return box;
    }
    const auto type = typeOf(index);
    if (!isTyped(type))
        return QStyledItemDelegate::createEditor(parent, option, index);
    // One editor for every engine, whatever type the driver gave the value:
    // the program's date box (with the time of day) for dates.
    if (*type == ColumnType::Date) {
        auto *box = new DateTimeBox(parent);
        box->setProperty(TypeProperty, int(*type));
        // The inner line edit is filtered explicitly so its keys and focus loss reach eventFilter,
        // where typedEditor maps them back to the box.
        box->lineEdit()->installEventFilter(const_cast<TypedCellDelegate *>(this));
        return box;
    }
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setProperty(TypeProperty, int(*type));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

void TypedCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && m_choices && m_choices(index)) {
        int at = 0;
        // Items are matched by their ids' text, so an int id and a string id with the same digits
        // match; a null value or no match selects the blank item 0, and with duplicate ids the
        // last one wins.
        for (int i = 1; i < box->count(); ++i)
            if (!value.isNull() && box->itemData(i).toString() == value.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    if (auto *box = qobject_cast<DateTimeBox *>(editor)) {
        box->setValue(value);
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const auto type = typeOf(index);
    if (!edit || !isTyped(type)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    if (*type == ColumnType::Number) {
        // Fifteen significant digits hide binary noise: 0.1 shows as "0.1" rather than its full
        // double expansion, and 1234567.5 stays "1234567.5".
        edit->setText(value.isNull() ? QString() : QString::number(value.toDouble(), 'g', 15));
    } else {
        edit->setText(value.isNull() ? QString() : value.toString());
    }
}

bool TypedCellDelegate::refuses(QWidget *editor) const
{
    editor = typedEditor(editor);
    // Widgets that are not typed editors, and texts that convert, are never refused.
    if (!editor || valueOf(editor))
        return false;
    QLineEdit *edit = textBoxOf(editor);
    // Showing the message moves focus out of the editor, which would reach eventFilter and call
    // refuses again; m_telling suppresses that nested message.
    if (!m_telling) {
        m_telling = true;
        UiServices::instance().information(editor->window(), ColumnTypes::refusal(typeOfEditor(editor)));
        m_telling = false;
    }
    // Selecting the whole text and giving focus back leaves the rejected text ready to be retyped.
    edit->selectAll();
    edit->setFocus();
    return true;
}

void TypedCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor); box && m_choices && m_choices(index)) {
        model->setData(index, box->currentData(), Qt::EditRole);
        return;
    }
    if (!typedEditor(editor)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A text the column cannot hold is refused here too (when the grid
    // commits by moving to another cell): the cell keeps its value.
    const auto value = valueOf(editor);
    // The message appears both when the text does not convert and when the model rejects the
    // value; either way the cell keeps its old value, and nothing is shown while a message from
    // refuses is already open.
    if ((!value || !model->setData(index, *value, Qt::EditRole)) && !m_telling) {
        m_telling = true;
        UiServices::instance().information(editor->window(), ColumnTypes::refusal(typeOfEditor(editor)));
        m_telling = false;
    }
}

bool TypedCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    QWidget *editor = typedEditor(object);
    if (editor && !m_telling) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // These keys commit and close the editor here, after refuses has had the chance to
            // keep it open; the event is consumed so the base filter does not handle it a second
            // time.
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                if (refuses(editor))
                    return true; // the text stays in the editor
                // The cell takes the value at once (also from the date box's text box).
                emit commitData(editor);
                // Tab and Backtab move editing to the next or previous cell; Enter and Return just
                // close the editor.
                emit closeEditor(editor, key == Qt::Key_Tab ? EditNextItem : key == Qt::Key_Backtab ? EditPreviousItem : NoHint);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && object == textBoxOf(editor) && refuses(editor)) {
            // Only the text box's own focus loss is checked; consuming it keeps the base filter
            // from committing and closing the editor on a refused text.
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
