#pragma once

#include <QByteArray>
#include <QString>

// GBK, the code page of the studio's older Windows workstations: their
// Config.ini lines and the link to the companion SMS program speak it.
//
// Characters GBK has no code for are written as "?". Reading takes GB18030,
// which contains GBK; a byte that is no part of a character is read as
// U+FFFD, and `clean` (when given) says whether every byte was read.
QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes, bool *clean = nullptr);
