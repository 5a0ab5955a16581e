// DriveLink, the oscilloscope's writes over the register link: the test-waveform registers as
// single writes, the four channel contents as one transfer on m_timer10, and the command-word
// bit of the curve test. Every write the hub queued is answered by the drive's echo; the
// oscilloscope hears of each outcome through scopeWriteFinished.
// On direct USB and USB-SPI each tick sends one write and takes its echo at once.

#include "drivelink.h"
#include "linksink.h"
#include "edition.h"

#include "awaitedechoes.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "modbus.h"
#include "requestkind.h"
#include "scopelink.h"
#include "tablemessagesink.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

constexpr int kContentSteps = 4;
constexpr int kContentDone = 5;

} // namespace

void DriveLink::setCurveTestValue(int index, QString value)
{
    const QString address = scopewrites::curveTestAddress(Edition::current().link, index);
    if (!address.isEmpty())
        m_parameterTable.setValueText(address, value);
}

void DriveLink::awaitScopeEcho(int timer, int pendingBefore, const QByteArray &frame, int what)
{
    AwaitedEchoes *awaited = awaitedEchoes();
    if (awaited && awaited->pending(timer) > pendingBefore)
        m_scopeLedger.add(frame, what);
    else if (m_linkMode == LinkPath::Hub)
        emit scopeWriteFinished(what, false); // not queued: the timer has said so
}

void DriveLink::sendSingleWrite(int reg, int value)
{
    const QByteArray frame =
        modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(quint16(value)));
    if (!m_timer1)
        createTimers();
    const LinkPath mode = m_linkMode;
    const bool direct = mode == LinkPath::Usb || mode == LinkPath::UsbSpi;
    if (direct) {
        // Answered inside the tick, so the ledger expects the echo before the first exchange.
        // A write still unconfirmed is not replaced: this one is refused.
        if (m_commands->preparedWriteStillWaits()) {
            m_sink->warning(QStringLiteral("警告"),
                            QStringLiteral("上一个参数写入尚未得到确认，请稍后重试！"));
            emit scopeWriteFinished(reg, false);
            return;
        }
        m_scopeLedger.add(frame, reg);
    }
    AwaitedEchoes *awaited = awaitedEchoes();
    const int before = awaited ? awaited->pending(6) : 0;
    // Sent at once, so that no prepared write waits to be replaced by the next one.
    m_commands->sendPreparedSingleNow(frame);
    m_commands->set_time6();
    if (!direct)
        awaitScopeEcho(6, before, frame, reg);
}

void DriveLink::writeCommandWord(int reg, quint16 word)
{
    if (!m_timer1)
        createTimers();
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        // Written one per tick until echoed: queued behind a write still unconfirmed.
        m_scopeLedger.add(modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(word)), reg);
        m_commands->queueConfigWrite(Timer8Request{1, reg, word, QString()});
        return;
    }
    // Writes still waiting for the configuration timer's tick leave first: none is replaced.
    m_commands->flushConfigWrites();
    AwaitedEchoes *awaited = awaitedEchoes();
    const int before = awaited ? awaited->pending(8) : 0;
    m_commands->sendConfigWordNow(reg, word);
    awaitScopeEcho(8, before,
                   modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(word)), reg);
}

void DriveLink::set_time10()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi)
        ++m_tongXun; // the direct links count every request
    if (isLinkBroken()) {
        m_commands->dropDirectRequest(10, true);
        runScopeFailureSteps();
        return;
    }
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendScopeContentDirect();
        return;
    }
    if (mode != LinkPath::Hub)
        return;
    const int first = m_setTimer10_flag;
    const bool fromAnyStep = Edition::current().link.traits.hubScopeContentFromAnyStep;
    if (first != 1 && !(fromAnyStep && first > 1 && first <= kContentSteps)) {
        stopIfRunning(m_timer10);
        startIfStopped(m_timer1);
        return;
    }
    const int group = m_scopeLedger.newGroup();
    bool queued = true;
    for (int step = first; step <= kContentSteps && queued; ++step) {
        m_setTimer10_flag = step;
        m_oscWriteFrame = modbus::buildWriteSingleFrame(
            g_485Address, quint64(scopewrites::contentRegister(Edition::current().link, step - 1)),
            quint64(quint16(m_oscChannelContentCodes[step - 1])));
        queued = enqueueHubPacket(QString::fromLatin1(m_oscWriteFrame), requestkind::ScopeChannelWrite,
                                  step, 10, 1);
        if (queued) {
            awaitedEchoes()->add(10, m_oscWriteFrame);
            m_scopeLedger.add(m_oscWriteFrame, scopewrites::contentTransfer(Edition::current().link), group,
                              step == kContentSteps);
        }
    }
    stopIfRunning(m_timer10);
    startIfStopped(m_timer1);
    if (!queued) {
        // The writes already queued still answer; the transfer as a whole did not go out.
        m_commands->reportWriteFailed(10);
        emit scopeWriteFinished(scopewrites::contentTransfer(Edition::current().link), false);
    }
}

