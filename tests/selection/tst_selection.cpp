// 选片 without a screen: the allowance from the package, the 加片 money in
// exact cents, confirming all or nothing, changing a confirmed selection
// after part of it was paid, and two desks on one order; on both engines.
#include "Cashier.h"
#include "RecordingUiServices.h"
#include "SelectionFixture.h"
#include "SelectionRecords.h"
#include "TestDb.h"

#include <QtTest>

using namespace SelectionFixture;

namespace {

// How a test marks photos: the first `album` photos 入册, then `extraA` 加片
// of product 3 (¥35.50), then `extraB` of product 4 (¥120.25), then
// `extraNone` 加片 without a product; `both` of the album photos also carry
// 加片 of product 4.
struct Marking
{
    int album = 0, extraA = 0, extraB = 0, extraNone = 0, both = 0;
};

} // namespace

Q_DECLARE_METATYPE(Marking)

namespace {

void mark(SelectionRecords &s, const Marking &m)
{
    const QList<SelectionPhoto> photos = s.photos();
    int i = 0;
    for (int k = 0; k < m.album; ++k, ++i) {
        s.setMark(photos.at(i).id, PhotoMark::Album, true);
        if (k < m.both)
            s.setMark(photos.at(i).id, PhotoMark::Extra, true, 4);
    }
    for (int k = 0; k < m.extraA; ++k, ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, true, 3);
    for (int k = 0; k < m.extraB; ++k, ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, true, 4);
    for (int k = 0; k < m.extraNone; ++k, ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, true, 0);
}

QString owedOf(const QString &order)
{
    QStringList out;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Chtl_Item,Chtl_MoneyFact,Chtl_Charged,Chtl_Balance,Chtl_Sign,Chtl_saleid "
                                                           "from T_OughtChargeTotal where Oder_ID=:o order by Octl_ID"),
                                            {{"o", order}}))
        out << QStringLiteral("%1 %2/%3/%4 sign%5 %6")
                   .arg(r.value(0).toString(), Money::text(Money::cents(r.value(1))), Money::text(Money::cents(r.value(2))),
                        Money::text(Money::cents(r.value(3))))
                   .arg(r.value(4).toInt())
                   .arg(r.value(5).toString());
    return out.join(QStringLiteral("; "));
}

QList<int> selectionCounts(const QString &order)
{
    QList<int> out;
    for (const QSqlRecord &r : db().records(QStringLiteral("select Sele_SN from T_OrderDetails where Oder_ID=:o order by Dtal_ID"), {{"o", order}}))
        out << (r.value(0).isNull() ? 0 : r.value(0).toInt());
    return out;
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void allowance_data();
    void allowance();
    void money_data();
    void money();
    void confirmIsAllOrNothing_data() { TestDb::addEngineRows(); }
    void confirmIsAllOrNothing();
    void changeAfterPartialPayment_data() { TestDb::addEngineRows(); }
    void changeAfterPartialPayment();
    void twoDesks_data() { TestDb::addEngineRows(); }
    void twoDesks();
    void draftSurvivesClosing_data() { TestDb::addEngineRows(); }
    void draftSurvivesClosing();
};

void TestSelection::allowance_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("expected");
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        auto row = [&](const char *name, const char *layout, int expected) {
            QTest::newRow(qPrintable(engine + QLatin1Char('/') + QLatin1String(name))) << engine << QString::fromUtf8(layout) << expected;
        };
        row("flagged product by number", "A", 30);
        row("unflagged product not counted", "frame", 0);
        row("item named without a number", "byname", 12);
        row("two packages add up", "A+byname", 42);
        row("package not on the order", "none", 0);
    }
}

