#pragma once
// TcpServer, the hub's line engine: owns the RS-485 port, puts the session's request on the
// line as MODBUS ASCII or RTU, collects and checks the reply, resends on every reply time-out,
// and runs the port search and the address scan; its settings window shows it.

#include "hubrequest.h"
#include "linetiming.h"
#include "ratelimitedlog.h"
#include "replygate.h"
#include "serialsettings.h"
#include "turnpass.h"

#include <QByteArray>
#include <QObject>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

class QSerialPort;
class Server;
class QTimer;
class SettingSerialForm;

// Requests written to the line and replies routed back, per drive address.
struct AddressStats
{
    int sent = 0;
    int received = 0;
    double errorRate = 0.0;
};

class TcpServer : public QObject
{
    Q_OBJECT
public:
    // What the engine shows of itself: for its windows and the tests.
    struct View
    {
        bool portOpen = false;
        QString portName;
        int baudRate = 0;
        int modbusMode = 0;
        int openCount = 0;
        bool replyTimerActive = false;
        int replyTimerMs = 0;
        bool portSearchActive = false;
        int portSearchIntervalMs = 0;
        bool busyWatchdogActive = false;
        int busyWatchdogMs = 0;
        bool addressScanRunning = false;
        int scanIndex = 0;
        int badReplies = 0;
        int staleReplies = 0;
        int doubtfulReplies = 0;
    };

    // `session` stands in for the local server; without one the engine makes its own.
    explicit TcpServer(const QString &serverName, LineSession *session = nullptr,
                       QObject *parent = nullptr);
    ~TcpServer() override;

    // The session the engine serves, and the local server when the engine made its own.
    LineSession *session() const { return m_localServer; }
    Server *server() const;
    // The RS-485 settings window, which shows the engine's port and runs its scan.
    SettingSerialForm *settingsWindow() const { return m_settingForm; }
    View view() const;

    // What the session calls. Puts the session's new request on the line and starts its
    // reply timer; `freshReplies` empties what was collected of earlier replies first.
    void takeRequest(int timeoutClass, bool freshReplies);
    // False while the port search has the line: nothing a console asks can be sent. A hub
    // started with the search switched on waits for it until a drive answers.
    bool lineReady() const { return m_lineReady; }
    int modbusMode() const { return m_modbus_mode; }
    // 0: start the port search if the drive link is lost; 1: stop it; 2: list the ports anew.
    void controlPortSearch(int action);
    // A console that held an address has gone: the hub closes when none holds one now.
    void consoleLeft();

    // Requests written to the line and replies routed back, per drive address.
    AddressStats addressStats(const QString &address) const
    {
        return m_addressStats.value(address);
    }
    QMap<QString, AddressStats> allAddressStats() const { return m_addressStats; }
    void noteSent(const QString &address);
    void noteReceived(const QString &address);
    void updateErrorRate(const QString &address);
    double errorRate(const QString &address);

    // What the settings window calls.
    // The automatic port search switch, kept between runs; switched on, a lost drive link
    // starts the search, switched off, a running search stops.
    bool autoPortSearch() const { return m_autoPortSearch; }
    void setAutoPortSearch(bool on);
    // The port and framing the line opens with, as the settings window last handed them over.
    SerialSettings lineSettings() const { return m_lineSettings; }
    void setLineSettings(const SerialSettings &settings) { m_lineSettings = settings; }
    void setModbusMode(int mode);
    void openSerialPort();
    // The next openSerialPort() opens the port again.
    void allowReopen() { m_openCount = 0; }
    bool openSearchPort(const QString &portName);
    bool portSearchRunning() const;
    // The engine's side of starting and stopping the address scan.
    void startAddressScan();
    void stopAddressScan();
    bool addressScanRunning() const { return m_addressing; }
    // The scan's addresses in probing order, "01" to "FA".
    QString scanAddress(int index) const { return m_addressTexts.value(index); }
    int scanAddressCount() const { return m_addressTexts.size(); }
    // Whether the line's port is open and still there (a device unplugged, or the far end of
    // a pseudo-terminal gone, leaves it open but useless).
    bool linePortUsable() const;

