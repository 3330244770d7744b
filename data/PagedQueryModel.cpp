/*
 * Serves a grid a page of rows at a time: run resets the model and reads the first page, and
 * fetchMore, called by views while canFetchMore holds, appends the next page. readPage uses
 * LIMIT/OFFSET when no seek keys are set; otherwise readAfter builds a condition that starts just
 * after the last head row. Both paths end in readRows, which counts the rows and takes the field
 * record from the first result. Rows live in two lists, the head m_rows and the pinned m_pinned
 * after it, and rowAt maps a model row onto them.
 */
#include "PagedQueryModel.h"
#include "Database.h"

PagedQueryModel::PagedQueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QList<PagedQueryModel::Row> PagedQueryModel::readRows(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = m_db->query(jet, params);
    // Only the first result after run sets the field record; later pages and single-row reads keep
    // it, so columnCount stays fixed while scrolling.
    if (m_fields.isEmpty())
        m_fields = q.record();
    QList<Row> rows;
    const int columns = q.record().count();
    while (q.next()) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        rows << row;
    }
    // Counted for fetchedRows, including rows read outside paging, such as one row read by its
    // key.
    m_fetched += rows.size();
    return rows;
}

QList<PagedQueryModel::Row> PagedQueryModel::readPage()
{
    // The offset is the head's size: with page size 256 and 512 head rows, the statement ends
    // LIMIT 256 OFFSET 512.
    if (m_keys.isEmpty()) {
        // The page bounds are our own numbers, written into the statement.
        return readRows(m_statement + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize).arg(m_rows.size()), m_params);
    }
    // An empty head reads from the start of the list in key order, with no seek bound.
    if (m_rows.isEmpty())
        return readAfter(nullptr, m_pageSize, false);
    const Row &last = m_rows.last();
    // A null first key in the last row means the seek continues inside the null part of the list.
    const bool emptyFirst = m_keys.first().valueOf(last).isNull();
    QList<Row> page = readAfter(&last, m_pageSize, emptyFirst);
    // Past the end of one part of the list, the other part follows: rows
    // with an empty first key come first on SQLite and last on the server.
    const bool emptyComeFirst = m_db->engine() == DbSettings::Engine::Sqlite;
    // A short page means this part is exhausted. The other part follows only when the part just
    // read is the one the engine sorts first. Example: on SQLite, the last row has a null first
    // key and 100 of 256 rows come back, so readAfter(nullptr, 156, false) reads from the start of
    // the non-null part.
    if (page.size() < m_pageSize && emptyFirst == emptyComeFirst)
        page += readAfter(nullptr, m_pageSize - int(page.size()), !emptyFirst);
    return page;
}

