#include "PagedQueryModel.h"

PagedQueryModel::PagedQueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QList<PagedQueryModel::Row> PagedQueryModel::readRows(const QString &jet, const SqlParams &params)
{
    QSqlQuery q = m_db->query(jet, params);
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
    m_fetched += rows.size();
    return rows;
}

QList<PagedQueryModel::Row> PagedQueryModel::readPage(qsizetype offset)
{
    // The page bounds are our own numbers, written into the statement.
    return readRows(m_statement + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize).arg(offset), m_params);
}

void PagedQueryModel::setQuery(Database &db, const QString &jet, const SqlParams &params)
{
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
    m_atEnd = true;
    try {
        m_rows = readPage(0);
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
    return row < m_rows.size() ? m_rows.at(row) : m_pinned.at(row - m_rows.size());
}

QSqlRecord PagedQueryModel::record(int row) const
{
    QSqlRecord r = m_fields;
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
        if (role == ColumnTypes::Role)
            return section < m_types.size() && m_types.at(section) ? QVariant(int(*m_types.at(section))) : QVariant();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool PagedQueryModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd && !m_busy && m_db;
}

void PagedQueryModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    QList<Row> page;
    try {
        page = readPage(m_rows.size());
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
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
        m_rows += page;
        endInsertRows();
    }
    m_busy = false;
}

int PagedQueryModel::rowOfKey(const QVariant &key) const
{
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
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void PagedQueryModel::removeLoadedRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    if (row < m_rows.size())
        m_rows.removeAt(row);
    else
        m_pinned.removeAt(row - m_rows.size());
    endRemoveRows();
}

void PagedQueryModel::insertHeadRow(int row, const Row &values)
{
    row = qBound(0, row, int(m_rows.size()));
    beginInsertRows({}, row, row);
    m_rows.insert(row, values);
    endInsertRows();
}

int PagedQueryModel::pinRow(int position, const Row &values)
{
    position = qBound(0, position, int(m_pinned.size()));
    const int row = int(m_rows.size()) + position;
    beginInsertRows({}, row, row);
    m_pinned.insert(position, values);
    endInsertRows();
    return row;
}