    // Sends of one request before it is given up and reported unanswered.
    static constexpr int kMaxSends = turnpass::kSendsPerRequest;

signals:
    // No console holds an address any more: the hub's window may close.
    void lastConsoleGone();
    // What the settings window shows: the port opened or not, a port that would not open when
    // asked to, a line for the frame log, and the address scan's progress, finds and end
    // (`outcome` says why it found nothing; empty when it found some).
    void portStatus(bool opened, const QString &portName);
    void portOpenFailed(const QString &portName);
    void logged(const QString &text);
    void scanProgress(int index);
    void scanFound(const QString &address);
    void scanEnded(const QString &outcome);
    // The port search switch was turned.
    void autoPortSearchChanged(bool on);
    // The port search is about to start: the settings window hands over the settings it shows.
    void lineSettingsWanted();

public slots:
    // The engine's clocks: the reply timer, the busy watchdog and the port search's timer.
    // A caller that ticks them by hand stops the first two with stopClocks().
    void replyTimedOut();
    void busyWatchdogTick();
    void portSearchTick();
    // One probe of the address scan.
    void sendAddressProbe();
    // Stops the reply timer and the busy watchdog until the engine starts them again.
    void stopClocks();

private slots:
    void readData();

private:
    void sendCurrentRequest();
    void startReplyTimer(int timeoutClass);
    void setReplyTimeouts(int baudRate);
    void applyModbusMode();
    void readModbusMode();
    int portSearchInterval(int baudRate) const;
    // A line in the settings form's frame log.
    void logLine(const QString &text);
    // Configures and opens the port in the current mode; a port that refuses the mode's
    // framing does not open, unless it is a pseudo-terminal, which runs with what it takes.
    bool configureAndOpen(const QString &portName, const SerialSettings &settings);
    // The frame's bytes without checksum; empty, and counted as a bad reply, when malformed
    // or its checksum is wrong.
    QByteArray checkedPdu(const QByteArray &frame, bool rtu);
    void handReply(const QByteArray &reply, const QByteArray &pdu, bool answerFollows);
    void handleScanReply(const QByteArray &reply);
    // `outcome`: why the scan found nothing, shown in its result window; empty when it did.
    void finishAddressScan(const QString &outcome);
    void writeProbe(const QString &address);
    // The stations the port search probes, in turn.
    QStringList searchStations() const;
    // The search's probes on the port open still unanswered, oldest first.
    struct SentProbe
    {
        qint64 atMs = 0;
        int station = 0;
    };
    QVector<SentProbe> &probesOnPort();
    // The search ends on a frame from the drive: how late the drive answers is learnt from
    // it, and the line kept quiet while the other probes may still be answered.
    void searchAnswered(const QByteArray &pdu);
    // A reply time-out: the next send of the request in flight, or after the last one the
    // no-reply report and the end of that request.
    void resendOrGiveUp();
    // A console's command that the port search keeps off the line is dropped, never sent
    // later: by then its console has given it up. True when there was one.
    bool dropCommandOffLine();
    // Writes a request, in RTU only after the line's silent interval.
    void writeToLine(const QByteArray &bytes);
    void writeHeldFrame();
    qint64 silenceStillNeededUs() const;
    // A new request waits while answers to an earlier one may still come: its answer could
    // not be told from theirs.
    bool holdForLateAnswers(const QByteArray &frame);
    // A write command is never held: when an answer still due to an earlier send could be
    // taken for its answer, it is given up unsent (true), else it goes now.
    bool giveUpCommandBehindLateAnswers(const QByteArray &frame);
    void sendHeldRequest();
    // The settling question: asked again on each time-out, given up after kSettleSpanMs.
    void askSettle();
    void settleTimedOut();
    // The held answer's quiet has passed: it goes to its console.
    void releaseHeldAnswer();
    // The answer in flight was doubtful: the request goes again, or is given up.
    void askAgain();
    // A frame dropped for the drive's lateness or repeats, in the debug window.
    void sayDropped(const QString &why, const QByteArray &frame);
    // The busy watchdog stops once the line is free; the next send starts it again.
    void stopWatchdogIfLineFree();

