#pragma once

#include <QSqlRecord>
#include <QSqlResult>

struct pg_result;

// The rows of one statement the server answered through libpq, read whole,
// served to QSqlQuery (and so to QSqlQueryModel and every caller that walks
// a query) with the types Qt's PostgreSQL driver gives: whole numbers,
// doubles, booleans, dates and date-times, bytes and text.
class ServerResult final : public QSqlResult
{
public:
    // Takes the result over (it is cleared with this object).
    ServerResult(const QSqlDriver *driver, pg_result *result, const QString &statement);
    ~ServerResult() override;

protected:
    QVariant data(int field) override;
    bool isNull(int field) override;
    bool reset(const QString &) override { return false; }
    bool fetch(int row) override;
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(m_rows - 1); }
    int size() override { return m_rows; }
    int numRowsAffected() override { return m_changed; }
    QSqlRecord record() const override { return m_record; }

private:
    pg_result *m_result;
    int m_rows = 0;
    int m_changed = 0;
    QSqlRecord m_record;
    QList<int> m_types; // QMetaType of each column
};
