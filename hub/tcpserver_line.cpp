// Sending the request in flight and collecting its reply.
#include "tcpserver.h"

#include "lineframing.h"
#include "linetiming.h"
#include "modbus.h"
#include "turnpass.h"
#include "writethrough.h"

#include <QSerialPort>
#include <QThread>
#include <QTimer>

void TcpServer::sendCurrentRequest()
{
    const bool resend = m_resending;
    m_resending = false;
    // The line is busy from here until a reply, the no-reply report or the watchdog frees it.
    if (m_localServer->lineBusy() && !m_busyWatchdog->isActive())
        m_busyWatchdog->start();
    m_awaitingSlowAnswer = false;
    if (!lineReady()) {
        // The port search owns the line: a poll waits for it, a command is dropped.
        dropCommandOffLine();
        return;
    }
    const HubRequest &request = m_localServer->request();
    const QByteArray frame = request.frame.left(request.frameLength);
    // A write goes at its turn or never; a read, whatever its packet, may wait for its turn.
    if (!resend && m_localServer->commandInFlight() && modbus::isWriteRequest(frame)) {
        if (giveUpCommandBehindLateAnswers(frame))
            return;
    } else if (!resend && holdForLateAnswers(frame)) {
        return;
    }
    m_idleTicks = 0;

    const int sends = m_localServer->countSend();
    if (sends >= turnpass::kSendsPerTurn && !m_localServer->commandInFlight())
        m_localServer->startScheduler();

    // Emptied, not freed: its reserved room takes the reply.
    m_replyBuffer.resize(0);
    if (m_serialPort->isOpen()) {
        if (m_modbus_mode == 0) {
            writeToLine(frame);
        } else {
            const QByteArray rtu = lineframing::asciiToRtu(frame);
            if (!rtu.isEmpty())
                writeToLine(rtu);
        }
    }
    m_replyGate.sent(replygate::asciiPdu(frame), resend, m_lineClock.elapsed());

    const QString station = QString::fromLatin1(frame.mid(1, 2));
    noteSent(station);
    m_localServer->updateErrorRate(station);
}

void TcpServer::resendOrGiveUp()
{
    if (m_replyGate.awaiting() && m_replyGate.sends() >= kMaxSends) {
        // A drive that has answered this late before may still answer the first send: given
        // up sooner, every request to a slow drive would fail and its answer come stale.
        const qint64 dueMs = m_replyGate.answerStillDueMs(m_lineClock.elapsed());
        if (dueMs > 0) {
            m_awaitingSlowAnswer = true;
            m_replyTimer->start(int(dueMs));
            return;
        }
        m_awaitingSlowAnswer = false;
        // The fifth send went unanswered: report it and let the request go. Whether to ask
        // again is the console's to decide; the hub never puts an old write back on its own.
        m_replyTimer->stop();
        m_replyGate.drop(m_lineClock.elapsed());
        m_localServer->handleNoReply();
        stopWatchdogIfLineFree();
        return;
    }
    // Not awaited (given up, or kept off the line by the port search), it goes as a first
    // send: it waits for the late answers to what went before it.
    m_resending = m_replyGate.awaiting();
    sendCurrentRequest();
}

bool TcpServer::dropCommandOffLine()
{
    if (!m_localServer->commandInFlight() || lineReady())
        return false;
    m_replyTimer->stop();
    m_lateTimer->stop();
    m_requestHeld = false;
    m_awaitingSlowAnswer = false;
    // Sent before the search took the line: an answer to it is late from now on.
    const bool sent = m_replyGate.awaiting();
    if (sent)
        m_replyGate.drop(m_lineClock.elapsed());
    m_localServer->giveUpCommand(sent);
    stopWatchdogIfLineFree();
    return true;
}

bool TcpServer::giveUpCommandBehindLateAnswers(const QByteArray &frame)
{
    const QByteArray pdu = replygate::asciiPdu(frame);
    const qint64 now = m_lineClock.elapsed();
    m_requestHeld = false;
    m_lateTimer->stop();
    // The gate's own rule: while a send whose answer could be taken for this one's is still
    // due, the command would have to wait, and a command never waits. Past their window,
    // such sends are lost or overdue and the command goes.
    if (m_replyGate.waitBeforeSending(pdu, now) <= 0 || !m_replyGate.alikeUnanswered(pdu, now))
        return false;
    m_localServer->giveUpCommand(false);
    stopWatchdogIfLineFree();
    return true;
}

