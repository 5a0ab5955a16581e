#pragma once
// The far ends of the drive's direct links: its USB port (MODBUS ASCII frames in bulk
// transfers, replies of at most 64 bytes on endpoint 0x81, or 0x82 for writes to endpoint 2,
// and the start-up control transfer) and the USB-SPI adapter (16-byte frames). Each listens
// on a user-only local socket that the console's simulator back end connects to and answers
// from the drive's register image, with the drive's own command-word handling.

#include "spiframe.h"

#include <array>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class DriveSim;
class QLocalServer;
class QLocalSocket;
class QTimer;

class DirectFarEnd : public QObject
{
    Q_OBJECT

public:
    // `name` is "usb" or "spi": the socket's role and the prefix of its commands; `lateMs`:
    // how long after its request a late answer goes out, past the console's wait.
    DirectFarEnd(const QString &name, int lateMs, DriveSim *drive, QObject *parent = nullptr);
    ~DirectFarEnd() override;

    bool listen(const QString &path, QString *error);

    // True for the lines `command` answers: the name alone or followed by arguments.
    bool handles(const QString &line) const;
    // NAME: "ok requests N control N connected N late N" (late: replies held back, not yet
    // sent); NAME unplug: drops every console (the
    // device is pulled out); NAME silent on|off: takes requests but answers none; NAME refuse
    // on|off: answers every write with an exception (device failure) and leaves the register
    // as it was; NAME log:
    // "ok" and the requests taken since the last log, each as function, register and count
    // or value ("03:1005:0002"), oldest first; NAME refuse ADDR N: the next N requests for
    // register ADDR are refused (an exception reply on USB, an idle line on USB-SPI); NAME
    // late ADDR N: the next N requests for register ADDR are answered only after the
    // console's read has given up on them, and the replies to later requests wait behind;
    // spi misecho ADDR N: the next N writes of register ADDR are stored but echoed with
    // another value (the lowest bit of the echoed value's second byte flipped);
    // usb transfers: "ok" and the console's USB transfers since the last call with the
    // time-out it allowed each, oldest first: "CTL:C0:0E:0001:0000:0001:1000" (a control
    // transfer: request type, request, value, index, length, time-out), "W:01:16:06:100F" (a
    // bulk write: endpoint, time-out, and the function and register of the frame it carries),
    // "R:81:18" (a bulk read).
    QString command(const QString &line);

protected:
    // Takes complete requests off `in` and writes their answers to `socket`.
    virtual void take(QLocalSocket *socket, QByteArray &in) = 0;

    // Whether a request of `function` is answered with an exception ("refuse on").
    bool refusesWrite(int function) const;
    // Notes a request for the log; the log keeps the latest requests only.
    void note(int function, int address, int countOrValue);
    // True when a request for `address` is to be refused; counts the refusal.
    bool refusesAddress(int address);
    // Writes `bytes`, the answer to a request for `address`, to `socket`: now, or late when
    // the request is to be answered late or a late answer on the same `lane` (the reply
    // endpoint) is still held.
    void answer(QLocalSocket *socket, int lane, int address, const QByteArray &bytes);
    // Called once `bytes` of answer() went out on `lane` of `socket`.
    virtual void delivered(QLocalSocket *, int) {}
    // Called when a console has gone.
    virtual void forget(QLocalSocket *) {}
    // Whether an answer for `lane` of `socket` is held back, and then how long until it goes.
    bool holds(QLocalSocket *socket, int lane) const;
    int heldDueInMs() const;

    DriveSim *m_drive;
    bool m_silent = false;
    bool m_refuseWrites = false;
    QStringList m_log;
    int m_requests = 0;
    int m_controls = 0;
    int m_refuseAddress = -1;
    int m_refuseCount = 0;
    QStringList m_transfers;
    int m_misechoAddress = -1;
    int m_misechoCount = 0;

private:
    struct Held
    {
        QPointer<QLocalSocket> socket;
        int lane;
        QByteArray bytes;
    };
    void sendHeld();

    QString m_name;
    QLocalServer *m_server;
    QVector<QLocalSocket *> m_clients;
    int m_lateAddress = -1;
    int m_lateCount = 0;
    int m_lateMs;
    QVector<Held> m_held;
    QTimer *m_lateTimer;
};

class UsbFarEnd : public DirectFarEnd
{
public:
    explicit UsbFarEnd(DriveSim *drive, QObject *parent = nullptr);

protected:
    void take(QLocalSocket *socket, QByteArray &in) override;
    void delivered(QLocalSocket *socket, int lane) override;
    void forget(QLocalSocket *socket) override;

private:
    // Notes a transfer for the transfers log, which keeps the latest only.
    void noteTransfer(const QString &transfer);
    // A bulk read of `endpoint` with `ms` to wait: its data has gone or will go within the
    // wait, or the console is told at once that none comes in time.
    void readAnnounced(QLocalSocket *socket, quint8 endpoint, quint32 ms);

    // Per reply endpoint (0x81, 0x82) of a console: answers sent that no read has taken yet,
    // and reads waiting for an answer that goes within their wait.
    struct Lane
    {
        int unread = 0;
        int waiting = 0;
    };
    QHash<QLocalSocket *, std::array<Lane, 3>> m_lanes;

    QByteArray m_frames[3]; // MODBUS text received on endpoints 1 and 2, not yet a frame
    // The announced time-out of the next control transfer and of the next bulk write.
    quint32 m_controlTimeout = 0;
    quint32 m_writeTimeout = 0;
};

class SpiFarEnd : public DirectFarEnd
{
public:
    explicit SpiFarEnd(DriveSim *drive, QObject *parent = nullptr);

protected:
    void take(QLocalSocket *socket, QByteArray &in) override;

private:
    // False when the request is not for a served station or the drive refuses it.
    bool answerFrame(const spiframe::SpiFrame &request, spiframe::SpiFrame *reply);
};
