#pragma once

#include "Schema.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// The value type of every column a grid or a filter shows, taken from the
// schema (Schema.cpp) and nowhere else, so that a date is a date and a
// number a number on every engine, whatever the driver hands back and
// whatever the first row happens to hold.
//
// Models tell their views the type of each column through the header role
// ColumnTypes::Role (the int of a ColumnType; no value for a computed column):
//
//     model->headerData(column, Qt::Horizontal, ColumnTypes::Role)
//
// PagedQueryModel, the side-dock grids and every QSqlQueryModel filled by
// Database::setQuery give it; the grid cell editors and the smart filter read it.
namespace ColumnTypes {

constexpr int Role = Qt::UserRole + 0x4c54;

// The type of table.column (both matched without regard to case).
std::optional<ColumnType> of(const QString &table, const QString &column);

// The type of each column a SELECT statement returns, in order: a plain
// column of a table named in its FROM clause (qualified by the table or its
// alias, or unqualified) has its schema type, "*" and "a.*" expand to the
// table's columns; expressions and unknown names have none.
QList<std::optional<ColumnType>> ofStatement(const QString &jet);

// The type a model's header gives for a column; none when it gives none.
std::optional<ColumnType> fromHeader(const QVariant &headerValue);

// A value typed or chosen for a column, as it is stored: numbers as numbers,
// dates as date-times (a typed date keeps its time), yes/no as booleans,
// empty text as no value for every type but text. None when the value cannot
// be stored in a column of that type ("abc" for a number, "2012-13-40" for a date).
std::optional<QVariant> storable(ColumnType type, const QVariant &value);

// What staff are told when storable() refuses a value.
QString refusal(ColumnType type);

} // namespace ColumnTypes
