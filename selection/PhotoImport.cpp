#include "PhotoImport.h"

#include "AppConfig.h"
#include "Database.h"
#include "PhotoExif.h"
#include "Session.h"
#include "Thumbnails.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

namespace {

// What a worker found out about one file and did with it.
struct FileJob
{
    QString source;
    QString relativePath; // under the photo root; empty when not imported
    QString hash;
    qint64 size = 0;
    QDateTime modified;
    PhotoExif exif;
    enum State { Pending, New, Already, Unreadable } state = Pending;
    bool copy = true;   // false when the photo is under the root already
    QByteArray bytes;   // while the batch is worked on
};

bool isJpegSignature(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

bool insideFolder(const QString &canonicalPath, const QString &canonicalFolder)
{
    return canonicalPath.startsWith(canonicalFolder + QLatin1Char('/'));
}

} // namespace

QString PhotoImport::photoRoot()
{
    const QString root = AppConfig::readString(QStringLiteral("Photo"), QStringLiteral("root"));
    if (!root.trimmed().isEmpty())
        return QDir::cleanPath(root.trimmed());
    return QDir(AppConfig::directory()).filePath(QStringLiteral("photos"));
}

QString PhotoImport::orderFolder(const QString &orderId)
{
    QString name = orderId.trimmed();
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return name;
}

QStringList PhotoImport::jpegFiles(const QString &folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    QStringList out;
    if (base.isEmpty())
        return out;
    // Subfolders are walked without following links to folders; a linked
    // file counts only when what it names lies inside the folder.
    QDirIterator it(base, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink() && !insideFolder(info.canonicalFilePath(), base))
            continue;
        if (path.contains(QStringLiteral("/.thumbs/")))
            continue;
        out << path;
    }
    std::sort(out.begin(), out.end());
    return out;
}

PhotoImport::PhotoImport(const QString &photoRoot, const QString &orderId) : m_root(photoRoot), m_orderId(orderId)
{
}

