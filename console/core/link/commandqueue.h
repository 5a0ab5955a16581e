#pragma once
// The command queue holds each command and write a window asks for until its timer's tick
// sends it, and follows it until the drive confirms it or the link gives it up.
//
// The drive link's command queue: the pending commands of the command timer (m_timer5), the
// prepared write, DI/DO runs, configuration writes and alarm reads of the write timers
// (m_timer6 to m_timer9), each waiting for its tick. A request waits behind one still waiting
// and never replaces it; once sent, what becomes of it is kept in the write ledger: it counts
// as done only on the drive's echo, and one the link gave up on is withdrawn from the hub
// rings and never goes out later.
// The link sends the frames and decodes the replies; the queue decides what goes out when.
// It reaches the link only through its host (commandqueuehost.h), and tells it of confirmed
// configurations and read-back registers by its signals.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include "linkreply.h"
#include "linkscheduler.h"
#include "linktransport.h"
#include "monitorupdate.h"
#include "writeledger.h"

class CommandQueueHost;
class QTimer;

class CommandQueue : public QObject
{
    Q_OBJECT

public:
    // `host` outlives the queue.
    CommandQueue(CommandQueueHost &host, QObject *parent);

    // What each write timer holds. The values are the step fields of the hub packets (and,
    // for a configuration write or a DI/DO run, what its window asks for).
    // The prepared-write timer: one register, or two.
    enum class PreparedWrite { None = 0, OneRegister = 1, TwoRegisters = 2 };
    // The DI/DO timer: a run of DI assignments, or of DO functions.
    enum class RunWrite { None = 0, DiAssignments = 1, DoFunctions = 2 };
    // The configuration timer: one register, both command words, the start mode for external
    // DI control or for software commands, or the download's calibration read.
    enum class ConfigStep {
        None = 0,
        OneRegister = 1,
        CommandWords = 2,
        ExternalDiStart = 3,
        SoftwareStart = 4,
        CalibrationRead = 5,
    };
    // The alarm timer: the warning and fault masks, then the fault-lock mask.
    enum class AlarmStep { None = 0, Masks = 1, FaultLock = 2 };

    // A pending command of the command timer, with its own values.
    struct Command
    {
        int code = 0;
        int data = 0;
        QString text;
        int operationMode = 0;
    };
    // One configuration write of the single-write timer.
    struct ConfigWrite
    {
        ConfigStep flag = ConfigStep::None;
        int address = 0;
        int data = 0;
        QString text;
    };
    // A DI (flag 1) or DO (flag 2) run of the DI/DO window.
    struct DiDoRun
    {
        int flag = 0;
        QString data;
        QString rowFlags;
    };

    // Makes the write timers, stopped, their ticks connected.
    void createTimers();
    void stopTimers();

    // ---- commands ----
    // Starts command `code` with the values of the one last loaded; queued behind one still
    // waiting.
    void startCommand(int code);
    // The same with the command's own values, so that a command still waiting keeps its own.
    // `timeoutEntry` picks the reply time-out the command waits when it starts now. False when
    // the very same request still waits for its tick: that one frame goes out and answers both.
    bool queueCommand(const Command &request, int timeoutEntry = 0);
    // A command stored and started, not sent yet (on the hub the timer stops once it is sent).
    bool commandWaiting() const;
    Command currentCommand() const;
    // A command whose reply did not confirm it goes again, without displacing a newer one;
    // one the drive keeps refusing is reported and given up (true) so that polling resumes.
    void rearmCommand(int code);
    bool giveUpRefusedCommand(int code);
    // The drive confirmed a command: polling resumes; the timer may hold the next.
    void commandConfirmed();
    // The save's echo came (`resumeInterval` the command timer's interval from now on), or a
    // reply that did not confirm it (`code` its command).
    void saveConfirmed(int resumeInterval);
    void saveUnconfirmed(int code);
    // The direct links wait seconds for a reply while a save is on its way.
    bool awaitingSave() const { return m_usbReplyWait == 2; }

