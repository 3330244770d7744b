#pragma once

#include "ColumnTypes.h"
#include "SqlParams.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QVariant>
#include <functional>

// A read-only grid model over a statement that may return a very long list
// (every customer of a studio). It reads the rows a page at a time, as the
// grid scrolls; opening it reads one page, on every engine (the server's
// client library would otherwise bring the whole result over at once).
//
// A list given with its sort keys (setSeekQuery) reads each page from where
// the last row read stands in the list's order, so the index over that
// order takes the engine straight there: the thousandth page costs what the
// first does. Only the first key may be empty (null); the engines place
// such rows first (SQLite) or last (PostgreSQL), as their ORDER BY does.
// A plain statement (setQuery) must end with an ORDER BY that makes the
// order stable, and its pages are read with LIMIT/OFFSET.
//
// The rows read so far are the list's head. A list that writes rows itself
// keeps the model in step without reading the list again: it replaces,
// removes or inserts one row of the head where the row now sorts, and a
// row that sorts beyond the head (a new customer at the end of a long list)
// is pinned after the head, with rows not yet read between them; reading on
// takes it into the head in its turn.
class PagedQueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using Row = QList<QVariant>;

    explicit PagedQueryModel(QObject *parent = nullptr);

    // One key of a list's order: the expression the list sorts by (as the
    // index holds it) and its value in a row read.
    struct SeekKey
    {
        QString expression;
        std::function<QVariant(const Row &)> valueOf;
    };

    // Runs the first page; throws DbError (the model is then empty).
    void setQuery(Database &db, const QString &jet, const SqlParams &params = {});
    // The same for "select ... from ..." with an optional condition, ordered
    // by the keys (the last one unique), read page by page by seeking.
    void setSeekQuery(Database &db, const QString &select, const QString &condition, const QList<SeekKey> &keys,
                      const SqlParams &params = {});
    void clear();
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }
    int pageSize() const { return m_pageSize; }
    // The statement as set, without the page's LIMIT/OFFSET.
    QString statement() const { return m_statement; }
    // The column that identifies a row (the key), for the writes below.
    void setKeyColumn(int column) { m_keyColumn = column; }

    // The row with the statement's field names, as QSqlQueryModel gives it.
    QSqlRecord record(int row) const;
    QSqlRecord record() const { return m_fields; }
    // Rows read from the database since the statement was set (pages and single rows).
    qint64 fetchedRows() const { return m_fetched; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Captions, and the column types from the schema under ColumnTypes::Role.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    // Rows read in page order, and whether the list has been read to its end.
    int headRows() const { return int(m_rows.size()); }
    bool isComplete() const { return m_atEnd; }
    // The loaded row whose key is `key`; -1 when none is loaded.
    int rowOfKey(const QVariant &key) const;
    // Runs a statement with the same columns (one row by its key, say) and
    // returns its rows; they count as fetched.
    QList<Row> readRows(const QString &jet, const SqlParams &params);
    void replaceRow(int row, const Row &values);
    void removeLoadedRow(int row);
    // Inserts a row into the head at `row` (at most headRows()).
    void insertHeadRow(int row, const Row &values);
    // Pins a row after the head, at `position` among the pinned rows; returns its row.
    int pinRow(int position, const Row &values);
    int pinnedRows() const { return int(m_pinned.size()); }

private:
    void run(Database &db, const QString &jet, const SqlParams &params);
    // The page after the rows read so far.
    QList<Row> readPage();
    // The rows that sort after `last` (in the part of the list where the
    // first key is empty, or not), at most `limit` of them.
    QList<Row> readAfter(const Row *last, int limit, bool emptyFirstKey);
    const Row &rowAt(int row) const;

    Database *m_db = nullptr;
    QString m_statement;
    SqlParams m_params;
    QString m_select, m_condition;
    QList<SeekKey> m_keys; // empty: pages by LIMIT/OFFSET
    QSqlRecord m_fields;
    QList<std::optional<ColumnType>> m_types;
    QList<Row> m_rows;   // the head: rows read in page order
    QList<Row> m_pinned; // rows known to sort after the head, not read by page yet
    int m_pageSize = 256;
    int m_keyColumn = 0;
    qint64 m_fetched = 0;
    bool m_atEnd = true;
    // Views ask for more rows while a reset or an insert is being announced;
    // the model reads nothing then.
    bool m_busy = false;
};
