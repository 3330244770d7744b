#pragma once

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

// The first and the last second of whole days, as every analysis passes a
// period: from 00:00:00 of the first day to 23:59:59 of the last.
namespace WholeDays {
inline QDateTime start(const QDate &d) { return QDateTime(d, QTime(0, 0, 0)); }
inline QDateTime end(const QDate &d) { return QDateTime(d, QTime(23, 59, 59)); }
} // namespace WholeDays
