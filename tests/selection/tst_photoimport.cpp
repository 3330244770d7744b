// 导入照片 and the thumbnails: a card's JPEGs (Chinese names, spaces,
// upper-case extensions, subfolders, links, broken files) imported into an
// order twice, an import cut short and resumed, and the thumbnail cache:
// decoded small, upright by the EXIF orientation, kept across restarts and
// made again when the photo changed.
#include "AppConfig.h"
#include "PhotoExif.h"
#include "PhotoImport.h"
#include "RecordingUiServices.h"
#include "SelectionFixture.h"
#include "TestDb.h"
#include "Thumbnails.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

using namespace SelectionFixture;

namespace {

QMap<QString, QByteArray> fingerprints(const QString &folder)
{
    // Every file under the folder: its bytes' hash and modification time.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(folder).relativeFilePath(path),
                   QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + ' '
                       + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    }
    return out;
}

QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); // not the hidden thumbnails
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    std::sort(out.begin(), out.end());
    return out;
}

// Is the picture's top (or bottom) half mostly red?
bool redAt(const QImage &img, bool top)
{
    const QColor c = img.pixelColor(img.width() / 2, top ? img.height() / 5 : img.height() * 4 / 5);
    return c.red() > 180 && c.blue() < 80;
}

} // namespace

class TestPhotoImport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Session::current().reset();
        Session::current().operatorId = QStringLiteral("e9");
    }
    void importTwice_data() { TestDb::addEngineRows(); }
    void importTwice();
    void interruptedAndResumed_data() { TestDb::addEngineRows(); }
    void interruptedAndResumed();
    void thumbnails();
    void photoRootFromConfig();
};

