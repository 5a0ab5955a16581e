// What the reply dispatcher may ask of the link (replydispatcherhost.h): the link's state stays
// the link's, and the other parts are handed over to be called through their own API.

#include "drivelink.h"

#include "directlinks.h"
#include "replydispatcherhost.h"
#include "scopewriter.h"
#include "tabletransferrun.h"

// Answers the dispatcher from the DriveLink it was built on, reading the link's members at each
// call, so no copy can go stale. The poll position, the table load mark and the save source can
// also be written back through it. The queue, direct links, table transfer and scope writer are
// handed over by dereferencing the link's pointers, so these must be set before they are asked
// for. makeDispatchHost() builds the host and the link keeps ownership of it.
class DriveLink::DispatchHost : public ReplyDispatcherHost
{
public:
    explicit DispatchHost(DriveLink &link) : m_link(link) {}

    const TransportTraits *transport() const override { return m_link.transportTraits(); }

    PollPosition pollPosition() const override
    {
        return PollPosition{m_link.m_timer1SendFlag, m_link.m_startUpdateFlag};
    }
    // Step and sub-step are set together, because pollplan::pick() chooses the next read from the
    // pair.
    void setPollPosition(PollPosition position) override
    {
        m_link.m_timer1SendFlag = position.step;
        m_link.m_startUpdateFlag = position.subStep;
    }
    // The index is not checked: setReplyTimeouts() fills entries 0 to 6.
    int replyTimeout(int entry) const override { return m_link.m_replyTimeouts[entry]; }
    LinkScheduler &scheduler() const override { return *m_link.m_scheduler; }

    // Once the mark is no longer 5, a broken link in afterPollStep() may set the sub-step back to
    // 0 again.
    void endTableLoadWait() override { m_link.m_tableLoadMark = 0; }

    int eepromSaveSource() const override { return m_link.m_eepromSaveSource; }
    void eepromSaved() override { m_link.m_eepromSaveSource = 6; }

    LinkSink *sink() const override { return m_link.m_sink; }
    MonitorLink *monitor() const override { return m_link.m_monitorLink; }
    ScopeLink *scope() const override { return m_link.m_scopeLink; }
    WizardLink *wizard() const override { return m_link.m_wizardLink; }

    CommandQueue &commandQueue() override { return *m_link.m_commands; }
    DirectLinks &directLinks() override { return *m_link.m_direct; }
    TableTransfer &tableTransfer() override { return *m_link.m_transfer; }
    ScopeWriter &scopeWriter() override { return *m_link.m_scope; }

private:
    DriveLink &m_link;
};

// DispatchHost is a complete type only in this file, so its delete has to stand here.
void DriveLink::DispatchHostDeleter::cleanup(DispatchHost *host)
{
    delete host;
}

ReplyDispatcherHost &DriveLink::makeDispatchHost()
{
    // A second call replaces the host, and a reference returned earlier is then no longer valid.
    m_dispatchHost.reset(new DispatchHost(*this));
    return *m_dispatchHost;
}
