// lumenta-admin, driven as staff and scripts run it, against SQLite files and
// the PostgreSQL test server.
#include "PasswordHash.h"
#include "Schema.h"
#include "TestDb.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QSet>
#include <QTest>
#include <QUrl>

namespace {

// How many indexes of the name :n the database has.
QString indexCount(const QString &engine)
{
    return engine == "sqlite" ? "select count(*) from sqlite_master where type='index' and name=:n"
                              : "select count(*) from pg_indexes where indexname=:n";
}

struct Run
{
    int exitCode;
    QString out;
    QString err;
};

Run admin(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(LUMENTA_ADMIN_PATH), args);
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// A location for a new, empty database of the engine: a file, or a freshly
// created PostgreSQL database (created by opening it once through the fixture).
QString newLocation(const QString &engine)
{
    static int n = 0;
    if (engine == QLatin1String("sqlite"))
        return dir().filePath(QStringLiteral("admin-%1.db").arg(++n));
    Database &db = TestDb::openFresh(engine);
    const DbSettings s = db.settings();
    // Drop the tables again so the admin tool meets an empty database.
    for (const TableDef &t : Schema::tables())
        db.exec(QStringLiteral("DROP TABLE %1").arg(t.name));
    db.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(Schema::VersionTable)));
    Database::close();
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user).arg(s.host).arg(s.port).arg(s.database);
}

Database &reopen(const QString &location)
{
    return Database::open(DbSettings::fromLocation(location));
}

QStringList dump(Database &db, const QString &sql)
{
    QStringList rows;
    QSqlQuery q = db.query(sql);
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c)
            cells << q.value(c).toString();
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initMakesEveryTable_data() { TestDb::addEngineRows(); }
    void initMakesEveryTable();
    void demoIsABelievableStudio_data() { TestDb::addEngineRows(); }
    void demoIsABelievableStudio();
    void seedIsDeterministicAndProportioned_data() { TestDb::addEngineRows(); }
    void seedIsDeterministicAndProportioned();
    void badUsage_data();
    void badUsage();
    void upgradeKeysSubCardsAndKeepsThem_data() { TestDb::addEngineRows(); }
    void upgradeKeysSubCardsAndKeepsThem();
    void upgradeGivesTheListItsOrderingIndex_data() { TestDb::addEngineRows(); }
    void upgradeGivesTheListItsOrderingIndex();
    void upgradeLinksDepositRefundsToTheirDeposits_data() { TestDb::addEngineRows(); }
    void upgradeLinksDepositRefundsToTheirDeposits();
    void upgradeAddsTheReminderLedger_data() { TestDb::addEngineRows(); }
    void upgradeAddsTheReminderLedger();
    void upgradeIndexesMonthAndDay_data() { TestDb::addEngineRows(); }
    void upgradeIndexesMonthAndDay();
    void cleanupTestCase() { Database::close(); }
};

void TestAdmin::initMakesEveryTable()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    const QString location = newLocation(engine);
    const Run r = admin({"init", location});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    Database &db = reopen(location);
    QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
    for (const TableDef &t : Schema::tables())
        QVERIFY2(db.hasTable(t.name), qPrintable(t.name));
    QCOMPARE(db.value("select count(*) from T_Customer").toInt(), 0);
    Database::close();
    // Running it again on the same database changes nothing and succeeds.
    QCOMPARE(admin({"init", location}).exitCode, 0);
}

