// The paged grid model: opens with one page, brings further pages as the grid
// asks, keeps the statement's order, and gives rows by caption; rows written
// by the list take their place without the list being read again; and every
// column carries its type from the schema, the same on both engines.
#include "ColumnTypes.h"
#include "PagedQueryModel.h"
#include "Schema.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QSqlQueryModel>
#include <QTest>

namespace {

using Types = QList<int>; // ColumnType as int, -1 for a column without one

Types typesOf(const QAbstractItemModel &model)
{
    Types out;
    for (int c = 0; c < model.columnCount(); ++c) {
        const auto t = ColumnTypes::fromHeader(model.headerData(c, Qt::Horizontal, ColumnTypes::Role));
        out << (t ? int(*t) : -1);
    }
    return out;
}

QStringList cards(const PagedQueryModel &model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.index(r, 1).data().toString();
    return out;
}

} // namespace

class TestPagedModel : public QObject
{
    Q_OBJECT

private slots:
    void readsPageByPage_data() { TestDb::addEngineRows(); }
    void readsPageByPage();
    void emptyAndFailingStatements_data() { TestDb::addEngineRows(); }
    void emptyAndFailingStatements();
    void columnTypesComeFromTheSchema_data();
    void columnTypesComeFromTheSchema();
    void writtenRowsTakeTheirPlace_data() { TestDb::addEngineRows(); }
    void writtenRowsTakeTheirPlace();
    void seekPagesFollowTheOrder_data();
    void seekPagesFollowTheOrder();
    void cleanupTestCase() { Database::close(); }
};

void TestPagedModel::columnTypesComeFromTheSchema_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<Types>("types");
    using T = ColumnType;
    const int autoNo = int(T::AutoNumber), text = int(T::Text), memo = int(T::Memo), integer = int(T::Integer),
              number = int(T::Number), date = int(T::Date), yesNo = int(T::YesNo), picture = int(T::Picture);
    for (const QString engine : {"sqlite", "postgres"}) {
        auto row = [&](const char *name, const char *statement, const Types &types) {
            QTest::newRow(qPrintable(engine + ": " + name)) << engine << QString::fromUtf8(statement) << types;
        };
        row("captions over a table alias",
            "select a.Psnl_ID AS 个人编号,a.Cstm_Birthday AS 生日,a.Cstm_Grade AS 客户等级,a.Cstm_pic AS 相片,a.Cstm_Remark AS 备注 "
            "from T_Customer a order by a.Psnl_ID",
            {autoNo, date, integer, picture, memo});
        row("unqualified, any letter case, a computed column",
            "SELECT chtl_id AS Chtl_ID,Chtl_Money AS 应收金额,Chtl_Date AS 收银日期,Chtl_print,len(Chtl_Item) AS n "
            "FROM T_ChargeTotal where Cstm_ID<>'x' order by Chtl_ID",
            {autoNo, number, date, yesNo, -1});
        row("every column", "select * from T_SubCard order by SubC_ID", {text, text, date, yesNo, date, text, text, autoNo});
        row("two tables joined",
            "select o.Oder_ID,c.Cstm_Name as 姓名,o.Oder_Sign,o.Oder_RegDate from T_Order o inner join T_Customer c on o.Cstm_ID=c.Cstm_ID "
            "order by o.Oder_ID",
            {text, text, yesNo, date});
    }
}

// The smart filter and the cell editors read these types: they must not
// depend on the engine, on the driver or on the first row.
void TestPagedModel::columnTypesComeFromTheSchema()
{
    QFETCH(QString, engine);
    QFETCH(QString, statement);
    QFETCH(Types, types);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    db.exec("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Birthday) values ('1','王伟','1990-05-23')");
    db.exec("insert into T_ChargeTotal (Cstm_ID,Chtl_Item,Chtl_Money,Chtl_Date) values ('1','定金',null,'2026-01-05 10:00:00')");
    PagedQueryModel paged;
    paged.setQuery(db, statement);
    QCOMPARE(typesOf(paged), types);
    QSqlQueryModel plain;
    db.setQuery(&plain, statement);
    QCOMPARE(typesOf(plain), types);
}

