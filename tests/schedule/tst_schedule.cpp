// The service arrangement: what a save writes, what reopening shows, the day
// list, a failed save keeping the previous schedule, and two desks saving the
// same order (a second real process on the same database).
#include "ScheduleArrangement.h"
#include "DateText.h"
#include "ScheduleFixture.h"
#include "TestDb.h"

#include <QApplication>
#include <QProcess>
#include <QSqlError>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <string>

using SA = ScheduleArrangement;
using namespace ScheduleFixture;

namespace {

// Two different arrangements of one order, as two desks would enter them.
QMap<SA::Service, SA::Section> deskSchedule(char desk)
{
    QMap<SA::Service, SA::Section> m;
    SA::Section s;
    s.startTime = QTime(9, 0);
    s.endTime = QTime(12, 0);
    if (desk == 'A') {
        s.date = QDate(2026, 5, 1);
        s.photographer = "E01";
        m[SA::Indoor] = s;
        m[SA::Outdoor] = s;
        SA::Section sel = s;
        sel.photographer.clear();
        sel.member = "E02";
        m[SA::Selection] = sel;
    } else {
        s.date = QDate(2026, 6, 2);
        s.makeupArtist = "E03";
        m[SA::BridalMakeup] = s;
        SA::Section p;
        p.date = QDate(2026, 6, 3);
        p.endDate = QDate(2026, 6, 20);
        p.member = "E04";
        m[SA::Production] = p;
        SA::Section pick = s;
        pick.makeupArtist.clear();
        pick.member = "E04";
        m[SA::PickUp] = pick;
    }
    return m;
}

QStringList storedActions(const QString &order)
{
    QStringList out;
    for (const QSqlRecord &r : Database::con1().records(
             "select Rmdt_Action,Rmdt_SyId,Rmdt_EmployeeID,Rmdt_HzId from T_RemindData where Oder_ID=:o order by Rmdt_Action",
             {{"o", order}}))
        out << r.value(0).toString() + "/" + r.value(1).toString() + r.value(2).toString() + r.value(3).toString();
    return out;
}

QStringList expectedActions(char desk)
{
    return desk == 'A' ? QStringList{"拍照(内景)/E01", "拍照(外景)/E01", "选片/E02"}
                       : QStringList{"制作/E04", "取片/E04", "新娘妆/E03"};
}

// The second desk: a separate process with its own connection. It reads the
// order's schedule, says "loaded", waits for "go" and saves its arrangement.
int runDesk(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString location = QString::fromLocal8Bit(argv[2]);
    const QString order = QString::fromLocal8Bit(argv[3]);
    const int area = QByteArray(argv[4]).toInt();
    try {
        Database::open(DbSettings::fromLocation(location));
        SA desk(order);
        desk.load();
        std::printf("loaded\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        const SA::SaveResult r = desk.save(area, deskSchedule('B'));
        std::printf("result %d\n", int(r));
        std::fflush(stdout);
    } catch (const DbError &e) {
        std::printf("error %s\n", qPrintable(e.message()));
        std::fflush(stdout);
        return 2;
    }
    Database::close();
    return 0;
}

} // namespace

class ScheduleTest : public QObject
{
    Q_OBJECT

    int m_area1 = 0, m_area2 = 0, m_otherArea = 0, m_grade = 0;

