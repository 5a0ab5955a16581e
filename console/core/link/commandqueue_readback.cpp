// Writes the link gave up on after they went out: the drive may have taken them, so they are
// withdrawn (never sent again) and their registers read back once the link is up; the table
// and the windows then show what the drive holds.

#include "commandqueue.h"

#include "drivelink.h"

#include "awaitedechoes.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "modbus.h"
#include "replychecks.h"
#include "requestkind.h"

#include <utility>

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
    if (!m_readBackInFlight.first.isEmpty())
        m_readBacks.prepend(std::exchange(m_readBackInFlight, {}));
    m_readBackFrame.clear();
    HubRings *rings = m_link.hubRings();
    HubPacketRecord inFlight;
    if (!rings || !rings->withdrawCommands(&inFlight))
        return false;
    hubpacket::HubReply sent;
    if (!hubpacket::parseHubReply(inFlight.packet, &sent))
        return false;
    const QByteArray frame = sent.frame;
    const QByteArray function = frame.mid(3, 2);
    if (function != "06" && function != "10")
        return false; // a read changes nothing
    const QString address = QString::fromLatin1(frame.mid(5, 4)).toUpper();
    const int count = function == "06" ? 1 : frame.mid(9, 4).toInt(nullptr, 16);
    if (count < 1 || count > 2)
        return false;
    const QPair<QString, int> readBack{address, count};
    if (!m_readBacks.contains(readBack))
        m_readBacks.append(readBack);
    if (doubtfulTimers)
        doubtfulTimers->append(packetTimer(inFlight.packet));
    return true;
}

void CommandQueue::sendWriteReadBack()
{
    HubRings *rings = m_link.hubRings();
    AwaitedEchoes *awaited = hubAwaited();
    if (m_readBacks.isEmpty() || !rings || !awaited || m_link.isReadingTable() || m_link.isDownloading())
        return;
    if (!m_readBackInFlight.first.isEmpty())
        return;
    // Alone on the command ring: a write's echo must not meet the read's reply.
    if (rings->commandReplyPending() || rings->unsentCommands() > 0)
        return;
    for (int timer = 5; timer <= 10; ++timer)
        if (awaited->pending(timer) > 0)
            return;
    const QPair<QString, int> next = m_readBacks.first();
    const QByteArray frame = modbus::buildReadFrame(g_485Address, next.first.toUInt(nullptr, 16),
                                                    quint64(next.second));
    // A read's reply names no register: each read goes with a step of its own, which its reply
    // carries back, so that a late or repeated reply of an earlier read answers no later one.
    const int step = m_readBackStep % 255 + 1;
    if (!m_link.enqueueHubPacket(QString::fromLatin1(frame), requestkind::WriteReadBack, step, 8, next.second))
        return;
    m_readBackStep = step;
    m_readBackFrame = frame;
    m_readBackInFlight = m_readBacks.takeFirst();
}

void CommandQueue::queueRegisterReads(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        const QPair<QString, int> read{address.toUpper(), 1};
        if (!m_readBacks.contains(read) && m_readBackInFlight != read)
            m_readBacks.append(read);
    }
}

void CommandQueue::handleWriteReadBack(int step, const QByteArray &reply)
{
    // Only the reply to the read in flight counts; any other is no one's value.
    if (m_readBackInFlight.first.isEmpty() || step != m_readBackStep)
        return;
    const QPair<QString, int> asked = std::exchange(m_readBackInFlight, {});
    const QByteArray request = std::exchange(m_readBackFrame, {});
    if (!modbus::confirmsRequest(request, reply) || replycheck::replyWordCount(reply) != asked.second
        || reply.size() < 7 + 4 * asked.second) {
        // Not the words asked for: asked again at a later tick.
        m_readBacks.prepend(asked);
        return;
    }
    QString hex;
    for (int i = asked.second - 1; i >= 0; --i)
        hex += QString::fromLatin1(reply.mid(7 + 4 * i, 4)).toUpper();
    m_link.storeReadBack(asked.first, hex);
}