void TestSelection::allowance()
{
    QFETCH(QString, engine);
    QFETCH(QString, layout);
    QFETCH(int, expected);
    LUMENTA_REQUIRE_ENGINE(engine);
    TestDb::openFresh(engine);
    seedStudio();
    const qint64 a = addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 30}, {2, QStringLiteral("相框"), 2}});
    const qint64 frame = addPackage(QStringLiteral("框"), {{2, QStringLiteral("相框"), 5}});
    // The package item window adds items without a product number: matched by name.
    const qint64 byName = addPackage(QStringLiteral("B套"), {{0, QStringLiteral("精修入册"), 12}});
    QList<qint64> on;
    if (layout.contains(QLatin1Char('A')))
        on << a;
    if (layout == QLatin1String("frame"))
        on << frame;
    if (layout.contains(QLatin1String("byname")))
        on << byName;
    addOrder(QStringLiteral("D1"), on);
    addPackage(QStringLiteral("C套"), {{1, QStringLiteral("精修入册"), 99}}); // not on the order
    QCOMPARE(SelectionRecords::allowanceOf(QStringLiteral("D1")), expected);
}

void TestSelection::money_data()
{
    QTest::addColumn<QString>("engine");
    QTest::addColumn<Marking>("marking");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("unpriced");
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgres")}) {
        auto row = [&](const char *name, Marking m, const char *line, int unpriced = 0) {
            QTest::newRow(qPrintable(engine + QLatin1Char('/') + QLatin1String(name))) << engine << m << QString::fromUtf8(line) << unpriced;
        };
        // 30 in the album, 10 at 35.50 and 5 at 120.25 beyond: 355.00 + 601.25.
        row("45 chosen, two products", {30, 10, 5}, "已选 45 张，套系含 30 张，超出 15 张，加片金额 ¥956.25");
        // 25 in the album: 5 of the 加片 photos are included, the cheapest (5 × 35.50).
        row("allowance covers cheapest 加片", {25, 12, 8}, "已选 45 张，套系含 30 张，超出 15 张，加片金额 ¥1210.5");
        row("within the allowance", {20, 0, 0}, "已选 20 张，套系含 30 张，超出 0 张，加片金额 ¥0");
        row("exactly the allowance", {28, 2, 0}, "已选 30 张，套系含 30 张，超出 0 张，加片金额 ¥0");
        // A photo in the album and sold as 加片 counts once.
        row("album and 加片 on one photo", {30, 0, 3, 0, 4}, "已选 33 张，套系含 30 张，超出 3 张，加片金额 ¥360.75");
        // One cent apart: 1 × 35.50 + 1 × 120.25, never 155.74999.
        row("one of each beyond", {30, 1, 1}, "已选 32 张，套系含 30 张，超出 2 张，加片金额 ¥155.75");
        // Photos beyond without a product: shown, but confirming is refused.
        row("beyond without a product", {35, 0, 0}, "已选 35 张，套系含 30 张，超出 5 张，加片金额 ¥0", 5);
    }
}

void TestSelection::money()
{
    QFETCH(QString, engine);
    QFETCH(Marking, marking);
    QFETCH(QString, line);
    QFETCH(int, unpriced);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 30}, {2, QStringLiteral("相框"), 2}})});
    addPhotoRows(QStringLiteral("D1"), 60);
    db().exec(QStringLiteral("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_Action,Rmdt_EmployeeID) values ('D1',:d,'选片','E02')"),
              {{"d", QDateTime(QDate(2026, 5, 20), QTime(14, 0))}});

    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("desk-A"));
    s.open();
    mark(s, marking);
    QCOMPARE(s.summary().line(), line);
    QCOMPARE(s.summary().unpriced, unpriced);
    // What was written as it was marked gives the same line when read again.
    SelectionRecords again(QStringLiteral("D1"), QStringLiteral("desk-A"));
    again.open();
    QCOMPARE(again.summary().line(), line);

    const SelectionSummary sum = s.summary();
    if (unpriced > 0) {
        QVERIFY_THROWS_EXCEPTION(Refusal, s.confirm());
        QCOMPARE(owedOf(QStringLiteral("D1")), QString());
        QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{0});
        return;
    }
    const qint64 owed = s.confirm();
    if (sum.amount == 0) {
        QCOMPARE(owed, qint64(0));
        QCOMPARE(owedOf(QStringLiteral("D1")), QString());
    } else {
        // One owed row, item 加片, other consumption, sold by the employee serving the 选片 entry.
        const QString amount = Money::text(sum.amount);
        QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 %1/0/%1 sign1 E02").arg(amount));
        QCOMPARE(Cashier::owedRow(owed)->balance, sum.amount);
    }
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{1});
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection where Oder_ID='D1' and Psel_Session=1")).toInt(),
             db().value(QStringLiteral("select count(*) from T_PhotoSelection where Oder_ID='D1'")).toInt());
}

