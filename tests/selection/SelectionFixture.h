#pragma once

#include "Database.h"
#include "Session.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <exiv2/exiv2.hpp>

// Orders, packages, products and photos for the selection tests: rows by
// plain inserts, photos as JPEGs the tests paint and save themselves.
namespace SelectionFixture {

// A JPEG whose stored picture is split in a left and a right colour, with
// an EXIF orientation and capture time written by exiv2 when given.
inline void makeJpeg(const QString &path, const QSize &size, const QColor &left, const QColor &right, int orientation = 0,
                     const QDateTime &taken = {})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(right);
    QPainter(&img).fillRect(0, 0, size.width() / 2, size.height(), left);
    QImageWriter w(path, "jpeg");
    w.setQuality(80);
    if (!w.write(img))
        qFatal("cannot write %s", qPrintable(path));
    if (orientation == 0 && !taken.isValid())
        return;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    if (orientation > 0)
        exif["Exif.Image.Orientation"] = uint16_t(orientation);
    if (taken.isValid())
        exif["Exif.Photo.DateTimeOriginal"] = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
    image->setExifData(exif);
    image->writeMetadata();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Three files no decoder can open: empty, not a JPEG, cut after its first bytes.
inline QStringList writeBrokenFiles(const QString &dir)
{
    writeFile(dir + QStringLiteral("/空文件.jpg"), {});
    writeFile(dir + QStringLiteral("/不是照片.JPG"), "this is no picture at all");
    makeJpeg(dir + QStringLiteral("/whole.tmp"), QSize(64, 48), Qt::red, Qt::blue);
    QFile whole(dir + QStringLiteral("/whole.tmp"));
    whole.open(QIODevice::ReadOnly);
    writeFile(dir + QStringLiteral("/截断 的.jpeg"), whole.read(40));
    whole.close();
    whole.remove();
    return {QStringLiteral("空文件.jpg"), QStringLiteral("不是照片.JPG"), QStringLiteral("截断 的.jpeg")};
}

inline Database &db() { return Database::con1(); }

inline void addProduct(int id, const QString &name, const QString &size, double price, bool allowance)
{
    db().exec(QStringLiteral("insert into T_PhotoProducts (Phdt_ID,Phdt_Name,Phdt_Size,Phdt_UnitPrice,Phdt_Allowance) values (:i,:n,:s,:p,:a)"),
              {{"i", id}, {"n", name}, {"s", size}, {"p", price}, {"a", allowance}});
}

inline qint64 addPackage(const QString &name, const QList<std::tuple<int, QString, int>> &members)
{
    const qint64 id = db().insert(QStringLiteral("insert into T_PhotoSeries (Phse_Name,Phse_Price) values (:n,3999)"), {{"n", name}},
                                  QStringLiteral("Phse_ID"));
    for (const auto &[product, item, count] : members)
        db().exec(QStringLiteral("insert into T_PhSMembers (Phse_ID,Phdt_ID,Phdt_Name,Phdt_MembersCut) values (:p,:d,:n,:c)"),
                  {{"p", id}, {"d", product}, {"n", item}, {"c", count}});
    return id;
}

// An order with one detail row per package it was registered with.
inline void addOrder(const QString &orderId, const QList<qint64> &packages)
{
    db().exec(QStringLiteral("insert into T_Order (Oder_ID,Cstm_ID,Cstm_Name,Oder_RegDate,Oder_Sign,Oder_ls) values (:o,'K1','张三,李四',:d,:f,:f)"),
              {{"o", orderId}, {"d", QDate(2026, 5, 1).startOfDay()}, {"f", false}});
    for (qint64 p : packages)
        db().exec(QStringLiteral("insert into T_OrderDetails (Oder_ID,Cstm_ID,Phse_ID,Elmt_Name,Elmt_Count) values (:o,'K1',:p,'精修入册',30)"),
                  {{"o", orderId}, {"p", p}});
}

// Photo rows without files (the money does not look at pictures).
inline QList<qint64> addPhotoRows(const QString &orderId, int count)
{
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids << db().insert(QStringLiteral("insert into T_ImportPhoto (Oder_ID,Impt_FileName,Impt_SourceName,Impt_Hash,Impt_Orientation) "
                                          "values (:o,:f,:s,:h,1)"),
                           {{"o", orderId},
                            {"f", QStringLiteral("%1/IMG_%2.JPG").arg(orderId).arg(i, 4, 10, QLatin1Char('0'))},
                            {"s", QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))},
                            {"h", QStringLiteral("hash%1").arg(i)}},
                           QStringLiteral("Impt_ID"));
    return ids;
}

// The studio of the money tests: 精修入册 counts towards the allowance (30
// in package A套), 相框 does not; two 加片 products at different prices.
inline void seedStudio()
{
    Session::current().reset();
    Session::current().operatorId = QStringLiteral("e9");
    addProduct(1, QStringLiteral("精修入册"), QStringLiteral("10寸"), 20, true);
    addProduct(2, QStringLiteral("相框"), QStringLiteral("24寸"), 300, false);
    addProduct(3, QStringLiteral("加片"), QStringLiteral("6寸"), 35.5, false);
    addProduct(4, QStringLiteral("加片"), QStringLiteral("10寸"), 120.25, false);
    db().exec(QStringLiteral("insert into T_ChargeItem (charge_Item,charge_money) values ('加片',0)"));
    for (const auto &[id, name] : {std::pair{"E02", "王选片"}, std::pair{"e9", "李收银"}, std::pair{"e8", "赵前台"}})
        db().exec(QStringLiteral("insert into T_Employee (Empe_ID,Empe_Name) values (:i,:n)"),
                  {{"i", QString::fromUtf8(id)}, {"n", QString::fromUtf8(name)}});
}

} // namespace SelectionFixture
