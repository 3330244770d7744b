/*
 * Builds bound-parameter SQL for one table over Database::con1(). The table and key names are
 * checked as identifiers in the constructor, and every column name is checked before it goes into
 * a statement. Values only travel as parameters. insert, update and remove work by key. saveRow
 * and removeRow match the whole row as read: matchRow turns every column read into a WHERE term,
 * and saveRow writes only the columns sameValue finds changed. When no row is affected, conflict()
 * looks the key up again and throws RowConflict as Deleted or Changed.
 */
#include "KeyedTable.h"
#include "Database.h"

#include "DateText.h"

#include <QRegularExpression>
#include <QSqlField>

namespace {

// Values map to parameters p0, p1, ... so a column name never has to be a
// valid parameter name.
QString param(int i)
{
    // For example i = 2 gives "p2", bound as ":p2".
    return QStringLiteral("p%1").arg(i);
}

bool blank(const QVariant &v)
{
    // An empty text counts as blank, so sameValue takes "" and NULL as the same value.
    return !v.isValid() || v.isNull() || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty());
}

bool isNumber(const QVariant &v)
{
    // Only these stored types count as numbers; a string such as "5" does not.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isDate(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime;
}

// The value read for a column, whatever case the engine gave its name in
// (the server reports names in lower case).
QVariantMap::const_iterator findColumn(const QVariantMap &row, const QString &column)
{
    // Exact name first, then a case-insensitive scan, so "Kind_ID" finds a "kind_id" entry.
    const auto exact = row.constFind(column);
    if (exact != row.constEnd())
        return exact;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it;
    return row.constEnd();
}

} // namespace

KeyedTable::KeyedTable(QString table, QString keyColumn, KeyKind kind)
    : m_table(std::move(table)), m_key(std::move(keyColumn)), m_kind(kind)
{
    checkName(m_table);
    checkName(m_key);
}

void KeyedTable::checkName(const QString &name)
{
    // Letters, digits and underscore, not starting with a digit: "Kind_ID" passes, while "Kind ID"
    // or "a;b" throws DbError.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw DbError(QStringLiteral("invalid column or table name: %1").arg(name));
}

QVariant KeyedTable::insert(const QVariantMap &values) const
{
    QStringList columns, params;
    SqlParams bound;
    int i = 0;
    // The map iterates in key order, so column i and parameter pi always stay paired.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++i) {
        checkName(it.key());
        columns << it.key();
        params << QLatin1Char(':') + param(i);
        bound.insert(param(i), it.value());
    }
    const QString sql = QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(m_table, columns.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
    Database &db = Database::con1();
    if (m_kind == AutoKey)
        return db.insert(sql, bound, m_key);
    db.exec(sql, bound);
    // TypedKey returns the caller's key value, which is invalid when `values` lacks the key
    // column.
    return values.value(m_key);
}

int KeyedTable::update(const QVariant &key, const QVariantMap &values) const
{
    // Returns before any statement, so an empty map never throws, even for a key no row has.
    if (values.isEmpty())
        return 0;
    QStringList sets;
    SqlParams bound;
    int i = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++i) {
        checkName(it.key());
        sets << it.key() + QStringLiteral("=:") + param(i);
        bound.insert(param(i), it.value());
    }
    // "key" cannot clash with the p0, p1 ... names.
    bound.insert(QStringLiteral("key"), key);
    const QString sql = QStringLiteral("update %1 set %2 where %3=:key").arg(m_table, sets.join(QLatin1Char(',')), m_key);
    const int changed = Database::con1().exec(sql, bound);
    if (changed == 0)
        throw RowConflict(RowConflict::Deleted, sql);
    return changed;
}

int KeyedTable::remove(const QVariant &key) const
{
    const QString sql = QStringLiteral("delete from %1 where %2=:key").arg(m_table, m_key);
    const int changed = Database::con1().exec(sql, {{"key", key}});
    if (changed == 0)
        throw RowConflict(RowConflict::Deleted, sql);
    return changed;
}

void KeyedTable::hold(const QVariant &key) const
{
    // A write that changes nothing but takes the row like any update.
    const QString sql = QStringLiteral("update %1 set %2=%2 where %2=:key").arg(m_table, m_key);
    // Zero rows means no row has the key.
    if (Database::con1().exec(sql, {{"key", key}}) == 0)
        throw RowConflict(RowConflict::Deleted, sql);
}

bool KeyedTable::exists(const QVariant &key) const
{
    return read(key).has_value();
}

std::optional<QSqlRecord> KeyedTable::read(const QVariant &key) const
{
    return Database::con1().first(QStringLiteral("select * from %1 where %2=:key").arg(m_table, m_key), {{"key", key}});
}

QVariantMap KeyedTable::columnsOf(const QSqlRecord &record)
{
    QVariantMap out;
    // Field names are kept as the engine reported them, possibly in another case than m_key;
    // findColumn allows for that.
    for (int i = 0; i < record.count(); ++i)
        out.insert(record.fieldName(i), record.value(i));
    return out;
}

