#include "PagedQueryModel.h"

PagedQueryModel::PagedQueryModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

QList<QList<QVariant>> PagedQueryModel::readPage(qsizetype offset)
{
    // The page bounds are our own numbers, written into the statement.
    QSqlQuery q = m_db->query(m_statement + QStringLiteral(" LIMIT %1 OFFSET %2").arg(m_pageSize).arg(offset), m_params);
    if (m_fields.isEmpty())
        m_fields = q.record();
    QList<QList<QVariant>> page;
    const int columns = m_fields.count();
    while (q.next()) {
        QList<QVariant> row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row << q.value(c);
        page << row;
    }
    return page;
}

void PagedQueryModel::setQuery(Database &db, const QString &jet, const SqlParams &params)
{
    beginResetModel();
    m_busy = true;
    m_db = &db;
    m_statement = jet;
    m_params = params;
    m_fields = QSqlRecord();
    m_rows.clear();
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
    m_atEnd = true;
    endResetModel();
}

QSqlRecord PagedQueryModel::record(int row) const
{
    QSqlRecord r = m_fields;
    if (row < 0 || row >= m_rows.size())
        return r;
    const QList<QVariant> &values = m_rows.at(row);
    for (int c = 0; c < values.size(); ++c)
        r.setValue(c, values.at(c));
    return r;
}

int PagedQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PagedQueryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.count();
}

QVariant PagedQueryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.row() >= m_rows.size() || index.column() >= m_fields.count())
        return {};
    return m_rows.at(index.row()).at(index.column());
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.count())
        return m_fields.fieldName(section);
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
    QList<QList<QVariant>> page;
    try {
        page = readPage(m_rows.size());
    } catch (const DbError &) {
        // A page that cannot be read ends the list; the rows shown stay.
        m_atEnd = true;
        return;
    }
    m_atEnd = page.size() < m_pageSize;
    if (page.isEmpty())
        return;
    m_busy = true;
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
    m_busy = false;
}
