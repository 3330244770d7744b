// The reminder lists: which people each period and each day's list finds, the
// same rows on SQLite and on PostgreSQL, the anniversary periods that run
// round the year end or over 29 February, the schedule lists with finished
// entries and couples with several orders, and marking past entries finished.
#include "DateText.h"
#include "MarkPastEntriesFinished.h"
#include "ReminderQueries.h"
#include "ScheduleFixture.h"
#include "TestDb.h"

#include <QSqlRecord>
#include <QTest>

using namespace ScheduleFixture;
using RQ = ReminderQueries::Kind;

Q_DECLARE_METATYPE(ReminderQueries::Kind)

namespace {

QDateTime at(int y, int m, int d, int h = 10, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s));
}

// The studio every reminder case reads.
void fillStudio()
{
    // Birthdays and wedding dates of any year.
    addCustomer({"K01", "张三", "男", {1990, 3, 1}, {2015, 12, 25}, "131", "139"});
    addCustomer({"K01", "李四", "女", {1992, 3, 31}, {2015, 12, 25}, "131", "138"});
    addCustomer({"K02", "王五", "男", {1985, 3, 25}, {2016, 1, 5}, "", ""});
    addCustomer({"K02", "赵六", "女", {1988, 4, 15}, {2016, 1, 5}, "", ""});
    addCustomer({"K03", "孙七", "男", {1992, 2, 29}, {2020, 2, 29}, "", ""});
    addCustomer({"K03", "周八", "女", {1991, 2, 28}, {2020, 2, 29}, "", ""});
    addCustomer({"K04", "吴九", "男", {1980, 12, 25}, {2010, 1, 25}, "", ""});
    addCustomer({"K04", "郑十", "女", {1981, 1, 5}, {2010, 1, 25}, "", ""});
    addCustomer({"K05", "陈一", "男", {1979, 1, 25}, {}, "", ""});
    addCustomer({"K06", "无日期", "女", {}, {}, "", ""});

    // K01 has two orders, each with an outdoor shoot in May 2026, and an
    // indoor shoot a year earlier; K02 only ever shot outdoors.
    addOrder("O1", "K01");
    addOrder("O2", "K01");
    addOrder("O3", "K02");
    addOrder("O4", "K04");
    addEntry("O1", "拍照(内景)", at(2025, 5, 10), at(2025, 5, 10, 12));
    addEntry("O1", "拍照(外景)", at(2026, 5, 12), at(2026, 5, 12, 18));
    addEntry("O2", "拍照(外景)", at(2026, 5, 14), at(2026, 5, 14, 18));
    addEntry("O3", "拍照(外景)", at(2025, 5, 10), at(2025, 5, 10, 18));
    addEntry("O3", "拍照(外景)", at(2026, 6, 1), at(2026, 6, 1, 18));
    // Indoor shoots on 20 May 2026 from the first to the last second, one
    // finished; one just before and one just after that day.
    addEntry("O4", "拍照(内景)", at(2026, 5, 20, 0, 0, 0), at(2026, 5, 20, 2), true);
    addEntry("O3", "拍照(内景)", at(2026, 5, 20, 23, 59, 59), at(2026, 5, 21, 1));
    addEntry("O2", "拍照(内景)", at(2026, 5, 19, 23, 59, 59), at(2026, 5, 20, 1));
    addEntry("O1", "拍照(内景)", at(2026, 5, 21, 0, 0, 0), at(2026, 5, 21, 1));
    addEntry("O4", "取片", at(2026, 7, 1), at(2026, 7, 1, 11));
    addEntry("O4", "新娘妆", at(2026, 10, 1, 5), at(2026, 10, 1, 8));
}

// Names of the rows, with the order number for the schedule kinds.
QStringList rowsOf(const ReminderQueries::Statement &st)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(st.sql, st.params)) {
        QString s = r.value(QStringLiteral("客户姓名")).toString();
        if (r.indexOf(QStringLiteral("订单号")) >= 0)
            s += "/" + r.value(QStringLiteral("订单号")).toString();
        out << s;
    }
    return out;
}

} // namespace

