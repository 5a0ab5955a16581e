// The admission of requests to the line, replies, no-reply events, turns and error rates.
#include "server.h"

#include "hubmessages.h"
#include "lineframing.h"
#include "lineshare.h"
#include "modbus.h"
#include "ratelimitedlog.h"
#include "tcpclientsocket.h"
#include "tcpserver.h"
#include "turnpass.h"

#include <QTimer>

void Server::admitRequest(QString line, int length, int index)
{
    const QString text = line.left(length);
    if (!text.startsWith(QLatin1Char('#')) || index < 0 || index >= kTableSize)
        return;
    HubRequest request;
    if (!HubRequest::parse(text, &request))
        return;
    // Stations are held as the claim was accepted, in upper case; a console that claimed in
    // lower case writes its packets so too, and they are the same drive. The line takes
    // upper-case hex, whose LRC is the same.
    request.station = request.station.toUpper();
    request.frame = request.frame.toUpper();

    int timeoutClass = 0;
    bool freshReplies = false;
    {
        QMutexLocker lock(&m_mutex);
        // The watchdog may have freed the line without a reply.
        deliverPendingGrant();
        const ClientSlot &slot = m__TcpClientSocketMap[index];
        if (!slot.isValid)
            return;
        const qint64 now = clockMs();
        ClientUse &use = m_use[index];
        use.packetMs = now;
        if (use.answeredMs >= 0) {
            use.pausesAfterAnswer =
                lineshare::pausesAfterAnswer(use.pausesAfterAnswer, now - use.answeredMs, kIdleTurnMs);
            use.answeredMs = -1;
        }
        // A console may only talk to the drive it has claimed.
        const QString frameStation = QString::fromLatin1(request.frame.mid(1, 2));
        if (request.station != slot.address || frameStation != slot.address) {
            ratelimitedlog::write("Server: packet dropped",
                                  QStringLiteral("for %1 %2 from console %3 holding %4")
                                      .arg(request.station, frameStation)
                                      .arg(index)
                                      .arg(slot.address));
            return;
        }
        if (!request.frame.startsWith(':') || request.frame.size() != request.frameLength
            || !request.frame.endsWith("\r\n")) {
            ratelimitedlog::write("Server: malformed packet dropped",
                                  QStringLiteral("from console %1").arg(index));
            return;
        }
        // A frame the drive would reject (or worse, misread) never goes on the line.
        if (!lineframing::asciiDigitsValid(request.frame)
            || !lineframing::asciiChecksumOk(request.frame)) {
            ratelimitedlog::write("Server: frame with a bad LRC dropped",
                                  QStringLiteral("from console %1").arg(index));
            return;
        }
        const QString &code = request.packetCode;
        const bool poll = code == QLatin1String("01") || code == QLatin1String("02");
        const bool command = code == QLatin1String("03");
        const bool tableRead = code == QLatin1String("02");
        if (!poll && !command) {
            ratelimitedlog::write("Server: unknown packet code dropped", code);
            return;
        }
        if (command && request.frame == use.givenUpCommand) {
            // A copy of the command the console gave up with its drive, sent before it heard
            // so: taken now, it would reach the drive later, on its own.
            refuse(index);
            return;
        }
        // Anything else was sent after the console heard it: it has moved on.
        use.givenUpCommand.clear();
        if (command) {
            if (request.frame != use.lastCommand || !use.commandOpen) {
                use.lastCommand = request.frame;
                use.commandOpen = true;
                use.commandSent = false;
            }
            if (!m_engine->lineReady()) {
                // The port search has the line: a command goes at its turn or never.
                refuse(index);
                return;
            }
        }
        // The console asks again for what is on the line for it (a slow drive's answer is
        // still due): the answer on its way is its answer, and another send would only make
        // the drive answer twice.
        if (m_lineBusy && index == m_requestIndex && request.frame == m_request.frame)
            return;
        if (m_lineBusy || m_commandInFlight || lineTakenByScan()
            || (m_reservedFor >= 0 && m_reservedFor != index && now < m_reservedUntilMs)) {
            refuseAndWait(index, command, tableRead);
            return;
        }
        if (command
            && lineshare::commandRests(now, m_use[index].restUntilMs, m_use[index].restYields,
                                       othersWaiting(index))) {
            // Commands keep their priority only within their share of the line.
            refuseAndWait(index, command, tableRead);
            return;
        }
        // Told the line is its while a table read keeps the turn: one poll, no turn (or the
        // reader told its step's turn has come).
        const bool borrowed = m_reservedFor == index && now < m_reservedUntilMs;
        if (poll && !m_turns[index].hasTurn && (tableRead || !borrowed)) {
            refuseAndWait(index, command, tableRead);
            return;
        }
        if (tableRead && !borrowed && m_tableReadHold && lendsBeforeReader()) {
            // Another console's poll waits and the read has had its share: the poll goes
            // first, and this step once the line is offered back.
            refuseAndWait(index, command, tableRead);
            return;
        }
        if (command && m_tableReadHold) {
            // The reader's own command means its read is over (it polls again only after the
            // command's echo); refusing it would hold the line for ever.
            if (index != m_turnOwner) {
                refuseAndWait(index, command, tableRead);
                return;
            }
            m_tableReadHold = false;
        }

        if (command && use.stationSilent && modbus::isWriteRequest(request.frame)) {
            // Its turn has come, and the drive has not answered since an exchange went
            // unanswered: the write is never sent, not now and not later. (A read sent as a
            // command changes nothing, whenever it goes.)
            const bool down = markLinkDown(index);
            tellCommandGivenUp(index);
            lock.unlock();
            if (down)
                m_engine->controlPortSearch(0);
            return;
        }
        use.commandSent = use.commandSent || command;

        // Only what goes on the line keeps the turn: a holder sending what is refused is idle.
        if (m_turns.value(index).hasTurn)
            m_turns[index].lastHeardMs = now;
        m_use[index].waiting = false;
        m_reservedFor = -1;
        m_exchangeStartMs = now;
        m_exchangeCommand = command;
        m_request = request;
        m_requestIndex = index;
        if (code == QLatin1String("01")) {
            // A borrowed poll leaves the reader's hold alone.
            if (m_turns.value(index).hasTurn)
                m_tableReadHold = false;
        }
        else if (code == QLatin1String("02")) {
            if (!m_tableReadHold) {
                m_readOwnMs = 0;
                m_readWaitedMs = 0;
            } else {
                // A reader that leaves the line alone for long earns no credit by it.
                const qint64 came = m_readStepWaitsSinceMs >= 0 ? m_readStepWaitsSinceMs : now;
                m_readOwnMs += qMin(came - m_readStepSentMs, kActiveMs);
                m_readWaitedMs += now - came;
            }
            m_readStepSentMs = now;
            m_readStepWaitsSinceMs = -1;
            m_tableReadHold = true;
        }
        else {
            m_commandInFlight = true;
            // A command starts from an empty reply buffer.
            freshReplies = true;
        }
        m_lineBusy = true;
        timeoutClass = request.timeoutClass();
    }
    m_engine->takeRequest(timeoutClass, freshReplies);
}