    // ---- the prepared write ----
    // Hands a finished frame to the write timer; false (with a message) when one still waits
    // that could not go first.
    bool handOverPreparedWrite(const QByteArray &frame, bool twoRegisters);
    // A single-register write through the timer, after one still waiting for its tick.
    void writePreparedSingle(const QByteArray &frame);
    void sendPreparedSingleNow(const QByteArray &frame);
    // The prepared frame, taken: it never goes out.
    QByteArray takePreparedFrame();
    void clearPreparedWrite();

    // ---- DI/DO runs, configuration writes, alarm reads ----
    void queueDiDoRun(const DiDoRun &run);
    void queueConfigWrite(const ConfigWrite &request);
    // Writes waiting for the configuration timer's tick leave now; then `reg` gets `word`.
    void flushConfigWrites();
    void sendConfigWordNow(int reg, quint16 word);
    void startTimer8();
    void readAlarmMasks();
    // The alarm read's masks are in: the fault-lock mask is read next; or it is done.
    void alarmMasksRead() { m_setTimer9_flag = AlarmStep::FaultLock; }
    void alarmReadDone();
    // The download's calibration read repeats at the configuration timer's ticks.
    void startCalibrationReads();
    void endCalibrationReads();
    bool calibrationReading() const { return m_setTimer8_flag == ConfigStep::CalibrationRead; }

    // ---- replies ----
    // Class 5..10 hub reply: takes what it answers off the awaited list and judges it against
    // that frame. False for a repeated echo of the write answered last, which answers nothing
    // and is not dispatched again.
    bool takeAwaitedEcho(int timer, const QByteArray &reply);
    // The frame whose reply is being dispatched (hub link), and the verdict on that reply.
    QByteArray echoedFrame() const { return m_echoedFrame; }
    LinkReply::Verdict echoVerdict() const { return m_echoVerdict; }
    // The step fields of a class 7/8 or class 9 hub reply.
    void noteReplyStep(int step) { m_replyStep = step; }
    void noteAlarmStep(int step) { m_setTimer9_flag = AlarmStep(step); }
    // A write timer's reply, judged already: what follows the drive's verdict.
    void answerPreparedWrite(LinkReply::Verdict verdict);
    void answerConfigWrite(LinkReply::Verdict verdict);
    void answerRunWrite(LinkReply::Verdict verdict);
    // The drive refused the alarm read of `kind` being dispatched: asked again, as a refused
    // write is sent again, and at the refusal limit reported and ended.
    void alarmReadRefused(int kind);
    // The hub write whose refusal is being dispatched goes again, up to the refusal limit;
    // false when it is given up or cannot leave, and its writer must be told.
    bool sendRefusedAgain(int timer, int kind, int step);
    // The drive echoed the command its reply answers.
    void commandEchoed() { ledger().commandEchoed(); }

    // ---- failures ----
    // True (and the tick ends) when the link is broken.
    bool refuseBrokenLink(QTimer *own);
    void reportWriteFailed(int timer);
    // A write or read of timer `timer` that no echo confirmed: the windows show it.
    void reportFrameFailed(int timer, const QByteArray &frame);
    // The link broke: every write still awaiting its echo has failed. The queued ones are
    // withdrawn; the one that went out is read back once the link is up again, unless the hub
    // said it never did (`commandUnsent`).
    void reportLostWrites(bool commandUnsent = false);
    // Poll tick with the link up: sends the next read-back when no write is on its way.
    void sendWriteReadBack();
    // The same on a direct link, one read at a time, the next once the one before is
    // answered; a read the drive refuses is asked at a few ticks and then no more.
    void sendDirectReadBack();
    // The reply of a read-back sent at `step`: the drive's words go into the table and to the
    // windows. A reply that does not answer the read in flight is ignored.
    void handleWriteReadBack(int step, const QByteArray &reply);
    // Registers a window wants as the drive holds them, one word each, read as read-backs.
    void queueRegisterReads(const QStringList &addresses);