class RemindersTest : public QObject
{
    Q_OBJECT
    QString m_engine;

    void studio(const QString &engine)
    {
        if (m_engine == engine && Database::isOpen())
            return;
        TestDb::openFresh(engine);
        fillStudio();
        m_engine = engine;
    }

    // Rows are collected and then laid out engine by engine, so each engine's
    // studio is built once.
    struct Case
    {
        const char *name;
        RQ kind;
        QDate from, to;
        QStringList rows;
    };
    QList<Case> m_cases;
    void addRows(const char *name, RQ kind, QDate from, QDate to, const QStringList &rows)
    {
        m_cases << Case{name, kind, from, to, rows};
    }
    void layOutRows()
    {
        for (const QString e : {"sqlite", "postgres"})
            for (const Case &c : m_cases)
                QTest::newRow(qPrintable(e + " " + c.name)) << e << c.kind << c.from << c.to << c.rows;
        m_cases.clear();
    }

private slots:
    void periods_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<RQ>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        addRows("March birthdays", RQ::Birthday, {2026, 3, 1}, {2026, 3, 31}, {"张三", "王五", "李四"});
        addRows("days within March", RQ::Birthday, {2026, 3, 2}, {2026, 3, 30}, {"王五"});
        // Month 3 or 4 and day 10 to 20: 15 April yes, 25 March no.
        addRows("10 March to 20 April", RQ::Birthday, {2026, 3, 10}, {2026, 4, 20}, {"赵六"});
        // From-day after to-day: the calendar days from 25 March to 5 April.
        addRows("25 March to 5 April", RQ::Birthday, {2026, 3, 25}, {2026, 4, 5}, {"王五", "李四"});
        addRows("across the new year", RQ::Birthday, {2026, 12, 20}, {2027, 1, 10}, {"郑十", "吴九"});
        addRows("over 29 February, common year", RQ::Birthday, {2027, 2, 28}, {2027, 3, 1}, {"周八", "孙七", "张三"});
        addRows("only 29 February", RQ::Birthday, {2028, 2, 29}, {2028, 2, 29}, {"孙七"});
        addRows("weddings across the new year", RQ::WeddingAnniversary, {2026, 12, 20}, {2027, 1, 10},
                {"王五", "赵六", "张三", "李四"});
        addRows("weddings in January", RQ::WeddingAnniversary, {2027, 1, 1}, {2027, 1, 31}, {"王五", "赵六", "吴九", "郑十"});
        addRows("weddings on 29 February", RQ::WeddingAnniversary, {2027, 2, 1}, {2027, 2, 28}, {});
        // Only indoor entries count for the photo anniversary; K02's May
        // shoot was outdoors. The couple of K01 gives two rows.
        addRows("photo anniversary in May", RQ::PhotoAnniversary, {2027, 5, 10}, {2027, 5, 10}, {"张三/O1", "李四/O1"});
        addRows("photo anniversary across the new year", RQ::PhotoAnniversary, {2026, 12, 1}, {2027, 1, 31}, {});
        // A day from 00:00:00 to 23:59:59, finished entries included.
        addRows("indoor on one day", RQ::Indoor, {2026, 5, 20}, {2026, 5, 20}, {"王五/O3", "赵六/O3", "吴九/O4", "郑十/O4"});
        // Each order once per partner: two orders of a couple give four rows.
        addRows("outdoor, couple with two orders", RQ::Outdoor, {2026, 5, 1}, {2026, 5, 31},
                {"张三/O1", "李四/O1", "张三/O2", "李四/O2"});
        addRows("outdoor across the new year", RQ::Outdoor, {2025, 12, 31}, {2026, 1, 1}, {});
        addRows("pick-up", RQ::PickUp, {2026, 7, 1}, {2026, 7, 1}, {"吴九/O4", "郑十/O4"});
        addRows("bridal make-up", RQ::BridalMakeup, {2026, 9, 1}, {2026, 10, 1}, {"吴九/O4", "郑十/O4"});
        addRows("to before from", RQ::PickUp, {2026, 7, 2}, {2026, 6, 30}, {});
        layOutRows();
    }
    void periods()
    {
        QFETCH(QString, engine);
        QFETCH(RQ, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, rows);
        LUMENTA_REQUIRE_ENGINE(engine);
        studio(engine);
        QStringList got = rowsOf(ReminderQueries::period(kind, from, to));
        // Anniversaries come by month and day, then year, card and person,
        // the same on both engines.
        if (ReminderQueries::isAnniversary(kind))
            QCOMPARE(got, rows);
        // Within one moment, partners come in card order; compare as sets
        // where the statement leaves the order open.
        QStringList a = got, b = rows;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        QCOMPARE(a, b);
    }

    void todaysLists_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<RQ>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("rows");
        // 29 February birthdays are reminded on 28 February in common years.
        addRows("28 February, common year", RQ::Birthday, {2027, 2, 28}, {}, {"周八", "孙七"});
        addRows("28 February, leap year", RQ::Birthday, {2028, 2, 28}, {}, {"周八"});
        addRows("29 February", RQ::Birthday, {2028, 2, 29}, {}, {"孙七"});
        addRows("1 March, common year", RQ::Birthday, {2027, 3, 1}, {}, {"张三"});
        addRows("wedding 29 February in a common year", RQ::WeddingAnniversary, {2027, 2, 28}, {}, {"孙七", "周八"});
        addRows("wedding anniversary", RQ::WeddingAnniversary, {2030, 12, 25}, {}, {"张三", "李四"});
        addRows("photo anniversary", RQ::PhotoAnniversary, {2030, 5, 10}, {}, {"张三/O1", "李四/O1"});
        addRows("bridal make-up today", RQ::BridalMakeup, {2026, 10, 1}, {}, {"吴九/O4", "郑十/O4"});
        addRows("no bridal make-up today", RQ::BridalMakeup, {2026, 10, 2}, {}, {});
        layOutRows();
    }
    void todaysLists()
    {
        QFETCH(QString, engine);
        QFETCH(RQ, kind);
        QFETCH(QDate, from);
        QFETCH(QStringList, rows);
        LUMENTA_REQUIRE_ENGINE(engine);
        studio(engine);
        QStringList got = rowsOf(ReminderQueries::today(kind, from));
        std::sort(got.begin(), got.end());
        std::sort(rows.begin(), rows.end());
        QCOMPARE(got, rows);
    }

    // The columns in grid order, with their captions and values.
    void columnsAndValues_data() { TestDb::addEngineRows(); }
    void columnsAndValues()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        studio(engine);
        const auto st = ReminderQueries::period(RQ::Outdoor, {2026, 5, 12}, {2026, 5, 12});
        const auto recs = Database::con1().records(st.sql, st.params);
        QCOMPARE(recs.size(), 2);
        QStringList names;
        for (int i = 0; i < recs.first().count(); ++i)
            names << recs.first().fieldName(i);
        QCOMPARE(names, ReminderQueries::columns(RQ::Outdoor));
        QCOMPARE(names, (QStringList{"客户卡号", "客户姓名", "性别", "订单号", "外景拍摄日期", "职业", "电话", "手机", "小灵通"}));
        const QSqlRecord r = recs.first();
        QCOMPARE(r.value("客户卡号").toString(), QStringLiteral("K01"));
        QCOMPARE(DateText::toDateTime(r.value("外景拍摄日期")), at(2026, 5, 12));
        QCOMPARE(r.value("职业").toString(), QStringLiteral("教师"));
        QCOMPARE(r.value("电话").toString(), QStringLiteral("131"));

        const auto b = ReminderQueries::today(RQ::Birthday, {2027, 3, 1});
        const auto brec = Database::con1().records(b.sql, b.params);
        QCOMPARE(brec.size(), 1);
        QStringList bnames;
        for (int i = 0; i < brec.first().count(); ++i)
            bnames << brec.first().fieldName(i);
        QCOMPARE(bnames, (QStringList{"客户卡号", "客户姓名", "性别", "生日", "职业", "电话", "手机", "小灵通"}));
        QCOMPARE(DateText::toDate(brec.first().value("生日")), QDate(1990, 3, 1));
        QCOMPARE(ReminderQueries::hiddenColumns(RQ::PhotoAnniversary), QStringList{"订单号"});
    }

    // Entries that ended before today become finished; one ending today does not.
    void markPastEntriesFinished_data() { TestDb::addEngineRows(); }
    void markPastEntriesFinished()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        TestDb::openFresh(engine);
        m_engine.clear();
        const QDate today = QDate::currentDate();
        addOrder("M1", "K01");
        addEntry("M1", "选片", QDateTime(today.addDays(-1), QTime(20, 0)), QDateTime(today.addDays(-1), QTime(23, 0)));
        addEntry("M1", "取片", QDateTime(today.addDays(-1), QTime(23, 0)), QDateTime(today, QTime(0, 0)));
        addEntry("M1", "制作", QDateTime(today.addDays(-3), QTime(0, 0)), QDateTime(today, QTime(0, 0, 1)));
        addEntry("M1", "新娘妆", QDateTime(today, QTime(5, 0)), QDateTime(today, QTime(8, 0)));
        MarkPastEntriesFinished();
        QStringList finished;
        for (const QSqlRecord &r : Database::con1().records(
                 "select Rmdt_Action,Rmdt_bit from T_RemindData order by Rmdt_ID"))
            finished << r.value(0).toString() + "=" + (r.value(1).toBool() ? "1" : "0");
        QCOMPARE(finished, (QStringList{"选片=1", "取片=0", "制作=0", "新娘妆=0"}));
    }

    // The anniversary lists seek their rows by month and day through the
    // index over them, on both engines: a list of one day reads that day's
    // rows, not every customer of the studio.
    void anniversariesUseTheMonthDayIndex_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<RQ>("kind");
        QTest::addColumn<bool>("today");
        QTest::addColumn<QString>("index");
        for (const QString e : {"sqlite", "postgres"}) {
            for (bool today : {true, false}) {
                const QString when = today ? " today" : " period";
                QTest::newRow(qPrintable(e + " birthday" + when)) << e << RQ::Birthday << today << "ix_customer_birthday_md";
                QTest::newRow(qPrintable(e + " wedding" + when)) << e << RQ::WeddingAnniversary << today << "ix_customer_marry_md";
                QTest::newRow(qPrintable(e + " photo" + when)) << e << RQ::PhotoAnniversary << today << "ix_remind_action_md";
            }
        }
    }
    void anniversariesUseTheMonthDayIndex()
    {
        QFETCH(QString, engine);
        QFETCH(RQ, kind);
        QFETCH(bool, today);
        QFETCH(QString, index);
        LUMENTA_REQUIRE_ENGINE(engine);
        studio(engine);
        Database &db = Database::con1();
        const auto st = today ? ReminderQueries::today(kind, {2027, 3, 1}) : ReminderQueries::period(kind, {2027, 3, 1}, {2027, 3, 9});
        QString plan;
        {
            // The server plans by its statistics: a year of photo dates makes
            // the table look like a studio's, not like the tiny fixture, where
            // any index is as good as another. Rolled back afterwards.
            Database::Transaction t(db);
            if (engine == "postgres") {
                db.exec("insert into T_RemindData (Oder_ID,Rmdt_Date,Rmdt_dateend,Rmdt_Action,Rmdt_bit) "
                        "select 'none', date '2026-01-01' + g, date '2026-01-01' + g, '拍照(内景)', false "
                        "from generate_series(0, 3649) g");
                db.exec("ANALYZE T_RemindData");
                db.exec("SET LOCAL enable_seqscan = off");
            }
            for (const QSqlRecord &r : db.records((engine == "sqlite" ? "EXPLAIN QUERY PLAN " : "EXPLAIN ") + st.sql, st.params))
                for (int c = 0; c < r.count(); ++c)
                    plan += r.value(c).toString() + " ";
        }
        QVERIFY2(plan.contains(index, Qt::CaseInsensitive), qPrintable(plan));
    }
};

QTEST_MAIN(RemindersTest)
#include "tst_reminders.moc"
