#pragma once

// The drive link is the one object windows ask to talk to the drive: it owns the link path,
// the hub client and packet rings, the link timers and the scheduler that keeps the poll timer
// and the failure count (linkscheduler.h), and hands the rest to its parts. The direct USB and USB-SPI links (directlinks.h), the table transfer (whole-table
// read and download), the command queue (commandqueue.h), the reply dispatcher
// (replydispatcher.h), the oscilloscope's writes (scopewriter.h) and the CAN dialogs' writes
// (candialogwriter.h) each keep their own state and reach the link only through their host
// interfaces, which it implements privately; none of them is its friend. The edition's
// profile and the drive's station are given to it by its owner. A hub reply goes from the
// client through parseHubMessage, as a LinkReply, to the reply dispatcher, which has the
// edition's decoders turn it into effects on cells and windows. It reaches the table through
// its data core and shows what a transfer needs through a LinkSink; windows call its public
// API.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

#include "commandqueue.h"
#include "linkpath.h"
#include "linkprofile.h"
#include "linkreply.h"
#include "linkscheduler.h"
#include "linktransport.h"
#include "monitorupdate.h"
#include "parametertable.h"
#include "refusalcount.h"
#include "scopewrites.h"
#include "writeledger.h"

class Edition;
class LinkSink;
class TableTransfer;
class MonitorLink;
class ScopeLink;
class WizardLink;
class CanSettingsLink;

class DriveLink : public QObject
{
    Q_OBJECT

public:
    // `edition` outlives the link; `station` is the drive's station address.
    DriveLink(ParameterTable &table, const Edition &edition, const QString &station, LinkSink *sink,
              QObject *parent = nullptr);
    ~DriveLink() override;

    // The station address every frame and hub message carries; the owner sets it again when
    // the user or the start-up arguments choose another drive.
    QString station() const { return m_station; }
    const Edition &edition() const { return m_edition; }
    void setStation(const QString &station) { m_station = station; }

    // Where transfers show progress, notices and boxes; tests put a recorder here.
    LinkSink *sink() const { return m_sink; }
    void setSink(LinkSink *sink) { m_sink = sink; }

    // What the link hands to the monitor, the oscilloscope's buffers, the wizard and the
    // wizard's CAN settings dialog goes to the window attached here; null detaches it.
    void attachMonitor(MonitorLink *monitor) { m_monitorLink = monitor; }
    void attachScope(ScopeLink *scope) { m_scopeLink = scope; }
    void attachWizard(WizardLink *wizard) { m_wizardLink = wizard; }
    void attachCanSettings(CanSettingsLink *canSettings) { m_canSettingsLink = canSettings; }

    LinkPath linkPath() const { return m_linkMode; }

