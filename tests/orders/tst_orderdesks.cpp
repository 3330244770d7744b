// Two front desks registering at the same moment, each a registration window
// in its own process with its own connection to one PostgreSQL database.
// A third connection holds the order table locked until both desks are
// waiting on it, so their saves really meet.
#include "DateBox.h"
#include "EditWidgets.h"
#include "OrderFixture.h"
#include "RecordingUiServices.h"
#include "TestDb.h"
#include "TfrmRegister.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlError>
#include <QTest>
#include <QThread>

using namespace OrderFixture;

namespace {

// One desk: fills a registration window as staff would and saves it; prints
// "saved" or the message that stopped the save.
int runDesk()
{
    RecordingUiServices ui;
    Session::current().operatorId = QStringLiteral("001");
    try {
        Database::open(DbSettings::fromLocation(qEnvironmentVariable("LUMENTA_DESK_DB")));
        TfrmRegister w;
        w.setShootType(QStringLiteral("婚纱照"));
        w.toolbar()->button(EditController::Role::Add)->click();
        w.box(QStringLiteral("单号"))->setText(qEnvironmentVariable("LUMENTA_DESK_ORDER"));
        w.box(QStringLiteral("客户卡号"))->setText(qEnvironmentVariable("LUMENTA_DESK_CARD"));
        w.box(QStringLiteral("男宾"))->setText(qEnvironmentVariable("LUMENTA_DESK_CARD") + QStringLiteral("男"));
        w.setPackageChecked(qEnvironmentVariable("LUMENTA_DESK_PACKAGE"), true);
        w.regDateBox()->setDate(QDate(2026, 6, 1));
        w.receiverBox()->setCurrentText(QStringLiteral("张三"));
        w.toolbar()->button(EditController::Role::Add)->click();
        const QString out = ui.messages.isEmpty() ? QStringLiteral("saved") : ui.lastText();
        fprintf(stdout, "%s\n", out.toUtf8().constData());
    } catch (const DbError &e) {
        fprintf(stdout, "error %s\n", e.what());
        return 1;
    }
    Database::close();
    return 0;
}

// One desk editing an order: loads it, changes its lines as the test says
// ("count": 相册 1 -> 5; "add": one more line 摆台), says "loaded", waits for
// a line on its input, saves and prints the message the save ended with.
int runEditDesk()
{
    RecordingUiServices ui;
    Session::current().operatorId = QStringLiteral("001");
    try {
        Database::open(DbSettings::fromLocation(qEnvironmentVariable("LUMENTA_DESK_DB")));
        const auto loaded = OrderRecords::load(qEnvironmentVariable("LUMENTA_DESK_ORDER"));
        if (!loaded)
            return 1;
        QList<DetailRow> rows = loaded->details;
        if (qEnvironmentVariable("LUMENTA_DESK_CHANGE") == QLatin1String("count"))
            rows[0].count = QStringLiteral("5");
        else
            rows << DetailRow{{}, {}, {}, QStringLiteral("摆台"), QStringLiteral("1")};
        fprintf(stdout, "loaded\n");
        fflush(stdout);
        char go[16];
        if (!fgets(go, sizeof go, stdin))
            return 1;
        OrderRecords::saveEdit(nullptr, loaded->form, rows, false, *loaded);
        fprintf(stdout, "%s\n", ui.lastText().toUtf8().constData());
    } catch (const DbError &e) {
        fprintf(stdout, "error %s\n", e.what());
        return 1;
    }
    Database::close();
    return 0;
}

QString locationOf(const Database &db)
{
    const DbSettings &s = db.settings();
    return QStringLiteral("postgresql://%1@%2:%3/%4").arg(s.user, s.host).arg(s.port).arg(s.database);
}

struct Desk
{
    QString order, card, package;
};

// Starts both desks while the order table is locked, lets them go together
// once both wait, and returns what each printed.
QStringList runTogether(Database &db, const QList<Desk> &desks)
{
    const QString location = locationOf(db);
    QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("blocker"));
    {
        const DbSettings &s = db.settings();
        blocker.setHostName(s.host);
        blocker.setPort(s.port);
        blocker.setUserName(s.user);
        blocker.setDatabaseName(s.database);
    }
    QStringList results;
    if (!blocker.open()) {
        results << blocker.lastError().text();
        return results;
    }
    QSqlQuery q(blocker);
    q.exec(QStringLiteral("BEGIN"));
    q.exec(QStringLiteral("LOCK TABLE T_Order IN ACCESS EXCLUSIVE MODE"));

