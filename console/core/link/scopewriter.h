#pragma once
// The scope writer builds the oscilloscope's writes over the register link and decides what
// goes out when: the test-waveform registers as single writes, the four channel contents as
// one transfer on its own timer, and the command-word bit of the curve test.
// Every write the hub queued is answered by the drive's echo; the oscilloscope hears of each
// outcome from the write ledger, which follows the writes to their end. On direct USB and
// USB-SPI each tick sends one write and takes its echo at once. What it needs of the link
// (sending, the poll timer, the ledger) comes through ScopeWriterHost.

#include <QByteArray>
#include <QObject>
#include <QString>

#include "linkreply.h"
#include "scopewrites.h"
#include "scopewriterhost.h"

class Edition;
class ParameterTable;
class QTimer;
class ScopeWriterHost;

class ScopeWriter : public QObject
{
    Q_OBJECT

public:
    ScopeWriter(ScopeWriterHost &host, ParameterTable &table, const Edition &edition,
                QObject *parent = nullptr);

    // Makes the channel-content timer, stopped, its tick connected.
    void createTimer();
    void stopTimer();

    // The channel contents, written in four steps; on a direct link a transfer whose steps
    // still go out must end first.
    bool scopeContentWriteRunning() const;
    void startScopeContentWrite(const int codes[4]);
    // One function-06 write of `value` (16 bits, two's complement) to register `reg`, sent at once.
    void sendSingleWrite(int reg, int value);
    // Puts `value` into the table cell of the test waveform's word, sampling time, peak or
    // last value for index 1..4; sends nothing.
    void setCurveTestValue(int index, QString value);
    // Writes a whole command word that a command bit was set or cleared in: sent at once
    // through the hub, one per tick directly, its echo reported to the oscilloscope.
    void writeCommandWord(int reg, quint16 word);

    // The channel-content timer's tick.
    void set_time10();
    // A channel-content write answered, with the verdict given where its reply came in.
    void handleOSC_Data(LinkReply::Verdict verdict);
    // The step a hub reply of the channel-content class carried.
    void noteReplyStep(int step);

private:
    friend class LinkProbe;

    // The link broke during the channel-content transfer.
    void runScopeFailureSteps();
    // Expects the echo of the frame a timer has just queued, when it was queued.
    void awaitScopeEcho(int timer, int pendingBefore, const QByteArray &frame, int what);
    // The channel-content transfer ended so.
    void endContentTransfer(bool ok);

    ScopeWriterHost &m_host;
    ParameterTable &m_table;
    const Edition &m_edition;

    QTimer *m_timer10 = nullptr;
    // Step 1..4 of the channel-content transfer; 5 once done.
    int m_setTimer10_flag = 0;
    // Content codes 0..7 of Vout0..Vout3, written to their registers by set_time10.
    int m_oscChannelContentCodes[4] = {0, 0, 0, 0};
    // The channel-content write last built.
    QByteArray m_oscWriteFrame;
};
