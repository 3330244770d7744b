// The Jet statements the windows are written in must give the same results on
// SQLite and on PostgreSQL. Each case runs once per engine against the same
// small fixture and is compared with the expected rows.
#include "DateText.h"
#include "JetSql.h"
#include "SqliteDialect.h"
#include "TestDb.h"

#include <QTest>

namespace {

// Fills a fresh database with the rows every statement case reads. Dates go in as QDate, as text
// and as QDateTime, so the cases show that stored dates compare alike whatever form they were
// given in.
void fixture(Database &db)
{
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('城东区',4)");
    db.exec("insert into T_VariedKind (Kind_Name,Kind_Sign) values ('门市部',5)");
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday,Cstm_MarryDate,Cstm_MobilePhone) "
            "values (:c,:n,'男',:b,:m,'13800000001')",
            {{"c", "1001"}, {"n", "王伟"}, {"b", QDate(1990, 5, 23)}, {"m", "2012-05-20"}});
    // A second customer under card 1001, with the birthday given as text. The "year month day"
    // case expects two rows for this card.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday,Cstm_MarryDate) values (:c,:n,'女',:b,:m)",
            {{"c", "1001"}, {"n", "李芳"}, {"b", "1991-12-13"}, {"m", "2012-05-20"}});
    // The card and the name both hold a single quote and are bound as parameters. Later cases find
    // them through parameters and through literals with the quote doubled.
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex,Cstm_Birthday) values (:c,:n,'男',:b)",
            {{"c", "12'3"}, {"n", "O'Brien"}, {"b", QDateTime(QDate(1988, 5, 2), QTime(0, 0))}});
    // The order's Cstm_Name lists both names of card 1001, joined by a comma. The summary case
    // expects that text unchanged, and 0.9 and 4500 come back as "0.9|4500".
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,Oder_RegDate,Oder_Sign,Oder_ls) "
            "values ('D1','1001','王伟,李芳',5000,0.9,4500,:r,false,false)",
            {{"r", "2012-05-01"}});
    db.exec("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_Money,Oder_Agio,Oder_MoneyFact,Oder_RegDate,Oder_Sign,Oder_ls) "
            "values ('D2','12''3','O''Brien',1000,1,1000,:r,true,false)",
            {{"r", QDate(2012, 5, 2)}});
    // One statement text is reused with different bindings. The first two receipts bind a null
    // item id, so the "len of a null and a number" case leaves them out and the "in list and is
    // null" case counts both.
    const QString receipt = "insert into T_ChargeTotal (Chtl_Log,Cstm_ID,Oder_ID,Chtl_ItemID,Chtl_Item,Chtl_MoneyFact,Chtl_Date,Chtl_print) "
                            "values (:l,:c,:o,:i,:item,:f,:d,:p)";
    db.exec(receipt, {{"l", "20120501100000"}, {"c", "1001"}, {"o", "D1"}, {"i", QVariant()}, {"item", "定金"}, {"f", 1000.0},
                      {"d", "2012-05-01 10:00:00"}, {"p", false}});
    // Of the two bindings of Chtl_print, only this one is true, which gives 1 for the "boolean
    // parameter" case. Income for 1001 without deposits is 1000 + 2000.5 = 3000.5.
    db.exec(receipt, {{"l", "20120510100000"}, {"c", "1001"}, {"o", "D1"}, {"i", QVariant()}, {"item", "套系"}, {"f", 2000.5},
                      {"d", QDateTime(QDate(2012, 5, 10), QTime(10, 0))}, {"p", true}});
    db.exec(receipt, {{"l", "20120511100000"}, {"c", "1001"}, {"o", "D1"}, {"i", 2}, {"item", "押金"}, {"f", 500.0},
                      {"d", "2012-05-11 10:00:00"}, {"p", false}});
    // The refund carries -500, so the two deposit rows sum to 0. Its log starts with the deposit's
    // log, and the rows are ordered by text in the len case.
    db.exec(receipt, {{"l", "20120511100000押金返还"}, {"c", "1001"}, {"o", "D1"}, {"i", 2}, {"item", "押金"}, {"f", -500.0},
                      {"d", "2012-05-21 10:00:00"}, {"p", false}});
    db.exec(receipt, {{"l", "20120502090000"}, {"c", "12'3"}, {"o", "D2"}, {"i", 3}, {"item", "加片"}, {"f", 300.0},
                      {"d", "2012-05-02 09:00:00"}, {"p", false}});
    // Two sub cards under 1001, one revoked: the summary expects 2 in all and 1 revoked.
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag) values ('1001','Z1',:d,true)", {{"d", "2012-05-01"}});
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card,Grnt_Date,Revk_Flag) values ('1001','Z2',:d,false)", {{"d", "2012-05-01"}});
    // Points of 500 and -200 net to the 300 the summary expects.
    db.exec("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Cause) values ('1001',500,'介绍积分')");
    db.exec("insert into T_CustomerPoint (Cstm_ID,Cstm_Point,Cmpt_Cause) values ('1001',-200,'消费积分')");
    // Two reminders for D1, a month apart. A between range over the first one's day picks only
    // that row, and a date-time literal at the second one's time counts 1.
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_bit) values ('D1',:a,:b,'拍照(内景)',false)",
            {{"a", "2012-05-23 09:00:00"}, {"b", "2012-05-23 12:00:00"}});
    db.exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_bit) values ('D1',:a,:b,'取片',false)",
            {{"a", "2012-06-23 09:00:00"}, {"b", "2012-06-23 12:00:00"}});
}