void TestPhotoImport::importTwice()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    QTemporaryDir tmp;
    const QString card = tmp.filePath(QStringLiteral("存储卡"));
    const QString root = tmp.filePath(QStringLiteral("照片 根目录"));
    const QString outside = tmp.filePath(QStringLiteral("别处"));
    for (const QString &d : {card + QStringLiteral("/DCIM/100CANON"), root, outside})
        QDir().mkpath(d);
    const QDateTime shot(QDate(2026, 5, 1), QTime(10, 30, 15));
    makeJpeg(card + QStringLiteral("/婚纱 001.JPG"), QSize(320, 200), Qt::red, Qt::blue, 0, shot);
    makeJpeg(card + QStringLiteral("/外景 照片.jpeg"), QSize(320, 200), Qt::red, Qt::blue, 6, shot.addSecs(60));
    makeJpeg(card + QStringLiteral("/IMG_0003.Jpg"), QSize(320, 200), Qt::red, Qt::blue, 8);
    makeJpeg(card + QStringLiteral("/DCIM/100CANON/IMG_0004.JPG"), QSize(300, 200), Qt::green, Qt::blue);
    // The same picture twice on the card: imported once.
    QFile::copy(card + QStringLiteral("/婚纱 001.JPG"), card + QStringLiteral("/DCIM/100CANON/副本.JPG"));
    // A file of the same name in a subfolder, another picture: kept apart.
    makeJpeg(card + QStringLiteral("/DCIM/100CANON/IMG_0003.Jpg"), QSize(200, 200), Qt::yellow, Qt::blue);
    const QStringList broken = writeBrokenFiles(card);
    writeFile(card + QStringLiteral("/说明.txt"), "not a photo");
    // Links: one leading outside the card (not followed), one to a folder outside.
    makeJpeg(outside + QStringLiteral("/私人.jpg"), QSize(100, 100), Qt::black, Qt::white);
    QVERIFY(QFile::link(outside + QStringLiteral("/私人.jpg"), card + QStringLiteral("/外面.jpg")));
    QVERIFY(QFile::link(outside, card + QStringLiteral("/外面的文件夹")));
    const QMap<QString, QByteArray> before = fingerprints(card);

    ThumbnailCache thumbs(root, PhotoImport::orderFolder(QStringLiteral("D1")));
    PhotoImport import(root, QStringLiteral("D1"));
    import.setThumbnails(&thumbs);
    QList<int> progress;
    const PhotoImport::Result first = import.run(card, [&](int done, int total) {
        progress << done;
        return total == 9;
    });
    QCOMPARE(first.imported, 5);
    QCOMPARE(first.already, 1);
    QCOMPARE(first.cancelled, false);
    QStringList told = first.unreadable;
    std::sort(told.begin(), told.end());
    QStringList expectedTold;
    for (const QString &b : broken)
        expectedTold << QStringLiteral("无法打开：") + b;
    std::sort(expectedTold.begin(), expectedTold.end());
    QCOMPARE(told, expectedTold);
    QCOMPARE(progress.last(), 9);

    // The originals are untouched; the copies sit in the order's folder.
    QCOMPARE(fingerprints(card), before);
    // Files go in path order: the card's copy in DCIM comes before 婚纱 001.JPG, which is then the same photo again.
    QCOMPARE(filesUnder(root), (QStringList{"D1/IMG_0003.Jpg", "D1/IMG_0003_2.Jpg", "D1/IMG_0004.JPG", "D1/副本.JPG",
                                            "D1/外景 照片.jpeg"}));
    // The rows: relative path, size, time, hash, EXIF, who.
    const auto r = db().first(QStringLiteral("select Impt_FileName,Impt_SourceName,Impt_Size,Impt_Hash,Impt_TakenAt,Impt_Orientation,"
                                             "Impt_OperatorID,Impt_Date,Impt_MTime from T_ImportPhoto where Impt_SourceName=:n"),
                              {{"n", QStringLiteral("外景 照片.jpeg")}});
    QVERIFY(r);
    QCOMPARE(r->value(0).toString(), QStringLiteral("D1/外景 照片.jpeg"));
    QCOMPARE(r->value(2).toLongLong(), QFileInfo(card + QStringLiteral("/外景 照片.jpeg")).size());
    QFile original(card + QStringLiteral("/外景 照片.jpeg"));
    original.open(QIODevice::ReadOnly);
    QCOMPARE(r->value(3).toString(), QString::fromLatin1(QCryptographicHash::hash(original.readAll(), QCryptographicHash::Sha256).toHex()));
    QCOMPARE(r->value(4).toDateTime(), shot.addSecs(60));
    QCOMPARE(r->value(5).toInt(), 6);
    QCOMPARE(r->value(6).toString(), QStringLiteral("e9"));
    QVERIFY(r->value(7).toDateTime().isValid());
    QCOMPARE(r->value(8).toDateTime().toSecsSinceEpoch(), QFileInfo(original).lastModified().toSecsSinceEpoch());
    // Names are given in file order: the subfolder's IMG_0003 first, so the card's own is _2.
    QCOMPARE(db().value(QStringLiteral("select Impt_FileName from T_ImportPhoto where Impt_Orientation=8")).toString(),
             QStringLiteral("D1/IMG_0003_2.Jpg"));
    // Thumbnails were made on the way.
    QVERIFY(thumbs.cached(QStringLiteral("D1/外景 照片.jpeg")).has_value());

    // Twice: nothing new, however the second import is started.
    const PhotoImport::Result second = PhotoImport(root, QStringLiteral("D1")).run(card);
    QCOMPARE(second.imported, 0);
    QCOMPARE(second.already, 6);
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_ImportPhoto where Oder_ID='D1'")).toInt(), 5);
    QCOMPARE(filesUnder(root).size(), 5);
    // The order's own folder imported again (the photos are there already): nothing new, nothing copied.
    const PhotoImport::Result own = PhotoImport(root, QStringLiteral("D1")).run(root + QStringLiteral("/D1"));
    QCOMPARE(own.imported, 0);
    QCOMPARE(filesUnder(root).size(), 5);
    // Another order takes the same card as its own photos.
    QCOMPARE(PhotoImport(root, QStringLiteral("D2")).run(card).imported, 5);
}

