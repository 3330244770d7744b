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