    QList<QProcess *> processes;
    for (const Desk &d : desks) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMENTA_DESK"), QStringLiteral("1"));
        env.insert(QStringLiteral("LUMENTA_DESK_DB"), location);
        env.insert(QStringLiteral("LUMENTA_DESK_ORDER"), d.order);
        env.insert(QStringLiteral("LUMENTA_DESK_CARD"), d.card);
        env.insert(QStringLiteral("LUMENTA_DESK_PACKAGE"), d.package);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        processes << p;
    }
    // Both desks are inside their save, waiting for the table.
    QElapsedTimer waited;
    waited.start();
    int waiting = 0;
    while (waited.elapsed() < 30000) {
        QSqlQuery w(blocker);
        // Inside a transaction the activity view is read once; read it afresh.
        w.exec(QStringLiteral("select pg_stat_clear_snapshot()"));
        w.exec(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() and wait_event_type='Lock'"));
        waiting = w.next() ? w.value(0).toInt() : 0;
        if (waiting >= desks.size())
            break;
        QThread::msleep(50);
    }
    q.exec(QStringLiteral("COMMIT"));
    for (QProcess *p : processes) {
        p->waitForFinished(60000);
        results << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
        delete p;
    }
    blocker.close();
    blocker = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
    if (waiting < desks.size())
        results << QStringLiteral("the desks never met (%1 waiting)").arg(waiting);
    return results;
}

// Two desks that loaded the same order save their edits at the same moment:
// a connection of the test's own holds the order table (the server) or the
// file's write lock (SQLite) while both desks reach their save, then lets
// them go together. Returns what each desk printed.
QStringList editTogether(Database &db, const QStringList &changes)
{
    const DbSettings &s = db.settings();
    const bool server = s.engine == DbSettings::Engine::Postgres;
    QStringList results;
    QList<QProcess *> desks;
    for (const QString &change : changes) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMENTA_DESK"), QStringLiteral("edit"));
        env.insert(QStringLiteral("LUMENTA_DESK_DB"), TestDb::locationOf(db));
        env.insert(QStringLiteral("LUMENTA_DESK_ORDER"), QStringLiteral("E1"));
        env.insert(QStringLiteral("LUMENTA_DESK_CHANGE"), change);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {});
        desks << p;
    }
    for (QProcess *p : desks) {
        while (!p->canReadLine() && p->waitForReadyRead(30000)) {
        }
        results << QString::fromUtf8(p->readLine()).trimmed();
    }
    if (results != QStringList(changes.size(), QStringLiteral("loaded"))) {
        qDeleteAll(desks);
        return results;
    }
    results.clear();

    QSqlDatabase holder = QSqlDatabase::addDatabase(s.qtDriverName(), QStringLiteral("holder"));
    holder.setDatabaseName(s.database);
    if (server) {
        holder.setHostName(s.host);
        holder.setPort(s.port);
        holder.setUserName(s.user);
    }
    if (holder.open()) {
        QSqlQuery q(holder);
        if (server) {
            q.exec(QStringLiteral("BEGIN"));
            q.exec(QStringLiteral("LOCK TABLE T_Order IN ACCESS EXCLUSIVE MODE"));
        } else {
            q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        }
        for (QProcess *p : desks) {
            p->write("go\n");
            p->waitForBytesWritten();
        }
        int waiting = 0;
        QElapsedTimer waited;
        waited.start();
        if (server) {
            while (waiting < desks.size() && waited.elapsed() < 30000) {
                QSqlQuery w(holder);
                w.exec(QStringLiteral("select pg_stat_clear_snapshot()"));
                w.exec(QStringLiteral("select count(*) from pg_stat_activity where datname=current_database() and wait_event_type='Lock'"));
                waiting = w.next() ? w.value(0).toInt() : 0;
                QThread::msleep(50);
            }
        } else {
            // Each desk's save waits on the file's write lock (its busy
            // time-out is five seconds); give both the time to get there.
            QThread::msleep(800);
            waiting = int(desks.size());
        }
        q.exec(QStringLiteral("COMMIT"));
        if (waiting < desks.size())
            results << QStringLiteral("the desks never met (%1 waiting)").arg(waiting);
    } else {
        results << holder.lastError().text();
    }
    for (QProcess *p : desks) {
        p->waitForFinished(60000);
        results << QString::fromUtf8(p->readAllStandardOutput()).trimmed();
    }
    qDeleteAll(desks);
    holder.close();
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return results;
}

QStringList itemsOf(Database &db, const QString &order)
{
    QStringList items;
    for (const QSqlRecord &r : db.records(QStringLiteral("select Elmt_Name,Elmt_Count from T_OrderDetails where Oder_ID=:o order by Dtal_ID"),
                                          {{"o", order}}))
        items << r.value(0).toString() + QLatin1Char('x') + r.value(1).toString();
    return items;
}

} // namespace

class TestOrderDesks : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Database::close(); }
    void twoDesksKeepTheirOwnDetails();
    void sameOrderNumberAtTwoDesksLeavesOneOrder();
    void sameCoupleAtTwoDesksAddedOnce();
    void editsOfOneOrderAtTwoDesks_data() { TestDb::addEngineRows(); }
    void editsOfOneOrderAtTwoDesks();

