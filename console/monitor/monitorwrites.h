#pragma once
// The monitor's writes that went out and that the drive has not confirmed yet. A write is
// confirmed by the reply that echoes its frame (function, register and, for one register, the
// value); it fails when the link gives it up (the drive refused every try), the link breaks or
// no echo came in time. Several
// writes of one box may wait at once: each echo confirms the oldest it matches, so none is
// replaced by the next. No widgets: the monitor and the tests call this directly.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

namespace monitorwrites {

// The entry boxes a write comes from.
enum Field {
    Setpoint1 = 1, // set-point kinds 1 to 6 are fields 1 to 6
    Setpoint6 = 6,
    CurrentLimit = 7,
    SpeedLimit = 8,
    Throttle = 9,
    MotorOffset = 10,
};

struct Write
{
    int field = 0;
    QByteArray echo; // the start of the frame that the drive's echo repeats
    QString address; // register, four upper-case hex digits
    QString tableText; // what the register's table cell shows once confirmed
    long long value = 0;
    qint64 sentAtMs = 0;
};

// The part of a MODBUS ASCII write frame that its echo repeats: station, function, register
// and the value (function 06) or the register count (function 10).
QByteArray echoOf(const QByteArray &frame);

class AwaitedWrites
{
public:
    // A last resort: a broken link or a write given up is reported at once. Longer than an EEPROM
    // save, which may hold the line for 8 s before a write queued behind it leaves.
    static constexpr qint64 EchoTimeoutMs = 12000;

    void add(const Write &write);
    // The oldest write that `frame` answers, removed: `frame` is the drive's echo, or the
    // frame the drive refused.
    bool take(const QByteArray &frame, Write *write);
    // The oldest write to register `address`, removed: the link gave it up.
    bool takeOldestTo(const QString &address, Write *write);
    // Writes sent EchoTimeoutMs or more before `nowMs`, removed.
    QVector<Write> takeExpired(qint64 nowMs);
    QVector<Write> takeAll();
    bool isEmpty() const { return m_writes.isEmpty(); }
    int size() const { return m_writes.size(); }

private:
    QList<Write> m_writes;
};

} // namespace monitorwrites
