/*
 * Holds one table's rows as value lists in column order, each with a copy as read and a
 * pending-change mark. load() replaces all rows, setData() and appendRow() mark rows Modified or
 * Inserted, and save() writes the marked rows in one transaction through Database and KeyedTable
 * before clearing the marks. cancel() restores the read values and drops inserted rows. Each
 * column's schema type, fetched once in the constructor, decides both how a cell is shown and how
 * a value is bound when written.
 */
#include "RecordGridModel.h"

#include "CustomerList.h"
#include "Database.h"
#include "DateText.h"
#include "DbError.h"
#include "KeyedTable.h"

RecordGridModel::RecordGridModel(QString table, QList<GridColumn> columns, QStringList keyColumns, QObject *parent)
    : QAbstractTableModel(parent), m_table(std::move(table)), m_columns(std::move(columns)), m_keys(std::move(keyColumns))
{
    // Builds one "column AS caption" term per column, so a query's fields come back in m_columns
    // order under the captions. m_types gets one entry per column in the same order.
    QStringList parts;
    for (GridColumn &c : m_columns) {
        const auto type = ColumnTypes::of(m_table, c.column);
        m_types << type;
        // Dates, yes/no and numbers are shown as such whatever the engine returns.
        if (c.kind == GridColumn::Plain && type) {
            if (*type == ColumnType::Date)
                c.kind = GridColumn::Date;
            else if (*type == ColumnType::YesNo)
                c.kind = GridColumn::Bool;
            else if (*type == ColumnType::Number)
                c.kind = GridColumn::Number;
        }
        parts << c.column + QStringLiteral(" AS ") + c.caption;
    }
    m_statement = QStringLiteral("SELECT %1 FROM %2").arg(parts.join(QLatin1Char(',')), m_table);
}

void RecordGridModel::load(const QString &tail, const SqlParams &params)
{
    // Rows are read into a local list first, so a query that throws leaves the shown rows
    // untouched; the reset happens only after reading is done.
    QList<Row> rows;
    QSqlQuery q = Database::con1().query(m_statement + QLatin1Char(' ') + tail, params);
    while (q.next()) {
        Row r;
        for (int i = 0; i < m_columns.size(); ++i)
            r.values << q.value(i);
        // The copy as read is what cancel() restores and what save() compares and checks against.
        r.original = r.values;
        rows << r;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void RecordGridModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int RecordGridModel::columnOf(const QString &caption) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).caption == caption)
            return i;
    return -1;
}

int RecordGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordGridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const GridColumn &c = m_columns.at(index.column());
    const QVariant v = m_rows.at(index.row()).values.at(index.column());
    // A yes/no column gives only a check state and the raw bool for editing; its display text is
    // empty, so only the check box shows.
    if (c.kind == GridColumn::Bool) {
        if (role == Qt::CheckStateRole)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole)
            return v.toBool();
        return {};
    }
    if (role == Qt::EditRole)
        return v;
    if (role != Qt::DisplayRole)
        return {};
    switch (c.kind) {
    case GridColumn::Employee: return LookupLists::instance().employeeName(v);
    case GridColumn::ServiceArea: return LookupLists::nameOf(LookupLists::instance().serviceAreas(), v);
    case GridColumn::Date: return customerDateText(v); // a date alone without "00:00:00"
    // 'g' with 15 digits drops trailing zeros: a stored 1200.50 shows as 1200.5 and 3.0 as 3.
    case GridColumn::Number: return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
    default: return v;
    }
}

bool RecordGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Flags decide editability, so a read-only model or a non-editable column refuses every write
    // here too.
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const GridColumn &c = m_columns.at(index.column());
    QVariant v = value;
    if (c.kind == GridColumn::Bool) {
        if (role == Qt::CheckStateRole)
            v = value.toInt() == Qt::Checked;
        else
            v = value.toBool();
    } else if (role != Qt::EditRole) {
        return false;
    } else if (const auto type = m_types.at(index.column()); type && *type != ColumnType::Text && *type != ColumnType::Memo) {
        // Stored as the column's type; a value the column cannot hold is refused.
        const auto stored = ColumnTypes::storable(*type, value);
        if (!stored)
            return false;
        v = *stored;
    }
    Row &r = m_rows[index.row()];
    r.values[index.column()] = v;
    // An inserted row stays Inserted when edited, so save() still inserts it rather than updating
    // it.
    if (r.change == Change::None)
        r.change = Change::Modified;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags RecordGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // m_readOnly starts true, so a grid stays read-only until setReadOnly(false) is called.
    if (!index.isValid() || m_readOnly || !m_columns.at(index.column()).editable)
        return f;
    if (m_columns.at(index.column()).kind == GridColumn::Bool)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant RecordGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size()) {
        const GridColumn &c = m_columns.at(section);
        return c.header.isEmpty() ? c.caption : c.header;
    }
    if (orientation == Qt::Horizontal && role == ColumnTypes::Role && section >= 0 && section < m_columns.size())
        return m_types.at(section) ? QVariant(int(*m_types.at(section))) : QVariant();
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant RecordGridModel::value(int row, const QString &caption) const
{
    const int c = columnOf(caption);
    if (row < 0 || row >= m_rows.size() || c < 0)
        return {};
    return m_rows.at(row).values.at(c);
}

double RecordGridModel::sum(const QString &caption) const
{
    const int c = columnOf(caption);
    double total = 0;
    if (c < 0)
        return total;
    for (const Row &r : m_rows)
        total += r.values.at(c).toDouble();
    return total;
}

