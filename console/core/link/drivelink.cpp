/*
 * Builds the parts of the drive link, wires their signals to the link's own, and passes calls on
 * between them. The constructor makes the scheduler first, then the host the three writing parts
 * work through, the ledger, the command queue, the direct links and last the reply dispatcher. A
 * part's request goes through its host into the link, which answers from its own state or hands it
 * to the queue, the ledger or the dispatcher. Most functions after the constructor are such
 * hand-overs and need the part behind them to exist already.
 */
#include "drivelink.h"

#include "candialoghost.h"
#include "candialogwriter.h"
#include "directlinks.h"
#include "linksink.h"
#include "linktimers.h"
#include "replydispatcher.h"
#include "scopewriter.h"
#include "scopewriterhost.h"
#include "tabletransferhost.h"
#include "tabletransferrun.h"
#include "writeledger.h"

#include <QTimer>

using linktimers::stopIfRunning;

// What the table transfer and the two writers may ask of the link, each part through its own
// interface; the link's state stays the link's.
class DriveLink::PartsHost : public TableTransferHost, public ScopeWriterHost, public CanDialogHost
{
public:
    // Only the reference is kept, and members are looked up at each call. That lets the host be
    // made before the ledger and the command queue; a part must not ask for either from its
    // constructor, when the pointer may still be null.
    explicit PartsHost(DriveLink &link) : m_link(link) {}

    QString station() const override { return m_link.m_station; }
    const TransportTraits *transport() const override { return m_link.transportTraits(); }
    LinkScheduler &scheduler() const override { return *m_link.m_scheduler; }

    // This and the three window links below can change between calls, as windows attach and
    // detach, and the window links are null without a window. A part should ask again rather than
    // keep the pointer.
    LinkSink *sink() const override { return m_link.m_sink; }
    MonitorLink *monitor() const override { return m_link.m_monitorLink; }
    ScopeLink *scope() const override { return m_link.m_scopeLink; }
    CanSettingsLink *canSettings() const override { return m_link.m_canSettingsLink; }
    // Until this runs, transferRunning() stays true even with no table read or download on.
    void endScopeDataRead() override { m_link.m_isReadingOscData = false; }

    void ensureTimers() override
    {
        // Several parts may ask, in any order; the check keeps a second request from making the
        // timers again.
        if (!m_link.m_scheduler->timerMade())
            m_link.createTimers();
    }
    void restartPollCycle() override { m_link.m_timer1SendFlag = 0; }
    void stopSupervision() override { stopIfRunning(m_link.m_timer3); }
    // `entry` is not checked: it must be 0 to 6. With the initial values, 0 gives 55 and 6 gives
    // 230.
    int replyTimeout(int entry) const override { return m_link.m_replyTimeouts[entry]; }

    const HubRings *hubRings() const override { return m_link.hubRings(); }
    bool send(const LinkTransport::Request &request) override { return m_link.sendRequest(request); }

    QString roleAddress(linkprofile::Reg role) const override { return m_link.roleAddress(role); }
    QString roleValue(linkprofile::Reg role) const override { return m_link.roleValue(role); }
    void showWorkMode() override { m_link.showWorkMode(); }
    // The last three arguments keep their defaults, so `text` counts as a cell value and not as
    // hex, and the part learns neither the frame sent nor whether an echo is awaited.
    bool writeTableRegister(const QString &address, const QString &text) override
    {
        return m_link.writeTableRegister(address, text);
    }

    void startCalibrationReads() override { m_link.m_commands->startCalibrationReads(); }
    void endCalibrationReads() override { m_link.m_commands->endCalibrationReads(); }
    bool calibrationReading() const override { return m_link.m_commands->calibrationReading(); }
    void saveEeprom(int source) override { m_link.saveEeprom(source); }

    WriteLedger &ledger() override { return *m_link.m_ledger; }
    void sendPreparedSingleNow(const QByteArray &frame) override
    {
        // The queue must have the frame before set_time6() runs, which happens here within the
        // same call.
        m_link.m_commands->sendPreparedSingleNow(frame);
        m_link.m_commands->set_time6();
    }
    void flushConfigWrites() override { m_link.m_commands->flushConfigWrites(); }
    // A command word takes the queue's configuration write path here, not its command path.
    void sendCommandWordNow(int reg, quint16 word) override { m_link.m_commands->sendConfigWordNow(reg, word); }
    void reportWriteFailed(int timer) override { m_link.m_commands->reportWriteFailed(timer); }
    bool sendRefusedAgain(int timer, int kind, int step) override
    {
        return m_link.m_commands->sendRefusedAgain(timer, kind, step);
    }

private:
    DriveLink &m_link;
};

void DriveLink::PartsHostDeleter::cleanup(PartsHost *host)
{
    // Deleting needs the complete class, which the header only declares; a null host does no harm.
    delete host;
}