void Server::routeReply(const QByteArray &reply)
{
    if (reply.isEmpty())
        return;
    const bool rtu = m_engine->modbusMode() == 1;
    QString station;
    QByteArray text;
    if (rtu) {
        station = QStringLiteral("%1").arg(uchar(reply.at(0)), 2, 16, QLatin1Char('0')).toUpper();
        text = lineframing::rtuReplyToAscii(reply);
    } else {
        station = QString::fromLatin1(reply.mid(1, 2)).toUpper();
        text = reply;
    }
    if (station == QLatin1String("00"))
        return;

    {
        QMutexLocker lock(&m_mutex);
        const hubmessages::RoutingFields fields{m_request.packetCode, m_request.transferClass,
                                                m_request.step, m_request.requestKind,
                                                m_request.countField};
        const QByteArray packet = hubmessages::replyPacket(fields, station, text, rtu);
        // The request in flight is answered, whoever may still want the answer.
        if (m_request.packetCode == QLatin1String("03"))
            m_commandInFlight = false;
        m_lineBusy = false;
        lineFreed(true);

        // The answer carries the routing fields of its request, so it goes to the console
        // that asked, and only while that console still holds the drive's address.
        const int target = m_requestIndex;
        const bool held = target >= 0 && target < kTableSize
                          && m__TcpClientSocketMap[target].isValid
                          && m__TcpClientSocketMap[target].address == station;
        // A console that gave the address up meanwhile no longer wants the answer.
        if (!held) {
            deliverPendingGrant();
            return;
        }
        TurnRecord &turn = m_turns[target];
        turn.reportedLinkUp = true;
        ClientUse &use = m_use[target];
        use.givenUpCommand.clear();
        use.stationSilent = false;
        // Its command is answered: the same frame again is a new command.
        if (fields.packetCode == QLatin1String("03"))
            use.commandOpen = false;
        turn.noReplyCount = 0;
        m__TcpClientSocketMap[target].linkOk = true;
        writeTo(target, packet);
        m_use[target].answeredMs = clockMs();
        // Only replies a console receives count against the sends.
        m_engine->noteReceived(station);
        deliverPendingGrant();
    }
    updateErrorRate(station);
}