// A row the list wrote is replaced, inserted into the rows read, or pinned
// after them when it sorts beyond them; reading on takes the pinned row into
// its place exactly once.
void TestPagedModel::writtenRowsTakeTheirPlace()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    QList<QVariantList> rows;
    for (int i = 0; i < 25; ++i)
        rows << QVariantList{QStringLiteral("C%1").arg(i * 2, 2, 10, QLatin1Char('0'))};
    db.insertRows("T_Customer", {"Cstm_ID"}, rows);
    const QString statement = "select Psnl_ID,Cstm_ID from T_Customer order by Cstm_ID";

    // (No model tester here: it reads on by itself, and when is the point.)
    PagedQueryModel model;
    model.setPageSize(10);
    model.setQuery(db, statement);
    QCOMPARE(model.fetchedRows(), qint64(10));

    // A row that sorts within the rows read, and one far beyond them.
    const qint64 early = db.insert("insert into T_Customer (Cstm_ID) values ('C05')", {}, "Psnl_ID");
    const qint64 late = db.insert("insert into T_Customer (Cstm_ID) values ('C45')", {}, "Psnl_ID");
    const auto one = [&](qint64 id) { return model.readRows("select Psnl_ID,Cstm_ID from T_Customer where Psnl_ID=:id", {{"id", id}}).first(); };
    model.insertHeadRow(3, one(early));
    QCOMPARE(model.pinRow(0, one(late)), 11);
    QCOMPARE(model.rowCount(), 12);
    QCOMPARE(model.fetchedRows(), qint64(12)); // two single rows, no page
    QCOMPARE(model.rowOfKey(late), 11);
    QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("C05"));

    // Reading on: C45 stays after every row read until its page brings it.
    model.fetchMore();
    QCOMPARE(model.rowCount(), 22);
    QCOMPARE(model.index(21, 1).data().toString(), QStringLiteral("C45"));
    while (model.canFetchMore())
        model.fetchMore();
    QStringList expected;
    for (int i = 0; i < 25; ++i) {
        expected << QStringLiteral("C%1").arg(i * 2, 2, 10, QLatin1Char('0'));
        if (i == 2)
            expected << "C05";
        if (i == 22)
            expected << "C45";
    }
    QCOMPARE(cards(model), expected);
    QCOMPARE(model.pinnedRows(), 0);

    // Replaced and removed in place.
    QVariantList changed = one(late);
    changed[1] = "C45 改";
    model.replaceRow(model.rowOfKey(late), changed);
    QCOMPARE(model.record(model.rowOfKey(late)).value(1).toString(), QStringLiteral("C45 改"));
    model.removeLoadedRow(model.rowOfKey(early));
    QCOMPARE(model.rowOfKey(early), -1);
    QCOMPARE(model.rowCount(), 26);
}

void TestPagedModel::readsPageByPage()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    QList<QVariantList> rows;
    for (int i = 0; i < 25; ++i)
        rows << QVariantList{QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? "男" : "女", QStringLiteral("客户%1").arg(i)};
    db.insertRows("T_Customer", {"Cstm_ID", "Cstm_Sex", "Cstm_Name"}, rows);

    PagedQueryModel model;
    model.setPageSize(10);
    model.setQuery(db, "select Cstm_ID as 客户卡号, Cstm_Name as 客户姓名 from T_Customer where Cstm_Sex<>:x order by Cstm_ID",
                   {{"x", "无"}});
    QCOMPARE(model.rowCount(), 10);
    QVERIFY(model.canFetchMore());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QString("客户姓名"));
    model.fetchMore();
    model.fetchMore();
    QCOMPARE(model.rowCount(), 25);
    QVERIFY(!model.canFetchMore());
    for (int r = 0; r < 25; ++r)
        QCOMPARE(model.index(r, 0).data().toString(), QStringLiteral("C%1").arg(r, 2, 10, QLatin1Char('0')));
    QCOMPARE(model.record(24).value("客户姓名").toString(), QString("客户24"));

    // Exactly a page's worth: the next read finds nothing and ends the list.
    model.setPageSize(25);
    model.setQuery(db, "select Cstm_ID from T_Customer order by Cstm_ID");
    QCOMPARE(model.rowCount(), 25);
    model.fetchMore();
    QCOMPARE(model.rowCount(), 25);
    QVERIFY(!model.canFetchMore());

    // The model keeps Qt's model contract through resets and fetches.
    PagedQueryModel checked;
    QAbstractItemModelTester tester(&checked, QAbstractItemModelTester::FailureReportingMode::QtTest);
    checked.setPageSize(7);
    checked.setQuery(db, "select Cstm_ID, Cstm_Name from T_Customer order by Cstm_ID");
    while (checked.canFetchMore())
        checked.fetchMore();
    QCOMPARE(checked.rowCount(), 25);
    checked.clear();
    QCOMPARE(checked.rowCount(), 0);
}