    // A direct link's answer to a request sent, after its dispatch, with the verdict on it:
    // a direct read-back's moves the read-backs on.
    void takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool decoded,
                    bool confirmed);

    // The timers' ticks.
    void set_time5();
    void set_time6();
    void set_time7();
    void set_time8();
    void set_time9();

signals:
    // The drive confirmed a configuration write, a DI/DO run or a start-mode write.
    void configDone(monitorupdate::ConfigDone done);
    // A lost write's register, read back: `hex` is what the drive holds.
    void registerReadBack(const QString &address, const QString &hex);

private:
    friend class LinkProbe;

    void loadCommand(const Command &request);
    // The tick goes on: the link is not broken and a way is in use.
    bool checkTick(QTimer *own);
    bool loadNextDiDoRun();
    bool loadNextConfigWrite();
    void finishRunWrite(LinkReply::Verdict verdict);
    // A run's row the drive refused to the limit: failed, and its register read back.
    void giveUpRunRow(const QByteArray &frame);
    // The rows of the run held from row `from` on, and (`backlogToo`) those of the runs queued
    // behind it, will never go out: each is told given up.
    void giveUpRunRows(int from, bool backlogToo);
    // The frame of configuration write `step`; empty for none or the calibration read.
    QByteArray configWriteFrame(ConfigStep step) const;
    // Whether the configuration timer holds a write still to send.
    bool configWriteWaiting() const;
    // The registers of the command waiting for the command timer's tick and of those queued
    // behind it, now given up.
    QStringList takeWaitingCommands();
    // The hub rings drop what the ledger marks given up, and the requests of the table
    // transfer, which ends with the link; the write in flight among them has an unknown fate
    // and its registers are read back.
    void withdrawLostWrites(bool commandUnsent);
    void readBackAnswered(const LinkTransport::Request &request, const LinkTransport::Reply &reply,
                          bool confirmed);
    // Where every write's state and outcome is kept.
    WriteLedger &ledger();
    // The timer's request has left (or is given up): its hold on polling ends in the same tick.
    void resumePolling(QTimer *own);
    // The name each write timer holds polling under.
    LinkScheduler::Hold holdOf(const QTimer *own) const;
    LinkScheduler &scheduler() const;
    // The prepared write goes nowhere: a table write waiting for it has failed.
    void dropPreparedWrite();

    CommandQueueHost &m_host;

    QTimer *m_timer5 = nullptr;
    QTimer *m_timer6 = nullptr;
    QTimer *m_timer7 = nullptr;
    QTimer *m_timer8 = nullptr;
    QTimer *m_timer9 = nullptr;

    int m_setTimer5_flag = 0;
    int m_setTimer5_data = 0;
    QString m_setTimer5_text;
    int m_operationModeData = 0;
    // Commands asked for while another waits for its tick: sent after it, in order.
    QList<Command> m_commandBacklog;
    // 2 while the direct links wait for a save's reply, 5 otherwise.
    int m_usbReplyWait = 5;
    // A direct read-back is on the line.
    bool m_readBackOut = false;

    PreparedWrite m_setTimer6_flag = PreparedWrite::None;
    QByteArray m_timer6SendOneData;
    QByteArray m_timer6SendTwoData;

    RunWrite m_setTimer7_flag = RunWrite::None;
    QString m_setTimer7_data;
    QString m_setTimer7_strFlag;
    int m_setTimer7_index = 0;
    QList<DiDoRun> m_diDoBacklog;

    ConfigStep m_setTimer8_flag = ConfigStep::None;
    int m_setTimer8_address = 0;
    int m_setTimer8_data = 0;
    QString m_setTimer8_text;
    QList<ConfigWrite> m_configBacklog;

    AlarmStep m_setTimer9_flag = AlarmStep::None;

    // The frame whose reply is being dispatched (hub link), and the verdict on that reply.
    QByteArray m_echoedFrame;
    LinkReply::Verdict m_echoVerdict = LinkReply::Verdict::NoRequest;
    // The step field of the class 7 or 8 reply being dispatched; the timers' own flags may
    // already hold the next request.
    int m_replyStep = 0;


};