private:
    Database &open()
    {
        if (!TestDb::postgresConfigured()) {
            if (qEnvironmentVariableIsSet("LUMENTA_REQUIRE_PG"))
                qFatal("PostgreSQL test server required but LUMENTA_TEST_PG is not set");
        }
        Database &db = TestDb::openFresh(QStringLiteral("postgres"));
        seed(db);
        return db;
    }
};

void TestOrderDesks::twoDesksKeepTheirOwnDetails()
{
    if (!TestDb::postgresConfigured())
        QSKIP("two desks need the PostgreSQL test server (LUMENTA_TEST_PG)");
    Database &db = open();
    const QStringList results = runTogether(db, {{"D1", "K1", "豪华套系"}, {"D2", "K2", "经典套系"}});
    QVERIFY2(results == QStringList({"saved", "saved"}), qPrintable(results.join(" | ")));
    QCOMPARE(itemsOf(db, "D1"), QStringList({"相册x1", "放大照x2"}));
    QCOMPARE(itemsOf(db, "D2"), QStringList({"摆台x3"}));
    QCOMPARE(db.value("select Cstm_ID from T_OrderDetails where Oder_ID='D2'").toString(), QStringLiteral("K2"));
}

void TestOrderDesks::sameOrderNumberAtTwoDesksLeavesOneOrder()
{
    if (!TestDb::postgresConfigured())
        QSKIP("two desks need the PostgreSQL test server (LUMENTA_TEST_PG)");
    Database &db = open();
    QStringList results = runTogether(db, {{"SAME", "K1", "豪华套系"}, {"SAME", "K2", "经典套系"}});
    QCOMPARE(results.size(), 2);
    const int winner = results.indexOf(QStringLiteral("saved"));
    QVERIFY2(winner >= 0, qPrintable(results.join(" | ")));
    QCOMPARE(results.at(1 - winner), QStringLiteral("订单号重复，请重新输入。"));
    QCOMPARE(count(db, "T_Order", "Oder_ID='SAME'"), 1);
    const QString card = db.value("select Cstm_ID from T_Order where Oder_ID='SAME'").toString();
    QCOMPARE(card, winner == 0 ? QStringLiteral("K1") : QStringLiteral("K2"));
    // Only the winner's rows: its details, its charge, its customer.
    QCOMPARE(itemsOf(db, "SAME"), winner == 0 ? QStringList({"相册x1", "放大照x2"}) : QStringList({"摆台x3"}));
    QCOMPARE(count(db, "T_OughtChargeTotal", "Oder_ID='SAME'"), 1);
    QCOMPARE(count(db, "T_Customer", "Cstm_ID=:c", {{"c", winner == 0 ? "K2" : "K1"}}), 0);
}

// The same couple (card and names) registered with two orders at two desks
// at once: both orders are saved, the couple's row is added once.
void TestOrderDesks::sameCoupleAtTwoDesksAddedOnce()
{
    if (!TestDb::postgresConfigured())
        QSKIP("two desks need the PostgreSQL test server (LUMENTA_TEST_PG)");
    Database &db = open();
    const QStringList results = runTogether(db, {{"C1", "K7", "豪华套系"}, {"C2", "K7", "经典套系"}});
    QVERIFY2(results == QStringList({"saved", "saved"}), qPrintable(results.join(" | ")));
    QCOMPARE(count(db, "T_Order", "Cstm_ID='K7'"), 2);
    QCOMPARE(count(db, "T_Customer", "Cstm_ID='K7'"), 1);
    QCOMPARE(db.value("select Cstm_Name from T_Customer where Cstm_ID='K7'").toString(), QStringLiteral("K7男"));
}

// Desk A changes 相册 from 1 to 5 while desk B adds 摆台 to the lines it
// read before: the first save wins, the other is refused with the house
// message, and the order's lines are the winner's, none of them twice.
void TestOrderDesks::editsOfOneOrderAtTwoDesks()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    Database &db = TestDb::openFresh(engine);
    seed(db);
    for (int round = 0; round < 3; ++round) {
        db.exec("delete from T_OrderDetails");
        db.exec("delete from T_OughtChargeTotal");
        db.exec("delete from T_Order");
        QVERIFY(OrderRecords::saveNew(nullptr, form("E1", "K1"), details(), false, QDate::currentDate()).saved);
        const QStringList results = editTogether(db, {"count", "add"});
        const QString conflict = QStringLiteral("该记录已被其他工作站修改，请刷新后重试！");
        QVERIFY2(results.size() == 2 && results.count(QStringLiteral("修改成功")) == 1 && results.count(conflict) == 1,
                 qPrintable(results.join(" | ")));
        const bool countWon = results.at(0) == QStringLiteral("修改成功");
        QCOMPARE(itemsOf(db, "E1"), countWon ? QStringList({"相册x5", "放大照x2"}) : QStringList({"相册x1", "放大照x2", "摆台x1"}));
    }
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariable("LUMENTA_DESK") == QLatin1String("edit"))
        return runEditDesk();
    if (qEnvironmentVariableIsSet("LUMENTA_DESK"))
        return runDesk();
    TestOrderDesks test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_orderdesks.moc"