bool Server::chargeNoReply(int index, bool tell)
{
    if (index < 0 || index >= kTableSize)
        return false;
    TurnRecord &turn = m_turns[index];
    turn.noReplyCount += 1;
    const bool up = turn.noReplyCount < 2;
    m__TcpClientSocketMap[index].linkOk = up;
    if (up != turn.reportedLinkUp) {
        turn.reportedLinkUp = up;
        if (tell) {
            if (up)
                writeTo(index, hubmessages::driveLinkUp());
            else
                tellCommandGivenUp(index);
        }
    }
    return !up;
}

bool Server::markLinkDown(int index)
{
    TurnRecord &turn = m_turns[index];
    const bool wasUp = m__TcpClientSocketMap[index].linkOk;
    turn.noReplyCount = qMax(turn.noReplyCount, 2);
    turn.reportedLinkUp = false;
    m__TcpClientSocketMap[index].linkOk = false;
    return wasUp;
}

void Server::tellCommandGivenUp(int index)
{
    ClientUse &use = m_use[index];
    if (use.commandOpen && !use.commandSent)
        refuse(index);
    else if (use.commandOpen && use.lastWordRefused)
        // Any other word between: a probe's echo changes nothing for a console.
        writeTo(index, hubmessages::probeEcho(m__TcpClientSocketMap[index].address));
    writeTo(index, hubmessages::driveLinkDown());
    use.givenUpCommand = use.commandOpen ? use.lastCommand : QByteArray();
    use.commandOpen = false;
    // The console's answer to this query comes after all it sent before it heard "$04".
    if (!use.givenUpCommand.isEmpty())
        writeTo(index, hubmessages::claimQuery());
}

void Server::handleNoReply()
{
    bool down = false;
    {
        QMutexLocker lock(&m_mutex);
        const bool command = m_request.packetCode == QLatin1String("03")
                             && modbus::isWriteRequest(m_request.frame);
        // A poll lent to another console during a table read leaves the read its turn.
        const bool lent = m_tableReadHold && m_requestIndex >= 0 && m_requestIndex != m_turnOwner;
        if (!lent) {
            m_turnSendCounter = turnpass::kCounterHolderUnanswered;
            m_tableReadHold = false;
            m_forcePass = true;
        }
        m_lineBusy = false;
        m_commandInFlight = false;
        // Charged to the console whose request went unanswered, not to the holder of the turn.
        const int charged = m_requestIndex >= 0 ? m_requestIndex : m_turnOwner;
        if (charged >= 0 && charged < kTableSize)
            m_use[charged].stationSilent = true;
        down = chargeNoReply(charged, true);
        if (command && !down && charged == m_requestIndex && m_use[charged].commandOpen) {
            // A write goes at its turn or never: unanswered, it is given up now, not sent
            // again to a drive that has stopped answering. It went out: its fate is unknown.
            down = markLinkDown(charged);
            tellCommandGivenUp(charged);
        }
        lineFreed(false);
        deliverPendingGrant();
    }
    if (down)
        m_engine->controlPortSearch(0);
}

void Server::updateErrorRate(const QString &address)
{
    m_engine->updateErrorRate(address);
}

double Server::getErrorRate(const QString &address)
{
    return m_engine->errorRate(address);
}

int Server::countSend()
{
    QMutexLocker lock(&m_mutex);
    return ++m_turnSendCounter;
}

void Server::startScheduler()
{
    // The pass is short and only takes the lock: made here, on the caller's thread. The send
    // that completed a turn has passed the turn on before the next request is admitted.
    passTurn();
}

