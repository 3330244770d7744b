#pragma once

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
}
