/*
 * Holds the potential-customer table in memory as rows keyed by caption, in Id order. Inserts,
 * edits and deletions stay pending in the rows and in m_deleted until applyUpdates writes them in
 * one transaction, or until cancelUpdates restores the values as read. Each row keeps its values
 * as read in `original`, which is used to match rows on write and to restore them on cancel. The
 * grid shows gridCaptions, which adds a computed 状态 column to the stored fields.
 */
#include "LeadList.h"

#include "Database.h"
#include "DateText.h"
#include "DbError.h"
#include "KeyedTable.h"
#include "LookupLists.h"

#include <QSqlField>

namespace {

// 录入时间 shows only its date, and 接洽门市 turns its stored employee id into a name. 预算 uses up to 15
// significant digits, so 1500.0 shows as "1500".
QString displayOf(const QString &caption, const QVariant &v)
{
    if (caption == QStringLiteral("录入时间")) {
        const QDateTime dt = DateText::toDateTime(v);
        return dt.isValid() ? DateText::date(dt.date()) : QString();
    }
    if (caption == QStringLiteral("接洽门市"))
        return LookupLists::instance().employeeName(v);
    if (caption == QStringLiteral("预算"))
        return v.isNull() ? QString() : QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

// Each entry is {caption, column}. The caption is both the key in the row values and the alias in
// the select. refresh and readRow read the query by position in this order.
const QList<LeadList::Field> &LeadList::fields()
{
    static const QList<Field> f = {
        {"id", "Id"},           {"客户卡号", "cstm_id"},         {"客户名称", "cstm_name"},
        {"性别", "cstm_sex"},   {"电话", "cstm_phone"},          {"手机", "cstm_mobilephone"},
        {"地址", "cstm_address"}, {"拍摄类型", "oder_phykind"},  {"预算", "oder_money"},
        {"较欣赏套系", "phse_name"}, {"接洽门市", "oder_salesmanid"}, {"录入时间", "cstm_date"},
    };
    return f;
}

// 状态 is not a stored field; data() derives it from the row's change mark.
const QStringList &LeadList::gridCaptions()
{
    static const QStringList c = {"客户卡号", "客户名称", "性别", "拍摄类型", "较欣赏套系", "预算",
                                  "电话", "手机", "地址", "接洽门市", "录入时间", "状态"};
    return c;
}

LeadList::LeadList(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void LeadList::open()
{
    if (m_open)
        return;
    refresh();
    m_open = true;
}

void LeadList::refresh()
{
    Database &db = Database::con1();
    // The lookup lists load first so that 接洽门市 can show names.
    if (!LookupLists::instance().isLoaded())
        LookupLists::instance().load(db);
    QStringList cols;
    for (const Field &f : fields())
        cols << f.column + QStringLiteral(" AS ") + f.caption;
    QSqlQuery q = db.query(QStringLiteral("select %1 from t_latencyclient order by Id").arg(cols.join(QLatin1Char(','))));
    QList<Row> rows;
    while (q.next()) {
        Row r;
        for (int i = 0; i < fields().size(); ++i)
            r.values.insert(fields().at(i).caption, q.value(i));
        // The values as read are kept for later conflict matching and for cancelUpdates.
        r.original = r.values;
        rows << r;
    }
    // A refresh drops all pending edits and deletions.
    beginResetModel();
    m_rows = rows;
    m_deleted.clear();
    endResetModel();
}

int LeadList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LeadList::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(gridCaptions().size());
}

QVariant LeadList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &r = m_rows.at(index.row());
    const QString caption = gridCaptions().at(index.column());
    if (caption == QStringLiteral("状态")) {
        if (role != Qt::DisplayRole)
            return {};
        // 新增 marks an inserted row and 已修改 an edited one; an unchanged row shows nothing.
        return r.change == Change::Inserted ? QStringLiteral("新增")
             : r.change == Change::Modified ? QStringLiteral("已修改")
                                            : QString();
    }
    // Display gives the formatted text, edit gives the raw stored value.
    if (role == Qt::DisplayRole)
        return displayOf(caption, r.values.value(caption));
    if (role == Qt::EditRole)
        return r.values.value(caption);
    return {};
}

QVariant LeadList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < gridCaptions().size())
        return gridCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariantMap LeadList::values(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).values : QVariantMap();
}

QSqlRecord LeadList::record(int row) const
{
    QSqlRecord rec;
    if (row < 0 || row >= m_rows.size())
        return rec;
    for (const Field &f : fields()) {
        QSqlField field(f.caption);
        field.setValue(m_rows.at(row).values.value(f.caption));
        rec.append(field);
    }
    return rec;
}

// Only captions from fields() are kept. `original` stays empty because nothing is stored yet.
// Returns the new last index.
int LeadList::appendRow(const QVariantMap &values)
{
    Row r;
    for (const Field &f : fields())
        r.values.insert(f.caption, values.value(f.caption));
    r.change = Change::Inserted;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows << r;
    endInsertRows();
    return row;
}