    // ---- what windows ask of the link ----
    void setLinkPath(LinkPath path) { m_linkMode = path; }
    void setServerName(const QString &name) { m_serverName = name; }
    // Link failures counted since the last reply (twenty or more: broken).
    int linkFailureCount() const { return m_scheduler->failureCount(); }
    bool isReadingTable() const;
    bool isDownloading() const;
    bool isReadingOscData() const { return m_isReadingOscData; }
    // Starts the link the shell was started for: the hub's poll, or the USB device's opening.
    void startLink();
    // The RS-485 settings were applied: the hub link polls again at the new baud rate, with
    // the station claimed again.
    void useHubLink(int baudRate);
    // USB chosen in the link window: opens the device when asked to, and otherwise (or when
    // that fails) lets the supervision loop open it.
    void useUsbLink(bool openNow);
    // Opens the direct USB device or the USB-SPI adapter and polls through it; false (the
    // supervision loop then runs) when it does not open.
    bool openUsbDevice();
    bool openUsbSpiDevice();
    void closeUsbDevice();
    // The EEPROM save of window `source` (1 table window, 2 monitor, 3 wizard).
    void saveEeprom(int source);
    // The command a window stored goes out now, when one waits.
    void sendWaitingCommand();
    // The command of the last call again (monitor's buttons), or command `code`.
    void repeatCommand(int code);
    // The alarm masks' read.
    void readAlarmMasks();
    // Reads the DI/DO assignment block from the drive with the next poll cycle; its cells
    // then hold the drive's words and diDoAssignmentsRead follows. False when this link's
    // poll has no read of the block.
    bool readDiDoAssignments();
    // One single-register write of a window's field, through the prepared-write timer.
    void writePreparedSingle(const QByteArray &frame);
    // Reads each register (one word) from the drive, after the writes on their way, at the
    // poll's ticks: the table then holds the drive's word and registerReadBack tells it. False,
    // with nothing asked, on a link that cannot read them so (a broken link, none open).
    bool readRegisters(const QStringList &addresses);
    // A window's writes awaiting their outcome, kept in the write ledger: `owner` hands its
    // write of `word` to `address` (or the very `frame`) to timer `timer`; writeEnded carries
    // the returned id back with the write's outcome. A `deadlineMs` ends it as given up when
    // no outcome came by then.
    int expectWrite(const void *owner, int timer, const QString &address, quint16 word,
                    const QByteArray &frame = QByteArray(), int deadlineMs = 0);
    // The word of `owner`'s latest write of `address` still on its way; `fallback` when none is.
    quint16 latestWrittenWord(const void *owner, const QString &address, quint16 fallback) const;
    void forgetWrites(const void *owner);
    // The oscilloscope's channel contents, written in four steps; on a direct link a
    // transfer whose steps still go out must end first.
    bool scopeContentWriteRunning() const;
    void startScopeContentWrite(const int codes[4]);
    int nextOscReadProgress() { return m_oscReadProgress++; }

    // The table window's transfers, as its tool bar and stop button ask for them; the
    // table transfer runs them.
    TableTransfer *tableTransfer() const { return m_transfer; }
    // The whole-table read.
    void recTableModle();
    // The download of a workbook the user chooses, after the calibration check.
    void transferActionClick();
    // The factory initialisation table's download.
    void downloadInitTable();
    // "是否保存EEPROM数据？" and, on "是", the EEPROM save (asked from the table window).
    void eepActionClick();
    // The transfer stop button: ends a running table read or download.
    void on_pushButton_21_clicked();
    // Ends the whole-table read (also the start-up panel's stop button).
    void finishTableRead();
    // Table-read blocks and download echoes arrive with the hub replies; connected once the
    // windows that take replies before them are made.
    void connectTransfers();

    // A table write: the frame goes to the prepared-write timer and is confirmed by its own
    // echo; `id` comes back as the `what` of its outcome.
    // False (with a message) when a write still waits that could not go first.
    bool sendTableWrite(const QByteArray &frame, bool twoRegisters, int id);
    // Hands a finished frame to the write timer; false when one still waits that could not
    // go first.
    bool handOverPreparedWrite(const QByteArray &frame, bool twoRegisters);
    // Polling stops while a window prepares a write (true when it was polling), and goes on
    // when the write sends nothing; a part that holds polling keeps it off.
    bool holdPolling();
    void releasePolling();
    // Twenty failures or more: the link is broken.
    bool isLinkBroken() const { return m_scheduler->broken(); }
    // A table read, download or oscilloscope data read runs.
    bool transferRunning() const { return isReadingTable() || isDownloading() || m_isReadingOscData; }

    // A table is being opened, was not (cancelled), or was loaded: the status reads wait for
    // it, and after a load for the hold timer.
    void tableLoadStarted() { m_tableLoadMark = 5; }
    void tableLoadCancelled() { m_tableLoadMark = 0; }
    void tableLoaded();
    // After the table window opened a table: the status reads start over, and the monitor
    // follows the table when `refreshMonitor`.
    void refreshAfterTableOpened(bool refreshMonitor);

    // The block read passes the throttle and motor offset on to the monitor only while these
    // are set.
    void setFollowThrottle(bool follow);
    void setFollowMotorOffset(bool follow);
    // Work-mode names by mode number, as the table's registers give them.
    const QMap<int, QString> &workModeNames() const;