bool KeyedTable::sameValue(const QVariant &read, const QVariant &edited)
{
    if (blank(read) || blank(edited))
        return blank(read) && blank(edited);
    if (isDate(read) || isDate(edited)) {
        const QDateTime a = DateText::toDateTime(read), b = DateText::toDateTime(edited);
        if (!a.isValid() || !b.isValid())
            return read.toString() == edited.toString();
        // A date box holds a day: the day read is unchanged whatever its time.
        if (edited.metaType().id() == QMetaType::QDate || read.metaType().id() == QMetaType::QDate)
            return a.date() == b.date();
        // Two full date-times are equal when they agree to the second.
        return a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
    }
    if (read.metaType().id() == QMetaType::Bool || edited.metaType().id() == QMetaType::Bool) {
        auto truth = [](const QVariant &v) {
            const QString t = v.toString().trimmed().toLower();
            // Only "1" and "true", in any case or padding, are true: read 1 and edited true are
            // equal, while "yes" is false.
            return t == QLatin1String("1") || t == QLatin1String("true");
        };
        return truth(read) == truth(edited);
    }
    if (isNumber(read) || isNumber(edited)) {
        bool okA = false, okB = false;
        // Read 5 (int) and edited "5.0" both convert to 5.0 and are equal; if either conversion
        // fails, the byte or text comparison below decides.
        const double a = read.toDouble(&okA), b = edited.toDouble(&okB);
        if (okA && okB)
            return a == b;
    }
    if (read.metaType().id() == QMetaType::QByteArray || edited.metaType().id() == QMetaType::QByteArray)
        return read.toByteArray() == edited.toByteArray();
    // Plain text comparison, so trailing spaces count as a change.
    return read.toString() == edited.toString();
}

QString KeyedTable::matchRow(const QVariantMap &asRead, SqlParams &params) const
{
    QStringList terms;
    // The key first, so the engines find the row by its index.
    QStringList columns = asRead.keys();
    for (const QString &c : asRead.keys())
        if (c.compare(m_key, Qt::CaseInsensitive) == 0) {
            columns.removeAll(c);
            columns.prepend(c);
        }
    int i = 0;
    for (const QString &column : std::as_const(columns)) {
        checkName(column);
        const QVariant v = asRead.value(column);
        // Named w0, w1 ... so these terms can share one parameter map with saveRow's p0, p1 ....
        const QString name = QStringLiteral("w%1").arg(i++);
        if (v.isNull() || !v.isValid()) {
            // A null needs "is null"; "= null" never matches in SQL.
            terms << column + QStringLiteral(" is null");
        } else if (v.metaType().id() == QMetaType::QDateTime) {
            // The server keeps fractions of a second that the value read may
            // have lost: the stored value lies within the second read.
            const QDateTime second = QDateTime::fromSecsSinceEpoch(v.toDateTime().toSecsSinceEpoch());
            // For a column Stamp as term 2 this gives "Stamp>=:w2 and Stamp<:x2", bound to the
            // second read and one second later; i - 1 because i was already incremented.
            terms << QStringLiteral("%1>=:%2 and %1<:x%3").arg(column, name).arg(i - 1);
            params.insert(name, DateText::dateTime(second));
            params.insert(QLatin1Char('x') + name.mid(1), DateText::dateTime(second.addSecs(1)));
        } else {
            terms << column + QStringLiteral("=:") + name;
            params.insert(name, v);
        }
    }
    return terms.join(QStringLiteral(" and "));
}

void KeyedTable::conflict(const QVariantMap &asRead, const QString &statement) const
{
    const auto key = findColumn(asRead, m_key);
    // Without a key column in asRead, gone stays false and the conflict is reported as Changed.
    const bool gone = key != asRead.constEnd() && !exists(*key);
    throw RowConflict(gone ? RowConflict::Deleted : RowConflict::Changed, statement);
}

int KeyedTable::saveRow(const QVariantMap &asRead, const QVariantMap &edited) const
{
    QStringList sets;
    SqlParams bound;
    int i = 0;
    for (auto it = edited.constBegin(); it != edited.constEnd(); ++it) {
        checkName(it.key());
        const auto read = findColumn(asRead, it.key());
        // Skips columns sameValue finds unchanged; an edited column that is absent from asRead is
        // always written.
        if (read != asRead.constEnd() && sameValue(*read, it.value()))
            continue;
        sets << it.key() + QStringLiteral("=:") + param(i);
        bound.insert(param(i), it.value());
        // Advances only for written columns, so the parameters stay p0, p1 ... without gaps.
        ++i;
    }
    const QString where = matchRow(asRead, bound);
    Database &db = Database::con1();
    if (sets.isEmpty()) {
        // Nothing to write; the row must still be there as read all the same.
        const QString check = QStringLiteral("select count(*) from %1 where %2").arg(m_table, where);
        // A count of zero means the row no longer matches what was read, and conflict() throws.
        if (db.value(check, bound).toInt() == 0)
            conflict(asRead, check);
        return 0;
    }
    const QString sql = QStringLiteral("update %1 set %2 where %3").arg(m_table, sets.join(QLatin1Char(',')), where);
    if (db.exec(sql, bound) == 0)
        conflict(asRead, sql);
    // The number of columns written, not of rows.
    return int(sets.size());
}

int KeyedTable::saveRow(const QSqlRecord &asRead, const QVariantMap &edited) const
{
    return saveRow(columnsOf(asRead), edited);
}

void KeyedTable::removeRow(const QVariantMap &asRead) const
{
    SqlParams bound;
    // Deletes only the row that still holds every value read; zero rows goes to conflict().
    const QString sql = QStringLiteral("delete from %1 where %2").arg(m_table, matchRow(asRead, bound));
    if (Database::con1().exec(sql, bound) == 0)
        conflict(asRead, sql);
}

void KeyedTable::removeRow(const QSqlRecord &asRead) const
{
    removeRow(columnsOf(asRead));
}
