#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class QIODevice;

// Decoding a photo at the size it is shown: the JPEG decoder is given the
// scaled size (so it decodes at 1/2, 1/4 or 1/8 in the decoder and only
// smooths the rest), never a full decode and a resize; the picture comes back
// upright as its EXIF orientation says. A file that cannot be decoded gives
// a null image.
namespace PhotoDecode {
QImage scaled(QIODevice &data, const QSize &bound, int orientation);
QImage scaledFile(const QString &path, const QSize &bound, int orientation);
} // namespace PhotoDecode

// The thumbnails of one order, kept in a folder of the order's photo folder
// (".thumbs") so that they survive restarts and every desk shares them. A
// thumbnail holds the modification time of the photo it was made from; a
// photo changed since is decoded again. A photo that cannot be decoded
// leaves an empty file, so it is not tried again until it changes.
class ThumbnailCache
{
public:
    static constexpr int Edge = 240;

    ThumbnailCache(const QString &photoRoot, const QString &orderFolder);

    QString folder() const { return m_folder; }
    QString pathFor(const QString &relativePath) const;
    QString photoPath(const QString &relativePath) const;

    // The thumbnail as cached: nullopt when missing or older than the photo;
    // a null image when the photo is known to be unreadable.
    std::optional<QImage> cached(const QString &relativePath) const;
    // Decodes the photo (from its file, or from bytes already read) and
    // keeps the thumbnail; null when the photo cannot be decoded.
    QImage build(const QString &relativePath, int orientation) const;
    QImage build(const QString &relativePath, QIODevice &data, int orientation, const QDateTime &photoModified) const;
    // Cached when fresh, else built.
    QImage get(const QString &relativePath, int orientation) const;

private:
    void keep(const QString &relativePath, const QImage &thumbnail, const QDateTime &photoModified) const;

    QString m_root;
    QString m_folder;
};

// Builds thumbnails on every core, in the order they were asked for (the
// window asks for the visible tiles first), and hands each one back on the
// thread that owns the loader.
class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(std::shared_ptr<ThumbnailCache> cache, QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    void request(qint64 photoId, const QString &relativePath, int orientation);
    // Forgets what was asked and not started (a new order, the window closing).
    void cancelPending();
    // Waits for the thumbnails being built (tests, closing).
    void waitForDone();

signals:
    // thumbnail is null when the photo cannot be opened.
    void ready(qint64 photoId, const QImage &thumbnail);

private:
    std::shared_ptr<ThumbnailCache> m_cache;
    std::shared_ptr<std::atomic<int>> m_generation;
    class QThreadPool *m_pool;
};
