// What the direct links may ask of the link, through their own interface; the link's state
// stays the link's.

#include "drivelink.h"

#include "directlinks.h"
#include "directlinkshost.h"
#include "edition.h"
#include "linktimers.h"
#include "monitorlink.h"
#include "scopewriter.h"
#include "tabletransferrun.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

class DriveLink::DirectHost : public DirectLinksHost
{
public:
    explicit DirectHost(DriveLink &link) : m_link(link) {}

    QString station() const override { return m_link.m_station; }
    const linkprofile::LinkProfile &profile() const override { return m_link.m_edition.link; }
    LinkPath linkPath() const override { return m_link.m_linkMode; }
    void useLinkPath(LinkPath path) override { m_link.m_linkMode = path; }

    void ensureTimers() override
    {
        if (!m_link.m_scheduler->timerMade())
            m_link.createTimers();
    }
    LinkScheduler &scheduler() const override { return *m_link.m_scheduler; }
    void startSupervision() override { startIfStopped(m_link.m_timer3); }
    void stopSupervision() override { stopIfRunning(m_link.m_timer3); }

    pollplan::PollRead nextPollRead(pollplan::Transport transport) const override
    {
        return pollplan::pick(m_link.m_edition.link, transport, m_link.m_timer1SendFlag,
                              m_link.m_startUpdateFlag);
    }
    void restartPollCycle() override { m_link.m_timer1SendFlag = 0; }
    void pollReadAnswered() override
    {
        // Only while a direct link still polls: a switch meanwhile has its own tick.
        if (m_link.m_linkMode == LinkPath::Usb || m_link.m_linkMode == LinkPath::UsbSpi)
            m_link.afterPollStep();
    }
    void linkFailed(int cause) override { m_link.handleLinkFailure(cause); }
    // The command queue's timers await their echoes as through the hub.
    bool awaitsEchoes(int timer) const override { return timer >= 5 && timer <= 10; }
    bool takeAwaitedEcho(int timer, int step, const QByteArray &reply, LinkReply::Verdict *verdict) override
    {
        return m_link.takeWriteEcho(timer, step, reply, verdict);
    }
    void awaitedEchoDispatched(int timer, LinkReply::Verdict verdict) override
    {
        m_link.writeEchoDispatched(timer, verdict);
    }
    void giveUpDrive() override
    {
        m_link.m_scheduler->lose();
        m_link.m_commands->reportLostWrites();
    }
    bool saveAwaited() const override { return m_link.m_commands->awaitingSave(); }

    void dispatchReply(requestkind::ReplyLink link, const LinkReply &reply) override
    {
        m_link.dispatchReplyKind(link, reply);
    }
    bool passesWordCount(const LinkReply &reply) const override { return m_link.passesWordCount(reply); }
    void storeValue(const QString &address, const QString &text) override { m_link.storeValue(address, text); }
    void storeShown(const QString &address, const QString &text) override { m_link.storeShown(address, text); }
    QString roleAddress(linkprofile::Reg role) const override { return m_link.roleAddress(role); }
    void advancePoll(int kind) override { m_link.advancePoll(kind); }
    void showIoLamps() override
    {
        if (m_link.m_monitorLink)
            m_link.m_monitorLink->updateIoLamps();
    }

private:
    DriveLink &m_link;
};

void DriveLink::DirectHostDeleter::cleanup(DirectHost *host)
{
    delete host;
}

void DriveLink::makeDirectLinks()
{
    if (m_direct)
        return;
    m_directHost.reset(new DirectHost(*this));
    m_direct = new DirectLinks(*m_directHost, this);
    // The write ledger hears the verdict on a direct reply first, the windows the reply next;
    // the table transfer takes it after them.
    connect(m_direct, &DirectLinks::requestConfirmed, m_ledger, &WriteLedger::directConfirmed);
    connect(m_direct, &DirectLinks::replyDispatched, this, &DriveLink::directReplyDispatched);
    connect(m_direct, &DirectLinks::replyTaken, m_transfer, &TableTransfer::onDirectReplyDispatched);
    // Each answer goes back to the part whose timer sent its request.
    connect(m_direct, &DirectLinks::answered, m_commands, &CommandQueue::takeAnswer);
    connect(m_direct, &DirectLinks::answered, m_transfer, &TableTransfer::takeAnswer);
}
