#pragma once

#include <QSet>
#include <QString>

class Dialect;

// Rewrites a Jet SQL statement into the dialect of the open database.
// It walks the statement token by token, so text inside quotes is never
// touched, and rewrites only:
//   [Table]            -> Table
//   #yyyy-mm-dd#       -> the engine's date literal
//   LIKE               -> the engine's case-insensitive LIKE
//   AS caption         -> the engine's spelling of an alias
// Functions (year, month, day, len, dateadd), true/false, derived-table joins
// in Jet's parenthesised form and named parameters run unchanged: the
// engines are prepared to accept them (see the Dialect subclasses).
namespace JetSql {
QString translate(const QString &jet, const Dialect &dialect);

// The named parameters (without the colon) that a statement stores into or
// compares with a date column of the studio's tables or a date function:
// "set Cstm_Birthday=:b", "a.Rmdt_Date>=:from", "between :a and :b",
// "dateadd('d',1,Oder_RegDate)=:a", "in (:a,:b)", the values of an INSERT
// (commas inside quoted text or calls do not shift them). Only these may have
// a day given as text read as a date.
QSet<QString> dateParameters(const QString &jet);
}