void DriveLink::sendScopeContentDirect()
{
    const int step = m_setTimer10_flag;
    if (step < 1 || step > kContentSteps) {
        stopIfRunning(m_timer10);
        startIfStopped(m_timer1);
        return;
    }
    m_oscWriteFrame = modbus::buildWriteSingleFrame(
        g_485Address, quint64(scopewrites::contentRegister(Edition::current().link, step - 1)),
        quint64(quint16(m_oscChannelContentCodes[step - 1])));
    // handleOSC_Data moves the step on over each echo and ends the transfer after the last.
    switch (m_commands->exchangeTransferRequest(10, m_oscWriteFrame, LinkRequest{requestkind::ScopeChannelWrite, 0})) {
    case CommandQueue::DirectOutcome::Pending:
        return;
    case CommandQueue::DirectOutcome::Confirmed:
        if (m_setTimer10_flag == kContentDone)
            emit scopeWriteFinished(scopewrites::contentTransfer(Edition::current().link), true);
        return;
    case CommandQueue::DirectOutcome::Failed:
        stopIfRunning(m_timer10);
        startIfStopped(m_timer1);
        emit scopeWriteFinished(scopewrites::contentTransfer(Edition::current().link), false);
        return;
    }
}

void DriveLink::handleOSC_Data(const QByteArray &reply)
{
    const int step = m_setTimer10_flag;
    if (step < 1 || step > kContentSteps)
        return;
    const bool hub = m_linkMode == LinkPath::Hub;
    AwaitedEchoes *awaited = awaitedEchoes();
    const QByteArray echoed = m_commands->echoedFrame();
    if (hub && echoed.isEmpty()) {
        // A repeat of an answer already taken (the request was resent): nothing is decided by
        // it, and the step it carried is not the transfer's.
        if (!awaited || awaited->pending(10) == 0)
            m_setTimer10_flag = kContentDone;
        return;
    }
    // Each write is compared with its own frame; on the hub that is the awaited one.
    const QByteArray sent = hub ? echoed : m_oscWriteFrame;
    if (!scopewrites::isEchoOf(sent, reply)) {
        if (hub)
            m_commands->reportWriteFailed(10);
        return;
    }
    if (step < kContentSteps) {
        if (!hub)
            m_setTimer10_flag = step + 1;
        return;
    }
    m_setTimer10_flag = kContentDone;
    stopIfRunning(m_timer10);
    startIfStopped(m_timer1);
}

void DriveLink::runScopeFailureSteps()
{
    m_isReadingOscData = false;
    stopIfRunning(m_timer10);
    startIfStopped(m_timer1);
    if (m_scopeLink) {
        m_scopeLink->setScopeReadButtonText(1);
        m_scopeLink->clearScopeSamples();
        m_scopeLink->updateScopeReadProgress(2);
    }
    emit scopeWriteFinished(scopewrites::contentTransfer(Edition::current().link), false);
    m_sink->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
}

void DriveLink::answerScopeWrite(const QByteArray &sent, const QByteArray &reply)
{
    scopewrites::Ledger::Outcome outcome;
    if (m_scopeLedger.answer(sent, reply, &outcome))
        emit scopeWriteFinished(outcome.what, outcome.ok);
    if (m_tableWriteLedger.answer(sent, reply, &outcome))
        m_sink->finishTableWrite(outcome.what, outcome.ok);
}

void DriveLink::failScopeWrites()
{
    for (const scopewrites::Ledger::Outcome &outcome : m_scopeLedger.failAll())
        emit scopeWriteFinished(outcome.what, false);
    for (const scopewrites::Ledger::Outcome &outcome : m_tableWriteLedger.failAll())
        m_sink->finishTableWrite(outcome.what, false);
}

void DriveLink::dropPreparedWrite()
{
    const QByteArray frame = m_commands->takePreparedFrame();
    // The oscilloscope's own single writes hear of an unsent frame from awaitScopeEcho.
    scopewrites::Ledger::Outcome outcome;
    if (!frame.isEmpty() && m_tableWriteLedger.answer(frame, QByteArray(), &outcome))
        m_sink->finishTableWrite(outcome.what, false);
}
