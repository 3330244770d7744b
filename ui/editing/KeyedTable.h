#pragma once

#include "SqlParams.h"

#include <QSqlRecord>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

// The writes of a maintenance window on its one table, with every value bound.
// Values are a map from column name to value; column and table names come
// from the program, never from what staff type (a name that is not a plain
// identifier is refused with DbError).
//
// Several desks share the database, so a row read earlier is saved through
// saveRow() and deleted through removeRow(): they write only the columns
// whose value the user changed, and only while the row still holds every
// value it was read with:
//
//     update T set <changed columns> where <key>=:k and <every column read>=<value read>
//
// When no row matches, another desk changed or deleted the row after this
// desk read it: nothing is written and RowConflict (a DbError) is thrown with
// the text staff see ("该记录已被其他工作站修改，请刷新后重试！" or
// "该记录已被其他工作站删除，请刷新后重试！"). An update that changes no row is
// never taken for a success: update() and remove() by key throw it too.
//
// How a window hooks in (customers, staff and classification windows do this;
// orders, cashier and schedule do the same):
//   1. Keep the row as it was read: the QSqlRecord of the list's current row,
//      Database::first(...), or a QVariantMap of column -> value.
//   2. Save with table.saveRow(asRead, edited), delete with
//      table.removeRow(asRead), inside db.transaction([&]{...}) when other
//      statements belong to the same save: a conflict rolls all of them back.
//   3. In a window driven by EditController, let the exception leave the
//      save/remove hook: the controller shows the message (caption "提示")
//      and stays in editing with the user's values on screen. Elsewhere catch
//      RowConflict and show e.message(), or the window's own wording.
//   4. After a save, read the row again (reload the list): the next save
//      compares with what is stored now.
//
//     KeyedTable kinds("T_VariedKind", "Kind_ID", KeyedTable::AutoKey);
//     const QVariant id = kinds.insert({{"Kind_Name", "门市部"}, {"Kind_Sign", 5}});
//     const QSqlRecord asRead = *kinds.read(id);
//     kinds.saveRow(asRead, {{"Kind_Name", "门市部"}, {"Kind_Remark", "一楼"}}); // writes Kind_Remark only
//     kinds.removeRow(*kinds.read(id));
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
    // Updates the rows whose key is `key`, whatever they hold now; returns
    // how many changed and throws RowConflict (deleted) when none has it.
    int update(const QVariant &key, const QVariantMap &values) const;
    // Deletes the rows with that key; RowConflict (deleted) when none has it.
    int remove(const QVariant &key) const;

    // Saves a row read earlier (see above): writes the columns of `edited`
    // whose value differs from `asRead`, only while the row still holds the
    // values of `asRead`. Returns the number of columns written (0 when the
    // user changed nothing; the row is still checked). Throws RowConflict.
    int saveRow(const QVariantMap &asRead, const QVariantMap &edited) const;
    int saveRow(const QSqlRecord &asRead, const QVariantMap &edited) const;
    // Deletes a row read earlier, only while it still holds those values.
    void removeRow(const QVariantMap &asRead) const;
    void removeRow(const QSqlRecord &asRead) const;

    // Takes the row with that key for the rest of the current transaction:
    // another desk's write to it waits until this transaction ends (the
    // server holds the row, SQLite the file's write lock), and what is read
    // after it is what the other desks left. RowConflict (deleted) when no
    // row has the key. For saves that rest on more than the row itself (an
    // order and its detail lines, a package and its items).
    void hold(const QVariant &key) const;

    bool exists(const QVariant &key) const;
    std::optional<QSqlRecord> read(const QVariant &key) const;

    // Column -> value of a record read from this table.
    static QVariantMap columnsOf(const QSqlRecord &record);
    // Whether an edited value means the value read (an empty text and a
    // null, a date box's day and the stored date-time of that day, true and 1).
    static bool sameValue(const QVariant &read, const QVariant &edited);

private:
    static void checkName(const QString &name);
    // "a=:w0 and b is null and ...": the row still holds every value read.
    QString matchRow(const QVariantMap &asRead, SqlParams &params) const;
    [[noreturn]] void conflict(const QVariantMap &asRead, const QString &statement) const;

    QString m_table;
    QString m_key;
    KeyKind m_kind;
};
