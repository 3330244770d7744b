#pragma once

#include "ColumnTypes.h"
#include "LookupLists.h"

#include <QStyledItemDelegate>
#include <functional>

// The cell editors of an editable grid, chosen by the column's type from the
// schema (the model's ColumnTypes::Role), the same on every engine: a date
// box for dates (a time may follow the day), a number box for numbers, a
// drop-down of names for columns shown as names. A value the column cannot
// hold ("abc" in a number cell, "2012-13-40" in a date cell) is refused with
// a message and stays in the cell's editor for correction; Esc takes it back.
class TypedCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The names offered for a cell shown as a name (employees, service
    // areas, ...); nullptr for an ordinary cell.
    using Choices = std::function<const QList<LookupEntry> *(const QModelIndex &index)>;

    explicit TypedCellDelegate(QObject *parent = nullptr, Choices choices = {});

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    static std::optional<ColumnType> typeOf(const QModelIndex &index);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The editor's text when the column cannot hold it (after telling staff); nullopt when it can.
    bool refuses(QWidget *editor) const;

    Choices m_choices;
    mutable bool m_telling = false;
};
