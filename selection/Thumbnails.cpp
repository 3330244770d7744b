/*
 * Photos are decoded at reduced size, and thumbnails are kept on disk beside each order's photos.
 * The loader runs cache lookups and builds on a thread pool and posts each result back to its own
 * thread. A thumbnail file is named by the SHA-1 of the photo's relative path and carries the
 * photo's modification time as its own, which is how cached() tells whether it is fresh. A shared
 * generation counter lets cancelPending() silence every request made before it, whether the
 * request is queued, decoding or already posted back.
 */
#include "Thumbnails.h"

#include "PhotoExif.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

QImage PhotoDecode::scaled(QIODevice &data, const QSize &bound, int orientation)
{
    QImageReader reader(&data);
    // The orientation decides the box below, so the reader must not rotate on its own as well.
    reader.setAutoTransform(false); // the orientation read with exiv2 is applied below
    const QSize stored = reader.size();
    // An invalid or empty size means the reader could not tell the image's dimensions, so nothing
    // is decoded.
    if (!stored.isValid() || stored.isEmpty())
        return {};
    QSize box = bound;
    // The bound applies to the upright picture, so the box is turned for a sideways photo. With
    // bound 240x100 and stored 4000x3000, the box becomes 100x240 and the decode is 100x75, which
    // shows upright as 75x100.
    if (PhotoExif::swapsSides(orientation))
        box.transpose();
    // The reader only ever shrinks: a photo already inside the box is decoded at its stored size.
    if (stored.width() > box.width() || stored.height() > box.height())
        reader.setScaledSize(stored.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image))
        return {};
    return PhotoExif::upright(image, orientation);
}

QImage PhotoDecode::scaledFile(const QString &path, const QSize &bound, int orientation)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return scaled(f, bound, orientation);
}

ThumbnailCache::ThumbnailCache(const QString &photoRoot, const QString &orderFolder)
    : m_root(photoRoot), m_folder(QDir(photoRoot).filePath(orderFolder + QStringLiteral("/.thumbs")))
{
}

QString ThumbnailCache::pathFor(const QString &relativePath) const
{
    // The 40 hex digits give one flat file name per photo, however deep its subfolder is.
    const QByteArray key = QCryptographicHash::hash(relativePath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(key) + QStringLiteral(".jpg");
}

QString ThumbnailCache::photoPath(const QString &relativePath) const
{
    return QDir(m_root).filePath(relativePath);
}

std::optional<QImage> ThumbnailCache::cached(const QString &relativePath) const
{
    const QFileInfo thumb(pathFor(relativePath));
    const QFileInfo photo(photoPath(relativePath));
    // Freshness means equal times, not newer: any difference, including a photo rolled back to an
    // older copy, counts as a miss.
    if (!thumb.exists() || !photo.exists()
        || thumb.fileTime(QFileDevice::FileModificationTime) != photo.fileTime(QFileDevice::FileModificationTime))
        return std::nullopt;
    // An empty file is the marker that keep() leaves for an undecodable photo. It returns a null
    // image as a hit, so get() does not decode the photo again.
    if (thumb.size() == 0)
        return QImage();
    QImage image(thumb.filePath());
    if (image.isNull())
        return std::nullopt; // a damaged thumbnail is made again
    return image;
}

QImage ThumbnailCache::build(const QString &relativePath, int orientation) const
{
    QFile f(photoPath(relativePath));
    if (!f.open(QIODevice::ReadOnly)) {
        // A photo that does not exist has no valid time, so keep() writes nothing. One that exists
        // but cannot be opened gets the empty marker.
        keep(relativePath, {}, QFileInfo(f.fileName()).fileTime(QFileDevice::FileModificationTime));
        return {};
    }
    return build(relativePath, f, orientation, QFileInfo(f).fileTime(QFileDevice::FileModificationTime));
}

QImage ThumbnailCache::build(const QString &relativePath, QIODevice &data, int orientation, const QDateTime &photoModified) const
{
    const QImage thumbnail = PhotoDecode::scaled(data, QSize(Edge, Edge), orientation);
    keep(relativePath, thumbnail, photoModified);
    return thumbnail;
}

QImage ThumbnailCache::get(const QString &relativePath, int orientation) const
{
    if (const std::optional<QImage> c = cached(relativePath))
        return *c;
    return build(relativePath, orientation);
}

void ThumbnailCache::keep(const QString &relativePath, const QImage &thumbnail, const QDateTime &photoModified) const
{
    // Without the photo's time, the thumbnail could never match in cached(), so nothing is
    // written.
    if (!photoModified.isValid())
        return;
    QDir().mkpath(m_folder);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader on another desk
    // never sees a half-written JPEG. A null thumbnail commits an empty file.
    QSaveFile out(pathFor(relativePath));
    if (!out.open(QIODevice::WriteOnly))
        return; // a read-only share: thumbnails are made again next time
    if (!thumbnail.isNull()) {
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(85);
        if (!writer.write(thumbnail)) {
            out.cancelWriting();
            return;
        }
    }
    if (!out.commit())
        return;
    QFile done(pathFor(relativePath));
    // The time is stamped only after commit, because the rename produces a new file whose time
    // must then match the photo's for cached().
    if (done.open(QIODevice::ReadWrite))
        done.setFileTime(photoModified, QFileDevice::FileModificationTime);
}

ThumbnailLoader::ThumbnailLoader(std::shared_ptr<ThumbnailCache> cache, QObject *parent)
    : QObject(parent), m_cache(std::move(cache)), m_generation(std::make_shared<std::atomic<int>>(0)), m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(QThread::idealThreadCount());
}

ThumbnailLoader::~ThumbnailLoader()
{
    // Cancelling first drops the queued tasks, so the wait covers only decodes already running.
    cancelPending();
    m_pool->waitForDone();
}

void ThumbnailLoader::request(qint64 photoId, const QString &relativePath, int orientation)
{
    // The generation is compared three times: before the work, after building, and on the loader's
    // thread before emitting. A cancelPending() between any two of these drops the result.
    const int generation = m_generation->load();
    std::shared_ptr<ThumbnailCache> cache = m_cache;
    std::shared_ptr<std::atomic<int>> current = m_generation;
    // The destructor waits for the running tasks, so the loader outlives
    // every task; a result posted to it after it is gone is dropped by Qt.
    m_pool->start([=, this] {
        if (current->load() != generation)
            return;
        const QImage thumbnail = cache->get(relativePath, orientation);
        if (current->load() != generation)
            return;
        // The queued invocation runs the inner lambda on the thread that owns the loader.
        QMetaObject::invokeMethod(
            this,
            [this, current, generation, photoId, thumbnail] {
                if (current->load() == generation)
                    emit ready(photoId, thumbnail);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailLoader::cancelPending()
{
    // Raising the counter invalidates every outstanding request. clear() removes the tasks that
    // have not started.
    ++*m_generation;
    m_pool->clear();
}

void ThumbnailLoader::waitForDone()
{
    m_pool->waitForDone();
}
