// How the customer records behave on a large studio against an empty one,
// on each engine. Prints figures; asserts nothing.
//
//   - opening the workspace (the list fetches rows as the grid scrolls;
//     goal: large / empty below 2), selecting a row and each side dock (goal: under 50 ms);
//   - saving an edited customer and saving a new customer (goal: on the
//     large studio at most 1.5 x the empty one and under 100 ms);
//   - opening the list when 1,000 customers hold photos (goal: as fast as
//     without photos: the list reads only whether there is a photo);
//   - every page of the customer list in turn (goal: the last page at most
//     twice the first at 1,000,000 customers).
//
//   bench_customers [--customers N] [--sqlite PATH] [--pg-large URL --pg-empty URL] [--runs R] [--rounds N]
//
// SQLite: without --sqlite it lays out a fresh studio of N customers
// (default 100000) in a temporary folder. PostgreSQL (optional): two
// existing databases; a large one the admin tool seeded
// (lumenta-admin seed URL --customers 100000) and an empty one. The bench
// measures a fresh copy of the large studio each run (a copy of the SQLite
// file; on the server a database made from the large one as a template),
// so what one run writes never weighs on the next.
#include "CustomerEditor.h"
#include "CustomerList.h"
#include "CustomerWorkspace.h"
#include "Database.h"
#include "LookupLists.h"
#include "admin/StudioData.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QImage>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

namespace {

int runs = 15;
int rounds = 5;

double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.isEmpty() ? 0 : times.at(times.size() / 2);
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

Database &openDb(const QString &location)
{
    Database &db = Database::open(DbSettings::fromLocation(location));
    LookupLists::instance().clear();
    LookupLists::instance().load(db);
    return db;
}

// Opening: a workspace created and opened as "客户资料" does it; median of
// runs (each time also added to `all` when given).
double openMs(int count, QList<double> *all = nullptr)
{
    QList<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        auto *w = new CustomerWorkspace;
        w->resize(1000, 700);
        w->show();
        w->openWorkspace();
        QApplication::processEvents();
        times << msSince(t);
        delete w;
    }
    if (all)
        *all << times;
    return median(times);
}

struct Saves
{
    QList<double> edits, adds;
    qint64 rowsRead = 0; // rows the list read for all the saves
    double edited() const { return median(edits); }
    double added() const { return median(adds); }
};

// Saving through the customer window's rules, as staff do: new customers
// that sort after everyone (the worst place), then edits of a row of the
// list (on the empty studio, one of the customers just added).
void saveMs(Saves &s)
{
    CustomerList list;
    list.open();
    const qint64 before = list.fetchedRows();
    QList<double> &edits = s.edits, &adds = s.adds;
    for (int i = 0; i < runs; ++i) {
        CustomerEditor editor(list, 0);
        editor.add();
        editor.setValue(QStringLiteral("客户卡号"), QStringLiteral("ZZBENCH%1").arg(i, 4, 10, QLatin1Char('0')));
        editor.setValue(QStringLiteral("客户姓名"), QStringLiteral("新客户%1").arg(i));
        editor.setValue(QStringLiteral("性别"), i % 2 ? QStringLiteral("女") : QStringLiteral("男"));
        QElapsedTimer t;
        t.start();
        editor.save();
        adds << msSince(t);
    }
    const int row = qMin(100, list.loadedRows() - 1);
    for (int i = 0; i < runs && row >= 0; ++i) {
        CustomerEditor editor(list, row);
        editor.modify();
        editor.setValue(QStringLiteral("职业"), QStringLiteral("职业%1").arg(i));
        QElapsedTimer t;
        t.start();
        editor.save();
        edits << msSince(t);
    }
    s.rowsRead += list.fetchedRows() - before;
    Database::con1().exec(QStringLiteral("delete from T_Customer where Cstm_ID like 'ZZBENCH%'"));
}

