#pragma once

// What a header needs to name the connection and a statement's values without
// including Database.h (which nearly every source file would then recompile
// with): the parameter map and the class's name.

#include "DbError.h"

#include <QVariantMap>

// Named parameters of a statement, without the colon: {{"a", value}, {"orderID", id}}.
using SqlParams = QVariantMap;

class Database;
