#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Dialect;

// Value types of the studio's tables, as the windows use them.
enum class ColumnType {
    AutoNumber, // integer key assigned by the database on insert
    Text,
    Memo,       // long text
    Integer,
    Number,     // floating-point amount
    Date,       // date and time; "yyyy-MM-dd HH:mm:ss" when written as text
    YesNo,      // boolean, false unless set
    Picture,    // binary image data (JPEG)
};

struct ColumnDef
{
    QString name;
    ColumnType type;
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
};

struct IndexDef
{
    QString name;
    QString table;
    QStringList columns;
    bool unique = false;
    QString where; // a partial index: only the rows this predicate holds for
};

// The one place where the studio's tables and columns are defined. Names are
// kept exactly as the statements of the windows write them; both engines match
// them without regard to case.
namespace Schema {

// Bumped whenever a release changes the tables; migrations run from the
// stored version up to this one.
// 2: T_SubCard has the key SubC_ID; the order number is unique.
// 3: indexes added after the first layouts.
// 4: the customer list's order has an index of its own (ix_customer_order).
// 6: the month and day of birthdays, wedding dates and indoor shoots are indexed.
// 7: automatic reminders: T_ReminderSent (the ledger), T_ReminderRun, and
//    the customers' 不接收短信 flag (T_Customer.Cstm_NoSms).
// 10: a deposit refund names the deposit it gives back (T_ChargeTotal.Chtl_RefundOf).
// 11: the SMS queue's holds (sms.HoldBy, HoldUntil, Tries) and the index of
//     queued rows (ix_sms_queued).
// 12: 选片: the photo columns of T_ImportPhoto, the product flag
//     T_PhotoProducts.Phdt_Allowance, T_PhotoSelection and T_SelectionSession.
// 13: studio-wide settings (T_Setting) and the reminder ledger looked up by
//     its queue row (ix_remindsent_sn).
constexpr int CurrentVersion = 13;
constexpr const char *VersionTable = "lumenta_schema";

const QList<TableDef> &tables();
const QList<IndexDef> &indexes();
const TableDef *table(const QString &name); // case-insensitive lookup; nullptr when unknown

// The rank of a customer within a couple: groom 0, bride 1, anyone else 2 (an
// explicit order, not the engine's collation of the two characters). The
// customer list sorts by card, this rank and person, and the index
// ix_customer_order holds the same expression, so the list must use this
// text (qualified by the list's table alias) for the index to serve it.
QString customerSexRank(const QString &qualifier = {});

// CREATE statements for an empty database, in order.
QStringList createStatements(const Dialect &dialect);
// One table (under another name when given) and one index.
QString createTable(const TableDef &table, const Dialect &dialect, const QString &name = {});
QString createIndex(const IndexDef &index);

// Statements that bring a database of an earlier version up to this one, in
// order. Each can run again without harm.
QStringList upgradeStatements(int fromVersion, const Dialect &dialect);
// The indexes over the month and day of a date column, spelt as the engine's
// Dialect::monthDay (so a statement using that expression is served by them).
QStringList monthDayIndexes(const Dialect &dialect);
// Unique indexes later releases added, with the statement that makes each:
// looked for at every opening (one that existing rows break is left for a
// later opening).
QList<QPair<QString, QString>> ensureStatements();

} // namespace Schema
