// Writes the link gave up on after they went out: the drive may have taken them, so they are
// withdrawn (never sent again) and their registers read back once the link is up; the table
// and the windows then show what the drive holds.

#include "commandqueue.h"

#include "commandqueuehost.h"

#include "hubpacket.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "modbus.h"
#include "requestkind.h"

namespace {

// The frame a command packet carries: all behind its 15-character header, as queued.
QByteArray packetFrame(const HubPacketRecord &record, int *transferClass = nullptr, int *kind = nullptr)
{
    hubpacket::HubReply fields;
    if (!hubpacket::parseHubReply(record.packet, &fields))
        return {};
    if (transferClass)
        *transferClass = fields.transferClass.toInt(nullptr, 16);
    if (kind)
        *kind = fields.kind;
    return record.packet.mid(15).toLatin1();
}

} // namespace

void CommandQueue::withdrawLostWrites(bool commandUnsent)
{
    // A direct link's queue drops them too; those that went out and got no answer may have
    // been taken.
    const auto givenUpFrame = [this](const QByteArray &frame) { return ledger().isGivenUp(frame); };
    for (const QByteArray &frame : m_host.withdrawDirectWrites(givenUpFrame))
        ledger().wentOut(frame);
    HubRings *rings = m_host.hubRings();
    if (!rings)
        return;
    const WriteLedger &marks = ledger();
    auto givenUp = [&marks](const HubPacketRecord &record) {
        int transferClass = 0;
        int kind = 0;
        const QByteArray frame = packetFrame(record, &transferClass, &kind);
        // The download's rows and calibration reads are its own; it ends with the link.
        return marks.isGivenUp(frame) || transferClass == 4 || kind == requestkind::CalibrationRead;
    };
    HubPacketRecord inFlight;
    if (!rings->withdrawCommands(givenUp, &inFlight))
        return;
    // Never sent, the write is not written: it fails as one the link gave up before it left.
    // Its registers are read all the same, so that its window shows what the drive holds.
    if (commandUnsent)
        ledger().readBackLater(packetFrame(inFlight));
    else
        ledger().wentOut(packetFrame(inFlight));
}

void CommandQueue::sendWriteReadBack()
{
    HubRings *rings = m_host.hubRings();
    QString address;
    int count = 0;
    if (!rings || m_host.tableTransferRunning()
        || !ledger().nextReadBack(&address, &count))
        return;
    // Alone on the command ring: a write's echo must not meet the read's reply.
    if (rings->commandReplyPending() || rings->unsentCommands() > 0 || !ledger().nothingAwaited())
        return;
    const QByteArray frame = modbus::buildReadFrame(m_host.station(), address.toUInt(nullptr, 16), quint64(count));
    const int step = ledger().nextReadBackStep();
    if (!m_host.hubTransport()->send(LinkTransport::request(frame, {requestkind::WriteReadBack, 0}, step, 8, count)))
        return;
    ledger().readBackSent(frame, step);
}

void CommandQueue::sendDirectReadBack()
{
    // One read on the line at a time: each answered read sends the next that waits, up to
    // the first one not answered or refused.
    QString address;
    int count = 0;
    if (m_readBackOut || m_host.tableTransferRunning() || m_host.linkBroken()
        || !ledger().nextReadBack(&address, &count))
        return;
    const QByteArray frame = modbus::buildReadFrame(m_host.station(), address.toUInt(nullptr, 16), quint64(count));
    const int step = ledger().nextReadBackStep();
    ledger().readBackSent(frame, step);
    m_host.countRequest(); // its reply sets the count back
    m_readBackOut = true;
    if (!m_host.send(LinkTransport::request(frame, {requestkind::WriteReadBack, count}, step)
                         .through(1, m_host.transport()->transferWriteTimeoutMs))) {
        m_readBackOut = false;
        ledger().readBackLost(); // asked again at a later tick
    }
}

void CommandQueue::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool,
                              bool confirmed)
{
    if (request.what.kind == requestkind::WriteReadBack && m_readBackOut)
        readBackAnswered(request, reply, confirmed);
}

void CommandQueue::readBackAnswered(const LinkTransport::Request &request, const LinkTransport::Reply &reply,
                                    bool confirmed)
{
    m_readBackOut = false;
    const bool taken = reply.outcome == LinkTransport::Reply::Outcome::Replied;
    if (!taken || !confirmed) {
        // Asked again at a later tick; refused, only up to the limit of every refused write.
        if (taken)
            ledger().readBackRefused();
        else
            ledger().readBackLost();
        return;
    }
    QString address, hex;
    if (!ledger().readBackAnswered(request.step, reply.reply, &address, &hex))
        return; // not the words asked for: asked again at a later tick
    emit registerReadBack(address, hex);
    sendDirectReadBack();
}

void CommandQueue::queueRegisterReads(const QStringList &addresses)
{
    ledger().queueReads(addresses);
}

void CommandQueue::handleWriteReadBack(int step, const QByteArray &reply)
{
    QString address, hex;
    if (ledger().readBackAnswered(step, reply, &address, &hex))
        emit registerReadBack(address, hex);
}
