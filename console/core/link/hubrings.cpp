/*
 * Queues request packets for the hub in two rings, polls and commands, and decides which goes out
 * next. A packet enters through enqueue, leaves through pumpPass and stays in its slot as the
 * awaited one until replyParsed or withdrawCommands releases it. Commands go first, and while one
 * awaits its reply nothing new is sent from either ring. One non-recursive mutex guards both
 * rings, the connection flag, the resend threshold and the pump request.
 */
#include "hubrings.h"

#include <QDebug>


HubRings::HubRings(int ringSize) : m_ringSize(ringSize)
{
    reset();
}

// Also marks the hub as disconnected, so enqueue refuses packets until setConnectCalvenor(true) is
// called.
void HubRings::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pollQueue = HubRing();
    m_commandQueue = HubRing();
    m_pollQueue.records.resize(m_ringSize);
    m_commandQueue.records.resize(m_ringSize);
    m_isConnectCalvenor = false;
    m_resendThreshold = NormalResendThreshold;
    m_pumpRequested = false;
}

HubRings::Enqueued HubRings::enqueue(int transferClass, const HubPacketRecord &record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_isConnectCalvenor)
        return Enqueued::NotConnected;
    HubRing *ring = hubpacket::isPollClass(transferClass)      ? &m_pollQueue
                    : hubpacket::isCommandClass(transferClass) ? &m_commandQueue
                                                               : nullptr;
    if (!ring)
        return Enqueued::NoRing;
    // Only packets not yet sent count against the limit; the one awaiting its reply has already
    // left the count.
    if (ring->unsent >= maxUnsent()) {
        qWarning() << "hub ring full, packet refused:" << record.packet;
        return Enqueued::RingFull;
    }
    ring->records[ring->writeIndex] = record;
    ring->writeIndex = (ring->writeIndex + 1) % m_ringSize;
    ++ring->unsent;
    return Enqueued::Queued;
}

// Takes no lock, so the caller must hold m_mutex. The record is copied out but stays in its slot,
// and sentIndex remembers it for a resend: with 8 slots and readIndex 7, sentIndex becomes 7 and
// readIndex wraps to 0.
bool HubRings::takeNext(HubRing &ring, HubPacketRecord *record) const
{
    if (ring.unsent == 0)
        return false;
    *record = ring.records.at(ring.readIndex);
    ring.sentIndex = ring.readIndex;
    ring.readIndex = (ring.readIndex + 1) % m_ringSize;
    --ring.unsent;
    ring.replyPending = true;
    ring.anySent = true;
    ++ring.sendSerial;
    return true;
}

// Yields at most one step per call. A pending poll holds back further polls but not a command, so
// one of each can be in flight together.
HubRings::PumpStep HubRings::pumpPass(bool hubLinkMode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PumpStep step;
    if (!hubLinkMode || !m_isConnectCalvenor)
        return step;
    if (m_commandQueue.replyPending) {
        // At or above the save threshold the pass just waits, without asking for the command
        // again. The serial ties a resend to this very send, so isCommandInFlight can turn down a
        // late one.
        if (m_resendThreshold < SaveResendThreshold) {
            step.action = PumpStep::ResendCommand;
            step.serial = m_commandQueue.sendSerial;
        }
        return step;
    }
    if (takeNext(m_commandQueue, &step.record)) {
        step.action = PumpStep::Send;
        return step;
    }
    if (m_pollQueue.replyPending)
        return step;
    if (takeNext(m_pollQueue, &step.record))
        step.action = PumpStep::Send;
    return step;
}

bool HubRings::isCommandInFlight(quint64 serial) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandQueue.replyPending && m_commandQueue.sendSerial == serial;
}

// Falls back to the last poll sent even if it has been answered; awaitedRecord is the strict form,
// which needs a reply still pending.
bool HubRings::resendRecord(HubPacketRecord *record) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const HubRing &ring = m_commandQueue.replyPending ? m_commandQueue : m_pollQueue;
    if (!ring.anySent)
        return false;
    *record = ring.records.at(ring.sentIndex);
    return true;
}

bool HubRings::awaitedRecord(bool command, HubPacketRecord *record) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const HubRing &ring = command ? m_commandQueue : m_pollQueue;
    if (!ring.replyPending)
        return false;
    *record = ring.records.at(ring.sentIndex);
    return true;
}

void HubRings::replyParsed(bool commandCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Any parsed reply frees the poll ring, a command's too, while a command stays in flight until
    // a reply with a command code comes.
    m_pollQueue.replyPending = false;
    if (commandCode)
        m_commandQueue.replyPending = false;
}

// givenUp runs under the lock, so it must not call back into this class or it would deadlock. The
// result tells only whether the command in flight was withdrawn; dropping queued ones alone
// returns false.
bool HubRings::withdrawCommands(const std::function<bool(const HubPacketRecord &)> &givenUp,
                                HubPacketRecord *inFlight)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    HubRing &ring = m_commandQueue;
    QVector<HubPacketRecord> kept;
    for (int i = 0, at = ring.readIndex; i < ring.unsent; ++i, at = (at + 1) % m_ringSize)
        if (!givenUp(ring.records.at(at)))
            kept.append(ring.records.at(at));
    // The kept ones move up behind the slot in flight, which is never reused while awaited.
    ring.writeIndex = ring.readIndex;
    // With unsent records in slots 2, 3 and 4 and the one in 3 given up, the others land in 2 and
    // 3, writeIndex becomes 4 and unsent 2.
    for (const HubPacketRecord &record : kept) {
        ring.records[ring.writeIndex] = record;
        ring.writeIndex = (ring.writeIndex + 1) % m_ringSize;
    }
    ring.unsent = kept.size();
    const bool wasInFlight = ring.replyPending && givenUp(ring.records.at(ring.sentIndex));
    if (!wasInFlight)
        return false;
    if (inFlight)
        *inFlight = ring.records.at(ring.sentIndex);
    ring.replyPending = false;
    // A resend request the pump made for it finds no command in flight any more.
    ++ring.sendSerial;
    // The EEPROM save's long wait ends with it.
    m_resendThreshold = NormalResendThreshold;
    return true;
}

bool HubRings::isConnectCalvenor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isConnectCalvenor;
}

// Clearing the flag leaves queued packets and pending replies as they are; they wait until it is
// set again or reset empties the rings.
void HubRings::setConnectCalvenor(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_isConnectCalvenor = connected;
}

int HubRings::resendThreshold() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_resendThreshold;
}

void HubRings::setResendThreshold(int ticks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resendThreshold = ticks;
}

bool HubRings::pollReplyPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pollQueue.replyPending;
}

bool HubRings::commandReplyPending() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandQueue.replyPending;
}

int HubRings::unsentPolls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pollQueue.unsent;
}

int HubRings::unsentCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commandQueue.unsent;
}

// False without a connection or with a command pending, since a pass may then have to resend, so
// the caller still asks for one.
bool HubRings::passWouldIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_isConnectCalvenor && !m_commandQueue.replyPending && m_commandQueue.unsent == 0
           && (m_pollQueue.replyPending || m_pollQueue.unsent == 0);
}

void HubRings::requestPump()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pumpRequested = true;
}

bool HubRings::takePumpRequest()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reading and clearing under one lock merges earlier requests into one pass and keeps a later
    // one for the next call.
    const bool was = m_pumpRequested;
    m_pumpRequested = false;
    return was;
}

bool HubRings::pumpRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pumpRequested;
}
