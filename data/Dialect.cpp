#include "Dialect.h"

#include "DateText.h"
#include "PostgresDialect.h"
#include "SqliteDialect.h"

// Chooses the engine's dialect from the Qt driver name. Also holds the helpers shared by every
// dialect: alias quoting and date-to-text conversion.
std::unique_ptr<Dialect> Dialect::forDriver(const QString &qtDriverName)
{
    // Any driver name other than QPSQL gets the SQLite dialect.
    if (qtDriverName == QLatin1String("QPSQL"))
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

QString Dialect::alias(const QString &name) const
{
    // A name is quoted only if it has a character above ASCII, such as a Chinese caption.
    for (QChar c : name)
        if (c.unicode() > 127)
            return QLatin1Char('"') + name + QLatin1Char('"');
    return name;
}

QVariant Dialect::dateAsText(const QVariant &value)
{
    // Null stays null. A QDate becomes midnight text, for example "2012-05-23 00:00:00".
    if (value.isNull())
        return value;
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return DateText::dayStart(value.toDate());
    case QMetaType::QDateTime:
        return DateText::dateTime(value.toDateTime());
    default:
        return value;
    }
}
