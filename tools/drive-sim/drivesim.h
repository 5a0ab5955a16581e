#pragma once
// A simulated drive (one or more stations) on a pseudo-terminal.

#include "driveprofile.h"
#include "registerimage.h"
#include "slaveprotocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QVector>

class QSocketNotifier;
class QTimer;

struct FaultPlan
{
    int dropEvery = 0;     // leave every Nth reply out
    int delayMs = 0;       // answer this much later
    int corruptEvery = 0;  // wrong checksum on every Nth reply
    int garbageEvery = 0;  // every Nth reply replaced by line noise
    bool silent = false;   // answer nothing
    int asStation = 0;     // answer with this station instead of the asked one
    int splitMs = 0;       // write each reply in two halves this far apart
    QByteArray prefix;     // stray bytes in front of each reply
    bool duplicate = false; // each reply twice in one write
    bool stale = false;     // the previous request's reply written in front of each reply
    int nonHexEvery = 0;    // every Nth reply with non-hex digits and a lenient LRC
    int dropWrites = 0;    // leave out the echoes of the next N writes (the write still lands)
    int refuseWrites = 0;  // answer the next N writes with an exception; they do not land
    int refuseAddress = -1; // with refuseWrites: only writes that cover this register count
    int jitterMinMs = 0;   // each reply held a random time in [min, max] ms, kept in order
    int jitterMaxMs = 0;
    bool lowerCase = false; // ASCII replies in lower-case hex digits
};

class DriveSim : public QObject
{
    Q_OBJECT
public:
    explicit DriveSim(QObject *parent = nullptr);
    ~DriveSim() override;

    // Opens the pseudo-terminal and points `linkPath` at it; false with a message on error.
    bool open(const QString &linkPath, QString *error);
    QString ptyPath() const { return m_ptyPath; }

    RegisterImage &image() { return m_image; }
    // Which drive it is: the registers its commands and live values act on. The two-axis
    // drive until set.
    void setProfile(const DriveProfile &profile);
    const DriveProfile &profile() const { return m_profile; }
    FaultPlan &faults() { return m_faults; }
    void setMode(slave::Mode mode) { m_mode = mode; m_buffer.clear(); }
    void setStations(const QSet<int> &stations) { m_stations = stations; }
    void setLiveValues(bool on);
    void setEepromFile(const QString &path) { m_eepromFile = path; }
    // Paces replies to a line of this rate: a reply is out when the request and the reply
    // would have crossed the line, character by character; 0 answers at once.
    void setBaudRate(int baud) { m_baudRate = qMax(0, baud); }

    // One line of the control language; the answer starts with "ok" or "err".
    QString command(const QString &line);

    // A request that came by another way than the line (the USB and USB-SPI far ends): it
    // acts on the registers and command words as a line request does. An empty frame when
    // the station is not served.
    slave::Reply answerDirect(const slave::Request &request);

    int requestCount() const { return m_requests; }
    int replyCount() const { return m_replies; }

signals:
    void quitRequested();

private slots:
    void readPty();
    void tickLiveValues();

private:
    void handle(const slave::Request &request, const QByteArray &received);
    void send(const QByteArray &frame);
    void sendAt(const QByteArray &frame, qint64 dueNs);
    void sendDue();
    void writeNow(const QByteArray &bytes);
    void actOnWrites(const QVector<quint16> &written);
    // The command register: EEPROM save, under-voltage cancel and restore.
    void actOnCommandWord(quint16 word);

    int m_master = -1;
    int m_slaveKeep = -1; // keeps the line up while no client has it open
    QString m_ptyPath;
    QString m_linkPath;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_liveTimer = nullptr;
    QTimer *m_gapTimer = nullptr;
    QByteArray m_buffer;
    QByteArray m_lastReceived; // the bytes of the last request, as they came
    slave::Mode m_mode = slave::Mode::Ascii;
    QSet<int> m_stations{1};
    RegisterImage m_image;
    QMap<quint16, quint16> m_eeprom;
    QString m_eepromFile;
    bool m_underVoltageCancelled = false;
    FaultPlan m_faults;
    int m_requests = 0;
    int m_replies = 0;
    qint64 m_heldMs = 0; // replies held past their line time by the delay and jitter faults
    int m_liveTick = 0;
    DriveProfile m_profile = DriveProfile::dualAxis();
    QVector<int> m_motorPolePairs{4, 4}; // the simulated motors' own, one per motor
    int m_baudRate = 0;
    QByteArray m_previousReply;
    // Replies not yet out, in the order they were asked; a reply never overtakes another.
    struct Outgoing
    {
        QByteArray frame;
        qint64 dueNs = 0;
    };
    QVector<Outgoing> m_outgoing;
    QTimer *m_outTimer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_lastReplyNs = -1;  // when the last reply went out
    qint64 m_minGapNs = -1;     // shortest silence seen between a reply and the next request
    int m_gaps = 0;
    bool m_lineQuiet = true;    // nothing received since the last reply was taken
};