QList<PagedQueryModel::Row> PagedQueryModel::readAfter(const Row *last, int limit, bool emptyFirstKey)
{
    QStringList order;
    for (const SeekKey &k : std::as_const(m_keys))
        order << k.expression;
    QStringList where;
    if (!m_condition.isEmpty())
        where << QLatin1Char('(') + m_condition + QLatin1Char(')');
    // A copy, so the seek parameters added below never stay in m_params for later pages.
    SqlParams params = m_params;
    const QString first = m_keys.first().expression;
    if (last) {
        const bool emptyComeFirst = m_db->engine() == DbSettings::Engine::Sqlite;
        // After the last row: on a key equal to the last row's, the next key
        // decides, and so on; the last key is unique.
        QString after = QStringLiteral("1=0");
        // Built from the last key inward. It starts from 1=0, because nothing follows on a tie of
        // the unique last key, and each key wraps the term of the keys after it. For keys (name,
        // id) and a last row (Li, 7), id gives (id>:seek1 or (id=:seek1 and 1=0)).
        for (qsizetype i = m_keys.size() - 1; i >= 1; --i) {
            const QString k = m_keys.at(i).expression;
            const QVariant v = m_keys.at(i).valueOf(*last);
            const QString p = QStringLiteral(":seek%1").arg(i);
            // On SQLite nulls sort first, so every non-null value follows and other nulls tie. On
            // the server nulls sort last, so only other nulls tie.
            if (v.isNull()) {
                after = emptyComeFirst ? QStringLiteral("(%1 is not null or (%1 is null and %2))").arg(k, after)
                                       : QStringLiteral("(%1 is null and %2)").arg(k, after);
            } else {
                params.insert(p.mid(1), v);
                // On the server, rows with a null key sort after any value, so they are counted
                // among the rows that follow.
                after = emptyComeFirst ? QStringLiteral("(%1>%2 or (%1=%2 and %3))").arg(k, p, after)
                                       : QStringLiteral("(%1>%2 or %1 is null or (%1=%2 and %3))").arg(k, p, after);
            }
        }
        // The first key bounds the range the index is read from.
        if (emptyFirstKey) {
            where << QStringLiteral("%1 is null and %2").arg(first, after);
        } else {
            // The bare >= test is what the engine can seek the index with; the bracketed term then
            // drops the rows up to and including the last one.
            params.insert(QStringLiteral("seek0"), m_keys.first().valueOf(*last));
            where << QStringLiteral("%1>=:seek0 and (%1>:seek0 or (%1=:seek0 and %2))").arg(first, after);
        }
    } else if (!m_rows.isEmpty()) {
        // From the start of the other part of the list.
        where << QStringLiteral("%1 is %2null").arg(first, emptyFirstKey ? QString() : QStringLiteral("not "));
    }
    QString sql = m_select;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // The ORDER BY repeats the keys in the same order as setSeekQuery, so each page continues the
    // first one.
    sql += QStringLiteral(" order by ") + order.join(QLatin1Char(',')) + QStringLiteral(" LIMIT %1").arg(limit);
    return readRows(sql, params);
}

void PagedQueryModel::setQuery(Database &db, const QString &jet, const SqlParams &params)
{
    // With no keys, readPage pages the statement as given by LIMIT/OFFSET.
    m_keys.clear();
    m_select.clear();
    m_condition.clear();
    run(db, jet, params);
}

void PagedQueryModel::setSeekQuery(Database &db, const QString &select, const QString &condition, const QList<SeekKey> &keys,
                                   const SqlParams &params)
{
    m_keys = keys;
    m_select = select;
    m_condition = condition;
    QStringList order;
    for (const SeekKey &k : keys)
        order << k.expression;
    // The full statement is kept for statement() and the column types; seek pages are built from
    // m_select, m_condition and the keys instead.
    run(db, select + (condition.isEmpty() ? QString() : QStringLiteral(" where ") + condition) + QStringLiteral(" order by ")
                + order.join(QLatin1Char(',')),
        params);
}

void PagedQueryModel::run(Database &db, const QString &jet, const SqlParams &params)
{
    // The reset is announced before any state changes. m_busy stays set until it ends, so a view
    // asking for more during the announcement reads nothing.
    beginResetModel();
    m_busy = true;
    m_db = &db;
    m_statement = jet;
    m_params = params;
    m_fields = QSqlRecord();
    m_types = ColumnTypes::ofStatement(jet);
    m_rows.clear();
    m_pinned.clear();
    m_fetched = 0;
    // Set before reading, so a failed read leaves a model that asks for no more rows.
    m_atEnd = true;
    try {
        m_rows = readPage();
        // A first page shorter than the page size is the whole list.
        m_atEnd = m_rows.size() < m_pageSize;
    } catch (...) {
        m_statement.clear();
        endResetModel();
        m_busy = false;
        throw;
    }
    endResetModel();
    m_busy = false;
}

void PagedQueryModel::clear()
{
    beginResetModel();
    m_statement.clear();
    m_fields = QSqlRecord();
    m_rows.clear();
    m_pinned.clear();
    m_atEnd = true;
    endResetModel();
}

const PagedQueryModel::Row &PagedQueryModel::rowAt(int row) const
{
    // Callers keep row below rowCount. Rows past the head index the pinned list: with 300 head
    // rows, row 301 is m_pinned[1].
    return row < m_rows.size() ? m_rows.at(row) : m_pinned.at(row - m_rows.size());
}

