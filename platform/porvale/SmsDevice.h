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

    // A message as the SIM held it: sender, text, the network's time stamp
    // ("yy/MM/dd,hh:mm:ss+zz"), and for a part of a long message its
    // concatenation header (reference, count, number from 1).
    struct Incoming
    {
        QString number, text, stamp;
        int reference = 0, count = 1, part = 1;
    };

    using QObject::QObject;

    // Starts the device; it reports readyChanged when it can send.
    virtual void open() = 0;
    virtual void send(qint64 id, const QString &number, const QString &text) = 0;
    virtual QString description() const = 0;

    bool isReady() const { return m_ready; }
    // Why the device cannot send (empty while it is ready).
    QString problem() const { return m_problem; }
    // A receiver of received() that could not keep the message safe says so
    // while handling it: the device leaves it on the SIM (read again later).
    void keepOnSim() { m_keepOnSim = true; }
    // Why the message sent() just reported did not go (the modem's error);
    // valid while sent() is being handled.
    QString failure() const { return m_failure; }

signals:
    void sent(qint64 id, SmsDevice::Result result);
    // Handled at once (a direct connection): the device deletes the message
    // from the SIM only after every receiver returned, so a receiver that
    // must keep it safe writes it before it returns.
    void received(const SmsDevice::Incoming &message);
    // Something worth showing in the program's window.
    void note(const QString &text);
    void readyChanged(bool ready, const QString &problem);

protected:
    void setReady(bool ready, const QString &problem = {});
    void setFailure(const QString &reason) { m_failure = reason; }
    // After received(): whether a receiver asked to keep it (and clears that).
    bool takeKeepOnSim()
    {
        const bool keep = m_keepOnSim;
        m_keepOnSim = false;
        return keep;
    }

private:
    bool m_ready = false;
    QString m_problem;
    QString m_failure;
    bool m_keepOnSim = false;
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
