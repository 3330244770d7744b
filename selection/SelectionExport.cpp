/*
 * Writes the retoucher's export of one order. Every photo carrying at least one mark is placed
 * under targetFolder in the order's folder, as a hard link or else as a copy. Its name is its
 * marks joined with '+' before the file name. Each such photo gets a row in a CSV written through
 * QSaveFile. A photo that could be neither linked nor copied goes into Result::failed and gets no
 * row, so the row numbers stay consecutive.
 */
#include "SelectionExport.h"

#include "PhotoImport.h"
#include "SelectionRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <unistd.h>

namespace {

// Quotes a field only when it holds a comma, a double quote or a newline, and doubles the inner
// quotes: a"b becomes "a""b".
QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')))
        return s;
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

SelectionExport::Result SelectionExport::run(const SelectionRecords &records, const QString &photoRoot, const QString &targetFolder)
{
    Result r;
    r.folder = QDir(targetFolder).filePath(PhotoImport::orderFolder(records.orderId()));
    QDir().mkpath(r.folder);
    // Products by id, so each 加片 row finds its name, size and price without another query.
    QHash<int, SelectionProduct> products;
    for (const SelectionProduct &p : SelectionRecords::products())
        products.insert(p.id, p);

    QStringList lines{QStringLiteral("序号,文件名,原文件名,标记,加片产品,尺寸,单价")};
    int n = 0;
    for (const SelectionPhoto &p : records.photos()) {
        if (p.marks.isEmpty())
            continue;
        QStringList marks;
        for (PhotoMark m : SelectionRecords::allMarks())
            if (p.has(m))
                marks << SelectionRecords::markName(m);
        const QString name = marks.join(QLatin1Char('+')) + QLatin1Char('_') + QFileInfo(p.relativePath).fileName();
        const QString source = QDir(photoRoot).filePath(p.relativePath);
        const QString target = QDir(r.folder).filePath(name);
        // Removing first also lets link() succeed, since link() fails when the target already
        // exists.
        QFile::remove(target); // an export made again replaces the earlier one
        bool done = false;
        // link() works only within one filesystem; across disks it fails and the copy is made
        // instead, so r.linked counts the links alone.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0) {
            done = true;
            ++r.linked;
        } else {
            done = QFile::copy(source, target);
        }
        if (!done) {
            r.failed << p.sourceName;
            continue;
        }
        ++r.files;
        // Only a photo marked 加片 shows a product; an unknown productId yields the default product
        // with id 0, which leaves the price cell empty.
        const SelectionProduct product = p.has(PhotoMark::Extra) ? products.value(p.productId) : SelectionProduct{};
        lines << QStringList{QString::number(++n), csvField(name), csvField(p.sourceName), marks.join(QLatin1Char('+')),
                             csvField(product.name), csvField(product.size), product.id ? Money::text(product.price) : QString()}
                     .join(QLatin1Char(','));
    }
    r.csv = QDir(r.folder).filePath(QStringLiteral("选片清单.csv"));
    QSaveFile csv(r.csv);
    if (csv.open(QIODevice::WriteOnly)) {
        // The UTF-8 byte-order mark comes first; rows are joined with CRLF and end with one, and
        // commit() replaces the file only after all of it is written.
        csv.write("\xEF\xBB\xBF");
        csv.write(lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
        csv.commit();
    }
    return r;
}
