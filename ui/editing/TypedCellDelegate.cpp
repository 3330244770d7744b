#include "TypedCellDelegate.h"

#include "DateText.h"
#include "UiServices.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

const char *const TypeProperty = "lumentaColumnType";

bool isTyped(std::optional<ColumnType> t)
{
    return t && *t != ColumnType::Text && *t != ColumnType::Memo && *t != ColumnType::Picture;
}

} // namespace

TypedCellDelegate::TypedCellDelegate(QObject *parent, Choices choices)
    : QStyledItemDelegate(parent), m_choices(std::move(choices))
{
}

std::optional<ColumnType> TypedCellDelegate::typeOf(const QModelIndex &index)
{
    if (!index.isValid())
        return std::nullopt;
    return ColumnTypes::fromHeader(index.model()->headerData(index.column(), Qt::Horizontal, ColumnTypes::Role));
}

QWidget *TypedCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (const QList<LookupEntry> *list = m_choices ? m_choices(index) : nullptr) {
        auto *box = new QComboBox(parent);
        box->addItem(QString(), QVariant());
        for (const LookupEntry &e : *list)
            box->addItem(e.name, e.id);
        return box;
    }
    const auto type = typeOf(index);
    if (!isTyped(type))
        return QStyledItemDelegate::createEditor(parent, option, index);
    // One editor for every engine, whatever type the driver gave the value.
    auto *edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setProperty(TypeProperty, int(*type));
    if (*type == ColumnType::Date) {
        edit->setPlaceholderText(QStringLiteral("2012-05-23 10:00"));
        edit->setToolTip(QStringLiteral("日期，如 2012-05-23，可带时间 10:00"));
    } else {
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return edit;
}

void TypedCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto *box = qobject_cast<QComboBox *>(editor); box && m_choices && m_choices(index)) {
        int at = 0;
        for (int i = 1; i < box->count(); ++i)
            if (!value.isNull() && box->itemData(i).toString() == value.toString())
                at = i;
        box->setCurrentIndex(at);
        return;
    }
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const auto type = typeOf(index);
    if (!edit || !isTyped(type)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    if (*type == ColumnType::Date) {
        const QDateTime dt = DateText::toDateTime(value);
        edit->setText(!dt.isValid() ? QString() : dt.time() == QTime(0, 0) ? DateText::date(dt.date()) : DateText::dateTime(dt));
    } else if (*type == ColumnType::Number) {
        edit->setText(value.isNull() ? QString() : QString::number(value.toDouble(), 'g', 15));
    } else {
        edit->setText(value.isNull() ? QString() : value.toString());
    }
}

bool TypedCellDelegate::refuses(QWidget *editor) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || !edit->property(TypeProperty).isValid())
        return false;
    const auto type = ColumnType(edit->property(TypeProperty).toInt());
    if (ColumnTypes::storable(type, edit->text()))
        return false;
    if (!m_telling) {
        m_telling = true;
        UiServices::instance().information(edit->window(), ColumnTypes::refusal(type));
        m_telling = false;
    }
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
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit || !edit->property(TypeProperty).isValid()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // The model converts the text to the column's type; a text it cannot
    // store is refused there too (when the grid commits by moving on).
    if (!model->setData(index, edit->text(), Qt::EditRole) && !m_telling) {
        m_telling = true;
        UiServices::instance().information(edit->window(), ColumnTypes::refusal(ColumnType(edit->property(TypeProperty).toInt())));
        m_telling = false;
    }
}

bool TypedCellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && !m_telling) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab) && refuses(editor))
                return true; // the text stays in the editor
        } else if (event->type() == QEvent::FocusOut && refuses(editor)) {
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