void LeadList::setValues(int row, const QVariantMap &values)
{
    if (row < 0 || row >= m_rows.size())
        return;
    Row &r = m_rows[row];
    // The id is never overwritten by an edit.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key() != QLatin1String("id"))
            r.values.insert(it.key(), it.value());
    // An inserted row stays inserted, so applyUpdates inserts it rather than updating it.
    if (r.change == Change::None)
        r.change = Change::Modified;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void LeadList::removeRowPending(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    Row r = m_rows.takeAt(row);
    endRemoveRows();
    // A never-stored row is simply dropped. Other rows go to m_deleted, so that applyUpdates
    // deletes them and cancelUpdates restores them.
    if (r.change != Change::Inserted)
        m_deleted << r;
}

bool LeadList::hasPendingChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    for (const Row &r : m_rows)
        if (r.change != Change::None)
            return true;
    return false;
}

// A blank 预算 becomes null and "12.5" becomes 12.5. 录入时间 is cut to midnight of its date. Any other
// field is stored as text, with null becoming an empty string.
QVariant LeadList::bound(const QString &caption, const QVariant &value)
{
    if (caption == QStringLiteral("预算"))
        return value.isNull() || value.toString().trimmed().isEmpty() ? QVariant() : QVariant(value.toDouble());
    if (caption == QStringLiteral("录入时间")) {
        const QDateTime dt = DateText::toDateTime(value);
        return dt.isValid() ? QVariant(QDateTime(dt.date(), QTime(0, 0))) : QVariant();
    }
    return value.isNull() ? QVariant(QString()) : QVariant(value.toString());
}

namespace {

KeyedTable leadTable()
{
    return KeyedTable(QStringLiteral("t_latencyclient"), QStringLiteral("Id"), KeyedTable::AutoKey);
}

} // namespace

QVariantMap LeadList::columnsOf(const QVariantMap &values, bool asStored)
{
    QVariantMap out;
    for (const Field &f : fields()) {
        // When writing, id is left out because the table assigns its own key (AutoKey).
        if (asStored && f.caption == QLatin1String("id"))
            continue;
        // Unbound originals, id included, identify the row as this desk read it.
        out.insert(f.column, asStored ? bound(f.caption, values.value(f.caption)) : values.value(f.caption));
    }
    return out;
}

QVariantMap LeadList::readRow(const QVariant &id)
{
    QStringList cols;
    for (const Field &f : fields())
        cols << f.column + QStringLiteral(" AS ") + f.caption;
    QVariantMap values;
    const auto r = Database::con1().first(
        QStringLiteral("select %1 from t_latencyclient where Id=:id").arg(cols.join(QLatin1Char(','))), {{"id", id}});
    if (r)
        for (int i = 0; i < fields().size(); ++i)
            values.insert(fields().at(i).caption, r->value(i));
    // Empty when no row has that id.
    return values;
}

void LeadList::applyUpdates()
{
    Database &db = Database::con1();
    const KeyedTable table = leadTable();
    QList<QVariant> newIds;
    db.transaction([&] {
        // Each edit and deletion applies to the row as this desk read it; a
        // row another desk changed or deleted meanwhile stops the whole
        // batch (RowConflict) and nothing is written.
        for (const Row &r : m_deleted)
            table.removeRow(columnsOf(r.original, false));
        // newIds collects the inserted rows' keys in row order. The loop below walks the rows in
        // the same order and takes them by `next`.
        for (const Row &r : m_rows) {
            if (r.change == Change::Inserted)
                newIds << table.insert(columnsOf(r.values, true));
            else if (r.change == Change::Modified)
                table.saveRow(columnsOf(r.original, false), columnsOf(r.values, true));
        }
    });
    // Written: the rows are now as stored.
    int next = 0;
    for (Row &r : m_rows) {
        if (r.change == Change::None)
            continue;
        // With inserted rows at positions 3 and 5, row 3 gets newIds[0] and row 5 gets newIds[1].
        // Edited rows keep their own id.
        const QVariant id = r.change == Change::Inserted ? newIds.value(next++) : r.values.value(QStringLiteral("id"));
        const QVariantMap stored = readRow(id);
        // The values are reread so that they match what the table stored. If the reread finds
        // nothing, the desk's own values stay.
        r.values = stored.isEmpty() ? r.values : stored;
        r.values.insert(QStringLiteral("id"), id);
        r.change = Change::None;
        r.original = r.values;
    }
    m_deleted.clear();
    // One signal for every row, because any 状态 may have cleared.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Inserted rows vanish, edited rows get their read values back and deleted rows return. The rows
// are then sorted by id, matching refresh's order by Id.
void LeadList::cancelUpdates()
{
    beginResetModel();
    QList<Row> rows;
    for (const Row &r : m_rows) {
        if (r.change == Change::Inserted)
            continue;
        Row back = r;
        back.values = r.original;
        back.change = Change::None;
        rows << back;
    }
    for (const Row &r : m_deleted) {
        Row back = r;
        back.values = r.original;
        back.change = Change::None;
        rows << back;
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.values.value("id").toLongLong() < b.values.value("id").toLongLong();
    });
    m_rows = rows;
    m_deleted.clear();
    endResetModel();
}
