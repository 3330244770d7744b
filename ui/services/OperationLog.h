#pragma once

#include <QString>

// The operation log (T_Log): one row per thing an operator did, stamped with
// the logged-in operator and the time to the second.
namespace OperationLog {

// Writes an entry. Never reports a failure: logging must not stop the action.
void write(const QString &action);

} // namespace OperationLog