// After a large write: the embedded file's log is folded back into the
// database, so the opening timed next does not pay for it.
void settle()
{
    Database &db = Database::con1();
    if (db.engine() == DbSettings::Engine::Sqlite)
        db.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    openMs(1);
}

QByteArray samplePhoto()
{
    // A 1600 x 1200 noisy picture, the largest a photo is stored at.
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x + int(rng.bounded(40))) % 256, (y + int(rng.bounded(40))) % 256, int(rng.bounded(256)));
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return jpeg;
}

struct Photos
{
    double without = 0, with = 0;
    qint64 bytes = 0;
};

// The first 1,000 persons of the list (a studio with fewer gets 1,000 more
// persons first) get a photo; the list is opened before and after.
Photos photoMs(const QByteArray &photo)
{
    Database &db = Database::con1();
    Photos p;
    p.bytes = photo.size();
    const int existing = db.value(QStringLiteral("select count(*) from T_Customer")).toInt();
    if (existing < 1000) {
        QList<QVariantList> rows;
        for (int i = 0; i < 1000; ++i)
            rows << QVariantList{QStringLiteral("PHBENCH%1").arg(i / 2, 4, 10, QLatin1Char('0')), i % 2 ? "女" : "男",
                                 QStringLiteral("相片客户%1").arg(i)};
        db.insertRows(QStringLiteral("T_Customer"), {"Cstm_ID", "Cstm_Sex", "Cstm_Name"}, rows);
    }
    QVariantList ids;
    {
        CustomerList list;
        list.open();
        QAbstractItemModel *m = list.gridModel();
        while (list.loadedRows() < 1000 && m->canFetchMore({}))
            m->fetchMore({});
        for (int r = 0; r < 1000 && r < list.loadedRows(); ++r)
            ids << list.record(r).value(0);
    }
    // Without photos before and after (the two together, so a change in the
    // machine's load meanwhile weighs on both figures alike).
    QList<double> without;
    settle();
    openMs(runs, &without);
    db.transaction([&] {
        for (const QVariant &id : std::as_const(ids))
            db.exec(QStringLiteral("update T_Customer set Cstm_pic=:p where Psnl_ID=:id"), {{"p", photo}, {"id", id}});
    });
    settle();
    p.with = openMs(runs);
    db.transaction([&] {
        for (const QVariant &id : std::as_const(ids))
            db.exec(QStringLiteral("update T_Customer set Cstm_pic=null where Psnl_ID=:id"), {{"id", id}});
    });
    settle();
    openMs(runs, &without);
    p.without = median(without);
    db.exec(QStringLiteral("delete from T_Customer where Cstm_ID like 'PHBENCH%'"));
    return p;
}

// Every page of the customer list read in turn, as a grid scrolled to the
// end would: the first page against the last (goal: last / first at most 2
// at 1,000,000 customers) and the slowest.
void pageFigures()
{
    QList<double> pages;
    CustomerList list;
    QElapsedTimer t;
    t.start();
    list.open();
    pages << msSince(t);
    QAbstractItemModel *m = list.gridModel();
    while (m->canFetchMore({})) {
        t.restart();
        m->fetchMore({});
        pages << msSince(t);
    }
    // The first and last pages, each as the median of itself and its two
    // neighbours (one page is a short measurement).
    auto around = [&](qsizetype i) {
        QList<double> three;
        for (qsizetype j = qMax<qsizetype>(0, i - 1); j <= qMin(pages.size() - 1, i + 1); ++j)
            three << pages.at(j);
        return median(three);
    };
    const double first = around(0), last = around(pages.size() - 1);
    std::printf("  customer list, %lld pages of %d rows: first %6.2f ms, last %6.2f ms, slowest %6.2f ms; last / first %5.2f (goal at most 2)\n",
                qlonglong(pages.size()), list.loadedRows() > 0 ? int((list.loadedRows() + pages.size() - 1) / pages.size()) : 0, first,
                last, *std::max_element(pages.cbegin(), pages.cend()), last / qMax(first, 0.001));
}