void TestSelection::confirmIsAllOrNothing()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 30}})});
    addPhotoRows(QStringLiteral("D1"), 40);
    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("desk-A"));
    s.open();
    mark(s, {30, 4, 2});
    // The last write of the confirmation fails (the detail rows are gone
    // under it): neither the marks' session nor the owed row stays.
    QVERIFY(QSqlQuery(db().handle()).exec(QStringLiteral("alter table T_OrderDetails rename to T_OrderDetails_away")));
    QVERIFY_THROWS_EXCEPTION(DbError, s.confirm());
    QVERIFY(QSqlQuery(db().handle()).exec(QStringLiteral("alter table T_OrderDetails_away rename to T_OrderDetails")));
    QCOMPARE(owedOf(QStringLiteral("D1")), QString());
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection where Oder_ID='D1'")).toInt(), 36);
    QCOMPARE(db().value(QStringLiteral("select Slss_Confirmed from T_SelectionSession where Oder_ID='D1'")).toInt(), 0);
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{0});
    QCOMPARE(s.confirmations(), 0);

    // Put right, the same confirmation writes everything together.
    const qint64 owed = s.confirm();
    QVERIFY(owed > 0);
    QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 382.5/0/382.5 sign1 e9")); // 4 × 35.50 + 2 × 120.25; no 选片 entry: the operator
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{1});
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection where Oder_ID='D1' and Psel_Session=1")).toInt(), 36);
}

void TestSelection::changeAfterPartialPayment()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 30}})});
    addPhotoRows(QStringLiteral("D1"), 50);
    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("desk-A"));
    s.open();
    mark(s, {30, 10, 5}); // 956.25
    const qint64 owed = s.confirm();

    // The cashier takes part of it like any owed row.
    Cashier cashier;
    PaymentInput pay;
    pay.cash = true;
    pay.cashText = QStringLiteral("400.10");
    QVERIFY(cashier.pay(owed, pay));
    QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 956.25/400.1/556.15 sign1 e9"));

    // Fewer photos, still more than was paid: only the unpaid part moves.
    const QList<SelectionPhoto> photos = s.photos();
    for (int i = 30; i < 36; ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, false); // 6 × 35.50 less: 743.25
    QVERIFY(s.changedSinceConfirmation());
    QCOMPARE(s.confirm(), owed);
    QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 743.25/400.1/343.15 sign1 e9"));
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{2});

    // Less than was paid: refused, nothing moves, the marks stay a draft.
    for (int i = 40; i < 45; ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, false); // the 10寸 ones: 142
    try {
        s.confirm();
        QFAIL("confirming below what was paid must be refused");
    } catch (const Refusal &r) {
        QVERIFY2(r.message().contains(QStringLiteral("已收款 400.1 元")) && r.message().contains(QStringLiteral("142")), qPrintable(r.message()));
    }
    QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 743.25/400.1/343.15 sign1 e9"));
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{2});
    QVERIFY(s.changedSinceConfirmation());
    // Back to what was confirmed: accepted, and nothing paid is lost.
    for (int i = 40; i < 45; ++i)
        s.setMark(photos.at(i).id, PhotoMark::Extra, true, 4);
    s.confirm();
    QCOMPARE(owedOf(QStringLiteral("D1")), QStringLiteral("加片 743.25/400.1/343.15 sign1 e9"));
    QCOMPARE(selectionCounts(QStringLiteral("D1")), QList<int>{3});
}

