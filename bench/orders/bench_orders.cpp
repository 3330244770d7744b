// Order registration on a large studio: the time to save a new order (the
// whole transaction: order, details, owed charge, couple, points) on a
// database of N customers against an empty one (goal: at most 1.5 times),
// the time to open the order list with no filter ticked, and the time to
// load an order into the registration window. Prints figures; asserts nothing.
//
//   bench_orders [--customers N] [--db PATH-OR-URL] [--empty PATH-OR-URL]
//
// Without --db it lays out a fresh SQLite studio of N customers (default
// 100000) in a temporary folder with the admin tool's seed. With --db it
// uses that database as the large one (seed it first with lumenta-admin),
// and --empty names the empty one (an empty server database to compare a
// server against a server).
#include "SilentUi.h"
#include "Database.h"
#include "OrderListWindows.h"
#include "OrderRecords.h"
#include "Session.h"
#include "TfrmRegister.h"
#include "UiServices.h"
#include "admin/StudioData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Boxes answered at once: Yes to every question, nothing shown.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

// The package and receiver every benchmark order uses.
void prepare(Database &db)
{
    if (db.value(QStringLiteral("select count(*) from T_PhotoSeries where Phse_Name='基准套系'")).toInt() > 0)
        return;
    const qint64 id = db.insert(QStringLiteral("insert into T_PhotoSeries (Phse_Name,Phse_Price,Phse_Service) values ('基准套系',6999,'外景')"), {},
                                QStringLiteral("Phse_ID"));
    for (int i = 0; i < 6; ++i)
        db.exec(QStringLiteral("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:k,0,:n,:c)"),
                {{"k", id}, {"n", QStringLiteral("商品%1").arg(i)}, {"c", i + 1}});
    db.exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name) values ('B01','基准')"));
    db.exec(QStringLiteral("insert into T_Customer (Cstm_ID,Cstm_Name,Cstm_Sex) values ('BINTRO','介绍人','男')"));
}

struct Figures
{
    QList<double> saves;
    double list = 0, load = 0;
    int orders = 0;
};

// One block of saves on a database. The first save of a block prepares the
// statements on the fresh connection and is not counted.
void measureSaves(const QString &location, const QString &tag, int block, int count, Figures &f)
{
    Database &db = Database::open(DbSettings::fromLocation(location));
    prepare(db);
    const QList<DetailRow> details = OrderRecords::choose({QStringLiteral("基准套系")}).details;
    for (int i = 0; i <= count; ++i) {
        OrderForm o;
        o.orderId = QStringLiteral("BENCH-%1-%2-%3-%4").arg(tag).arg(QDateTime::currentMSecsSinceEpoch()).arg(block).arg(i);
        o.cardId = QStringLiteral("BC%1%2-%3").arg(tag).arg(block).arg(i);
        o.groom.name = QStringLiteral("新郎%1").arg(i);
        o.bride.name = QStringLiteral("新娘%1").arg(i);
        o.packages = QStringLiteral("基准套系");
        o.amount = QStringLiteral("6999");
        o.charged = QStringLiteral("6999");
        o.regDate = QDate::currentDate();
        o.shootType = QStringLiteral("婚纱照");
        o.receiver = QStringLiteral("基准");
        o.introducer = QStringLiteral("介绍人");
        o.introducerId = QStringLiteral("BINTRO");
        o.points = QStringLiteral("10");
        QElapsedTimer t;
        t.start();
        const bool ok = OrderRecords::saveNew(nullptr, o, details, false, QDate::currentDate()).saved;
        if (i > 0)
            f.saves << t.nsecsElapsed() / 1e6;
        if (!ok)
            std::printf("save failed on %s\n", qPrintable(tag));
    }
    Database::close();
}

void measureLists(const QString &location, int runs, Figures &f)
{
    Database &db = Database::open(DbSettings::fromLocation(location));
    f.orders = db.value(QStringLiteral("select count(*) from T_Order")).toInt();
    QList<double> lists, loads;
    const QString some = db.value(QStringLiteral("select Oder_ID from T_Order where Phse_Name is not null order by Oder_ID")).toString();
    for (int i = 0; i < qMax(3, runs / 4); ++i) {
        QElapsedTimer t;
        t.start();
        {
            TFrm_ddlb list;
            list.show();
            list.search();
            QApplication::processEvents();
        }
        lists << t.nsecsElapsed() / 1e6;
        TfrmRegister w;
        t.restart();
        w.loadOrder(some);
        QApplication::processEvents();
        loads << t.nsecsElapsed() / 1e6;
    }
    f.list = median(lists);
    f.load = median(loads);
    Database::close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SilentUi ui;
    UiServices::install(&ui);
    Session::current().operatorId = QStringLiteral("B01");
    int customers = 100000;
    QString location, empty;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--customers"))
            customers = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--db"))
            location = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--empty"))
            empty = args.at(i + 1);
    }
    QTemporaryDir dir;
    if (empty.isEmpty())
        empty = dir.filePath(QStringLiteral("empty.db"));
    if (location.isEmpty()) {
        location = dir.filePath(QStringLiteral("large.db"));
        std::printf("seeding %d customers ...\n", customers);
        std::fflush(stdout);
        StudioData::seed(Database::open(DbSettings::fromLocation(location)), customers);
        Database::close();
    }
    // Blocks of saves alternate between the two databases, so a busy
    // machine weighs on both alike.
    const int blocks = 5, perBlock = 9;
    Figures small, large;
    for (int b = 0; b < blocks; ++b) {
        measureSaves(empty, QStringLiteral("E"), b, perBlock, small);
        measureSaves(location, QStringLiteral("L"), b, perBlock, large);
    }
    const int runs = blocks * perBlock;
    measureLists(empty, runs, small);
    measureLists(location, runs, large);
    const double smallSave = median(small.saves), largeSave = median(large.saves);
    std::printf("save a new order, empty studio (%7d orders):  %8.2f ms (median of %d)\n", small.orders, smallSave, runs);
    std::printf("save a new order, large studio (%7d orders):  %8.2f ms (median of %d)\n", large.orders, largeSave, runs);
    std::printf("ratio large / empty:                              %8.2f   (goal <= 1.5)\n", largeSave / smallSave);
    std::printf("open the order list, no filter, empty studio:     %8.2f ms\n", small.list);
    std::printf("open the order list, no filter, large studio:     %8.2f ms\n", large.list);
    std::printf("load an order into registration, empty studio:    %8.2f ms\n", small.load);
    std::printf("load an order into registration, large studio:    %8.2f ms\n", large.load);
    UiServices::install(nullptr);
    return 0;
}