void TestAdmin::demoIsABelievableStudio()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    const QString location = newLocation(engine);
    const Run r = admin({"demo", location});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    Database &db = reopen(location);
    // The four fixed job types, departments, regions, message sources.
    QCOMPARE(dump(db, "select Kind_Name from T_VariedKind where Kind_Sign=6 order by Kind_ID"),
             QStringList({"摄影师", "化妆师", "服装师", "门市"}));
    for (int sign : {4, 5, 9})
        QVERIFY(db.value("select count(*) from T_VariedKind where Kind_Sign=:s", {{"s", sign}}).toInt() >= 3);
    // Every operator is an employee marked as operator and logs in with the demo password.
    const auto operators = db.records("select o.Oper_ID, o.Oper_Pwd, e.Empe_IsOperator from T_Operator o, T_Employee e where o.Oper_ID=e.Empe_ID");
    QVERIFY(operators.size() >= 3);
    QSet<QString> salts;
    for (const QSqlRecord &op : operators) {
        QVERIFY(op.value(2).toBool());
        QVERIFY(PasswordHash::isHash(op.value(1).toString()));
        QVERIFY(PasswordHash::matches("1234", op.value(1).toString()));
        salts << op.value(1).toString().section('$', 2, 2);
    }
    QCOMPARE(salts.size(), operators.size()); // each operator has a salt of its own
    // Grades cover amounts without overlapping.
    QCOMPARE(db.value("select count(*) from T_AreaGrade a, T_AreaGrade b where a.Argd_ID<b.Argd_ID "
                      "and a.Argd_Start<=b.Argd_End and b.Argd_Start<=a.Argd_End").toInt(), 0);
    // Couples: two rows per card, one man and one woman.
    QCOMPARE(db.value("select count(*) from (select Cstm_ID from T_Customer group by Cstm_ID "
                      "having count(*)<>2 or min(Cstm_Sex)=max(Cstm_Sex)) x").toInt(), 0);
    // Each order has its details and either an owed row or a carried-over receipt.
    QCOMPARE(db.value("select count(*) from T_Order o where not exists (select 1 from T_OrderDetails d where d.Oder_ID=o.Oder_ID)").toInt(), 0);
    QCOMPARE(db.value("select count(*) from T_Order o where not exists (select 1 from T_OughtChargeTotal c where c.Oder_ID=o.Oder_ID) "
                      "and not exists (select 1 from T_ChargeTotal t where t.Oder_ID=o.Oder_ID)").toInt(), 0);
    // A security deposit and its refund.
    QCOMPARE(dump(db, "select Chtl_Remark, Chtl_MoneyFact from T_ChargeTotal where Chtl_Item='押金' order by Chtl_MoneyFact desc"),
             QStringList({"押金|2000", "押金返还!|-2000"}));
    QVERIFY(db.value("select count(*) from T_ChargeTotal where Chtl_Log like '%押金返还'").toInt() == 1);
    // Schedule entries past and coming; SMS in every state; leads, points, sub-cards, templates, follow-ups.
    QVERIFY(db.value("select count(*) from T_RemindData where Rmdt_Date<:d", {{"d", QDate::currentDate()}}).toInt() > 0);
    QVERIFY(db.value("select count(*) from T_RemindData where Rmdt_Date>=:d", {{"d", QDate::currentDate()}}).toInt() > 0);
    QCOMPARE(dump(db, "select distinct State from sms order by State"), QStringList({"0", "1", "2", "3"}));
    for (const char *table : {"T_LatencyClient", "T_CustomerPoint", "T_SubCard", "T_NoteCommUse", "ZhuiDanJiLu", "T_PhSMembers",
                              "T_PhotoProducts", "T_ChargeItem", "kaoqin"})
        QVERIFY2(db.value(QStringLiteral("select count(*) from %1").arg(table)).toInt() > 0, table);
    Database::close();

    // A second demo onto the same studio is refused and writes nothing.
    const Run again = admin({"demo", location});
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(reopen(location).value("select count(*) from T_Customer").toInt(), 24);
    Database::close();
}

void TestAdmin::seedIsDeterministicAndProportioned()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    QStringList first;
    for (int round = 0; round < 2; ++round) {
        const QString location = newLocation(engine);
        const Run r = admin({"seed", location, "--customers", "7"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        Database &db = reopen(location);
        QCOMPARE(db.value("select count(*) from T_Customer").toInt(), 7);
        QCOMPARE(db.value("select count(*) from T_Order").toInt(), 4);
        QCOMPARE(db.value("select count(*) from T_OughtChargeTotal").toInt(), 4);
        QCOMPARE(db.value("select count(*) from T_ChargeTotal").toInt(), 12);
        QCOMPARE(db.value("select count(*) from T_RemindData").toInt(), 24);
        QVERIFY(db.value("select count(*) from T_OrderDetails").toInt() >= 4);
        const QStringList rows = dump(db, "select Cstm_ID, Cstm_Name, Cstm_Sex, Cstm_Birthday from T_Customer order by Psnl_ID");
        Database::close();
        if (round == 0)
            first = rows;
        else
            QCOMPARE(rows, first);
    }
}

void TestAdmin::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList({"wipe", "x.db"});
    QTest::newRow("seed without count") << QStringList({"seed", "x.db"});
    QTest::newRow("seed with bad count") << QStringList({"seed", "x.db", "--customers", "many"});
}

