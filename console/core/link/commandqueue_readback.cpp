// Writes the link gave up on after they went out: the drive may have taken them, so they are
// withdrawn (never sent again) and their registers read back once the link is up; the table
// and the windows then show what the drive holds.

#include "commandqueue.h"

#include "drivelink.h"

#include "hubpacket.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "modbus.h"
#include "requestkind.h"

namespace {

// The timer a command packet belongs to (its class field), 0 when it is none.
int packetTimer(const QString &packet)
{
    hubpacket::HubReply fields;
    if (!hubpacket::parseHubReply(packet, &fields) || fields.code != QLatin1String("03"))
        return 0;
    return fields.transferClass.toInt(nullptr, 16);
}

} // namespace

bool CommandQueue::withdrawLostWrites(QVector<int> *doubtfulTimers)
{
    // A read-back the link lost is asked again.
    ledger().readBackLost();
    HubRings *rings = m_link.hubRings();
    HubPacketRecord inFlight;
    if (!rings || !rings->withdrawCommands(&inFlight))
        return false;
    hubpacket::HubReply sent;
    if (!hubpacket::parseHubReply(inFlight.packet, &sent) || !ledger().readBackLater(sent.frame))
        return false; // a read changes nothing
    if (doubtfulTimers)
        doubtfulTimers->append(packetTimer(inFlight.packet));
    return true;
}

void CommandQueue::sendWriteReadBack()
{
    HubRings *rings = m_link.hubRings();
    QString address;
    int count = 0;
    if (!rings || !hubAwaited() || m_link.isReadingTable() || m_link.isDownloading()
        || !ledger().nextReadBack(&address, &count))
        return;
    // Alone on the command ring: a write's echo must not meet the read's reply.
    if (rings->commandReplyPending() || rings->unsentCommands() > 0 || !ledger().nothingAwaited())
        return;
    const QByteArray frame = modbus::buildReadFrame(g_485Address, address.toUInt(nullptr, 16), quint64(count));
    const int step = ledger().nextReadBackStep();
    if (!m_link.enqueueHubPacket(QString::fromLatin1(frame), requestkind::WriteReadBack, step, 8, count))
        return;
    ledger().readBackSent(frame, step);
}

void CommandQueue::queueRegisterReads(const QStringList &addresses)
{
    ledger().queueReads(addresses);
}

void CommandQueue::handleWriteReadBack(int step, const QByteArray &reply)
{
    QString address, hex;
    if (ledger().readBackAnswered(step, reply, &address, &hex))
        m_link.storeReadBack(address, hex);
}