    // The poll and link timers are made once, by the table window that owns the table.
    void createTimers();
    // Closes the hub client, which releases the station and disconnects.
    void closeHubClient();
    // Register access by role for windows that show or set a role's register; a register the
    // loaded table lacks is skipped with a debug line.
    QString roleAddress(linkprofile::Reg role) const;
    QString roleValue(linkprofile::Reg role) const;
    bool storeValue(const QString &address, const QString &text);
    // The monitor's field, gauge, limit or lamp of a register, from its value text.
    void syncMonitorFromValue(const QString &address, const QString &text);

    // The command queue's requests (commandqueue.h), as windows hand them over.
    using Timer5Request = CommandQueue::Command;
    using Timer8Request = CommandQueue::ConfigWrite;
    using ConfigStep = CommandQueue::ConfigStep;
    using DiDoRun = CommandQueue::DiDoRun;
    // Starts command `code` as the callers' contract asks; queued behind one still waiting.
    void startCommand(int code);
    // The same with the command's own values; false when the very same request still waits
    // for its tick (that one frame answers both).
    bool queueCommand(const Timer5Request &request, int timeoutEntry = 0);
    void queueConfigWrite(const Timer8Request &request);
    void queueDiDoRun(const DiDoRun &run);
    // A command stored and started, not sent yet; the one loaded last.
    bool commandWaiting() const;
    Timer5Request currentCommand() const;
    // Null without a hub link.
    class AwaitedEchoes *awaitedEchoes() const;
    // Puts `text` into the register's table cell and writes it at once (prepared write): the
    // row's own conversion gives the register value, unless the text is hex already.
    // `sentFrame` gets the frame handed over, whose echo confirms the write; `awaitingEcho`
    // tells whether it went to the hub and now waits for that echo.
    bool writeTableRegister(const QString &address, const QString &text, bool textIsHex = false,
                            QByteArray *sentFrame = nullptr, bool *awaitingEcho = nullptr);
    // The CAN dialogs' row writes (candialogwriter.h). The busy guard's result: 0 when the
    // rows went out (or the choice writes nothing).
    int writeCanSettings(int choice, QString nodeAddress, QString bitRateCode, QString reportTime);
    int applyCanFunctionChoice(int choice);
    // Fills the CAN settings dialog from the table; layout 0..2 arranges and runs it.
    void loadCanDialogValues(int layout);
    // Shows a set value on the monitor's field and gauge, without drive traffic.
    void setMonitorSetpoint(int index, QString value);

private:
    // The hub link's own workings, the parts' and the probe's.
    class HubHost;
    struct HubHostDeleter
    {
        static void cleanup(HubHost *host);
    };
    // What the table transfer and the two writers may ask of the link.
    class PartsHost;
    struct PartsHostDeleter
    {
        static void cleanup(PartsHost *host);
    };
    // What the direct links may ask of the link; makeDirectLinks makes both, once.
    class DirectHost;
    struct DirectHostDeleter
    {
        static void cleanup(DirectHost *host);
    };
    void makeDirectLinks();
    // What the command queue may ask of the link (drivelink_queuehost.cpp).
    class QueueHost;
    struct QueueHostDeleter
    {
        static void cleanup(QueueHost *host);
    };
    // The command queue with its host, its signals connected to the link.
    CommandQueue *makeCommandQueue();
    // What the reply dispatcher may ask of the link; made with it, by makeDispatchHost.
    class DispatchHost;
    struct DispatchHostDeleter
    {
        static void cleanup(DispatchHost *host);
    };
    class ReplyDispatcherHost &makeDispatchHost();