// Every row of a result as one text line, values separated by "|": numbers in
// their shortest form, dates in the fixed form, booleans as 1/0.
QStringList rowsOf(Database &db, const QString &sql, const SqlParams &params)
{
    QStringList out;
    QSqlQuery q = db.query(sql, params);
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c) {
            const QVariant v = q.value(c);
            QString text;
            // Null is checked first, so a null of any type prints as "null", as in the summary
            // case's empty joins.
            if (v.isNull())
                text = "null";
            else if (v.metaType().id() == QMetaType::Bool)
                text = v.toBool() ? "1" : "0";
            else if (v.metaType().id() == QMetaType::QDateTime || v.metaType().id() == QMetaType::QDate)
                text = DateText::dateTime(DateText::toDateTime(v));
            else if (v.metaType().id() == QMetaType::Double)
                text = QString::number(v.toDouble(), 'g', 15);
            else
                text = v.toString();
            cells << text;
        }
        // Joining with "|" gives lines such as "1001|3000.5", the form the expected lists are
        // written in.
        out << cells.join('|');
    }
    return out;
}

} // namespace

// The per-engine slots get one row per engine from TestDb::addEngineRows. cleanupTestCase closes
// the database the last test left open.
class TestJetDialect : public QObject
{
    Q_OBJECT

private slots:
    void statements_data();
    void statements();
    void captionsKeepTheirSpelling_data() { TestDb::addEngineRows(); }
    void captionsKeepTheirSpelling();
    void schemaHasEveryTable_data() { TestDb::addEngineRows(); }
    void schemaHasEveryTable();
    void transactionRollsBack_data() { TestDb::addEngineRows(); }
    void transactionRollsBack();
    void errorsCarryTheStatement_data() { TestDb::addEngineRows(); }
    void errorsCarryTheStatement();
    void translationLeavesQuotedTextAlone();
    void cleanupTestCase() { Database::close(); }
};