bool TcpServer::holdForLateAnswers(const QByteArray &frame)
{
    const QByteArray pdu = replygate::asciiPdu(frame);
    const qint64 now = m_lineClock.elapsed();
    qint64 waitMs = m_replyGate.waitBeforeSending(pdu, now);
    if (m_probesQuietUntil > now)
        waitMs = qMax(waitMs, m_probesQuietUntil - now);
    else
        m_probesQuietUntil = -1;
    m_requestHeld = waitMs > 0;
    m_lateTimer->stop();
    if (!m_requestHeld || m_replyGate.settling())
        return m_requestHeld;
    // Asking beats waiting: the answer to a question no late answer can fit says when
    // every late answer is in, however late the drive has become.
    m_settleQuestion = m_replyGate.settleQuestion(pdu);
    if (!m_settleQuestion.isEmpty()) {
        m_settleSinceMs = now;
        askSettle();
        return true;
    }
    m_lateTimer->start(int(waitMs));
    return true;
}

void TcpServer::askSettle()
{
    const QByteArray &q = m_settleQuestion;
    const QString station = QStringLiteral("%1").arg(quint8(q.at(0)), 2, 16, QLatin1Char('0'));
    const QByteArray frame = modbus::buildReadFrame(station, (quint8(q.at(2)) << 8) | quint8(q.at(3)),
                                                    (quint8(q.at(4)) << 8) | quint8(q.at(5)));
    if (m_serialPort->isOpen())
        writeToLine(m_modbus_mode == 0 ? frame : lineframing::asciiToRtu(frame));
    m_replyGate.settleSent(q, m_lineClock.elapsed());
    // As long as the request it holds would wait for its own answer, and no sooner than the
    // station has ever been late: asked again before, it only adds answers to wait for, each
    // as late again on a drive that queues its answers.
    const int timeoutMs = m_requestTimeoutMs > 0 ? m_requestTimeoutMs : m_replyTimer->interval();
    const int address = quint8(q.at(0));
    m_settleTimer->start(int(qMax(qMax<qint64>(50, timeoutMs),
                                  qMax(m_replyGate.answerSpanOf(address), m_replyGate.lateWindowOf(address)))));
}

void TcpServer::settleTimedOut()
{
    if (!m_replyGate.settling())
        return;
    if (m_lineClock.elapsed() - m_settleSinceMs < kSettleSpanMs) {
        // Asked again in a shape of its own: the answer to the first may still come, and
        // must not be taken for anything else.
        const HubRequest &request = m_localServer->request();
        const QByteArray next = m_replyGate.settleQuestion(
            replygate::asciiPdu(request.frame.left(request.frameLength)));
        if (!next.isEmpty()) {
            m_settleQuestion = next;
            askSettle();
            return;
        }
    }
    // No answer at all: the station's late window decides, as without the question, and
    // an answer held for it is asked again.
    const bool held = m_replyGate.holding();
    m_replyGate.settleGivenUp();
    if (held) {
        sayDropped(QStringLiteral("answer doubtful, asked again"), m_heldReply);
        askAgain();
        return;
    }
    sendHeldRequest();
}

void TcpServer::sendHeldRequest()
{
    if (!m_requestHeld)
        return;
    // Held again while answers may still come.
    sendCurrentRequest();
    if (!m_requestHeld)
        m_replyTimer->start();
}

qint64 TcpServer::silenceStillNeededUs() const
{
    if (m_modbus_mode != 1)
        return 0;
    const int baud = m_serialPort->baudRate();
    const qint64 quietUs = (m_lineClock.nsecsElapsed() - m_lineActiveUntilNs) / 1000;
    return qMax<qint64>(0, linetiming::rtuSilentIntervalUs(baud) - quietUs);
}

