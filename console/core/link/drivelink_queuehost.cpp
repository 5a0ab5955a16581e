// What the command queue may ask of the drive link: the link keeps its state and answers
// through the queue's interface.

#include "drivelink.h"

#include "commandqueuehost.h"
#include "directlinks.h"
#include "edition.h"

// Lets the command queue work on the drive link without knowing its class: the queue's calls are
// forwarded to the link's own members and methods, and the adapter keeps no state besides its
// reference to the link. makeCommandQueue creates the adapter first, builds the queue on it, then
// connects the queue's signals back to the link. Requests thus pass through the adapter, while
// finished configuration writes and read-back registers return as signals.
class DriveLink::QueueHost : public CommandQueueHost
{
public:
    explicit QueueHost(DriveLink &link) : m_link(link) {}

    QString station() const override { return m_link.m_station; }
    const linkprofile::LinkProfile &profile() const override { return m_link.m_edition.link; }
    const TransportTraits *transport() const override { return m_link.transportTraits(); }
    LinkScheduler &scheduler() const override { return *m_link.m_scheduler; }

    LinkSink *sink() const override { return m_link.m_sink; }

    // DriveLink::createTimers makes the queue's timers with the link's, once.
    void ensureTimers() override { m_link.createTimers(); }
    // The entry is used directly as an index, so the caller must keep it within the link's timeout
    // table.
    int replyTimeout(int entry) const override { return m_link.m_replyTimeouts[entry]; }

    HubRings *hubRings() override { return m_link.hubRings(); }
    bool send(const LinkTransport::Request &request) override { return m_link.sendRequest(request); }
    LinkTransport *hubTransport() override { return m_link.hubTransport(); }
    void setResendThreshold(int ticks) override { m_link.setResendThreshold(ticks); }

    QList<QByteArray> withdrawDirectWrites(const std::function<bool(const QByteArray &frame)> &givenUp) override
    {
        // Without a direct link there are no writes to take back, so the queue gets an empty list.
        return m_link.m_direct ? m_link.m_direct->withdrawWrites(givenUp) : QList<QByteArray>();
    }
    WriteLedger &ledger() override { return *m_link.m_ledger; }

    bool tableTransferRunning() const override { return m_link.isReadingTable() || m_link.isDownloading(); }
    void sendCalibrationRead() override { m_link.sendCalibrationRead(); }

private:
    DriveLink &m_link;
};

void DriveLink::QueueHostDeleter::cleanup(QueueHost *host)
{
    // The deletion stands here because QueueHost is a complete type in this file, and delete needs
    // that to run its destructor.
    delete host;
}

CommandQueue *DriveLink::makeCommandQueue()
{
    // The link owns the host; the queue is merely handed a reference, so the host has to exist
    // before the queue is built.
    m_queueHost.reset(new QueueHost(*this));
    auto *queue = new CommandQueue(*m_queueHost, this);
    connect(queue, &CommandQueue::configDone, this, &DriveLink::tellConfigDone);
    connect(queue, &CommandQueue::registerReadBack, this, &DriveLink::storeReadBack);
    return queue;
}
