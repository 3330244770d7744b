#pragma once

#include "ColumnTypes.h"
#include "SqlParams.h"
#include "KeyedTable.h"
#include "LookupLists.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>

// One column of a record grid: the table column, the caption it is selected
// under (grids and other windows read it by that caption), how it is shown
// and whether it can be edited in the grid.
struct GridColumn
{
    enum Kind { Plain, Number, Date, Bool, Employee, ServiceArea };
    QString column;
    QString caption;
    Kind kind = Plain;
    QString header;      // heading shown; the caption when empty
    bool hidden = false; // selected (a key, say) but not shown
    bool editable = true;
};

// A small list of one table's rows (a customer's side records), read whole
// and editable in place: edited cells and appended rows stay pending until
// save(), which writes them with bound values in one transaction; cancel()
// drops them; removeRowNow() deletes a row in the database at once.
// Edits and deletions go through KeyedTable::saveRow/removeRow: only changed
// cells are written, and only while the row still holds every value read.
// Each column's type comes from the schema (ColumnTypes): the grid's editors
// follow it, and a value that cannot be stored in the column (letters in a
// number, a date that is none) is refused by setData().
class RecordGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    RecordGridModel(QString table, QList<GridColumn> columns, QStringList keyColumns, QObject *parent = nullptr);

    // Runs "select <columns> from <table> <tail>" with the parameters.
    void load(const QString &tail, const SqlParams &params);
    void clear();
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    const QList<GridColumn> &gridColumns() const { return m_columns; }
    int columnOf(const QString &caption) const;
    // The column's type in the schema; none for a column the schema does not know.
    std::optional<ColumnType> typeOf(int column) const { return m_types.value(column); }
    QString statement() const { return m_statement; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QVariant value(int row, const QString &caption) const;
    // Sum of a number column over every row (the grid's footer).
    double sum(const QString &caption) const;

    // A new pending row with these values (by caption); returns its index.
    int appendRow(const QVariantMap &values);
    bool hasPendingChanges() const;
    // Writes the pending rows; throws DbError and keeps them pending on failure.
    void save();
    void cancel();
    // Deletes the row in the database at once (a pending new row is just dropped).
    void removeRowNow(int row);

private:
    enum class Change { None, Inserted, Modified };
    struct Row
    {
        QList<QVariant> values;
        QList<QVariant> original;
        Change change = Change::None;
    };
    QVariant boundValue(const GridColumn &c, const QVariant &v) const;
    KeyedTable table() const;
    // The row as it was read, column -> value: what a save or deletion checks.
    QVariantMap asRead(const Row &row) const;
    int columnOfName(const QString &column) const;

    QString m_table;
    QList<GridColumn> m_columns;
    QList<std::optional<ColumnType>> m_types;
    QStringList m_keys;
    QString m_statement;
    bool m_readOnly = true;
    QList<Row> m_rows;
};