void sideDocks()
{
    auto *w = new CustomerWorkspace;
    w->resize(1000, 700);
    w->show();
    w->openWorkspace();
    QApplication::processEvents();
    QTableView *grid = w->customerGrid();
    const QList<int> picks = {0, 57, 211};
    double selectWorst = 0;
    for (int row : picks) {
        QElapsedTimer t;
        t.start();
        grid->setCurrentIndex(grid->model()->index(row, 1));
        QApplication::processEvents();
        selectWorst = qMax(selectWorst, msSince(t));
    }
    std::printf("  select a customer row (worst of %lld):  %8.2f ms (goal under 50)\n", qlonglong(picks.size()), selectWorst);
    const int card = CustomerList::columnIndex(QStringLiteral("客户卡号"));
    const int mobile = CustomerList::columnIndex(QStringLiteral("手机"));
    for (SideDocks::Kind kind : SideDocks::all()) {
        double worst = 0, statementWorst = 0;
        int shownRows = 0;
        for (int row : picks) {
            grid->setCurrentIndex(grid->model()->index(row, 1));
            QApplication::processEvents();
            // The dock's statement alone, into a model no view shows.
            const QModelIndex at = grid->model()->index(row, 0);
            const QString cardText = grid->model()->index(row, card).data(Qt::EditRole).toString();
            const QString mobileText = grid->model()->index(at.row(), mobile).data(Qt::EditRole).toString();
            auto scratch = SideDocks::makeModel(kind);
            QElapsedTimer s;
            s.start();
            SideDocks::load(kind, *scratch, cardText, mobileText);
            statementWorst = qMax(statementWorst, msSince(s));
            QElapsedTimer t;
            t.start();
            w->showSideDock(kind, SideDocks::caption(kind));
            QApplication::processEvents();
            worst = qMax(worst, msSince(t));
            shownRows = w->sideDock(kind)->model().rowCount();
        }
        std::printf("  side dock %-12s (worst of %lld):  %8.2f ms, statement %6.2f ms, %d rows (goal under 50)\n",
                    qPrintable(SideDocks::caption(kind)), qlonglong(picks.size()), worst, statementWorst, shownRows);
    }
    delete w;
}

void benchEngine(const QString &name, const QString &large, const QString &empty, const QByteArray &photo)
{
    std::printf("\n== %s\n", qPrintable(name));
    // The empty studio first: nothing but the tables.
    {
        Database &db = openDb(empty);
        db.exec(QStringLiteral("delete from T_Customer"));
    }
    const Photos emptyPhotos = photoMs(photo);
    Database::close();

    // Openings and saves on the two studios in turns, so that what else the
    // machine does meanwhile weighs on both alike.
    Saves emptySaves, largeSaves;
    QList<double> emptyOpens, largeOpens;
    for (int round = 0; round < rounds; ++round) {
        openDb(empty);
        openMs(runs, &emptyOpens);
        saveMs(emptySaves);
        Database::close();
        openDb(large);
        openMs(runs, &largeOpens);
        saveMs(largeSaves);
        Database::close();
    }
    const double emptyOpen = median(emptyOpens), largeOpen = median(largeOpens);

    Database &db = openDb(large);
    const int rows = db.value(QStringLiteral("select count(*) from T_Customer")).toInt();
    pageFigures();
    const Photos largePhotos = photoMs(photo);

    auto ratio = [](double a, double b) { return a / qMax(b, 0.001); };
    std::printf("  customers in the large studio: %d; figures are medians of %d runs (openings and saves: %d rounds of %d on each studio in turn)\n",
                rows, runs, rounds, runs);
    std::printf("  open workspace             empty %8.2f ms   large %8.2f ms   ratio %5.2f (goal below 2)\n", emptyOpen,
                largeOpen, ratio(largeOpen, emptyOpen));
    std::printf("  save an edited customer    empty %8.2f ms   large %8.2f ms   ratio %5.2f (goal at most 1.5, under 100 ms)\n",
                emptySaves.edited(), largeSaves.edited(), ratio(largeSaves.edited(), emptySaves.edited()));
    std::printf("  save a new customer        empty %8.2f ms   large %8.2f ms   ratio %5.2f (goal at most 1.5, under 100 ms)\n",
                emptySaves.added(), largeSaves.added(), ratio(largeSaves.added(), emptySaves.added()));
    std::printf("  rows the list read for %d saves: empty %lld, large %lld\n", 2 * runs * rounds, emptySaves.rowsRead, largeSaves.rowsRead);
    std::printf("  open, 1,000 with %lld-byte photos: empty %8.2f ms (without %8.2f)   large %8.2f ms (without %8.2f)\n",
                qlonglong(largePhotos.bytes), emptyPhotos.with, emptyPhotos.without, largePhotos.with, largePhotos.without);
    sideDocks();
    Database::close();
}