void Server::passTurn()
{
    int granted = -1;
    {
        QMutexLocker lock(&m_mutex);
        turnpass::Input in;
        in.owner = m_turnOwner;
        in.sendCounter = m_turnSendCounter;
        in.forcePass = m_forcePass;
        in.tableReadHold = m_tableReadHold;
        in.eligible.resize(m_clientCount);
        for (int i = 0; i < m_clientCount; ++i) {
            const ClientSlot &slot = m__TcpClientSocketMap[i];
            in.eligible[i] = slot.isValid && slot.address != QLatin1String("00");
        }
        const turnpass::Result r = turnpass::run(in);
        if (!r.passMade)
            return;
        // A turn handed on in the usual rotation is told once the line is free; a forced one
        // (no reply, a holder gone or idle) at once.
        m_grantWaitsForLine = !in.forcePass;
        m_forcePass = false;
        m_turnOwner = r.owner;
        m_turnSendCounter = r.sendCounter;
        if (r.grantTo >= 0) {
            granted = r.grantTo;
            makeHolder(granted);
        }
    }
    // The grant reaches the console from the event loop, never from inside the send or the
    // gate that made the pass.
    if (granted >= 0)
        emit turnPassed(1, granted);
}

void Server::handleSwitchSchedulingPolicy(int t_flag, int t_TcpClientSocketCount)
{
    if (t_flag != 1)
        return;
    QMutexLocker lock(&m_mutex);
    // A grant that a console left behind must not reach the newcomer in its entry.
    if (!m_turns.value(t_TcpClientSocketCount).hasTurn)
        return;
    m_pendingGrant = t_TcpClientSocketCount;
    deliverPendingGrant();
}

void Server::deliverPendingGrant()
{
    QMutexLocker lock(&m_mutex);
    if (m_pendingGrant < 0 || (m_lineBusy && m_grantWaitsForLine))
        return;
    const int index = m_pendingGrant;
    m_pendingGrant = -1;
    // Told already when the line was offered to it.
    if (m_reservedFor == index && clockMs() < m_reservedUntilMs)
        return;
    if (m_turns.value(index).hasTurn) {
        // The grant is also the word that the line is free for the poll it refused.
        m_use[index].waiting = false;
        writeTo(index, hubmessages::yourTurn());
    }
}

void Server::refuseAndWait(int index, bool command, bool tableRead)
{
    refuse(index);
    // The line was held for its next packet, and this is it: it waits in line again.
    if (m_reservedFor == index)
        m_reservedFor = -1;
    ClientUse &use = m_use[index];
    if (!use.waiting) {
        use.waiting = true;
        use.waitingSinceMs = clockMs();
    }
    use.waitingCommand = command;
    use.waitingTableRead = tableRead;
    // The reader's step waits: what the others' share of its read costs it.
    if (tableRead && m_tableReadHold && index == m_turnOwner && m_readStepWaitsSinceMs < 0)
        m_readStepWaitsSinceMs = clockMs();
    scheduleOffer(clockMs());
}

void Server::lineFreed(bool answered)
{
    const qint64 now = clockMs();
    m_lineFreeSinceMs = now;
    const int index = m_requestIndex;
    if (m_exchangeCommand && index >= 0 && index < kTableSize) {
        m_use[index].restUntilMs =
            now + lineshare::commandRestMs(now - m_exchangeStartMs, othersActive(index), answered);
        m_use[index].restYields = answered;
    }
    m_exchangeCommand = false;
    // A console polling alone leaves nothing to offer: no wake-up after each of its answers.
    if (offerHasWork())
        scheduleOffer(now);
}

bool Server::offerHasWork() const
{
    if (m_reservedFor >= 0 || m_forcePass)
        return true;
    for (int i = 0; i < m_clientCount; ++i)
        if (m_use[i].waiting)
            return true;
    return false;
}

bool Server::othersWaiting(int index) const
{
    const qint64 now = clockMs();
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientUse &use = m_use[i];
        if (i != index && use.waiting && m__TcpClientSocketMap[i].socket
            && m__TcpClientSocketMap[i].isValid && (!use.waitingCommand || use.restUntilMs <= now))
            return true;
    }
    return false;
}