void TestAdmin::badUsage()
{
    QFETCH(QStringList, args);
    const Run r = admin(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.err.contains("usage"));
}

// A studio laid out by the first release: its sub-cards have no key. Opening
// it gives every row one and keeps everything else; opening it again changes nothing.
void TestAdmin::upgradeKeysSubCardsAndKeepsThem()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &fresh = TestDb::openFresh(engine);
    const DbSettings settings = fresh.settings();
    fresh.exec("DROP TABLE T_SubCard");
    fresh.exec("CREATE TABLE T_SubCard (Pant_Card TEXT, SubC_Card TEXT, Grnt_Date TIMESTAMP, Revk_Flag BOOLEAN NOT NULL DEFAULT false, "
               "Revk_Date TIMESTAMP, Revk_ManID TEXT, SubC_Remark TEXT)");
    const QString card = "insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,Revk_ManID,SubC_Remark) values (:p,:s,:g,:f,'001',:r)";
    fresh.exec(card, {{"p", "12'3"}, {"s", "S1"}, {"g", "2025-01-01 09:00:00"}, {"f", true}, {"r", "旧卡"}});
    fresh.exec(card, {{"p", "12'3"}, {"s", "S1"}, {"g", "2026-01-01 09:00:00"}, {"f", false}, {"r", "O'Brien"}});
    fresh.exec(QStringLiteral("UPDATE %1 SET version=1").arg(QLatin1String(Schema::VersionTable)));
    const QString before = dump(fresh, "select Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,SubC_Remark from T_SubCard order by Grnt_Date").join('\n');
    Database::close();

    QStringList keys;
    for (int opening = 0; opening < 2; ++opening) {
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        QVERIFY(db.hasColumn("T_SubCard", "SubC_ID"));
        QCOMPARE(dump(db, "select Pant_Card,SubC_Card,Grnt_Date,Revk_Flag,SubC_Remark from T_SubCard order by Grnt_Date").join('\n'), before);
        const QStringList now = dump(db, "select SubC_ID from T_SubCard order by Grnt_Date");
        QCOMPARE(now.size(), 2);
        QVERIFY(!now.at(0).isEmpty() && now.at(0) != now.at(1));
        if (opening == 0)
            keys = now;
        QCOMPARE(now, keys);
        Database::close();
    }
    // New rows are numbered after the old ones.
    Database &db = Database::open(settings);
    const qint64 next = db.insert("insert into T_SubCard (Pant_Card,SubC_Card) values ('9','S9')", {}, "SubC_ID");
    QVERIFY(next > keys.at(1).toLongLong());
}

// A studio of the previous layout has the index on card and sex: opening it
// replaces that with the index on the customer list's own order, once.
void TestAdmin::upgradeGivesTheListItsOrderingIndex()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &fresh = TestDb::openFresh(engine);
    const DbSettings settings = fresh.settings();
    fresh.exec("DROP INDEX ix_customer_order");
    fresh.exec("CREATE INDEX ix_customer_card ON T_Customer (Cstm_ID, Cstm_Sex, Psnl_ID)");
    fresh.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('1001','王伟','男')");
    fresh.exec(QStringLiteral("UPDATE %1 SET version=3").arg(QLatin1String(Schema::VersionTable)));
    Database::close();
    const QString index = engine == "sqlite" ? "select count(*) from sqlite_master where type='index' and name=:n"
                                             : "select count(*) from pg_indexes where indexname=:n";
    for (int opening = 0; opening < 2; ++opening) {
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        QCOMPARE(db.value(index, {{"n", "ix_customer_order"}}).toInt(), 1);
        QCOMPARE(db.value(index, {{"n", "ix_customer_card"}}).toInt(), 0);
        QCOMPARE(db.value("select Cstm_Name from T_Customer where Cstm_ID='1001'").toString(), QString("王伟"));
        Database::close();
    }
}

