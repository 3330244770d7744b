#pragma once

#include <QObject>
#include <QString>

// What the companion SMS program sends and receives through: a GSM modem or
// the simulated device. Sends are answered with sent(); incoming SMS arrive
// as received(). A device is ready or not (with the reason), and says so
// whenever that changes.
class SmsDevice : public QObject
{
    Q_OBJECT
public:
    enum class Result {
        Sent,    // the network took every part
        Failed,  // refused; nothing left the device
        Unknown, // the device had the message and its answer was lost
        NotSent, // the device could not take it (not ready, went away)
    };
    Q_ENUM(Result)

    using QObject::QObject;

    // Starts the device; it reports readyChanged when it can send.
    virtual void open() = 0;
    virtual void send(qint64 id, const QString &number, const QString &text) = 0;
    virtual QString description() const = 0;

    bool isReady() const { return m_ready; }
    // Why the device cannot send (empty while it is ready).
    QString problem() const { return m_problem; }

signals:
    void sent(qint64 id, SmsDevice::Result result);
    void received(const QString &number, const QString &text);
    // Something worth showing in the program's window.
    void note(const QString &text);
    void readyChanged(bool ready, const QString &problem);

protected:
    void setReady(bool ready, const QString &problem = {});

private:
    bool m_ready = false;
    QString m_problem;
};

// The device of a demo or a test, only when asked for by name: every message
// to a number made of digits (an optional leading "+") counts as sent,
// anything else as failed. Nothing is ever received.
class SimulatedDevice : public SmsDevice
{
    Q_OBJECT
public:
    using SmsDevice::SmsDevice;
    void open() override { setReady(true); }
    void send(qint64 id, const QString &number, const QString &text) override;
    QString description() const override;
};

// No device can be used (no Config.ini, no port set): it is never ready, and
// says why. Nothing is ever sent through it.
class MissingDevice : public SmsDevice
{
    Q_OBJECT
public:
    MissingDevice(QString reason, QObject *parent = nullptr) : SmsDevice(parent), m_reason(std::move(reason)) {}
    void open() override { setReady(false, m_reason); }
    void send(qint64 id, const QString &, const QString &) override;
    QString description() const override { return m_reason; }

private:
    QString m_reason;
};
