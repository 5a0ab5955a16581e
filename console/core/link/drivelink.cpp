#include "drivelink.h"

#include "candialogwriter.h"
#include "directlinks.h"
#include "linksink.h"
#include "replydispatcher.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "writeledger.h"

DriveLink::DriveLink(ParameterTable &table, LinkSink *sink, QObject *parent)
    : QObject(parent), m_parameterTable(table), m_sink(sink)
{
    // Spies and queued connections take the monitor's updates by this name.
    qRegisterMetaType<monitorupdate::Actions>("monitorupdate::Actions");
    m_transfer = new TableTransfer(*this);
    m_ledger = new WriteLedger(this);
    connect(m_ledger, &WriteLedger::settled, this,
            [this](int timer, const QString &address, WriteLedger::Fate fate) {
                if (fate != WriteLedger::Fate::Confirmed)
                    emit writeUnconfirmed(timer, address);
            });
    connect(m_ledger, &WriteLedger::confirmed, this, &DriveLink::writeConfirmed);
    // The direct links' confirmed writes are the ledger's to tell, as the hub's are.
    connect(this, &DriveLink::directReplyDispatched, m_ledger, &WriteLedger::directAnswered);
    connect(m_ledger, &WriteLedger::ended, this, [this](WriteLedger::Writer writer, int what, bool ok) {
        if (writer == WriteLedger::Writer::Scope)
            emit scopeWriteFinished(what, ok);
        else
            m_sink->finishTableWrite(what, ok);
    });
    m_commands = new CommandQueue(*this);
    m_scope = new ScopeWriter(*this);
    m_canDialogs = new CanDialogWriter(*this);
    m_direct = new DirectLinks(*this);
    m_replies = new ReplyDispatcher(*this);
}

DriveLink::~DriveLink() = default;

int DriveLink::expectWrite(const void *owner, int timer, const QString &address, quint16 word, int run)
{
    return m_ledger->expect(owner, timer, address, word, run);
}

int DriveLink::newWriteRun()
{
    return m_ledger->newRun();
}

quint16 DriveLink::latestWrittenWord(const void *owner, const QString &address, quint16 fallback) const
{
    return m_ledger->latestWord(owner, address, fallback);
}

int DriveLink::takeConfirmedWrite(const void *owner, const QString &address)
{
    return m_ledger->takeConfirmed(owner, address);
}

QVector<QPair<int, QString>> DriveLink::takeFailedWrites(const void *owner, int timer, const QString &address)
{
    QVector<QPair<int, QString>> failed;
    for (const WriteLedger::Expected &e : m_ledger->takeFailed(owner, timer, address))
        failed.append({e.id, e.address});
    return failed;
}

void DriveLink::forgetWrites(const void *owner)
{
    m_ledger->forget(owner);
}

void DriveLink::storeReadBack(const QString &address, const QString &hex)
{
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