void TcpServer::writeToLine(const QByteArray &bytes)
{
    m_heldFrame.clear();
    const qint64 neededUs = silenceStillNeededUs();
    if (neededUs >= 1000) {
        // RTU frames are told apart by silence: hold the frame until the line has been
        // quiet long enough after the last reply. The timer counts whole milliseconds, so
        // it takes the whole ones and the rest is waited out below.
        m_heldFrame = bytes;
        m_silenceTimer->start(int(neededUs / 1000));
        return;
    }
    // Under a millisecond: a timer would round it up to a whole one, on every request.
    if (neededUs > 0)
        QThread::usleep(static_cast<unsigned long>(neededUs));
    writethrough::toPort(m_serialPort, bytes);
    const double charUs = modbus::characterTimeUs(m_serialPort->baudRate(), m_modbus_mode == 1);
    m_lineActiveUntilNs = m_lineClock.nsecsElapsed() + qint64(bytes.size() * charUs * 1000.0);
}

void TcpServer::writeHeldFrame()
{
    const QByteArray frame = m_heldFrame;
    if (frame.isEmpty() || !m_serialPort->isOpen())
        return;
    writeToLine(frame);
}

void TcpServer::readData()
{
    for (;;) {
        // Read in place behind what is collected: readAll() grows a fresh 32 KB array and
        // shrinks it again for every reply of a few dozen bytes.
        const qint64 available = m_serialPort->bytesAvailable();
        if (available <= 0)
            break;
        if (m_replyBuffer.capacity() < kReplyBufferBytes)
            m_replyBuffer.reserve(kReplyBufferBytes);
        const int at = m_replyBuffer.size();
        m_replyBuffer.resize(at + int(available));
        const qint64 got = m_serialPort->read(m_replyBuffer.data() + at, available);
        m_replyBuffer.resize(at + int(qMax<qint64>(0, got)));
        if (got <= 0)
            break;
        m_lineActiveUntilNs = m_lineClock.nsecsElapsed();
        const bool rtu = m_modbus_mode == 1;
        QByteArray noise;
        const QVector<QByteArray> frames = rtu ? lineframing::takeRtuFrames(m_replyBuffer)
                                               : lineframing::takeAsciiFrames(m_replyBuffer, &noise);
        // The scan's log keeps its raw traffic, what could not be read as a reply included.
        if (!noise.isEmpty() && m_addressing)
            logLine(QStringLiteral(": no equal readData() ") + QString::fromLatin1(noise));
        QVector<QByteArray> pdus;
        for (const QByteArray &frame : frames)
            pdus << checkedPdu(frame, rtu);
        for (int i = 0; i < frames.size(); ++i) {
            if (pdus.at(i).isEmpty()) {
                if (!m_addressing && lineReady()) {
                    const bool held = m_replyGate.holding();
                    m_replyGate.garbled(m_lineClock.elapsed());
                    if (held) {
                        sayDropped(QStringLiteral("answer doubtful, asked again"), m_heldReply);
                        askAgain();
                    } else {
                        sendHeldRequest();
                    }
                }
                continue;
            }
            bool answerFollows = false;
            for (int j = i + 1; j < pdus.size() && !answerFollows; ++j)
                answerFollows = m_replyGate.answersCurrent(pdus.at(j));
            handReply(frames.at(i), pdus.at(i), answerFollows);
        }
    }
}

QByteArray TcpServer::checkedPdu(const QByteArray &frame, bool rtu)
{
    // A reply's digits may be of either case, as the console's confirm rule reads them.
    const bool sound = rtu ? lineframing::rtuChecksumOk(frame)
                           : !replygate::asciiPdu(frame).isEmpty()
                                 && lineframing::asciiChecksumOk(frame);
    if (!sound) {
        // Corrupted on the line: as if the drive had not answered, the reply timer resends,
        // and the send without a reply shows in the error rate.
        ++m_badReplies;
        return {};
    }
    return rtu ? replygate::rtuPdu(frame) : replygate::asciiPdu(frame);
}

