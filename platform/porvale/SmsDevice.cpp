/*
 * Shared ready-state bookkeeping for every device, and the sending of the two devices that never
 * touch hardware.
 */
#include "SmsDevice.h"

#include <QRegularExpression>
#include <QTimer>

void SmsDevice::setReady(bool ready, const QString &problem)
{
    const QString p = ready ? QString() : problem;
    // A problem counts only while the device is not ready, so readyChanged fires just when the
    // pair really changes.
    if (ready == m_ready && p == m_problem)
        return;
    m_ready = ready;
    m_problem = p;
    emit readyChanged(ready, p);
}

void SimulatedDevice::send(qint64 id, const QString &number, const QString &text)
{
    Q_UNUSED(text);
    static const QRegularExpression digits(QStringLiteral("^\\+?\\d+$"));
    // After trimming, "+123" counts as sent, and "12-3" or an empty number as failed.
    const Result r = digits.match(number.trimmed()).hasMatch() ? Result::Sent : Result::Failed;
    // Answered from the event loop, as a device would.
    QTimer::singleShot(0, this, [this, id, r] { emit sent(id, r); });
}

QString SimulatedDevice::description() const
{
    return QStringLiteral("模拟短信设备");
}

void MissingDevice::send(qint64 id, const QString &, const QString &)
{
    QTimer::singleShot(0, this, [this, id] { emit sent(id, Result::NotSent); });
}
