#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ThumbnailCache;

// 导入照片: brings the JPEGs of a folder (a memory card, the photographer's
// folder; its subfolders too) into an order. Each photo is copied under the
// studio's photo root into the order's folder (unless it is there already),
// recorded in T_ImportPhoto with its size, modification time, SHA-256,
// EXIF capture time and orientation, when and by whom, and given its
// thumbnail on the way. The originals are only read. A photo whose content
// the order has already (the same hash) is not imported again, so an import
// cut short (取消, a crash) resumes by running it again, and importing a
// folder twice adds nothing. Symbolic links leading out of the folder are
// not followed. A file that cannot be read, is empty or is no JPEG is
// reported as "无法打开：name" and the import goes on.
//
// The files are read, hashed, copied and thumbnailed on every core; the
// rows are written on the calling thread (the one that owns con1), a batch
// per transaction. No widgets: the window shows the progress it is told.
class PhotoImport
{
public:
    struct Result
    {
        int imported = 0;          // new photos recorded
        int already = 0;           // photos the order had already
        QStringList unreadable;    // "无法打开：name", one per file
        bool cancelled = false;
    };
    // done and total files; returning false cancels (what is recorded stays).
    using Progress = std::function<bool(int done, int total)>;

    // The studio's photo root, per desk in Config.ini ([Photo] root=), since
    // a share is mounted differently on each machine; the layout under it is
    // the same everywhere. Default: the folder "photos" beside Config.ini.
    static QString photoRoot();
    // The order's folder under the root (its number, made safe as a folder name).
    static QString orderFolder(const QString &orderId);
    // The JPEGs under a folder (any case of .jpg/.jpeg), in name order,
    // leaving out symbolic links whose target is outside the folder.
    static QStringList jpegFiles(const QString &folder);

    PhotoImport(const QString &photoRoot, const QString &orderId);
    // Thumbnails are made while each file is in memory (the window's cache).
    void setThumbnails(const ThumbnailCache *cache) { m_thumbnails = cache; }

    Result run(const QString &folder, const Progress &progress = {});

private:
    QString m_root;
    QString m_orderId;
    const ThumbnailCache *m_thumbnails = nullptr;
};
