// 选片 on large photos: generated 6000×4000 JPEGs (default 1000) are
// imported into an order with their thumbnails, against the plain limit of
// the same work on the same files (`djpeg -scale 1/8` over the files, one
// process per core; goal: at most 1.3 times); then, on the imported order,
// the first screen of thumbnails (goal ≤ 200 ms), the next photo full screen
// at 1366x768 and at 3840x2160 while the couple clicks through at one photo
// a second (goal ≤ 100 ms at the 95th percentile), and the program's memory
// with a 3,000-photo order open (goal: under 1 GB). Prints figures; asserts
// nothing.
//
//   bench_selection [--photos N] [--width W --height H] [--folder DIR] [--clicks N]
//
// --folder keeps the generated photos there (made once, reused next time).
#include "Database.h"
#include "PhotoImport.h"
#include "SelectionWindow.h"
#include "Session.h"
#include "SilentUi.h"
#include "Thumbnails.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QListView>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cstdio>

namespace {

QString argValue(const QStringList &args, const QString &name, const QString &fallback)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

// A photo-like picture (gradients and shapes, so the JPEG is of a real size).
void generate(const QString &folder, int count, const QSize &size)
{
    QList<int> todo;
    for (int i = 0; i < count; ++i)
        if (!QFile::exists(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0'))))
            todo << i;
    QtConcurrent::blockingMap(todo, [&](int i) {
        QImage img(size, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 230));
        g.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
        p.fillRect(img.rect(), g);
        for (int k = 0; k < 40; ++k) {
            p.setBrush(QColor::fromHsv((i * 13 + k * 29) % 360, 180, 200));
            p.drawEllipse(QPoint((k * 977 + i * 131) % size.width(), (k * 613 + i * 71) % size.height()), 80 + k * 7, 60 + k * 5);
        }
        p.end();
        QImageWriter w(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0')), "jpeg");
        w.setQuality(90);
        w.write(img);
    });
}

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(int(v.size()) - 1, int(v.size() * p)));
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void addOrder(Database &db, const QString &order)
{
    db.exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate,Oder_Sign,Oder_ls) values (:o,'B1','基准',:d,:f,:f)"),
            {{"o", order}, {"d", QDate::currentDate().startOfDay()}, {"f", false}});
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SilentUi ui;
    UiServices::install(&ui);
    const QStringList args = app.arguments();
    const int photos = argValue(args, QStringLiteral("--photos"), QStringLiteral("1000")).toInt();
    const QSize size(argValue(args, QStringLiteral("--width"), QStringLiteral("6000")).toInt(),
                     argValue(args, QStringLiteral("--height"), QStringLiteral("4000")).toInt());
    const int clicks = argValue(args, QStringLiteral("--clicks"), QStringLiteral("30")).toInt();
    QTemporaryDir tmp;
    const QString folder = argValue(args, QStringLiteral("--folder"), tmp.filePath(QStringLiteral("card")));
    QDir().mkpath(folder);

    std::printf("bench_selection: %d photos of %dx%d, %d cores\n", photos, size.width(), size.height(), QThread::idealThreadCount());
    QElapsedTimer t;
    t.start();
    generate(folder, photos, size);
    std::printf("  photos generated in %.1f s\n", t.elapsed() / 1000.0);
    QStringList files = PhotoImport::jpegFiles(folder);
    files = files.mid(0, photos);

    // The plain limit: djpeg decoding every file at 1/8, one process per core.
    t.restart();
    const int cores = QThread::idealThreadCount();
    QList<QStringList> shares(cores);
    for (int i = 0; i < files.size(); ++i)
        shares[i % cores] << files.at(i);
    QtConcurrent::blockingMap(shares, [](const QStringList &share) {
        for (const QString &f : share) {
            QProcess djpeg;
            djpeg.setStandardOutputFile(QProcess::nullDevice());
            djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-scale"), QStringLiteral("1/8"), f});
            djpeg.waitForFinished(-1);
        }
    });
    const double limit = t.elapsed() / 1000.0;
    std::printf("  djpeg -scale 1/8 over the files: %.2f s\n", limit);