PhotoImport::Result PhotoImport::run(const QString &folder, const Progress &progress)
{
    Result result;
    Database &db = Database::con1();
    const QStringList files = jpegFiles(folder);
    const QString orderDir = orderFolder(m_orderId);
    const QDir root(m_root);
    root.mkpath(orderDir);
    const QString canonicalRoot = QFileInfo(m_root).canonicalFilePath();

    // The contents the order has, and the names this run gave.
    QSet<QString> hashes;
    QSet<QString> names;
    for (const QSqlRecord &r : db.records(QStringLiteral("select Impt_Hash from T_ImportPhoto where Oder_ID=:o"), {{"o", m_orderId}}))
        hashes.insert(r.value(0).toString());

    // On every core: read, check and hash a file, read its EXIF.
    auto readFile = [](FileJob &job) {
        QFile in(job.source);
        if (!in.open(QIODevice::ReadOnly)) {
            job.state = FileJob::Unreadable;
            return;
        }
        job.bytes = in.readAll();
        in.close();
        // A JPEG whose header cannot be read (empty, another kind of file, cut
        // off in its first bytes) is no photo; one damaged further on is
        // imported and shown as such.
        QBuffer header(&job.bytes);
        header.open(QIODevice::ReadOnly);
        if (!isJpegSignature(job.bytes) || !QImageReader(&header, "jpeg").size().isValid()) {
            job.state = FileJob::Unreadable;
            job.bytes.clear();
            return;
        }
        job.size = job.bytes.size();
        job.modified = QFileInfo(job.source).fileTime(QFileDevice::FileModificationTime);
        job.hash = QString::fromLatin1(QCryptographicHash::hash(job.bytes, QCryptographicHash::Sha256).toHex());
        job.exif = PhotoExif::read(job.bytes);
    };
    // On the calling thread, in file order (so the names do not depend on
    // which core finished first): already there, or where the copy goes.
    auto place = [&](FileJob &job) {
        if (job.state == FileJob::Unreadable)
            return;
        if (hashes.contains(job.hash)) {
            job.state = FileJob::Already;
            job.bytes.clear();
            return;
        }
        hashes.insert(job.hash);
        job.state = FileJob::New;
        const QFileInfo info(job.source);
        const QString canonical = info.canonicalFilePath();
        if (!canonicalRoot.isEmpty() && insideFolder(canonical, canonicalRoot)) {
            // Already under the root (the order's own folder): recorded where it is.
            job.relativePath = QDir(canonicalRoot).relativeFilePath(canonical);
            job.copy = false;
            return;
        }
        const QString name = info.completeBaseName();
        const QString suffix = info.suffix();
        for (int n = 1;; ++n) {
            const QString relative = orderDir + QLatin1Char('/') + name + (n == 1 ? QString() : QStringLiteral("_%1").arg(n))
                                     + QLatin1Char('.') + suffix;
            if (names.contains(relative))
                continue;
            const QFileInfo there(root.filePath(relative));
            if (there.exists()) {
                // A copy left by an import cut short after copying: taken when it is this very content.
                QFile f(there.filePath());
                if (there.size() != job.size || !f.open(QIODevice::ReadOnly)
                    || QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() != job.hash.toLatin1())
                    continue;
                job.copy = false;
            }
            names.insert(relative);
            job.relativePath = relative;
            return;
        }
    };
    // On every core again: the copy (under a temporary name, renamed when
    // whole, so a copy cut short is never taken for a photo) and the thumbnail.
    const ThumbnailCache *thumbnails = m_thumbnails;
    const QString rootPath = m_root;
    auto copyFile = [rootPath, thumbnails](FileJob &job) {
        if (job.state != FileJob::New)
            return;
        const QString target = QDir(rootPath).filePath(job.relativePath);
        if (job.copy) {
            const QString part = target + QStringLiteral(".part");
            QFile out(part);
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(job.bytes) != job.bytes.size() || !out.flush()) {
                out.remove();
                job.state = FileJob::Unreadable;
                return;
            }
            out.setFileTime(job.modified, QFileDevice::FileModificationTime);
            out.close();
            if (!QFile::rename(part, target)) {
                QFile::remove(part);
                job.state = FileJob::Unreadable;
                return;
            }
        }
        if (thumbnails) {
            QBuffer buffer(&job.bytes);
            buffer.open(QIODevice::ReadOnly);
            thumbnails->build(job.relativePath, buffer, job.exif.orientation,
                              QFileInfo(target).fileTime(QFileDevice::FileModificationTime));
        }
        job.bytes.clear();
    };

    const int batchSize = qMax(4, 2 * QThread::idealThreadCount());
    const QString operatorId = Session::current().operatorId;
    int done = 0;
    for (int start = 0; start < files.size(); start += batchSize) {
        QList<FileJob> batch;
        for (int i = start; i < qMin(files.size(), start + batchSize); ++i)
            batch.append(FileJob{files.at(i)});
        QtConcurrent::blockingMap(batch, readFile);
        for (FileJob &job : batch)
            place(job);
        QtConcurrent::blockingMap(batch, copyFile);
        const QDateTime now = QDateTime::currentDateTime();
        // Another desk importing the same card at once: the row goes in
        // only while the order has no photo of that content.
        db.lockedTransaction(QStringLiteral("T_ImportPhoto"), [&] {
            for (const FileJob &job : batch) {
                if (job.state != FileJob::New)
                    continue;
                const int added = db.exec(
                    QStringLiteral("insert into T_ImportPhoto (Oder_ID,Impt_FileName,Impt_Date,Impt_SourceName,Impt_Size,"
                                   "Impt_MTime,Impt_Hash,Impt_TakenAt,Impt_Orientation,Impt_OperatorID) "
                                   "select :o,:f,:d,:s,:z,:m,:h,:t,:r,:op where not exists "
                                   "(select Impt_ID from T_ImportPhoto where Oder_ID=:o and Impt_Hash=:h)"),
                    {{"o", m_orderId},
                     {"f", job.relativePath},
                     {"d", now},
                     {"s", QFileInfo(job.source).fileName()},
                     {"z", double(job.size)},
                     {"m", job.modified},
                     {"h", job.hash},
                     {"t", job.exif.takenAt.isValid() ? QVariant(job.exif.takenAt) : QVariant(QMetaType::fromType<QDateTime>())},
                     {"r", job.exif.orientation},
                     {"op", operatorId}});
                if (added == 0)
                    ++result.already;
                else
                    ++result.imported;
            }
        });
        for (const FileJob &job : batch) {
            if (job.state == FileJob::Already)
                ++result.already;
            else if (job.state == FileJob::Unreadable)
                result.unreadable << QStringLiteral("无法打开：") + QFileInfo(job.source).fileName();
        }
        done += batch.size();
        if (progress && !progress(done, files.size()) && done < files.size()) {
            result.cancelled = true;
            break;
        }
    }
    return result;
}