void TestJetDialect::statements_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<SqlParams>("params");
    QTest::addColumn<QStringList>("expected");

    // A case ties a row name to a Jet statement, its bindings and the expected lines. Every case
    // is added once per engine.
    struct Case { const char *name; QString sql; SqlParams params; QStringList expected; };
    // The expected values follow from the fixture. dateadd of one day on D1's registration day
    // equals the next day, which is D2's day, so it returns D1. In the summary, card 1001 gets 2
    // sub cards, 1 revoked, 300 points and 3000.5 income; no phone records give null, and the
    // other customer gets null for everything but its 300.
    const QList<Case> cases = {
        {"boolean literals", "select Oder_ID from T_Order where Oder_Sign=true", {}, {"D2"}},
        {"boolean false", "select Oder_ID from T_Order where Oder_Sign=false and Oder_ls=false", {}, {"D1"}},
        {"boolean parameter", "select count(*) from T_ChargeTotal where Chtl_print=:p", {{"p", true}}, {"1"}},
        {"bracketed tables", "SELECT Kind_Name FROM [T_VariedKind] where Kind_Sign=:s", {{"s", 4}}, {"城东区"}},
        {"year month day", "select Cstm_Name, year(Cstm_Birthday), month(Cstm_Birthday), day(Cstm_Birthday) from T_Customer where Cstm_ID='1001' order by Cstm_Name",
         {}, {"李芳|1991|12|13", "王伟|1990|5|23"}},
        {"reminder by month and day",
         "select Cstm_Name from T_Customer where (month(Cstm_Birthday)=:m)and(day(Cstm_Birthday)=:d)",
         {{"m", 5}, {"d", 23}}, {"王伟"}},
        {"len of a null and a number",
         "select Chtl_Log from T_ChargeTotal where (len(Chtl_ItemID)>0) order by Chtl_Log",
         {}, {"20120502090000", "20120511100000", "20120511100000押金返还"}},
        {"len of text", "select len(Cstm_Name) from T_Customer where Cstm_ID=:c", {{"c", "12'3"}}, {"7"}},
        {"dateadd of the order-taking query",
         "select a.Oder_ID from T_Order a where dateadd('d',1,a.Oder_RegDate)=:a", {{"a", QDate(2012, 5, 2)}}, {"D1"}},
        {"dateadd with a text day", "select a.Oder_ID from T_Order a where dateadd('d',1,a.Oder_RegDate)=:a", {{"a", "2012-05-03"}}, {"D2"}},
        {"text day equals a date column", "select Oder_ID from T_Order where Oder_RegDate=:a", {{"a", "2012-05-01"}}, {"D1"}},
        {"text range against dates",
         "select Rmdt_Action from T_RemindData where Rmdt_Date between :a and :b",
         {{"a", "2012-05-23 00:00:00"}, {"b", "2012-05-23 23:59:59"}}, {"拍照(内景)"}},
        {"date parameter as a date value",
         "select count(*) from T_ChargeTotal where Chtl_Date>=:a and Chtl_Date<=:b",
         {{"a", QDate(2012, 5, 10)}, {"b", QDateTime(QDate(2012, 5, 11), QTime(23, 59, 59))}}, {"2"}},
        {"jet date literal", "select Oder_ID from T_Order where Oder_RegDate=#2012-05-02#", {}, {"D2"}},
        {"jet date-time literal", "select count(*) from T_RemindData where Rmdt_Date>=#2012-06-23 09:00:00#", {}, {"1"}},
        {"like with percent, any letter case", "select Cstm_Name from T_Customer where Cstm_Name like :n", {{"n", "o'b%"}}, {"O'Brien"}},
        {"values with quotes are found", "select Oder_ID from T_Order where Cstm_ID=:c and Cstm_Name=:n", {{"c", "12'3"}, {"n", "O'Brien"}}, {"D2"}},
        {"quoted literal with doubled quote", "select Cstm_Name from T_Customer where Cstm_ID='12''3'", {}, {"O'Brien"}},
        {"grouped income without security deposits",
         "select Cstm_ID, sum(Chtl_MoneyFact) from T_ChargeTotal where Chtl_Item<>'押金' group by Cstm_ID having sum(Chtl_MoneyFact)>0 order by Cstm_ID",
         {}, {"1001|3000.5", "12'3|300"}},
        {"security deposit and its refund net to zero",
         "select sum(Chtl_MoneyFact) from T_ChargeTotal where Chtl_Item='押金'", {}, {"0"}},
        {"in list and is null",
         "select count(*) from T_ChargeTotal where Chtl_ItemID is null and Chtl_Item in ('定金','套系')", {}, {"2"}},
        {"birthday reminder between months and days",
         "select Cstm_Name FROM T_Customer where (month(Cstm_Birthday) between :a and :b)and(day(Cstm_Birthday) between :c and :d)",
         {{"a", 5}, {"b", 5}, {"c", 1}, {"d", 31}}, {"O'Brien", "王伟"}},
        {"customer summary: five grouped derived tables, each join in parentheses",
         "select a.Cstm_ID as 客户卡号,a.Cstm_Name as 客户姓名,b.zks as 子卡总数,f.hss as 子卡回收数,c.jf as 积分,d.je as 交易金额,e.lds as 来电数 from "
         "((((T_Order a left join (select Pant_Card,count(*) as zks from T_SubCard group by Pant_Card) b on a.Cstm_ID=b.Pant_Card) "
         "left join (select Cstm_ID,sum(Cstm_Point) as jf from T_CustomerPoint group by Cstm_ID) c on a.Cstm_ID=c.Cstm_ID) "
         "left join (select Cstm_ID,sum(Chtl_MoneyFact) as je from T_ChargeTotal where Chtl_Item<>'押金' group by Cstm_ID) d on a.Cstm_ID=d.Cstm_ID) "
         "left join (select Cstm_ID,count(*) as lds from T_PhoneRecord group by Cstm_ID) e on a.Cstm_ID=e.Cstm_ID) "
         "left join (select Pant_Card,count(*) as hss from T_SubCard where revk_flag =true group by Pant_Card) f on a.Cstm_ID=f.Pant_Card "
         "group by a.Cstm_ID,a.Cstm_Name,b.zks,f.hss,c.jf,d.je,e.lds",
         {}, {"1001|王伟,李芳|2|1|300|3000.5|null", "12'3|O'Brien|null|null|null|300|null"}},
        {"derived-table left joins in Jet's parentheses",
         "select a.Cstm_ID, b.orders, c.paid from ((select distinct Cstm_ID from T_Customer) a "
         "left join (select Cstm_ID, count(*) as orders from T_Order group by Cstm_ID) b on a.Cstm_ID=b.Cstm_ID) "
         "left join (select Cstm_ID, sum(Chtl_MoneyFact) as paid from T_ChargeTotal where Chtl_Item<>'押金' group by Cstm_ID) c "
         "on a.Cstm_ID=c.Cstm_ID order by a.Cstm_ID",
         {}, {"1001|1|3000.5", "12'3|1|300"}},
        {"subselect with in", "select count(*) from T_RemindData where oder_id in (select oder_id from T_order where cstm_id=:c)",
         {{"c", "1001"}}, {"2"}},
        {"same parameter twice", "select count(*) from T_Customer where Cstm_ID=:c or Cstm_IntroID=:c", {{"c", "1001"}}, {"2"}},
        {"dates come back at midnight", "select Cstm_MarryDate from T_Customer where Cstm_Name='王伟'", {}, {"2012-05-20 00:00:00"}},
        {"money keeps its fraction", "select Oder_Agio, Oder_MoneyFact from T_Order where Oder_ID='D1'", {}, {"0.9|4500"}},
    };
    // The engine is the outer loop, so every sqlite row runs before any postgres row. Each row's
    // name starts with its engine.
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")})
        for (const Case &c : cases)
            QTest::addRow("%s: %s", qPrintable(engine), c.name) << engine << c.sql << c.params << c.expected;
}

