// The paged grid model: opens with one page, brings further pages as the grid
// asks, keeps the statement's order, and gives rows by caption.
#include "PagedQueryModel.h"
#include "TestDb.h"

#include <QAbstractItemModelTester>
#include <QTest>

class TestPagedModel : public QObject
{
    Q_OBJECT

private slots:
    void readsPageByPage_data() { TestDb::addEngineRows(); }
    void readsPageByPage();
    void emptyAndFailingStatements_data() { TestDb::addEngineRows(); }
    void emptyAndFailingStatements();
    void cleanupTestCase() { Database::close(); }
};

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

QTEST_GUILESS_MAIN(TestPagedModel)
#include "tst_pagedmodel.moc"