DriveLink::DriveLink(ParameterTable &table, const Edition &edition, const QString &station, LinkSink *sink,
                     QObject *parent)
    : QObject(parent), m_parameterTable(table), m_edition(edition), m_station(station), m_sink(sink)
{
    // Spies and queued connections take the monitor's updates by this name.
    qRegisterMetaType<monitorupdate::Actions>("monitorupdate::Actions");
    m_scheduler = new LinkScheduler(this);
    // The transfer and both writers take this host by reference, so it has to exist before them.
    m_partsHost.reset(new PartsHost(*this));
    m_transfer = new TableTransfer(*m_partsHost, m_parameterTable, m_edition, this);
    m_ledger = new WriteLedger(this);
    // Signal to signal: windows connect to the link alone and need not know the ledger.
    connect(m_ledger, &WriteLedger::writeEnded, this, &DriveLink::writeEnded);
    m_commands = makeCommandQueue();
    m_scope = new ScopeWriter(*m_partsHost, m_parameterTable, m_edition, this);
    m_canDialogs = new CanDialogWriter(*m_partsHost, m_parameterTable, m_edition, this);
    makeDirectLinks();
    // Everything below that goes through m_replies, register access by role included, works only
    // from here on; no part may call it while being constructed.
    m_replies = new ReplyDispatcher(makeDispatchHost(), m_parameterTable, m_edition, this);
    // The windows connect to the link's signals; the dispatcher's own are passed on as those.
    connect(m_replies, &ReplyDispatcher::linkFlag, this, &DriveLink::emitFlag1);
    connect(m_replies, &ReplyDispatcher::monitorUpdates, this, &DriveLink::emitSignals);
    connect(m_replies, &ReplyDispatcher::hubReplyDispatched, this, &DriveLink::hubReplyDispatched);
    connect(m_replies, &ReplyDispatcher::diDoAssignmentsRead, this, &DriveLink::diDoAssignmentsRead);
}

// The scoped hosts are members and go before the QObject base deletes the link's children. A part
// parented to the link therefore must not call its host from its destructor.
DriveLink::~DriveLink() = default;

// `owner` is only a key: the same pointer has to be given to latestWrittenWord() and
// forgetWrites(), or they will not find the write.
int DriveLink::expectWrite(const void *owner, int timer, const QString &address, quint16 word,
                           const QByteArray &frame, int deadlineMs)
{
    return m_ledger->expect(owner, timer, address, word, frame, deadlineMs);
}

quint16 DriveLink::latestWrittenWord(const void *owner, const QString &address, quint16 fallback) const
{
    return m_ledger->latestWord(owner, address, fallback);
}

void DriveLink::forgetWrites(const void *owner)
{
    m_ledger->forget(owner);
}

void DriveLink::storeReadBack(const QString &address, const QString &hex)
{
    // The cell gets the row's converted text, while the signal carries the raw hex: "0064" reaches
    // the windows as "0064" whatever the cell shows. Storing comes first, so a directly connected
    // slot finds the table already updated. The store's result is ignored, and the signal goes out
    // either way.
    storeValue(address, rowConversion(address, hex));
    emit registerReadBack(address, hex);
}

// ---- what the reply dispatcher answers for the windows, the direct links and the parts ----

void DriveLink::dispatchHubReply(const LinkReply &reply, bool tableRead)
{
    m_replies->dispatchHubReply(reply, tableRead);
}

bool DriveLink::dispatchReplyKind(requestkind::ReplyLink link, const LinkReply &reply)
{
    return m_replies->dispatchReplyKind(link, reply);
}

bool DriveLink::readDiDoAssignments()
{
    return m_replies->readDiDoAssignments();
}

void DriveLink::setFollowThrottle(bool follow)
{
    m_replies->setFollowThrottle(follow);
}

void DriveLink::setFollowMotorOffset(bool follow)
{
    m_replies->setFollowMotorOffset(follow);
}

const QMap<int, QString> &DriveLink::workModeNames() const
{
    return m_replies->workModeNames();
}

void DriveLink::tellConfigDone(monitorupdate::ConfigDone done)
{
    m_replies->tellConfigDone(done);
}

void DriveLink::showWorkMode()
{
    m_replies->showWorkMode();
}

void DriveLink::syncMonitorFromValue(const QString &address, const QString &text)
{
    m_replies->syncMonitorFromValue(address, text);
}

// Parts arrive here through PartsHost and windows directly, so both get the dispatcher's one
// mapping of roles to registers.
QString DriveLink::roleAddress(linkprofile::Reg role) const
{
    return m_replies->roleAddress(role);
}

QString DriveLink::roleValue(linkprofile::Reg role) const
{
    return m_replies->roleValue(role);
}

bool DriveLink::storeValue(const QString &address, const QString &text)
{
    return m_replies->storeValue(address, text);
}

void DriveLink::storeShown(const QString &address, const QString &text)
{
    m_replies->storeShown(address, text);
}

// Converts without storing; storeReadBack() passes the result on to storeValue().
QString DriveLink::rowConversion(const QString &address, const QString &hex) const
{
    return m_replies->rowConversion(address, hex);
}

bool DriveLink::passesWordCount(const LinkReply &reply) const
{
    return m_replies->passesWordCount(reply);
}

void DriveLink::advancePoll(int kind)
{
    m_replies->advancePoll(kind);
}