    // The import with thumbnails, on a fresh embedded studio.
    Database &db = Database::open(DbSettings::fromLocation(tmp.filePath(QStringLiteral("studio.db"))));
    Session::current().operatorId = QStringLiteral("B01");
    addOrder(db, QStringLiteral("B1"));
    const QString root = tmp.filePath(QStringLiteral("root"));
    ThumbnailCache cache(root, PhotoImport::orderFolder(QStringLiteral("B1")));
    PhotoImport import(root, QStringLiteral("B1"));
    import.setThumbnails(&cache);
    t.restart();
    const PhotoImport::Result r = import.run(folder);
    const double imported = t.elapsed() / 1000.0;
    std::printf("  import with thumbnails: %.2f s (%d photos) = %.2f x the limit (goal <= 1.3)\n", imported, r.imported,
                limit > 0 ? imported / limit : 0.0);

    // The first screen of thumbnails of the imported order.
    {
        t.restart();
        SelectionWindow *w = SelectionWindow::open(QStringLiteral("B1"), nullptr, QStringLiteral("bench"), root);
        w->resize(1366, 768);
        w->show();
        app.processEvents();
        int firstScreen = 0;
        for (int row = 0; row < w->model().rowCount(); ++row)
            if (w->grid()->visualRect(w->model().index(row)).intersects(w->grid()->viewport()->rect()))
                firstScreen = row + 1;
        while (true) {
            int ready = 0;
            for (int row = 0; row < firstScreen; ++row)
                ready += w->model().hasThumbnail(w->model().photo(row).id) ? 1 : 0;
            if (ready == firstScreen)
                break;
            app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        std::printf("  first screen of thumbnails (%d tiles): %lld ms (goal <= 200)\n", firstScreen, t.elapsed());

        // Next photo full screen, one click a second.
        for (const QSize screen : {QSize(1366, 768), QSize(3840, 2160)}) {
            w->resize(screen);
            w->setCurrentRow(0);
            w->showFull(true);
            app.processEvents();
            QList<double> times;
            for (int i = 0; i < clicks && i + 1 < w->model().rowCount(); ++i) {
                QElapsedTimer one;
                one.start();
                w->next();
                w->view()->repaint();
                times << one.nsecsElapsed() / 1e6;
                QElapsedTimer pause;
                pause.start();
                while (pause.elapsed() < 1000)
                    app.processEvents(QEventLoop::AllEvents, 50);
            }
            std::printf("  next photo at %dx%d: median %.1f ms, 95th percentile %.1f ms (goal <= 100)\n", screen.width(), screen.height(),
                        percentile(times, 0.5), percentile(times, 0.95));
            w->showFull(false);
        }
        delete w;
    }

    // Memory with a 3,000-photo order open (its rows name the same files).
    addOrder(db, QStringLiteral("B3"));
    db.transaction([&] {
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("insert into T_ImportPhoto (Oder_ID,Impt_FileName,Impt_SourceName,Impt_Hash,Impt_Orientation) "
                                   "select 'B3',Impt_FileName,Impt_SourceName,:h,1 from T_ImportPhoto where Impt_ID=:id"),
                    {{"h", QStringLiteral("b3-%1").arg(i)}, {"id", 1 + i % qMax(1, r.imported)}});
    });
    QDir(root).mkpath(QStringLiteral("B3"));
    SelectionWindow *big = SelectionWindow::open(QStringLiteral("B3"), nullptr, QStringLiteral("bench"), root);
    big->show();
    big->thumbnails().waitForDone();
    app.processEvents();
    std::printf("  memory with a %d-photo order open: %.0f MB (goal < 1024)\n", big->model().rowCount(), residentKb() / 1024.0);
    delete big;
    Database::close();
    return 0;
}