    // Starts polling through the hub. Called directly, never by a button: as a slot its name
    // would make the form look for an "openSerial" widget.
    void on_openSerial_clicked();
    void connectTimers();
    void setReplyTimeouts(int baudRate);
    void createHubLink();
    // False when the packet was not queued (no hub link, or its ring is full).
    bool enqueueHubPacket(const QString &frame, int requestKind, int step, int transferClass,
                          int count);
    // One request on the way in use (the hub, USB or USB-SPI), answered as that way does;
    // false when nothing went out. The way's traits, null while no link polls.
    bool sendRequest(const LinkTransport::Request &request);
    const TransportTraits *transportTraits() const { return linktransport::traitsFor(m_linkMode); }
    // The hub's way, whichever way is in use; null until the hub link is made.
    LinkTransport *hubTransport() const;
    static QString toHex2(int value);
    QString rebuildHubPacket(const struct HubPacketRecord &record);
    // False when the line answers no request in flight: the resend stays due.
    bool parseHubMessage(const QString &line);
    // A hub reply, as its message carried it; `tableRead` for the table read's class.
    void dispatchHubReply(const LinkReply &reply, bool tableRead);
    // A write timer's reply (5 to 10), on any way, sent at `step`: what it answers is taken off
    // the ledger's awaited list and judged (`verdict`). False for a second echo of a write
    // resent, which changes nothing.
    bool takeWriteEcho(int timer, int step, const QByteArray &frame, LinkReply::Verdict *verdict);
    // That reply's dispatch is over: the writes following the echoed frame hear its verdict.
    void writeEchoDispatched(int timer, LinkReply::Verdict verdict);
    void handleLinkFailure(int cause);
    // The hub cannot be reached any more: it has gone and this console cannot reach it
    // again. Said at once, and again when the RS-485 link is chosen.
    void hubClosed();
    void tellHubClosed();
    // The hub turned the console away for room: said once; the client tries again.
    void hubFull();
    // The hub took the station claim: the first poll after the start goes now.
    void pollOnceStationTaken();
    void pollStatusGroup();
    class HubRings *hubRings() const;
    int resendThreshold() const;
    void setResendThreshold(int ticks);
    bool pollReplyPending() const;
    bool isConnectCalvenor() const;

    // Reply dispatch by request kind, status decoding and echo checks are the reply
    // dispatcher's (replydispatcher.h); these hand over to it for the direct links and the
    // other parts. Acts on the reply's kind for a reply of `link`; false when the kind ends
    // the dispatch without the closing steps.
    bool dispatchReplyKind(requestkind::ReplyLink link, const LinkReply &reply);

    // The calibration read's tick.
    void sendCalibrationRead();

    // The windows are told of a configuration the drive confirmed.
    void tellConfigDone(monitorupdate::ConfigDone done);
    // The work mode and set values shown from the table.
    void showWorkMode();

    // Register access for the reply dispatcher and the direct links.
    void storeShown(const QString &address, const QString &text);
    // The row's own conversion of a register text: what its table cell holds for it. The
    // register text itself when the table has no such row.
    QString rowConversion(const QString &address, const QString &hex) const;
    // The reply's word count against the words its read asked for (always true on USB-SPI).
    bool passesWordCount(const LinkReply &reply) const;
    // Moves the poll step and sub-step on after a decoded reply of `kind`.
    void advancePoll(int kind);

signals:
    void emitFlag1(int t_flag);
    // What the monitor shows of a reply or of a confirmed write.
    void emitSignals(monitorupdate::Actions t_updates);
    // How a write ended, on any link, told once: the write ledger's one outcome signal.
    void writeEnded(const WriteOutcome &outcome);
    // A register whose write was lost after it went out, read back: `hex` is what the drive
    // holds (eight digits, high word first, for a two-register write).
    void registerReadBack(QString address, QString hex);
    // Every hub reply after the dispatch's closing steps (table read, download).
    void hubReplyDispatched(QByteArray reply, bool tableRead);
    // The same on USB and USB-SPI, with the request the reply answers; a refusal comes as
    // its MODBUS ASCII text on both.
    void directReplyDispatched(QByteArray reply, QByteArray request);
    // The read readDiDoAssignments asked for is in the table.
    void diDoAssignmentsRead();

public slots:
    void receiveTcpDataPacket(QString t_TcpData, QString t_485Address);
    void set_time();
    void set_time2();
    void set_time3();
    void set_time4();
    void set_time5();
    void set_time6();
    void set_time7();
    void set_time8();
    void set_time9();
    void set_time10();
    void set_time11();

private:
    void showLinkLabel(bool normal, const QString &style);
    // The link broke: no work mode is shown as the current one.
    void clearOperationModeHighlight();
    // The poll tick found the start-up read armed and the link idle.
    void startStartupRead();