int RecordGridModel::appendRow(const QVariantMap &values)
{
    Row r;
    for (const GridColumn &c : m_columns)
        r.values << values.value(c.caption);
    r.change = Change::Inserted;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows << r;
    endInsertRows();
    return row;
}

bool RecordGridModel::hasPendingChanges() const
{
    for (const Row &r : m_rows)
        if (r.change != Change::None)
            return true;
    return false;
}

QVariant RecordGridModel::boundValue(const GridColumn &c, const QVariant &v) const
{
    // The column index is found from c's address, so c must be a reference into m_columns, as
    // every call here passes.
    const int i = int(&c - m_columns.constData());
    // Typed non-text columns get storable()'s conversion, or null when the value does not fit.
    // Text, memo and unknown columns fall through to the kind below.
    if (const auto type = m_types.value(i); type && *type != ColumnType::Text && *type != ColumnType::Memo)
        return ColumnTypes::storable(*type, v).value_or(QVariant());
    switch (c.kind) {
    case GridColumn::Bool: return v.toBool();
    case GridColumn::Date: {
        const QDateTime dt = DateText::toDateTime(v);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case GridColumn::Number:
    case GridColumn::ServiceArea:
        // A blank number or service area is written as null, not as an empty text.
        return v.isNull() || v.toString().trimmed().isEmpty() ? QVariant() : v;
    default: return v;
    }
}

KeyedTable RecordGridModel::table() const
{
    // The key is the first key column; a list with no key columns, such as the 相关短信 dock's, uses
    // its first column.
    return KeyedTable(m_table, m_keys.isEmpty() ? m_columns.first().column : m_keys.first(), KeyedTable::TypedKey);
}

QVariantMap RecordGridModel::asRead(const Row &row) const
{
    QVariantMap read;
    for (int i = 0; i < m_columns.size(); ++i)
        read.insert(m_columns.at(i).column, row.original.at(i));
    return read;
}

void RecordGridModel::save()
{
    Database &db = Database::con1();
    QList<int> changed;
    // Keys the database gave to inserted rows (an auto-number key left empty),
    // so that the rows can be edited and deleted after they are written.
    QList<QPair<int, QVariant>> newKeys;
    // Only a single-column key can be filled in by the database. columnOfName matches its name
    // without regard to case and gives -1 when it is not a grid column.
    const int autoKey = m_keys.size() == 1 ? columnOfName(m_keys.first()) : -1;
    db.transaction([&] {
        for (int r = 0; r < m_rows.size(); ++r) {
            const Row &row = m_rows.at(r);
            if (row.change == Change::None)
                continue;
            changed << r;
            QStringList names, marks, sets;
            SqlParams params;
            for (int i = 0; i < m_columns.size(); ++i) {
                const GridColumn &c = m_columns.at(i);
                // Non-editable columns are written only for an inserted row that carries a value
                // in them. A modified row writes only the cells that differ from the read value.
                if (!c.editable && !(row.change == Change::Inserted && !row.values.at(i).isNull()))
                    continue;
                if (row.change == Change::Modified && row.values.at(i) == row.original.at(i))
                    continue;
                const QString p = QStringLiteral("p%1").arg(i);
                names << c.column;
                marks << QLatin1Char(':') + p;
                sets << c.column + QStringLiteral("=:") + p;
                params.insert(p, boundValue(c, row.values.at(i)));
            }
            if (row.change == Change::Inserted) {
                if (names.isEmpty())
                    continue;
                const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                                           .arg(m_table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
                // An inserted row that already has its key value is written as it stands, without
                // asking for a key.
                if (autoKey >= 0 && row.values.at(autoKey).isNull())
                    newKeys << qMakePair(r, QVariant(db.insert(insert, params, m_columns.at(autoKey).column)));
                else
                    db.exec(insert, params);
            } else {
                // Only the cells changed, and only while the row still holds
                // what was read: a row another desk changed or deleted
                // meanwhile stops the save (RowConflict), nothing is written.
                QVariantMap edited;
                // For edits, every editable column is passed with its bound value, alongside the
                // row as read.
                for (int i = 0; i < m_columns.size(); ++i)
                    if (m_columns.at(i).editable)
                        edited.insert(m_columns.at(i).column, boundValue(m_columns.at(i), row.values.at(i)));
                table().saveRow(asRead(row), edited);
            }
        }
    });
    // These loops run only after the transaction returns. When it throws, they are skipped and
    // every row keeps its pending mark and read copy.
    for (const auto &k : std::as_const(newKeys)) {
        m_rows[k.first].values[autoKey] = k.second;
        emit dataChanged(index(k.first, autoKey), index(k.first, autoKey));
    }
    for (int r : changed) {
        m_rows[r].change = Change::None;
        // The written values become the new read copy, so a later edit is checked against what was
        // saved.
        m_rows[r].original = m_rows[r].values;
    }
}

int RecordGridModel::columnOfName(const QString &column) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).column.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordGridModel::cancel()
{
    beginResetModel();
    QList<Row> rows;
    // Rows not yet written are dropped and the rest get their read values back; one reset covers
    // both.
    for (Row r : m_rows) {
        if (r.change == Change::Inserted)
            continue;
        r.values = r.original;
        r.change = Change::None;
        rows << r;
    }
    m_rows = rows;
    endResetModel();
}

void RecordGridModel::removeRowNow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const Row &r = m_rows.at(row);
    // The database deletion comes first: if it throws, the row stays in the grid.
    if (r.change != Change::Inserted)
        table().removeRow(asRead(r));
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}
