#include "SmsDevice.h"

#include <QRegularExpression>
#include <QTimer>

void SimulatedDevice::send(qint64 id, const QString &number, const QString &text)
{
    Q_UNUSED(text);
    static const QRegularExpression digits(QStringLiteral("^\\+?\\d+$"));
    const bool ok = digits.match(number.trimmed()).hasMatch();
    // Answered from the event loop, as a device would.
    QTimer::singleShot(0, this, [this, id, ok] { emit sent(id, ok); });
}

QString SimulatedDevice::description() const
{
    return QStringLiteral("模拟短信设备");
}
