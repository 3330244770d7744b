#pragma once

#include "Database.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlRecord>
#include <QVariant>

// A read-only grid model over a statement that may return a very long list
// (every customer of a studio). It reads the rows a page at a time, as the
// grid scrolls, by running the statement with LIMIT/OFFSET; opening it reads
// one page, on every engine (the server's client library would otherwise
// bring the whole result over at once). The statement must end with an ORDER
// BY that makes the order stable, ideally one an index serves.
class PagedQueryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit PagedQueryModel(QObject *parent = nullptr);

    // Runs the first page; throws DbError (the model is then empty).
    void setQuery(Database &db, const QString &jet, const SqlParams &params = {});
    void clear();
    void setPageSize(int rows) { m_pageSize = qMax(1, rows); }

    // The row with the statement's field names, as QSqlQueryModel gives it.
    QSqlRecord record(int row) const;
    QSqlRecord record() const { return m_fields; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    QList<QList<QVariant>> readPage(qsizetype offset);

    Database *m_db = nullptr;
    QString m_statement;
    SqlParams m_params;
    QSqlRecord m_fields;
    QList<QList<QVariant>> m_rows;
    int m_pageSize = 256;
    bool m_atEnd = true;
    // Views ask for more rows while a reset or an insert is being announced;
    // the model reads nothing then.
    bool m_busy = false;
};
