#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// What a photo's EXIF block says about it, read with exiv2: when it was
// taken and how the camera was held (the EXIF orientation, 1..8; 1 when the
// file says nothing or cannot be read).
struct PhotoExif
{
    QDateTime takenAt; // invalid when the camera wrote none
    int orientation = 1;

    static PhotoExif read(const QByteArray &fileBytes);
    static PhotoExif readFile(const QString &path);

    // True when the orientation turns the picture by a quarter (width and height swap).
    static bool swapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
    // The stored picture turned and mirrored upright as the orientation says.
    static QImage upright(const QImage &stored, int orientation);
};
