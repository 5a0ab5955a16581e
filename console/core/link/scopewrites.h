#pragma once
// The oscilloscope's register writes over the register link: which registers its controls
// write, how the test-waveform word 10D0 takes a waveform or a period, the value ranges, and
// the ledger of writes still waiting for the drive's echo.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

namespace scopewrites {

// The registers of the two-axis drive's scope controls. The content registers of Vout0..3.
constexpr int kContentRegisters[4] = {0x1048, 0x104A, 0x104C, 0x104E};
// Test waveform: 10D0 waveform and periods, 10D1 sampling time, 10D2 peak, 10D3 valley.
constexpr int kCurveTestRegisters[4] = {0x10D0, 0x10D1, 0x10D2, 0x10D3};
// What the outcome of the channel-content transfer is reported as.
constexpr int kContentTransfer = 0x1048;
constexpr int kCommandWord2 = 0x1002;

// "10D0".."10D3" for index 1..4; empty otherwise.
QString curveTestAddress(int index);
// Register address as four upper-case hexadecimal digits.
QString addressText(int reg);

// 10D0's text with the waveform digit (the text before ":" of a waveform item) as its fourth
// digit, or the period 1..10 as one hexadecimal digit in its third. A text shorter than four
// digits is padded with zeros in front first.
QString withWaveform(const QString &word, const QString &waveformItem);
QString withPeriod(const QString &word, int period);

// Whether a typed value may be written to 10D1 (1..65534), 10D2 or 10D3 (-32767..32766);
// index 2..4 as for the table.
bool curveTestValueInRange(int index, int value);
// A Vout4/Vout5 register address the drive can stream.
bool isStreamAddress(int address);

// The function-06 echo repeats the request: station, function, register and value.
bool isEchoOf(const QByteArray &sent, const QByteArray &reply);

// Writes sent for the oscilloscope and not answered yet. Writes of one group (the four
// content writes) are answered together: the group's outcome comes with its last write.
class Ledger
{
public:
    struct Outcome
    {
        int what = 0;
        bool ok = false;
    };

    // `what` is reported with the outcome; a group's writes share `group` (0: on its own).
    void add(const QByteArray &frame, int what, int group = 0, bool lastOfGroup = true);
    int newGroup() { return ++m_lastGroup; }
    // The reply to `sent`; true with the outcome when it completes a write or a group.
    bool answer(const QByteArray &sent, const QByteArray &reply, Outcome *outcome);
    // Everything still awaited failed (the link broke); one outcome per write or group.
    QList<Outcome> failAll();
    bool isEmpty() const { return m_entries.isEmpty(); }

private:
    struct Entry
    {
        QByteArray frame;
        int what;
        int group;
        bool last;
    };
    QList<Entry> m_entries;
    QSet<int> m_failedGroups;
    int m_lastGroup = 0;
};

} // namespace scopewrites