void TestPagedModel::emptyAndFailingStatements()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    PagedQueryModel model;
    model.setQuery(db, "select Cstm_ID as 客户卡号, Cstm_Name from T_Customer order by Cstm_ID");
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2); // captions are known without rows
    QVERIFY(!model.canFetchMore());
    QVERIFY_THROWS_EXCEPTION(DbError, model.setQuery(db, "select nope from T_Customer order by 1"));
    QCOMPARE(model.rowCount(), 0);
}

void TestPagedModel::seekPagesFollowTheOrder_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<int>("pageSize");
    for (const QString engine : {"sqlite", "postgres"})
        for (int size : {1, 2, 3, 7, 100})
            QTest::newRow(qPrintable(QStringLiteral("%1, pages of %2").arg(engine).arg(size))) << engine << size;
}

// Pages read by seeking from the last row read give the list in the order of
// the whole statement: couples split over two pages, people without a card
// number (first on SQLite, last on the server), several people of one sex
// under one card. A row taken out of the rows read (deleted at this desk)
// does not make the next page skip a row, as counting rows from the top did.
void TestPagedModel::seekPagesFollowTheOrder()
{
    QFETCH(QString, engine);
    QFETCH(int, pageSize);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    QList<QVariantList> rows;
    const QStringList sexes = {"女", "男", "", "男"};
    for (int i = 0; i < 23; ++i)
        rows << QVariantList{i % 6 == 5 ? QVariant() : QVariant(QStringLiteral("K%1").arg(i / 2 % 8)), sexes.at(i % sexes.size())};
    db.insertRows("T_Customer", {"Cstm_ID", "Cstm_Sex"}, rows);
    const QString rank = Schema::customerSexRank("a");
    const QString select = "select a.Psnl_ID,a.Cstm_ID,a.Cstm_Sex from T_Customer a";
    const QList<PagedQueryModel::SeekKey> keys = {
        {"a.Cstm_ID", [](const PagedQueryModel::Row &r) { return r.value(1); }},
        {rank, [](const PagedQueryModel::Row &r) {
             const QString s = r.value(2).toString();
             return QVariant(s == QStringLiteral("男") ? 0 : s == QStringLiteral("女") ? 1 : 2);
         }},
        {"a.Psnl_ID", [](const PagedQueryModel::Row &r) { return r.value(0); }},
    };
    auto whole = [&](const QString &condition) {
        QStringList ids;
        for (const QSqlRecord &r : db.records(select + condition + " order by a.Cstm_ID," + rank + ",a.Psnl_ID"))
            ids << r.value(0).toString();
        return ids;
    };
    auto read = [&](PagedQueryModel &model) {
        while (model.canFetchMore())
            model.fetchMore();
        QStringList ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.index(r, 0).data().toString();
        return ids;
    };
    PagedQueryModel model;
    model.setPageSize(pageSize);
    model.setSeekQuery(db, select, {}, keys);
    QCOMPARE(model.rowCount(), qMin(pageSize, 23));
    QCOMPARE(read(model), whole({}));
    QCOMPARE(model.fetchedRows(), qint64(23));

    // Narrowed by a condition: the same, within it.
    model.setSeekQuery(db, select, "a.Cstm_Sex<>:s", keys, {{"s", "女"}});
    QCOMPARE(read(model), whole(" where a.Cstm_Sex<>'女'"));

    // The last row read is deleted here and taken out of the list; reading on
    // brings every other row once.
    model.setSeekQuery(db, select, {}, keys);
    const QStringList all = whole({});
    const int last = model.rowCount() - 1;
    const QString gone = model.index(last, 0).data().toString();
    db.exec("delete from T_Customer where Psnl_ID=:id", {{"id", gone.toLongLong()}});
    model.removeLoadedRow(last);
    QStringList expected = all;
    expected.removeOne(gone);
    QCOMPARE(read(model), expected);
}

QTEST_GUILESS_MAIN(TestPagedModel)
#include "tst_pagedmodel.moc"