void TcpServer::handReply(const QByteArray &reply, const QByteArray &pdu, bool answerFollows)
{
    if (m_addressing) {
        handleScanReply(reply);
        return;
    }
    if (!lineReady()) {
        // A drive answered the port search: this port stays the hub's port.
        searchAnswered(pdu);
        m_localServer->stationAnswered(quint8(pdu.at(0)));
        m_lineReady = true;
        m_searchTimer->stop();
        setReplyTimeouts(m_lineSettings.baudRate);
        return;
    }
    const int lateBefore = m_replyGate.lateAfterWindow();
    const replygate::Verdict verdict = m_replyGate.judge(pdu, m_lineClock.elapsed(), answerFollows);
    switch (verdict) {
    case replygate::Verdict::Route:
        break;
    case replygate::Verdict::Hold:
        m_replyTimer->stop();
        m_awaitingSlowAnswer = false;
        m_heldReply = reply;
        if (m_replyGate.heldForSettle()) {
            // It may be a copy of the last answer: what the drive sends before the settling
            // question's answer decides.
            m_settleQuestion = m_replyGate.settleQuestion(
                replygate::asciiPdu(m_localServer->request().frame.left(m_localServer->request().frameLength)));
            m_settleSinceMs = m_lineClock.elapsed();
            askSettle();
            return;
        }
        // Counts only if the drive stays quiet after it.
        m_answerTimer->start(int(m_replyGate.holdMs()));
        return;
    case replygate::Verdict::Settled:
        // Every late answer is in: the answer held for it counts, or the request held for
        // them goes now.
        m_settleTimer->stop();
        if (m_replyGate.holding())
            releaseHeldAnswer();
        else
            sendHeldRequest();
        return;
    case replygate::Verdict::Doubtful:
        if (m_heldReply.isEmpty()) {
            // It may answer an earlier send as well: the request's own answer may still
            // come, or it is asked again once that send is done with.
            sayDropped(QStringLiteral("may answer an earlier send"), reply);
            ++m_doubtfulReplies;
            m_awaitingSlowAnswer = false;
            m_replyTimer->start(int(qMax<qint64>(1, m_replyGate.askAgainInMs())));
            return;
        }
        sayDropped(QStringLiteral("answer doubtful, asked again"), m_heldReply);
        sayDropped(QStringLiteral("frame after an answer"), reply);
        askAgain();
        return;
    case replygate::Verdict::Stale:
    case replygate::Verdict::Unexpected: {
        // Late, or answering nothing in flight: no console asked for this.
        ++m_staleReplies;
        if (m_replyGate.heldForSettle()) {
            // A later answer of the request's shape is the drive's own.
            if (verdict == replygate::Verdict::Stale) {
                sayDropped(QStringLiteral("copy of an earlier answer"), m_heldReply);
                m_heldReply = reply;
            }
            return;
        }
        if (m_replyGate.holding()) {
            // The held answer repeated: it still needs the quiet.
            sayDropped(QStringLiteral("answer repeated"), reply);
            m_answerTimer->start(int(m_replyGate.holdMs()));
            return;
        }
        if (m_replyGate.lateAfterWindow() != lateBefore)
            sayDropped(QStringLiteral("answer came after its late window"), reply);
        // It may have been the last one due.
        sendHeldRequest();
        return;
    }
    }
    // Before routing: the console may put its next request on the line from inside it.
    m_replyTimer->stop();
    m_awaitingSlowAnswer = false;
    m_localServer->routeReply(reply);
    stopWatchdogIfLineFree();
}

void TcpServer::releaseHeldAnswer()
{
    if (!m_replyGate.holding())
        return;
    m_replyGate.release();
    const QByteArray reply = m_heldReply;
    m_heldReply.clear();
    m_localServer->routeReply(reply);
    stopWatchdogIfLineFree();
}

void TcpServer::askAgain()
{
    m_answerTimer->stop();
    m_heldReply.clear();
    ++m_doubtfulReplies;
    resendOrGiveUp();
    if (m_replyGate.awaiting())
        m_replyTimer->start();
}

void TcpServer::sayDropped(const QString &why, const QByteArray &frame)
{
    const QByteArray shown = m_modbus_mode == 0 ? frame.trimmed() : frame.toHex(' ').toUpper();
    const QString text = QStringLiteral("dropped (%1): ").arg(why) + QString::fromLatin1(shown);
    const QString line = m_dropLog.note(why, text, m_lineClock.elapsed());
    if (!line.isEmpty())
        logLine(line);
}
