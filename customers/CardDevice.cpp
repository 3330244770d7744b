#include "CardDevice.h"

#include "CardLibrary.h"
#include "UiServices.h"

#include <QWidget>

namespace {

// The card device library loaded by the program at start (a device that is
// not connected when there is none).
class Hce300Device final : public CardDevice
{
public:
    int write(int track, const QByteArray &text) override { return CardLibrary::write(track, text.constData()); }
    int reset(int port) override { return CardLibrary::reset(port); }
};

CardDevice *&installed()
{
    static CardDevice *device = nullptr;
    return device;
}

} // namespace

CardDevice &CardDevice::instance()
{
    static Hce300Device device;
    return installed() ? *installed() : device;
}

void CardDevice::install(CardDevice *device)
{
    installed() = device;
}

QByteArray CardWriting::cardBytes(const QString &number)
{
    return number.toLocal8Bit();
}

int CardWriting::writeButton(QWidget *parent, const QString &number, QWidget *numberBox)
{
    UiServices &ui = UiServices::instance();
    if (number.trimmed().isEmpty()) {
        ui.error(parent, QStringLiteral("卡号不能为空！"), QStringLiteral("错误"));
        if (numberBox && numberBox->isEnabled())
            numberBox->setFocus();
        return 1;
    }
    // The device takes at most 255 characters; a longer number would be cut
    // and the card would carry another number.
    if (number.size() > MaxCardText) {
        ui.error(parent, QStringLiteral("卡号不能超过255个字符！"), QStringLiteral("错误"));
        return 1;
    }
    const int result = CardDevice::instance().write(2, cardBytes(number));
    ui.information(parent, result == 0 ? QStringLiteral("写卡成功！") : QStringLiteral("写卡失败！"));
    return result;
}