void TestSelection::twoDesks()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 30}})});
    const QList<qint64> ids = addPhotoRows(QStringLiteral("D1"), 5);

    Session::current().operatorId = QStringLiteral("e8");
    SelectionRecords a(QStringLiteral("D1"), QStringLiteral("前台一号机"));
    a.open();
    a.setMark(ids.at(0), PhotoMark::Album, true);

    // The second desk is told who has it, and gets nothing.
    Session::current().operatorId = QStringLiteral("e9");
    SelectionRecords b(QStringLiteral("D1"), QStringLiteral("大屏"));
    try {
        b.open();
        QFAIL("a second desk must not open a held selection");
    } catch (const Refusal &r) {
        QVERIFY2(r.message().contains(QStringLiteral("前台一号机")) && r.message().contains(QStringLiteral("赵前台")), qPrintable(r.message()));
    }
    QVERIFY(!b.isOpen());
    QVERIFY_THROWS_EXCEPTION(Refusal, b.setMark(ids.at(1), PhotoMark::Album, true));
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection")).toInt(), 1);

    // Another order is free.
    addOrder(QStringLiteral("D2"), {});
    SelectionRecords other(QStringLiteral("D2"), QStringLiteral("大屏"));
    other.open();
    other.close();

    // Closed at the first desk, the second one has it with the draft marks.
    a.close();
    b.open();
    QVERIFY(b.photos().at(0).has(PhotoMark::Album));
    b.setMark(ids.at(1), PhotoMark::Album, true);
    // The first desk's window, closed, writes nothing more.
    QVERIFY_THROWS_EXCEPTION(Refusal, a.setMark(ids.at(2), PhotoMark::Album, true));

    // A desk that stopped telling it works (a crash) loses the order after a while.
    b.keepAlive();
    db().exec(QStringLiteral("update T_SelectionSession set Slss_Seen=:t where Oder_ID='D1'"),
              {{"t", QDateTime::currentDateTime().addSecs(-60 * (SelectionRecords::StaleMinutes + 1))}});
    SelectionRecords c(QStringLiteral("D1"), QStringLiteral("三号机"));
    c.open();
    QCOMPARE(c.summary().chosen, 2);
    // The desk that came back is told, and its marks are no longer written.
    QVERIFY_THROWS_EXCEPTION(Refusal, b.keepAlive());
    QVERIFY_THROWS_EXCEPTION(Refusal, b.setMark(ids.at(3), PhotoMark::Album, true));
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_PhotoSelection")).toInt(), 2);
}

void TestSelection::draftSurvivesClosing()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    seedStudio();
    addOrder(QStringLiteral("D1"), {addPackage(QStringLiteral("A套"), {{1, QStringLiteral("精修入册"), 2}})});
    const QList<qint64> ids = addPhotoRows(QStringLiteral("D1"), 4);
    {
        SelectionRecords s(QStringLiteral("D1"), QStringLiteral("desk-A"));
        s.open();
        s.setMark(ids.at(0), PhotoMark::Album, true);
        s.setMark(ids.at(1), PhotoMark::Retouch, true);
        s.setMark(ids.at(2), PhotoMark::Extra, true, 3);
        s.setMark(ids.at(3), PhotoMark::Enlarge, true);
        s.toggle(ids.at(2), PhotoMark::Extra, 4); // another product: changed, not taken off
        s.toggle(ids.at(3), PhotoMark::Enlarge);  // taken off
        // Closed without 确认 (or the desk went down): nothing confirmed, nothing owed.
    }
    SelectionRecords s(QStringLiteral("D1"), QStringLiteral("desk-A"));
    s.open();
    QCOMPARE(s.photos().at(0).marks, QSet<PhotoMark>{PhotoMark::Album});
    QCOMPARE(s.photos().at(1).marks, QSet<PhotoMark>{PhotoMark::Retouch});
    QCOMPARE(s.photos().at(2).productId, 4);
    QVERIFY(s.photos().at(3).marks.isEmpty());
    QVERIFY(s.changedSinceConfirmation());
    QCOMPARE(s.confirmations(), 0);
    QCOMPARE(owedOf(QStringLiteral("D1")), QString());
}

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