void TestPhotoImport::interruptedAndResumed()
{
    QFETCH(QString, engine);
    LUMENTA_REQUIRE_ENGINE(engine);
    RecordingUiServices ui;
    TestDb::openFresh(engine);
    QTemporaryDir tmp;
    const QString card = tmp.filePath(QStringLiteral("card"));
    const QString root = tmp.filePath(QStringLiteral("root"));
    QDir().mkpath(card);
    QDir().mkpath(root);
    for (int i = 0; i < 20; ++i)
        makeJpeg(card + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), QSize(64, 48), QColor::fromHsv(i * 17, 255, 255),
                 Qt::white);

    // 取消 after the first batch: what was done stays, nothing half-done.
    const PhotoImport::Result cut = PhotoImport(root, QStringLiteral("D1")).run(card, [](int, int) { return false; });
    QVERIFY(cut.cancelled);
    QVERIFY(cut.imported > 0 && cut.imported < 20);
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_ImportPhoto")).toInt(), cut.imported);
    QCOMPARE(filesUnder(root).size(), cut.imported);

    // A desk that went down after copying a photo and before recording it
    // left the copy, and one cut in the middle of copying left a ".part".
    QFile::copy(card + QStringLiteral("/IMG_0019.JPG"), root + QStringLiteral("/D1/IMG_0019.JPG"));
    writeFile(root + QStringLiteral("/D1/IMG_0018.JPG.part"), "half");

    const PhotoImport::Result resumed = PhotoImport(root, QStringLiteral("D1")).run(card);
    QVERIFY(!resumed.cancelled);
    QCOMPARE(resumed.imported, 20 - cut.imported);
    QCOMPARE(resumed.already, cut.imported);
    QCOMPARE(db().value(QStringLiteral("select count(*) from T_ImportPhoto")).toInt(), 20);
    QCOMPARE(db().value(QStringLiteral("select count(distinct Impt_Hash) from T_ImportPhoto")).toInt(), 20);
    // The copy left behind was taken as it was, not copied a second time.
    QCOMPARE(db().value(QStringLiteral("select Impt_FileName from T_ImportPhoto where Impt_SourceName='IMG_0019.JPG'")).toString(),
             QStringLiteral("D1/IMG_0019.JPG"));
    QStringList photos = filesUnder(root);
    photos.removeAll(QStringLiteral("D1/IMG_0018.JPG.part")); // overwritten and renamed, or left: never a photo
    QCOMPARE(photos.size(), 20);
    QVERIFY(!photos.contains(QStringLiteral("D1/IMG_0019_2.JPG")));
}