void TestJetDialect::statements()
{
    QFETCH(QString, engine);
    QFETCH(QString, sql);
    QFETCH(SqlParams, params);
    QFETCH(QStringList, expected);
    LUMENTA_REQUIRE_ENGINE(engine);

    // Holds the engine the fixture was last loaded into, so the fixture is built once per engine,
    // not once per row. It is rebuilt also when the database has been closed. The cases only read,
    // so they can share it.
    static QString openEngine;
    if (openEngine != engine || !Database::isOpen()) {
        fixture(TestDb::openFresh(engine));
        openEngine = engine;
    }
    try {
        // Rows are compared as sets: statements without an order clause may
        // return them in any order.
        QStringList rows = rowsOf(Database::con1(), sql, params);
        // Both sides are sorted before comparing, so even cases with an order clause are checked
        // only as sets of lines.
        rows.sort();
        expected.sort();
        QCOMPARE(rows, expected);
    } catch (const DbError &e) {
        // The failure shows the translated statement next to the engine's message, so what the
        // dialect produced can be seen.
        QFAIL(qPrintable(e.message() + " -- " + Database::con1().translate(sql)));
    }
}

void TestJetDialect::captionsKeepTheirSpelling()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    fixture(db);
    // The aliases in Chinese and the alias that repeats its column name must come back spelled as
    // written.
    const auto rec = db.first("SELECT Oder_ID AS 操作员,Oder_Sign AS Oder_Sign, Cstm_ID AS 客户ID FROM T_Order");
    QVERIFY(rec);
    QCOMPARE(rec->fieldName(0), QString("操作员"));
    QCOMPARE(rec->fieldName(2), QString("客户ID"));
    // Plain names may come back folded, but are found whatever their case.
    QVERIFY(rec->indexOf("oder_sign") == 1 && rec->indexOf("Oder_Sign") == 1);
    // A select star bound to a value holding a quote still returns that customer's fields by name.
    const auto all = db.first("select * from T_Customer where Cstm_ID=:c", {{"c", "12'3"}});
    QCOMPARE(all->value("Cstm_Name").toString(), QString("O'Brien"));
}