    void openStudio(const QString &engine)
    {
        TestDb::openFresh(engine);
        for (auto [id, name] : {std::pair{"E01", "王摄影"}, {"E02", "赵助理"}, {"E03", "钱化妆"}, {"E04", "孙化助"},
                                {"E05", "周门市"}})
            addEmployee(id, name);
        m_grade = addGradeWithAreas(&m_area1, &m_area2, &m_otherArea);
        addOrder("D001", "K001");
        addOrder("D002", "K002", "王五,赵六");
    }

private slots:
    void onlyBridalMakeup_data() { TestDb::addEngineRows(); }
    void onlyBridalMakeup()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        SA a("D001");
        a.load();
        QMap<SA::Service, SA::Section> m;
        SA::Section s;
        s.date = QDate(2026, 10, 1);
        s.startTime = QTime(5, 30);
        s.endTime = QTime(8, 0);
        s.makeupArtist = "E03";
        s.makeupAssistant = "E04";
        s.otherStaff = "周门市";
        s.photographer = "E01"; // not a make-up column: never stored
        m[SA::BridalMakeup] = s;
        QCOMPARE(a.save(m_area1, m), SA::SaveResult::Saved);
        const auto rows = Database::con1().records("select * from T_RemindData where Oder_ID='D001'");
        QCOMPARE(rows.size(), 1);
        const QSqlRecord r = rows.first();
        QCOMPARE(r.value("Rmdt_Action").toString(), QStringLiteral("新娘妆"));
        QCOMPARE(DateText::toDateTime(r.value("Rmdt_Date")), QDateTime(QDate(2026, 10, 1), QTime(5, 30)));
        QCOMPARE(DateText::toDateTime(r.value("Rmdt_dateend")), QDateTime(QDate(2026, 10, 1), QTime(8, 0)));
        QCOMPARE(r.value("Rmdt_area").toInt(), m_area1);
        QCOMPARE(r.value("Rmdt_HzId").toString(), QStringLiteral("E03"));
        QCOMPARE(r.value("Rmdt_HzzlId").toString(), QStringLiteral("E04"));
        QCOMPARE(r.value("Rmdt_remark").toString(), QStringLiteral("周门市"));
        QVERIFY(r.value("Rmdt_SyId").isNull());
        QVERIFY(r.value("Rmdt_EmployeeID").isNull());
    }

    // Every section saved and reopened: the same staff in the same roles, the
    // production entry with both of its dates, the area as saved.
    void reopenShowsWhatWasSaved_data() { TestDb::addEngineRows(); }
    void reopenShowsWhatWasSaved()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        QMap<SA::Service, SA::Section> m;
        int day = 1;
        for (SA::Service sv : SA::services()) {
            SA::Section s;
            s.date = QDate(2026, 7, day++);
            if (sv == SA::Production) {
                s.endDate = QDate(2026, 8, 15);
            } else {
                s.startTime = QTime(9, 15);
                s.endTime = QTime(17, 45, 30);
            }
            const QStringList ids{"E01", "E02", "E03", "E04"};
            int k = 0;
            for (SA::Staff st : SA::staffOf(sv))
                s.setStaff(st, st == SA::Staff::Other ? QStringLiteral("周门市") : ids.at(k++ % 4));
            m[sv] = s;
        }
        SA a("D001");
        a.load();
        QCOMPARE(a.save(m_area2, m), SA::SaveResult::Saved);

