#pragma once

#include <QByteArray>
#include <QString>

// GBK, the code page of the studio's older Windows workstations: their
// Config.ini lines speak it (the link to the companion SMS program speaks
// GB18030, which holds GBK unchanged).
//
// Characters GBK has no code for are written as "?". Reading takes GB18030,
// which contains GBK; a byte that is no part of a character is read as
// U+FFFD, and `clean` (when given) says whether every byte was read.
QByteArray toGbk(const QString &text);
// GB18030: GBK's bytes for every character GBK has, and a four-byte code
// for every other Unicode character (emoji included), so nothing is lost.
// The link to the companion SMS program speaks it.
QByteArray toGb18030(const QString &text);
QString fromGbk(const QByteArray &bytes, bool *clean = nullptr);