// A studio of version 4 has no link from a deposit refund to its deposit:
// opening it adds the column and links each refund written before to the
// first deposit of its number and order, once; other receipts stay unlinked.
void TestAdmin::upgradeLinksDepositRefundsToTheirDeposits()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &fresh = TestDb::openFresh(engine);
    const DbSettings settings = fresh.settings();
    fresh.exec("ALTER TABLE T_ChargeTotal DROP COLUMN Chtl_RefundOf");
    const QString receipt = "insert into T_ChargeTotal (Chtl_Log,Oder_ID,Chtl_Item,Chtl_MoneyFact,Chtl_Remark) values (:l,:o,:i,:m,:r)";
    const auto add = [&](const char *log, const char *order, const char *item, double money, const char *remark) {
        return fresh.insert(receipt, {{"l", log}, {"o", order}, {"i", item}, {"m", money}, {"r", remark}}, "Chtl_ID");
    };
    const qint64 deposit = add("20250101100000", "D1", "押金", 300, "押金");
    add("20250101100000", "D1", "押金", 200, "押金"); // the same second
    add("20250101100000", "D2", "押金", 100, "押金"); // another order
    const qint64 refund = add("20250101100000押金返还", "D1", "押金", -300, "押金返还!");
    const qint64 payment = add("20250101100000", "D1", "全家福", 50, "现金支付");
    fresh.exec(QStringLiteral("UPDATE %1 SET version=4").arg(QLatin1String(Schema::VersionTable)));
    Database::close();
    for (int opening = 0; opening < 2; ++opening) {
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        QCOMPARE(db.value("select Chtl_RefundOf from T_ChargeTotal where Chtl_ID=:id", {{"id", refund}}).toLongLong(), deposit);
        QCOMPARE(db.value("select count(*) from T_ChargeTotal where Chtl_RefundOf is not null").toInt(), 1);
        QVERIFY(db.value("select Chtl_RefundOf from T_ChargeTotal where Chtl_ID=:id", {{"id", payment}}).isNull());
        Database::close();
    }
}

// A studio of version 4: opening it adds the automatic reminders' tables with
// their one-row-per-occasion key and the customers' 不接收短信 flag (off for
// everyone), once.
void TestAdmin::upgradeAddsTheReminderLedger()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &fresh = TestDb::openFresh(engine);
    const DbSettings settings = fresh.settings();
    fresh.exec("DROP TABLE T_ReminderSent");
    fresh.exec("DROP TABLE T_ReminderRun");
    fresh.exec("ALTER TABLE T_Customer DROP COLUMN Cstm_NoSms");
    fresh.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('1001','王伟','男')");
    fresh.exec(QStringLiteral("UPDATE %1 SET version=4").arg(QLatin1String(Schema::VersionTable)));
    Database::close();
    for (int opening = 0; opening < 2; ++opening) {
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        QVERIFY(db.hasTable("T_ReminderRun"));
        QCOMPARE(db.value("select Cstm_NoSms from T_Customer where Cstm_ID='1001'").toBool(), false);
        if (opening == 0) {
            const QString row = "insert into T_ReminderSent (Rmsn_Kind,Psnl_ID,Rmsn_Date,Rmsn_State) values (0,1,:d,0)";
            db.exec(row, {{"d", QDate(2026, 3, 15)}});
            QVERIFY_THROWS_EXCEPTION(DbError, db.exec(row, {{"d", QDate(2026, 3, 15)}}));
            db.exec(row, {{"d", QDate(2027, 3, 15)}});
        }
        QCOMPARE(db.value("select count(*) from T_ReminderSent").toInt(), 2);
        Database::close();
    }
}

// A studio of version 4 has no index over month and day: opening it adds
// them (and the server's function they are made with), once.
void TestAdmin::upgradeIndexesMonthAndDay()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &fresh = TestDb::openFresh(engine);
    const DbSettings settings = fresh.settings();
    const QStringList names = {"ix_customer_birthday_md", "ix_customer_marry_md", "ix_remind_action_md"};
    for (const QString &n : names)
        fresh.exec("DROP INDEX " + n);
    if (engine == "postgres")
        fresh.exec("DROP FUNCTION monthday(timestamp)");
    fresh.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday) values ('1001','王伟','男',:b)",
               {{"b", QDate(1990, 3, 7)}});
    fresh.exec(QStringLiteral("UPDATE %1 SET version=4").arg(QLatin1String(Schema::VersionTable)));
    Database::close();
    const QString index = indexCount(engine);
    for (int opening = 0; opening < 2; ++opening) {
        Database &db = Database::open(settings);
        QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
        for (const QString &n : names)
            QVERIFY2(db.value(index, {{"n", n}}).toInt() == 1, qPrintable(n));
        QCOMPARE(db.value("select " + db.dialect().monthDay("Cstm_Birthday") + " from T_Customer where Cstm_ID='1001'").toString(),
                 QString("03-07"));
        Database::close();
    }
}

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
