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
class SilentUi final : public UiServices
{
public:
    void information(QWidget *, const QString &text, const QString &) override { std::printf("  message: %s\n", qPrintable(text)); }
    void warning(QWidget *, const QString &text, const QString &) override { std::printf("  warning: %s\n", qPrintable(text)); }
    void error(QWidget *, const QString &text, const QString &) override { std::printf("  error: %s\n", qPrintable(text)); }
    bool ask(QWidget *, const QString &, Buttons, bool, const QString &) override { return true; }
    Answer questionYesNoCancel(QWidget *, const QString &, const QString &) override { return Answer::Yes; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &, QString *) override { return {}; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    void printPreview(QWidget *, const QString &, QTextDocument &) override {}
    void previewPages(QWidget *, const QString &, const PagePainter &, const QString &) override {}
    bool printPages(QWidget *, const QString &, const PagePainter &, const QString &) override { return false; }
};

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
    double save = 0, list = 0, load = 0;
    int orders = 0;
};

Figures measure(const QString &location, const QString &tag, int runs)
{
    Figures f;
    Database &db = Database::open(DbSettings::fromLocation(location));
    prepare(db);
    const QList<DetailRow> details = OrderRecords::choose({QStringLiteral("基准套系")}).details;
    QList<double> saves;
    for (int i = 0; i < runs; ++i) {
        OrderForm o;
        o.orderId = QStringLiteral("BENCH-%1-%2-%3").arg(tag).arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
        o.cardId = QStringLiteral("BC%1%2").arg(tag).arg(i);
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
        saves << t.nsecsElapsed() / 1e6;
        if (!ok)
            std::printf("save failed on %s\n", qPrintable(tag));
    }
    f.save = median(saves);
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
    return f;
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
    const int runs = 21;
    const Figures small = measure(empty, QStringLiteral("E"), runs);
    const Figures large = measure(location, QStringLiteral("L"), runs);
    std::printf("save a new order, empty studio (%7d orders):  %8.2f ms (median of %d)\n", small.orders, small.save, runs);
    std::printf("save a new order, large studio (%7d orders):  %8.2f ms (median of %d)\n", large.orders, large.save, runs);
    std::printf("ratio large / empty:                              %8.2f   (goal <= 1.5)\n", large.save / small.save);
    std::printf("open the order list, no filter, empty studio:     %8.2f ms\n", small.list);
    std::printf("open the order list, no filter, large studio:     %8.2f ms\n", large.list);
    std::printf("load an order into registration, empty studio:    %8.2f ms\n", small.load);
    std::printf("load an order into registration, large studio:    %8.2f ms\n", large.load);
    UiServices::install(nullptr);
    return 0;
}
