#include "Dialect.h"

#include "PostgresDialect.h"
#include "SqliteDialect.h"

std::unique_ptr<Dialect> Dialect::forDriver(const QString &qtDriverName)
{
    if (qtDriverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}