QSqlRecord PagedQueryModel::record(int row) const
{
    QSqlRecord r = m_fields;
    // A row out of range gives the field names with empty values.
    if (row < 0 || row >= rowCount())
        return r;
    const Row &values = rowAt(row);
    for (int c = 0; c < values.size() && c < r.count(); ++c)
        r.setValue(c, values.at(c));
    return r;
}

int PagedQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() + m_pinned.size());
}

int PagedQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.count();
}

QVariant PagedQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.row() >= rowCount() || index.column() >= m_fields.count())
        return {};
    return rowAt(index.row()).value(index.column());
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section < m_fields.count()) {
        if (role == Qt::DisplayRole)
            return m_fields.fieldName(section);
        // The schema type as an int; columns beyond the known types, or with none, give no value.
        if (role == ColumnTypes::Role)
            return section < m_types.size() && m_types.at(section) ? QVariant(int(*m_types.at(section))) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedQueryModel::canFetchMore(const QModelIndex &parent) const
{
    // No more rows before any statement has run, after the end, or while a change is being
    // announced.
    return !parent.isValid() && !m_atEnd && !m_busy && m_db;
}

void PagedQueryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QList<Row> page;
    try {
        page = readPage();
    } catch (const DbError &) {
        // A page that cannot be read ends the list; the rows shown stay.
        m_atEnd = true;
        return;
    }
    m_atEnd = page.size() < m_pageSize;
    m_busy = true;
    // Pinned rows the page brings are taken into the head in their place.
    for (int p = int(m_pinned.size()) - 1; p >= 0; --p) {
        const QVariant key = m_pinned.at(p).value(m_keyColumn);
        const bool inPage = std::any_of(page.cbegin(), page.cend(), [&](const Row &r) { return r.value(m_keyColumn) == key; });
        if (inPage || m_atEnd) {
            const int row = int(m_rows.size()) + p;
            beginRemoveRows({}, row, row);
            m_pinned.removeAt(p);
            endRemoveRows();
        }
    }
    if (!page.isEmpty()) {
        // Appended at the end of the head, which places the page between the head and any pinned
        // rows that remain.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
        m_rows += page;
        endInsertRows();
    }
    m_busy = false;
}

int PagedQueryModel::rowOfKey(const QVariant &key) const
{
    // Null or invalid keys match nothing. Keys are compared as text, so 7 and "7" find the same
    // row, in the head or among the pinned rows.
    if (!key.isValid() || key.isNull())
        return -1;
    const QString k = key.toString();
    for (int r = 0; r < rowCount(); ++r)
        if (rowAt(r).value(m_keyColumn).toString() == k)
            return r;
    return -1;
}

void PagedQueryModel::replaceRow(int row, const Row &values)
{
    if (row < 0 || row >= rowCount())
        return;
    (row < m_rows.size() ? m_rows[row] : m_pinned[row - m_rows.size()]) = values;
    // The whole row is reported changed.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void PagedQueryModel::removeLoadedRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    // The model row is split between head and pinned lists as in rowAt.
    if (row < m_rows.size())
        m_rows.removeAt(row);
    else
        m_pinned.removeAt(row - m_rows.size());
    endRemoveRows();
}

void PagedQueryModel::insertHeadRow(int row, const Row &values)
{
    // Clamped to the head, so the row never lands among the pinned rows: row 500 with 300 head
    // rows goes in at 300.
    row = qBound(0, row, int(m_rows.size()));
    beginInsertRows({}, row, row);
    m_rows.insert(row, values);
    endInsertRows();
}

int PagedQueryModel::pinRow(int position, const Row &values)
{
    // Clamped to the pinned list; the model row is the head size plus the position, so head 300
    // and position 0 give row 300.
    position = qBound(0, position, int(m_pinned.size()));
    const int row = int(m_rows.size()) + position;
    beginInsertRows({}, row, row);
    m_pinned.insert(position, values);
    endInsertRows();
    return row;
}
