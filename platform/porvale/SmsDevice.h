#pragma once

#include <QObject>
#include <QString>

// What the companion SMS program sends and receives through: a GSM modem or
// the simulated device. Sends are answered with sent() in the order asked;
// incoming SMS arrive as received().
class SmsDevice : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the device; false (with errorText()) when it cannot be used.
    virtual bool open() = 0;
    virtual void send(qint64 id, const QString &number, const QString &text) = 0;
    virtual QString description() const = 0;
    QString errorText() const { return m_error; }

signals:
    void sent(qint64 id, bool ok);
    void received(const QString &number, const QString &text);
    // Something worth showing in the program's window.
    void note(const QString &text);

protected:
    QString m_error;
};

// The device of a studio without a modem: every message to a number made of
// digits (an optional leading "+") counts as sent, anything else as failed.
// Nothing is ever received.
class SimulatedDevice : public SmsDevice
{
    Q_OBJECT
public:
    using SmsDevice::SmsDevice;
    bool open() override { return true; }
    void send(qint64 id, const QString &number, const QString &text) override;
    QString description() const override;
};
