/*
 * Wraps a libpq result (pg_result) as a QSqlResult, so that a QSqlQuery can read what the server
 * returned. The constructor maps each column's server type number to a Qt meta type once and
 * records the row count, the changed-row count and the field record. data() then turns libpq's
 * text for the current row into that type. The object owns the pg_result and clears it on
 * destruction.
 */
#include "ServerResult.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QSqlField>

namespace {

// The server's type numbers (pg_type) the studio's columns and expressions use.
int metaTypeOf(Oid type)
{
    // Any type number not listed here falls to QString, so an unknown column still arrives as its
    // text.
    switch (type) {
    case 16: return QMetaType::Bool;
    case 20: return QMetaType::LongLong;
    case 21:
    case 23: return QMetaType::Int;
    case 26: return QMetaType::UInt;
    case 700:
    case 701:
    case 1700: return QMetaType::Double;
    case 1082: return QMetaType::QDate;
    case 1083: return QMetaType::QTime;
    case 1114:
    case 1184: return QMetaType::QDateTime;
    case 17: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

// "2026-05-12 10:00:00[.123456][+08]" as a local date-time, to the millisecond.
QDateTime dateTimeOf(QByteArray text)
{
    // The 'T' gives ISO form; the fraction is cut to three digits because ISODateWithMs reads
    // milliseconds: "10:00:00.123456+08" becomes "10:00:00.123+08".
    text.replace(' ', 'T');
    const qsizetype dot = text.indexOf('.');
    if (dot > 0) {
        qsizetype end = dot + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text.at(end))))
            ++end;
        const QByteArray fraction = text.mid(dot + 1, qMin<qsizetype>(3, end - dot - 1));
        text = text.left(dot + 1) + fraction + text.mid(end);
    }
    QDateTime dt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    // A value carrying an offset is converted to local time; one without an offset already parses
    // as local.
    return dt.timeSpec() == Qt::LocalTime ? dt : dt.toLocalTime();
}

} // namespace

ServerResult::ServerResult(const QSqlDriver *driver, pg_result *result, const QString &statement)
    : QSqlResult(driver), m_result(result)
{
    setQuery(statement);
    setActive(true);
    // Only a row-returning statement counts as a select; for others PQcmdTuples gives the affected
    // count, and its empty text for commands without one reads as 0.
    const bool rows = PQresultStatus(result) == PGRES_TUPLES_OK;
    setSelect(rows);
    // The whole result is already held, so any row may be fetched in any order.
    setForwardOnly(false);
    setAt(QSql::BeforeFirstRow);
    m_rows = rows ? PQntuples(result) : 0;
    m_changed = QByteArray(PQcmdTuples(result)).toInt();
    const int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c) {
        const int type = metaTypeOf(PQftype(result, c));
        m_types << type;
        m_record.append(QSqlField(QString::fromUtf8(PQfname(result, c)), QMetaType(type)));
    }
}

ServerResult::~ServerResult()
{
    PQclear(m_result);
}

bool ServerResult::fetch(int row)
{
    // Fetching only moves the cursor; values are read and converted in data().
    if (row < 0 || row >= m_rows)
        return false;
    setAt(row);
    return true;
}

bool ServerResult::isNull(int field)
{
    // Before the first row at() is negative, so every field reports null.
    return at() < 0 || field < 0 || field >= m_types.size() || PQgetisnull(m_result, at(), field);
}

QVariant ServerResult::data(int field)
{
    if (field < 0 || field >= m_types.size() || at() < 0)
        return {};
    const int type = m_types.at(field);
    // A null comes back as a null QVariant of the column's type, not an invalid one.
    if (PQgetisnull(m_result, at(), field))
        return QVariant(QMetaType(type));
    const char *raw = PQgetvalue(m_result, at(), field);
    const QByteArray text(raw, PQgetlength(m_result, at(), field));
    switch (type) {
    case QMetaType::Bool: return text == "t";
    case QMetaType::LongLong: return text.toLongLong();
    case QMetaType::Int: return text.toInt();
    case QMetaType::UInt: return text.toUInt();
    case QMetaType::Double: return text.toDouble();
    case QMetaType::QDate: return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    // left(12) keeps "HH:mm:ss.zzz", so "10:00:00.123456" is read as "10:00:00.123".
    case QMetaType::QTime: return QTime::fromString(QString::fromLatin1(text.left(12)), Qt::ISODateWithMs);
    case QMetaType::QDateTime: return dateTimeOf(text);
    case QMetaType::QByteArray: {
        size_t length = 0;
        // Text-format bytea arrives escaped; the unescaped buffer is libpq's, so it is copied into
        // the QByteArray before PQfreemem releases it.
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(raw), &length);
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default: return QString::fromUtf8(text);
    }
}
