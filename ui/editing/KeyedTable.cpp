#include "KeyedTable.h"

#include <QRegularExpression>

namespace {

// Values map to parameters p0, p1, ... so a column name never has to be a
// valid parameter name.
QString param(int i)
{
    return QStringLiteral("p%1").arg(i);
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
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(name).hasMatch())
        throw DbError(QStringLiteral("invalid column or table name: %1").arg(name));
}

QVariant KeyedTable::insert(const QVariantMap &values) const
{
    QStringList columns, params;
    SqlParams bound;
    int i = 0;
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
    return values.value(m_key);
}

int KeyedTable::update(const QVariant &key, const QVariantMap &values) const
{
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
    bound.insert(QStringLiteral("key"), key);
    return Database::con1().exec(
        QStringLiteral("update %1 set %2 where %3=:key").arg(m_table, sets.join(QLatin1Char(',')), m_key), bound);
}

int KeyedTable::remove(const QVariant &key) const
{
    return Database::con1().exec(QStringLiteral("delete from %1 where %2=:key").arg(m_table, m_key), {{"key", key}});
}

bool KeyedTable::exists(const QVariant &key) const
{
    return read(key).has_value();
}

std::optional<QSqlRecord> KeyedTable::read(const QVariant &key) const
{
    return Database::con1().first(QStringLiteral("select * from %1 where %2=:key").arg(m_table, m_key), {{"key", key}});
}

bool KeyedTable::keyShared(const QVariant &key) const
{
    return Database::con1()
               .value(QStringLiteral("select count(*) from %1 where %2=:key").arg(m_table, m_key), {{"key", key}})
               .toInt()
        > 1;
}

QString KeyedTable::matchAll(const QSqlRecord &original, SqlParams &params)
{
    QStringList terms;
    for (int i = 0; i < original.count(); ++i) {
        const QString column = original.fieldName(i);
        checkName(column);
        if (original.isNull(i)) {
            terms << column + QStringLiteral(" is null");
        } else {
            const QString name = QStringLiteral("w%1").arg(i);
            terms << column + QStringLiteral("=:") + name;
            params.insert(name, original.value(i));
        }
    }
    return terms.join(QStringLiteral(" and "));
}

int KeyedTable::updateRow(const QSqlRecord &original, const QVariantMap &values) const
{
    const QVariant key = original.value(m_key);
    if (values.isEmpty() || !keyShared(key))
        return update(key, values);
    QStringList sets;
    SqlParams bound;
    int i = 0;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++i) {
        checkName(it.key());
        sets << it.key() + QStringLiteral("=:") + param(i);
        bound.insert(param(i), it.value());
    }
    const QString where = matchAll(original, bound);
    return Database::con1().exec(
        QStringLiteral("update %1 set %2 where %3").arg(m_table, sets.join(QLatin1Char(',')), where), bound);
}

int KeyedTable::removeRow(const QSqlRecord &original) const
{
    const QVariant key = original.value(m_key);
    if (!keyShared(key))
        return remove(key);
    SqlParams bound;
    const QString where = matchAll(original, bound);
    return Database::con1().exec(QStringLiteral("delete from %1 where %2").arg(m_table, where), bound);
}