// A copy of a server database made from it as a template (nobody may be
// connected to it meanwhile); its URL, empty when it could not be made.
QSqlDatabase serverAdmin(const QUrl &url)
{
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
    admin.setHostName(url.host());
    admin.setPort(url.port(5432));
    admin.setUserName(url.userName());
    admin.setDatabaseName(QStringLiteral("postgres"));
    return admin;
}

QString serverCopy(const QString &location)
{
    QUrl url(location);
    const QString source = url.path().mid(1);
    const QString name = source + QStringLiteral("_benchcopy");
    {
        QSqlDatabase admin = serverAdmin(url);
        if (!admin.open()) {
            std::printf("PostgreSQL not reachable: %s\n", qPrintable(admin.lastError().text()));
            return {};
        }
        QSqlQuery q(admin);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, source))) {
            std::printf("cannot copy %s: %s\n", qPrintable(source), qPrintable(q.lastError().text()));
            return {};
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

void dropServerCopy(const QString &location)
{
    const QUrl url(location);
    {
        QSqlDatabase admin = serverAdmin(url);
        if (admin.open())
            QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS ") + url.path().mid(1));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0); // figures show as they come
    int customers = 100000;
    QString sqlite, pgLarge, pgEmpty;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--customers"))
            customers = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--sqlite") || args.at(i) == QLatin1String("--db"))
            sqlite = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--pg-large"))
            pgLarge = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--pg-empty"))
            pgEmpty = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--runs"))
            runs = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = qMax(1, args.at(i + 1).toInt());
    }
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    Database::open(DbSettings::fromLocation(empty));
    Database::close();
    if (sqlite.isEmpty()) {
        sqlite = dir.filePath(QStringLiteral("large.db"));
        std::printf("seeding %d customers ...\n", customers);
        std::fflush(stdout);
        StudioData::seed(Database::open(DbSettings::fromLocation(sqlite)), customers);
        Database::close();
    }
    const QByteArray photo = samplePhoto();
    // The bench writes (photos, new customers) and that changes the file it
    // measures: it works on a fresh copy of the studio each run.
    const QString copy = dir.filePath(QStringLiteral("large-copy.db"));
    for (const QString &suffix : {QString(), QStringLiteral("-wal")})
        if (QFile::exists(sqlite + suffix) && !QFile::copy(sqlite + suffix, copy + suffix)) {
            std::printf("cannot copy %s\n", qPrintable(sqlite + suffix));
            return 1;
        }
    benchEngine(QStringLiteral("SQLite"), copy, empty, photo);
    if (!pgLarge.isEmpty() && !pgEmpty.isEmpty()) {
        const QString pgCopy = serverCopy(pgLarge);
        if (pgCopy.isEmpty())
            return 1;
        benchEngine(QStringLiteral("PostgreSQL"), pgCopy, pgEmpty, photo);
        dropServerCopy(pgCopy);
    }
    return 0;
}
