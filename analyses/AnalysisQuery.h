#pragma once

#include "AnalysisFrame.h"
#include "Database.h"
#include "DateText.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// A statement of an analysis with its bound values: the window runs it (on
// whatever connection it reads from) and shows the rows under the captions
// the statement gives.
struct AnalysisQuery
{
    QString sql;
    SqlParams params;
};

// Every row of a statement, each under the statement's captions. The
// captions are read once and each row's values filled in (a long list reads
// several times faster than asking the driver for every row's record).
inline QList<QSqlRecord> readAll(Database &db, const AnalysisQuery &q)
{
    QSqlQuery query = db.query(q.sql, q.params);
    const QSqlRecord shape = query.record();
    const int n = shape.count();
    QList<QSqlRecord> rows;
    while (query.next()) {
        QSqlRecord r = shape;
        for (int i = 0; i < n; ++i)
            r.setValue(i, query.value(i));
        rows << r;
    }
    return rows;
}
