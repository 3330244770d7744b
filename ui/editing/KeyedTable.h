#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The writes of a maintenance window on its one table, with every value bound:
// insert a row, update or delete the row with a given key. The values are a
// map from column name to value; only the columns in the map are written.
// Column and table names come from the program, never from what staff type
// (a name that is not a plain identifier is refused with DbError).
//
//     KeyedTable kinds("T_VariedKind", "Kind_ID", KeyedTable::AutoKey);
//     const QVariant id = kinds.insert({{"Kind_Name", "门市部"}, {"Kind_Sign", 5}});
//     kinds.update(id, {{"Kind_Remark", "一楼"}});
//     kinds.remove(id);
class KeyedTable
{
public:
    enum KeyKind { AutoKey, TypedKey };

    KeyedTable(QString table, QString keyColumn, KeyKind kind);

    const QString &table() const { return m_table; }
    const QString &keyColumn() const { return m_key; }

    // Inserts a row; returns its key (the database's autonumber for AutoKey,
    // the key column's value from `values` for TypedKey).
    QVariant insert(const QVariantMap &values) const;
    // Updates the rows whose key is `key`; returns how many changed.
    int update(const QVariant &key, const QVariantMap &values) const;
    int remove(const QVariant &key) const;
    // For tables whose key staff may share between rows (a typed number):
    // update or delete the one row read as `original`. When its key is
    // unique this is update()/remove() by key; otherwise the row is found by
    // all the values it was read with.
    int updateRow(const QSqlRecord &original, const QVariantMap &values) const;
    int removeRow(const QSqlRecord &original) const;
    bool exists(const QVariant &key) const;
    std::optional<QSqlRecord> read(const QVariant &key) const;

private:
    static void checkName(const QString &name);
    bool keyShared(const QVariant &key) const;
    // "a=:w0 and b is null and ...": every column of the record.
    static QString matchAll(const QSqlRecord &original, SqlParams &params);

    QString m_table;
    QString m_key;
    KeyKind m_kind;
};