bool Server::lendsBeforeReader() const
{
    if (!m_tableReadHold)
        return false;
    const qint64 waited = m_readWaitedMs
                          + (m_readStepWaitsSinceMs >= 0 ? clockMs() - m_readStepWaitsSinceMs : 0);
    if (!lineshare::lendsDuringRead(m_readOwnMs, waited))
        return false;
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientUse &use = m_use[i];
        if (i != m_turnOwner && use.waiting && !use.waitingCommand && !use.waitingTableRead
            && m__TcpClientSocketMap[i].socket && m__TcpClientSocketMap[i].isValid)
            return true;
    }
    return false;
}

int Server::othersActive(int index) const
{
    const qint64 now = clockMs();
    int n = 0;
    for (int i = 0; i < m_clientCount; ++i)
        if (i != index && m__TcpClientSocketMap[i].isValid && m_use[i].packetMs >= 0
            && now - m_use[i].packetMs < kActiveMs)
            ++n;
    return n;
}

void Server::scheduleOffer(qint64 atMs)
{
    const qint64 now = clockMs();
    atMs = qMax(atMs, now);
    if (m_offerTimer->isActive() && m_offerAtMs <= atMs)
        return;
    m_offerAtMs = atMs;
    // Made from the event loop, never inside the admission or the reply that asked for it.
    m_offerTimer->start(int(atMs - now));
}

void Server::makeHolder(int index)
{
    for (auto it = m_turns.begin(); it != m_turns.end(); ++it)
        it->hasTurn = false;
    TurnRecord &turn = m_turns[index];
    turn.noReplyCount = TurnRecord::kNotAnswered;
    turn.hasTurn = true;
    turn.address = m__TcpClientSocketMap[index].address;
    turn.lastHeardMs = clockMs(); // a fresh holder is not idle
}

void Server::grantTurnTo(int index)
{
    makeHolder(index);
    m_turnOwner = index;
    m_turnSendCounter = 0;
    m_forcePass = false;
    // A grant from an earlier pass is out of date.
    m_pendingGrant = -1;
}

void Server::offerLine()
{
    bool passFirst = false;
    {
        QMutexLocker lock(&m_mutex);
        passFirst = m_forcePass && !m_lineBusy && !m_commandInFlight && !lineTakenByScan();
    }
    // A turn due to move on at once (no reply, the holder gone) moves before the line is
    // offered, not after one more request of the old holder.
    if (passFirst)
        startScheduler();
    QMutexLocker lock(&m_mutex);
    m_offerAtMs = -1;
    const qint64 now = clockMs();
    if (m_reservedFor >= 0) {
        if (now < m_reservedUntilMs) {
            scheduleOffer(m_reservedUntilMs);
            return;
        }
        // It did not come: it asks again like anyone else.
        m_use[m_reservedFor].waiting = false;
        m_reservedFor = -1;
    }
    if (m_lineBusy || m_commandInFlight || lineTakenByScan())
        return; // the line's next end offers it again

    QVector<lineshare::Waiter> waiters;
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientSlot &slot = m__TcpClientSocketMap[i];
        const ClientUse &use = m_use[i];
        if (slot.socket && slot.isValid && use.waiting)
            waiters << lineshare::Waiter{i, use.waitingCommand, use.waitingTableRead,
                                         use.waitingSinceMs, use.restUntilMs, use.restYields};
    }
    if (waiters.isEmpty())
        return;
    lineshare::LineView line;
    line.nowMs = now;
    const int owner = m_turnOwner;
    if (m_turns.value(owner).hasTurn) {
        line.holder = owner;
        line.holderIdleSinceMs = qMax(m_turns.value(owner).lastHeardMs, m_lineFreeSinceMs);
        line.holderPausesAfterAnswer = m_use[owner].pausesAfterAnswer;
    }
    line.tableReadHold = m_tableReadHold;
    line.lendBeforeReader = lendsBeforeReader();
    line.idleTurnMs = kIdleTurnMs;
    const lineshare::Offer offer = lineshare::choose(waiters, line);
    if (offer.index < 0) {
        if (offer.retryAtMs >= 0)
            scheduleOffer(offer.retryAtMs);
        return;
    }
    if (offer.passTurn)
        grantTurnTo(offer.index);
    m_use[offer.index].waiting = false;
    m_reservedFor = offer.index;
    m_reservedUntilMs = now + kReserveMs;
    writeTo(offer.index, hubmessages::yourTurn());
    scheduleOffer(m_reservedUntilMs);
}