void TestJetDialect::schemaHasEveryTable()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    // A fresh database is at the current schema version.
    QCOMPARE(db.schemaVersion(), Schema::CurrentVersion);
    for (const TableDef &t : Schema::tables()) {
        QVERIFY2(db.hasTable(t.name), qPrintable(t.name));
        QStringList cols;
        for (const ColumnDef &c : t.columns)
            cols << c.name;
        // Every column is there and selectable by its name.
        const QSqlRecord rec = db.query(QString("select %1 from %2").arg(cols.join(','), t.name)).record();
        QCOMPARE(rec.count(), cols.size());
    }
    // Autonumbers are assigned by the database; yes/no columns start false.
    const qint64 first = db.insert("insert into sms (Telephone,State) values ('1','0')", {}, "Sn");
    const qint64 second = db.insert("insert into sms (Telephone,State) values ('2','0')", {}, "Sn");
    QVERIFY(first > 0 && second == first + 1);
    // Revk_Flag is not given here, yet the count of false rows finds the row.
    db.exec("insert into T_SubCard (Pant_Card,SubC_Card) values ('1','2')");
    QCOMPARE(db.value("select count(*) from T_SubCard where Revk_Flag=false").toInt(), 1);
}

void TestJetDialect::transactionRollsBack()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    try {
        // The second statement throws DbError, which passes out of transaction. A count of 0
        // afterwards shows the first insert was rolled back, not kept.
        db.transaction([&] {
            db.exec("insert into T_Log (Empe_ID,Oper_Action) values ('001','a')");
            db.exec("insert into no_such_table values (1)");
        });
        QFAIL("the failing statement did not throw");
    } catch (const DbError &) {
    }
    QCOMPARE(db.value("select count(*) from T_Log").toInt(), 0);
    // A body that completes is committed and its row stays.
    db.transaction([&] { db.exec("insert into T_Log (Empe_ID,Oper_Action) values ('001','b')"); });
    QCOMPARE(db.value("select count(*) from T_Log").toInt(), 1);
}

void TestJetDialect::errorsCarryTheStatement()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    try {
        // The error holds the statement as written in Jet, not the translated text.
        db.exec("select Nope from T_Log");
        QFAIL("no error");
    } catch (const DbError &e) {
        QCOMPARE(e.statement(), QString("select Nope from T_Log"));
        QVERIFY(!e.message().isEmpty());
    }
}

void TestJetDialect::translationLeavesQuotedTextAlone()
{
    // The dialect is used on its own; translation needs no open database.
    const SqliteDialect d;
    // The brackets around the table name are dropped, and like is written as LIKE. The brackets
    // and the date literal inside the quoted text are left as they are.
    QCOMPARE(JetSql::translate("select * from [T_Log] where Oper_Action like 'a [b] #2012-01-01# as x'", d),
             QString("select * from T_Log where Oper_Action LIKE 'a [b] #2012-01-01# as x'"));
    // The alias in Chinese gets double quotes, :like stays a parameter rather than a keyword, and
    // #2012-5-3# becomes the fixed padded date-time text.
    QCOMPARE(JetSql::translate("select a as 名称, :like from t where d=#2012-5-3#", d),
             QString("select a as \"名称\", :like from t where d='2012-05-03 00:00:00'"));
}

QTEST_GUILESS_MAIN(TestJetDialect)
#include "tst_jetdialect.moc"
