#pragma once

#include <QString>
#include <functional>

class QWidget;

// The magnetic card reader/writer as the card windows use it: write a text to
// a track (returns after a card was swiped through the armed writer; 0 when
// written, otherwise the device's error code) and reset the device (0 reset,
// -10 the device could not be opened, anything else: it cannot be opened).
// Reading needs no call: a swipe arrives as typed text followed by Enter.
class CardDevice
{
public:
    virtual ~CardDevice() = default;
    virtual int write(int track, const QByteArray &text) = 0;
    virtual int reset(int port) = 0;

    // The installed device: the HCE300 library unless another was installed.
    static CardDevice &instance();
    // The caller keeps ownership; nullptr restores the default.
    static void install(CardDevice *device);
};

// The card-writing buttons ("写磁卡" of the customer window, "写入磁卡" of order
// registration) share this: an empty (trimmed) number shows "卡号不能为空！"
// and puts the focus in the number box when it is enabled; otherwise the
// number is written to track 2 and "写卡成功！" or "写卡失败！" is shown.
// Returns the device's result, or 1 when nothing was written.
namespace CardWriting {
constexpr int MaxCardText = 255;
int writeButton(QWidget *parent, const QString &number, QWidget *numberBox);
// The bytes written for a card text (the text as typed).
QByteArray cardBytes(const QString &number);
}
