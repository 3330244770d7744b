#include "PhotoExif.h"

#include <QFile>
#include <QTransform>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace {

void quietExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A broken file is told by its tile, not by exiv2 on stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

QDateTime exifTime(const Exiv2::ExifData &exif, const char *key)
{
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end())
        return {};
    // "yyyy:MM:dd HH:mm:ss", the camera's local time.
    return QDateTime::fromString(QString::fromStdString(it->toString()).trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

} // namespace

PhotoExif PhotoExif::read(const QByteArray &fileBytes)
{
    PhotoExif out;
    if (fileBytes.isEmpty())
        return out;
    quietExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(fileBytes.constData()), long(fileBytes.size()));
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        if (exif.empty())
            return out;
        const auto o = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (o != exif.end()) {
            const long v = o->toLong();
            if (v >= 1 && v <= 8)
                out.orientation = int(v);
        }
        out.takenAt = exifTime(exif, "Exif.Photo.DateTimeOriginal");
        if (!out.takenAt.isValid())
            out.takenAt = exifTime(exif, "Exif.Image.DateTime");
    } catch (const std::exception &) {
        // Not an image exiv2 knows, or a damaged block: nothing to say.
    }
    return out;
}

PhotoExif PhotoExif::readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The EXIF block sits at the start of a JPEG: the first 256 KiB hold it.
    return read(f.read(256 * 1024));
}

QImage PhotoExif::upright(const QImage &stored, int orientation)
{
    if (stored.isNull())
        return stored;
    auto turned = [](const QImage &img, int degrees) { return img.transformed(QTransform().rotate(degrees)); };
    switch (orientation) {
    case 2: return stored.mirrored(true, false);
    case 3: return turned(stored, 180);
    case 4: return stored.mirrored(false, true);
    case 5: return turned(stored.mirrored(true, false), 270);
    case 6: return turned(stored, 90);
    case 7: return turned(stored.mirrored(true, false), 90);
    case 8: return turned(stored, 270);
    default: return stored;
    }
}