void TestPhotoImport::thumbnails()
{
    // Qt's JPEG decoder takes the scaled size itself (libjpeg's DCT scaling).
    QImageReader probe;
    probe.setFormat("jpeg");
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QDir().mkpath(root + QStringLiteral("/D1"));
    makeJpeg(root + QStringLiteral("/D1/正常.jpg"), QSize(1600, 800), Qt::red, Qt::blue);
    makeJpeg(root + QStringLiteral("/D1/竖拍6.jpg"), QSize(1600, 800), Qt::red, Qt::blue, 6);
    makeJpeg(root + QStringLiteral("/D1/竖拍8.jpg"), QSize(1600, 800), Qt::red, Qt::blue, 8);
    writeBrokenFiles(root + QStringLiteral("/D1"));
    {
        QImageReader reader(root + QStringLiteral("/D1/正常.jpg"));
        QVERIFY(reader.supportsOption(QImageIOHandler::ScaledSize));
    }
    QCOMPARE(PhotoExif::readFile(root + QStringLiteral("/D1/竖拍6.jpg")).orientation, 6);
    QCOMPARE(PhotoExif::readFile(root + QStringLiteral("/D1/竖拍8.jpg")).orientation, 8);
    QCOMPARE(PhotoExif::readFile(root + QStringLiteral("/D1/空文件.jpg")).orientation, 1);

    ThumbnailCache cache(root, QStringLiteral("D1"));
    const QImage plain = cache.get(QStringLiteral("D1/正常.jpg"), 1);
    QCOMPARE(plain.size(), QSize(240, 120));
    // Orientation 6: the camera was turned right; upright, the stored left half is on top.
    const QImage six = cache.get(QStringLiteral("D1/竖拍6.jpg"), 6);
    QCOMPARE(six.size(), QSize(120, 240));
    QVERIFY(redAt(six, true));
    QVERIFY(!redAt(six, false));
    const QImage eight = cache.get(QStringLiteral("D1/竖拍8.jpg"), 8);
    QCOMPARE(eight.size(), QSize(120, 240));
    QVERIFY(redAt(eight, false));
    QVERIFY(!redAt(eight, true));
    // Broken files give no picture, and stop nothing.
    for (const QString &b : {QStringLiteral("空文件.jpg"), QStringLiteral("不是照片.JPG"), QStringLiteral("截断 的.jpeg")})
        QVERIFY2(cache.get(QStringLiteral("D1/") + b, 1).isNull(), qPrintable(b));

    // Another start of the program finds them in the cache.
    ThumbnailCache restarted(root, QStringLiteral("D1"));
    const std::optional<QImage> kept = restarted.cached(QStringLiteral("D1/竖拍6.jpg"));
    QVERIFY(kept.has_value());
    QCOMPARE(kept->size(), QSize(120, 240));
    QVERIFY(restarted.cached(QStringLiteral("D1/空文件.jpg")).has_value()); // known unreadable
    QVERIFY(restarted.cached(QStringLiteral("D1/空文件.jpg"))->isNull());

    // The photo changed (retouched in place): the thumbnail is made again.
    makeJpeg(root + QStringLiteral("/D1/正常.jpg"), QSize(800, 1600), Qt::green, Qt::green);
    QFile(root + QStringLiteral("/D1/正常.jpg")).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    QVERIFY(!restarted.cached(QStringLiteral("D1/正常.jpg")).has_value());
    const QImage remade = restarted.get(QStringLiteral("D1/正常.jpg"), 1);
    QCOMPARE(remade.size(), QSize(120, 240));
    QVERIFY(remade.pixelColor(60, 120).green() > 180);
    // A broken file repaired is shown too.
    makeJpeg(root + QStringLiteral("/D1/空文件.jpg"), QSize(100, 100), Qt::red, Qt::red);
    QFile(root + QStringLiteral("/D1/空文件.jpg")).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    QVERIFY(!restarted.get(QStringLiteral("D1/空文件.jpg"), 1).isNull());

    // The background loader hands every thumbnail back, broken ones as null.
    ThumbnailLoader loader(std::make_shared<ThumbnailCache>(root, QStringLiteral("D1")));
    QMap<qint64, QSize> got;
    connect(&loader, &ThumbnailLoader::ready, this,
            [&](qint64 id, const QImage &img) { got.insert(id, img.isNull() ? QSize() : img.size()); });
    loader.request(1, QStringLiteral("D1/竖拍8.jpg"), 8);
    loader.request(2, QStringLiteral("D1/截断 的.jpeg"), 1);
    QTRY_COMPARE(got.size(), 2);
    QCOMPARE(got.value(1), QSize(120, 240));
    QVERIFY(!got.value(2).isValid());
}

void TestPhotoImport::photoRootFromConfig()
{
    QTemporaryDir tmp;
    AppConfig::setDirectory(tmp.path());
    QCOMPARE(PhotoImport::photoRoot(), QDir(tmp.path()).filePath(QStringLiteral("photos")));
    QVERIFY(AppConfig::writeString(QStringLiteral("Photo"), QStringLiteral("root"), QStringLiteral("/mnt/影楼 照片/")));
    QCOMPARE(PhotoImport::photoRoot(), QStringLiteral("/mnt/影楼 照片"));
    AppConfig::setDirectory({});
    QCOMPARE(PhotoImport::orderFolder(QStringLiteral("2026/05-01")), QStringLiteral("2026_05-01"));
}

QTEST_MAIN(TestPhotoImport)
#include "tst_photoimport.moc"