    LineSession *m_localServer = nullptr;
    SettingSerialForm *m_settingForm = nullptr;
    bool m_autoPortSearch = true;
    bool m_lineReady = false;
    SerialSettings m_lineSettings;
    int m_openCount = 0;
    QSerialPort *m_serialPort = nullptr;
    QByteArray m_replyBuffer;
    linetiming::ClassTimeouts m_classTimeouts{};
    QTimer *m_replyTimer = nullptr;
    QTimer *m_busyWatchdog = nullptr;
    QTimer *m_searchTimer = nullptr;
    int m_idleTicks = 0;
    QMap<QString, AddressStats> m_addressStats;
    QMap<int, QString> m_addressTexts;
    bool m_addressing = false;      // the address scan has the line
    int m_scanIndex = 0;
    int m_scanTries = 0;
    int m_scanFound = 0;            // addresses that answered the scan so far
    QByteArray m_probeFrame;
    // Probes sent on the port open; kSearchNextPort: the next tick moves on to the next port.
    static constexpr int kSearchNextPort = -1;
    int m_searchTick = kSearchNextPort;
    int m_searchProbe = 0;          // the probes' turn through the claimed stations
    QMap<int, QString> m_portList;
    int m_portCount = 0;
    int m_nextPort = 0;
    int m_modbus_mode = 0;
    // Replies dropped for a wrong LRC or CRC, or malformed; they count as no reply.
    int m_badReplies = 0;
    // Well-formed replies that answer no request in flight (late, or for an earlier send).
    int m_staleReplies = 0;
    // Answers dropped because another frame came from the drive before they could count.
    int m_doubtfulReplies = 0;
    // The reply time-out of the request in flight, by its class.
    int m_requestTimeoutMs = 0;
    // Room kept for the reply being collected: more than the longest reply, so that it is
    // read in place without a new array per reply.
    static constexpr int kReplyBufferBytes = 1024;
    // The search's wait for an answer to a probe, after a pass without one, and at most
    // (as late as the reply gate still takes an answer for the send it answers).
    static constexpr qint64 kFirstLongProbeWaitMs = 200;
    static constexpr qint64 kLongestProbeWaitMs = 2500;
    // A probe this old is taken as lost, as the reply gate takes a send.
    static constexpr qint64 kProbeForgottenMs = 5000;

    QString m_openFailure;          // why the last open failed
    replygate::ReplyGate m_replyGate;
    QElapsedTimer m_lineClock;
    qint64 m_lineActiveUntilNs = 0; // when the last byte went or came over the line
    bool m_resending = false;
    QByteArray m_heldFrame;         // an RTU frame waiting for the silent interval
    QTimer *m_silenceTimer = nullptr;
    bool m_requestHeld = false;     // the request in flight waits for late answers
    bool m_awaitingSlowAnswer = false; // sent five times, its answer may still come late
    qint64 m_probeAnswerDueAt = -1; // a slow drive's answer to the search's last probe
    qint64 m_probeWaitMs = 0;       // how long the search waits for an answer to a probe
    QHash<QString, QVector<SentProbe>> m_probesSent; // by port
    qint64 m_probesQuietUntil = -1; // a probe's answer may come until then
    QTimer *m_lateTimer = nullptr;
    static constexpr qint64 kSettleSpanMs = 3000;
    QTimer *m_settleTimer = nullptr;
    QByteArray m_settleQuestion;
    qint64 m_settleSinceMs = 0;
    QByteArray m_heldReply;         // an answer waiting for the line to stay quiet
    QTimer *m_answerTimer = nullptr;
    ratelimitedlog::Limiter m_dropLog;
};