    // Oscilloscope writes over the register link, which the scope writer makes.
public:
    // One function-06 write of `value` (16 bits, two's complement) to register `reg`, sent at once.
    void sendSingleWrite(int reg, int value);
    // Puts `value` into the table cell of the test waveform's word, sampling time, peak or
    // last value for index 1..4; sends nothing.
    void setCurveTestValue(int index, QString value);
    // Writes a whole command word that a command bit was set or cleared in (the DI/DO dialog's
    // handleCommand, also for the oscilloscope's curve test): sent at once through the hub,
    // one per tick directly, its echo reported to the oscilloscope. Callers ask the busy
    // guard first.
    void writeCommandWord(int reg, quint16 word);

private:
    // What the poll's tick does once its read is out, and on a direct link answered: the
    // link's state from the failure count, then the read-backs and the start-up read.
    void afterPollStep();

    friend class LinkProbe;
    // A lost write's register read back: the drive's words go into the table and to the windows.
    void storeReadBack(const QString &address, const QString &hex);

    // The link's state, its own: windows ask through the functions above.
    // The table's data core; the link reads and stores registers through it.
    ParameterTable &m_parameterTable;
    const Edition &m_edition;
    QString m_station;

    // What the link hands to the monitor, the oscilloscope's buffers, the wizard and the
    // wizard's CAN settings dialog goes through these; null when there is no such window.
    MonitorLink *m_monitorLink = nullptr;
    ScopeLink *m_scopeLink = nullptr;
    WizardLink *m_wizardLink = nullptr;
    CanSettingsLink *m_canSettingsLink = nullptr;

    LinkPath m_linkMode = LinkPath::Hub;
    QString m_serverName;
    // The poll timer and the failure count, and who holds polling.
    LinkScheduler *m_scheduler = nullptr;
    int m_replyTimeouts[7] = {55, 65, 80, 90, 110, 125, 230};
    int m_timer1SendFlag = 0;
    int m_startUpdateFlag = 0;
    bool m_linkWasNormal = true;
    int m_tableLoadMark = 0;
    // The link mode of the last poll tick: a tick on another link starts that link's cycle
    // from its beginning.
    LinkPath m_pollLink = LinkPath::None;
    bool m_timer11_is_active = false;
    bool m_isReadingOscData = false;
    // Set at the start through the hub: the first poll goes when the hub takes the station.
    bool m_firstPollOnClaim = false;
    // The oscilloscope test-data read's progress, shown on the oscilloscope's bar.
    int m_oscReadProgress = 0;
    // Baud rate of the RS-485 settings; the settings dialog keeps it up to date.
    int m_rs485BaudRate = 9600;

    // Types named with their class key: this block brings no includes of its own.
    class QTimer *m_timer3 = nullptr;
    class QTimer *m_timer11 = nullptr;

    class HubPump *m_hubPump = nullptr;
    class TcpClient *m_tcpClient = nullptr;
    // Direct USB and USB-SPI, with their transports.
    class DirectLinks *m_direct = nullptr;
    // Who asked for the EEPROM save: 1 table window, 2 monitor, 3 wizard; 6 once saved.
    int m_eepromSaveSource = 0;

    QScopedPointer<HubHost, HubHostDeleter> m_hubHost;
    QScopedPointer<PartsHost, PartsHostDeleter> m_partsHost;
    QScopedPointer<DirectHost, DirectHostDeleter> m_directHost;
    QScopedPointer<QueueHost, QueueHostDeleter> m_queueHost;
    QScopedPointer<DispatchHost, DispatchHostDeleter> m_dispatchHost;
    // Every write's life, from its frame to its outcome: the command queue and the writers
    // record into it, the windows hear its outcomes as writeEnded.
    class WriteLedger *m_ledger = nullptr;
    CommandQueue *m_commands = nullptr;
    class ScopeWriter *m_scope = nullptr;
    class CanDialogWriter *m_canDialogs = nullptr;
    class ReplyDispatcher *m_replies = nullptr;

    LinkSink *m_sink = nullptr;
    TableTransfer *m_transfer = nullptr;
};