        SA again("D001");
        again.load();
        QCOMPARE(again.entries().size(), 6);
        QCOMPARE(again.loadedArea().toInt(), m_area2);
        for (SA::Service sv : SA::services())
            QCOMPARE(again.sections().value(sv), m.value(sv));
        const SA::Section prod = again.sections().value(SA::Production);
        QCOMPARE(prod.date, QDate(2026, 7, 4));
        QCOMPARE(prod.endDate, QDate(2026, 8, 15));
        QCOMPARE(again.sections().value(SA::Indoor).photographer, QStringLiteral("E01"));
        QCOMPARE(again.sections().value(SA::Indoor).makeupAssistant, QStringLiteral("E04"));
        QCOMPARE(SA::employeeName("E03"), QStringLiteral("钱化妆"));
        QCOMPARE(SA::employeeName(""), QString());
    }

    // Saving replaces the order's schedule: a section whose date was blanked
    // loses its entry, other orders keep theirs.
    void blankedSectionRemovesItsEntry_data() { TestDb::addEngineRows(); }
    void blankedSectionRemovesItsEntry()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        SA other("D002");
        other.load();
        QCOMPARE(other.save(m_area1, deskSchedule('B')), SA::SaveResult::Saved);

        SA a("D001");
        a.load();
        QCOMPARE(a.save(m_area1, deskSchedule('A')), SA::SaveResult::Saved);
        QCOMPARE(storedActions("D001"), expectedActions('A'));
        QMap<SA::Service, SA::Section> m = a.sections();
        m[SA::Outdoor].date = QDate(); // Delete in the date picker
        QCOMPARE(a.save(m_area1, m), SA::SaveResult::Saved);
        QCOMPARE(storedActions("D001"), (QStringList{"拍照(内景)/E01", "选片/E02"}));
        QCOMPARE(storedActions("D002"), expectedActions('B'));
    }

    // "添加" adds the arranged sections as new entries and keeps every entry
    // of the order, a second one of the same service and an entry of a
    // service the window does not show included; a save changes only the
    // sections that differ from what was read.
    void addAndSaveKeepTheOtherEntries_data() { TestDb::addEngineRows(); }
    void addAndSaveKeepTheOtherEntries()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        addEntry("D001", "试妆", QDateTime(QDate(2026, 4, 1), QTime(9, 0)), QDateTime(QDate(2026, 4, 1), QTime(10, 0)), false, m_area1);
        SA a("D001");
        a.load();
        QCOMPARE(a.save(m_area1, deskSchedule('A')), SA::SaveResult::Saved);
        auto keys = [] {
            QMap<QString, qint64> out;
            for (const QSqlRecord &r : Database::con1().records("select Rmdt_ID,Rmdt_Action,Rmdt_Date from T_RemindData where Oder_ID='D001'"))
                out.insert(r.value(1).toString() + "@" + DateText::dateTime(DateText::toDateTime(r.value(2))), r.value(0).toLongLong());
            return out;
        };
        const QMap<QString, qint64> before = keys();
        QCOMPARE(before.size(), 4);

        QMap<SA::Service, SA::Section> added;
        SA::Section second = a.sections().value(SA::Indoor);
        second.date = QDate(2026, 5, 9);
        added[SA::Indoor] = second;
        QCOMPARE(a.add(m_area1, added), SA::SaveResult::Saved);
        QMap<QString, qint64> after = keys();
        QCOMPARE(after.size(), 5);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
        QVERIFY(after.contains("拍照(内景)@2026-05-09 09:00:00"));
        // Nothing typed after 添加: nothing written.
        QCOMPARE(a.add(m_area1, {}), SA::SaveResult::Unchanged);

        // The window shows the later indoor entry; changing the selection
        // rewrites that one entry only.
        QMap<SA::Service, SA::Section> shown = a.sections();
        QCOMPARE(shown.value(SA::Indoor).date, QDate(2026, 5, 9));
        shown[SA::Selection].member = "E05";
        QCOMPARE(a.save(m_area1, shown), SA::SaveResult::Saved);
        const QMap<QString, qint64> last = keys();
        QCOMPARE(last.size(), 5);
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!it.key().startsWith("选片"))
                QCOMPARE(last.value(it.key()), it.value());
        QVERIFY(last.value("选片@2026-05-01 09:00:00") != after.value("选片@2026-05-01 09:00:00"));
        QCOMPARE(Database::con1().value("select Rmdt_EmployeeID from T_RemindData where Rmdt_Action='选片'").toString(),
                 QStringLiteral("E05"));
        QCOMPARE(a.save(m_area1, a.sections()), SA::SaveResult::Unchanged);
    }

    void refusedSaves_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        for (const QString &e : {"sqlite", "postgres"}) {
            QTest::newRow(qPrintable(e + " no area")) << e << "area" << int(SA::SaveResult::NoArea);
            QTest::newRow(qPrintable(e + " production without end")) << e << "end" << int(SA::SaveResult::Incomplete);
            QTest::newRow(qPrintable(e + " shoot without time")) << e << "time" << int(SA::SaveResult::Incomplete);
            QTest::newRow(qPrintable(e + " order deleted")) << e << "order" << int(SA::SaveResult::OrderMissing);
            QTest::newRow(qPrintable(e + " another save meanwhile")) << e << "other" << int(SA::SaveResult::ChangedMeanwhile);
            QTest::newRow(qPrintable(e + " entry deleted meanwhile")) << e << "deleted" << int(SA::SaveResult::ChangedMeanwhile);
        }
    }
    // A refused save writes nothing: the schedule stays as it was.
    void refusedSaves()
    {
        QFETCH(QString, engine);
        QFETCH(QString, fault);
        QFETCH(int, result);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        SA first("D001");
        first.load();
        QCOMPARE(first.save(m_area1, deskSchedule('A')), SA::SaveResult::Saved);
        QStringList before = storedActions("D001");

        SA a("D001");
        a.load();
        QMap<SA::Service, SA::Section> m = deskSchedule('B');
        QVariant area = m_area2;
        if (fault == "area")
            area = QVariant();
        else if (fault == "end")
            m[SA::Production].endDate = QDate();
        else if (fault == "time")
            m[SA::PickUp].startTime = QTime();
        else if (fault == "order")
            Database::con1().exec("delete from T_Order where Oder_ID='D001'");
        else if (fault == "other") {
            SA otherDesk("D001");
            otherDesk.load();
            QMap<SA::Service, SA::Section> o = otherDesk.sections();
            o.remove(SA::Selection);
            QCOMPARE(otherDesk.save(m_area1, o), SA::SaveResult::Saved);
            before = storedActions("D001");
        } else if (fault == "deleted") {
            SA otherDesk("D001");
            otherDesk.load();
            QVERIFY(otherDesk.deleteEntry(otherDesk.entryIdOf(SA::Outdoor)));
            QVERIFY(!otherDesk.deleteEntry(a.entryIdOf(SA::Outdoor))); // gone already
            before = storedActions("D001");
        }
        QCOMPARE(int(a.save(area, m)), result);
        QCOMPARE(storedActions("D001"), before);
    }

    // An insert failing in the middle of a save (here: the database refuses
    // the pick-up row) leaves the previous schedule whole.
    void failedInsertKeepsPreviousSchedule_data() { TestDb::addEngineRows(); }
    void failedInsertKeepsPreviousSchedule()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        SA a("D001");
        a.load();
        QCOMPARE(a.save(m_area1, deskSchedule('A')), SA::SaveResult::Saved);
        QSqlQuery q(Database::con1().handle());
        if (engine == "sqlite") {
            QVERIFY(q.exec("CREATE TRIGGER refuse_pickup BEFORE INSERT ON T_RemindData WHEN NEW.Rmdt_Action='取片' "
                           "BEGIN SELECT RAISE(ABORT,'refused'); END"));
        } else {
            QVERIFY2(q.exec("CREATE FUNCTION refuse_pickup() RETURNS trigger AS $$ BEGIN IF NEW.rmdt_action='取片' THEN "
                            "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"),
                     qPrintable(q.lastError().text()));
            QVERIFY(q.exec("CREATE TRIGGER refuse_pickup BEFORE INSERT ON T_RemindData FOR EACH ROW EXECUTE FUNCTION refuse_pickup()"));
        }
        bool thrown = false;
        try {
            a.save(m_area1, deskSchedule('B')); // production, pick-up, bridal make-up
        } catch (const DbError &) {
            thrown = true;
        }
        QVERIFY(thrown);
        QCOMPARE(storedActions("D001"), expectedActions('A'));
        // The desk still holds what it read, so the user can save again.
        q.exec("DROP TRIGGER refuse_pickup" + QString(engine == "sqlite" ? "" : " ON T_RemindData"));
        QCOMPARE(a.save(m_area1, deskSchedule('B')), SA::SaveResult::Saved);
        QCOMPARE(storedActions("D001"), expectedActions('B'));
    }

    // Two orders the same day in the same area are both kept; the day list
    // shows both, from 00:00:00 to 23:59:59 of that day only.
    void dayListShowsEveryOrderOfTheDay_data() { TestDb::addEngineRows(); }
    void dayListShowsEveryOrderOfTheDay()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        for (const QString &order : {"D001", "D002"}) {
            SA a(order);
            a.load();
            QMap<SA::Service, SA::Section> m;
            SA::Section s;
            s.date = QDate(2026, 5, 1);
            s.startTime = order == "D001" ? QTime(0, 0) : QTime(23, 59, 59);
            s.endTime = QTime(23, 59, 59);
            s.photographer = order == "D001" ? "E01" : "";
            s.member = "E05"; // not a shoot column
            m[SA::Indoor] = s;
            QCOMPARE(a.save(m_area1, m), SA::SaveResult::Saved);
        }
        addEntry("D001", "选片", QDateTime(QDate(2026, 5, 2), QTime(0, 0)), QDateTime(QDate(2026, 5, 2), QTime(1, 0)));
        addEntry("D002", "选片", QDateTime(QDate(2026, 4, 30), QTime(23, 59, 59)), QDateTime(QDate(2026, 5, 1), QTime(1, 0)));
        const auto day = SA::dayEntries(QDate(2026, 5, 1));
        QCOMPARE(day.size(), 2);
        QCOMPARE(day.at(0).area, m_area1);
        QCOMPARE(day.at(1).area, m_area1);
        QCOMPARE(day.at(0).start.time(), QTime(0, 0));
        QCOMPARE(day.at(1).start.time(), QTime(23, 59, 59));
        QCOMPARE(day.at(0).staff, QStringLiteral("E01"));
        QCOMPARE(day.at(1).staff, QString());
    }

    void areasHeaderAndOrders_data() { TestDb::addEngineRows(); }
    void areasHeaderAndOrders()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        QList<SA::Area> areas;
        QVERIFY(SA::serviceAreas(m_grade, &areas));
        QCOMPARE(areas.size(), 2);
        QCOMPARE(areas.at(0).name, QStringLiteral("一号棚"));
        QCOMPARE(areas.at(1).id, m_area2);
        QVERIFY(SA::serviceAreas(QString::number(m_grade), &areas));
        QCOMPARE(areas.size(), 2);
        // A grade that is not a number: no areas, and the caller says so.
        QVERIFY(!SA::serviceAreas("1 or 1=1", &areas));
        QVERIFY(areas.isEmpty());
        QVERIFY(!SA::serviceAreas(QVariant(), &areas));

        const SA::Header h = SA::headerOf("D002");
        QVERIFY(h.found);
        QCOMPARE(h.customerNames, QStringLiteral("王五,赵六"));
        QCOMPARE(h.cardId, QStringLiteral("K002"));
        QCOMPARE(h.packageNames, QStringLiteral("韩式婚纱 外景套餐"));
        QCOMPARE(h.moneyFact, QStringLiteral("5888"));
        QCOMPARE(h.marryDate, QDate(2026, 10, 1));
        QVERIFY(!SA::headerOf("D404").found);

        addOrder("D003", "K001");
        QCOMPARE(SA::ordersOfCard("K001"), (QStringList{"D001", "D003"}));
        QCOMPARE(SA::ordersOfCard("K' or '1'='1"), QStringList());
    }

    // Two desks with the same order open save at the same moment, each over
    // its own connection: one desk's schedule is stored whole, never a mix of
    // both, and the other desk is told that the schedule changed meanwhile.
    void twoDesksSaveTheSameOrder_data() { TestDb::addEngineRows(); }
    void twoDesksSaveTheSameOrder()
    {
        QFETCH(QString, engine);
        LUMENTA_REQUIRE_ENGINE(engine);
        openStudio(engine);
        const QString location = TestDb::locationOf(Database::con1());
        for (int round = 0; round < 8; ++round) {
            // Both desks start from an order without entries, so both have something to write.
            Database::con1().exec("delete from T_RemindData where Oder_ID='D001'");
            QProcess desk;
            desk.setProgram(QCoreApplication::applicationFilePath());
            desk.setArguments({"--desk", location, "D001", QString::number(m_area2)});
            desk.start();
            QVERIFY(desk.waitForStarted());
            QVERIFY(desk.waitForReadyRead(20000));
            QCOMPARE(desk.readLine().trimmed(), QByteArray("loaded"));

            SA mine("D001");
            mine.load();
            desk.write("go\n");
            desk.waitForBytesWritten();
            // Alternate who starts first.
            if (round % 2)
                QTest::qWait(2 * round);
            const SA::SaveResult myResult = mine.save(m_area1, deskSchedule('A'));
            // The wait above runs the event loop, so a desk that saved first
            // may already be seen as finished: waitForFinished() answers false
            // for a process that is no longer running.
            if (desk.state() != QProcess::NotRunning)
                QVERIFY(desk.waitForFinished(30000));
            QCOMPARE(desk.exitStatus(), QProcess::NormalExit);
            const QByteArray out = desk.readAll().trimmed();
            QVERIFY2(out.startsWith("result "), out.constData());
            const auto theirs = SA::SaveResult(out.mid(7).toInt());

            const bool iWon = myResult == SA::SaveResult::Saved;
            const bool theyWon = theirs == SA::SaveResult::Saved;
            QVERIFY2(iWon != theyWon, qPrintable(QString("round %1: %2 / %3").arg(round).arg(int(myResult)).arg(int(theirs))));
            QCOMPARE(iWon ? theirs : myResult, SA::SaveResult::ChangedMeanwhile);
            QCOMPARE(storedActions("D001"), expectedActions(iWon ? 'A' : 'B'));
            const int area = Database::con1().value("select max(Rmdt_area) from T_RemindData where Oder_ID='D001'").toInt();
            QCOMPARE(area, iWon ? m_area1 : m_area2);
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 5 && QByteArray(argv[1]) == "--desk")
        return runDesk(argc, argv);
    QApplication app(argc, argv);
    ScheduleTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_schedule.moc"
