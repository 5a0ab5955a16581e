// The oscilloscope's writes over the register link (scopewriter.h).

#include "scopewriter.h"

#include "drivelink.h"
#include "linksink.h"
#include "edition.h"

#include "linkglobals.h"
#include "linktimers.h"
#include "modbus.h"
#include "requestkind.h"
#include "scopelink.h"
#include "tablemessagesink.h"
#include "writeledger.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

constexpr int kContentSteps = 4;
constexpr int kContentDone = 5;

} // namespace

ScopeWriter::ScopeWriter(DriveLink &link) : QObject(&link), m_link(link) {}

void ScopeWriter::createTimer()
{
    if (m_timer10)
        return;
    m_timer10 = new QTimer(this);
    m_timer10->setInterval(38);
    connect(m_timer10, &QTimer::timeout, this, &ScopeWriter::set_time10);
}

void ScopeWriter::stopTimer()
{
    stopIfRunning(m_timer10);
}

bool ScopeWriter::scopeContentWriteRunning() const
{
    const bool direct = m_link.m_linkMode == LinkPath::Usb || m_link.m_linkMode == LinkPath::UsbSpi;
    const int step = m_setTimer10_flag;
    return direct && m_timer10 && m_timer10->isActive() && step >= 1 && step <= 4;
}

void ScopeWriter::startScopeContentWrite(const int codes[4])
{
    if (!m_timer10)
        m_link.createTimers();
    for (int i = 0; i < 4; ++i)
        m_oscChannelContentCodes[i] = codes[i];
    m_timer10->setInterval(m_link.m_linkMode == LinkPath::Hub ? m_link.m_replyTimeouts[0] : 25);
    stopIfRunning(m_link.m_timer1);
    m_setTimer10_flag = 1;
    startIfStopped(m_timer10);
    // On the hub the four writes leave now, so that a second press queues behind them
    // instead of replacing codes not sent yet.
    if (m_link.m_linkMode == LinkPath::Hub)
        set_time10();
}

void ScopeWriter::setCurveTestValue(int index, QString value)
{
    const QString address = scopewrites::curveTestAddress(Edition::current().link, index);
    if (!address.isEmpty())
        m_link.m_parameterTable.setValueText(address, value);
}

void ScopeWriter::awaitScopeEcho(int timer, int pendingBefore, const QByteArray &frame, int what)
{
    WriteLedger &ledger = *m_link.m_ledger;
    if (ledger.pending(timer) > pendingBefore)
        ledger.follow(WriteLedger::Writer::Scope, frame, what);
    else if (m_link.m_linkMode == LinkPath::Hub)
        ledger.end(WriteLedger::Writer::Scope, what, false); // not queued: the timer has said so
}

void ScopeWriter::sendSingleWrite(int reg, int value)
{
    const QByteArray frame =
        modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(quint16(value)));
    if (!m_link.m_timer1)
        m_link.createTimers();
    const LinkPath mode = m_link.m_linkMode;
    const bool direct = mode == LinkPath::Usb || mode == LinkPath::UsbSpi;
    if (direct) {
        // Answered inside the tick, so the ledger expects the echo before the first exchange.
        // A write still unconfirmed is not replaced: this one is refused.
        if (m_link.m_commands->preparedWriteStillWaits()) {
            m_link.m_sink->warning(QStringLiteral("警告"),
                            QStringLiteral("上一个参数写入尚未得到确认，请稍后重试！"));
            m_link.m_ledger->end(WriteLedger::Writer::Scope, reg, false);
            return;
        }
        m_link.m_ledger->follow(WriteLedger::Writer::Scope, frame, reg);
    }
    const int before = m_link.m_ledger->pending(6);
    // Sent at once, so that no prepared write waits to be replaced by the next one.
    m_link.m_commands->sendPreparedSingleNow(frame);
    m_link.m_commands->set_time6();
    if (!direct)
        awaitScopeEcho(6, before, frame, reg);
}

void ScopeWriter::writeCommandWord(int reg, quint16 word)
{
    if (!m_link.m_timer1)
        m_link.createTimers();
    const LinkPath mode = m_link.m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        // Written one per tick until echoed: queued behind a write still unconfirmed.
        m_link.m_ledger->follow(WriteLedger::Writer::Scope,
                                modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(word)), reg);
        m_link.m_commands->queueConfigWrite(CommandQueue::ConfigWrite{CommandQueue::ConfigStep::OneRegister, reg, word, QString()});
        return;
    }
    // Writes still waiting for the configuration timer's tick leave first: none is replaced.
    m_link.m_commands->flushConfigWrites();
    const int before = m_link.m_ledger->pending(8);
    m_link.m_commands->sendConfigWordNow(reg, word);
    awaitScopeEcho(8, before,
                   modbus::buildWriteSingleFrame(g_485Address, quint64(reg), quint64(word)), reg);
}

void ScopeWriter::set_time10()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_link.m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi)
        ++m_link.m_tongXun; // the direct links count every request
    if (m_link.isLinkBroken()) {
        m_link.m_commands->dropDirectRequest(10, true);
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
        startIfStopped(m_link.m_timer1);
        return;
    }
    WriteLedger &ledger = *m_link.m_ledger;
    const int group = ledger.newGroup();
    bool queued = true;
    for (int step = first; step <= kContentSteps && queued; ++step) {
        m_setTimer10_flag = step;
        m_oscWriteFrame = modbus::buildWriteSingleFrame(
            g_485Address, quint64(scopewrites::contentRegister(Edition::current().link, step - 1)),
            quint64(quint16(m_oscChannelContentCodes[step - 1])));
        queued = m_link.enqueueHubPacket(QString::fromLatin1(m_oscWriteFrame), requestkind::ScopeChannelWrite,
                                  step, 10, 1);
        if (queued) {
            ledger.sent(10, m_oscWriteFrame);
            ledger.follow(WriteLedger::Writer::Scope, m_oscWriteFrame,
                          scopewrites::contentTransfer(Edition::current().link), group,
                          step == kContentSteps);
        }
    }
    stopIfRunning(m_timer10);
    startIfStopped(m_link.m_timer1);
    if (!queued) {
        // The writes already queued still answer; the transfer as a whole did not go out.
        m_link.m_commands->reportWriteFailed(10);
        ledger.end(WriteLedger::Writer::Scope, scopewrites::contentTransfer(Edition::current().link), false);
    }
}

void ScopeWriter::sendScopeContentDirect()
{
    const int step = m_setTimer10_flag;
    if (step < 1 || step > kContentSteps) {
        stopIfRunning(m_timer10);
        startIfStopped(m_link.m_timer1);
        return;
    }
    m_oscWriteFrame = modbus::buildWriteSingleFrame(
        g_485Address, quint64(scopewrites::contentRegister(Edition::current().link, step - 1)),
        quint64(quint16(m_oscChannelContentCodes[step - 1])));
    // handleOSC_Data moves the step on over each echo and ends the transfer after the last.
    switch (m_link.m_commands->exchangeTransferRequest(10, m_oscWriteFrame, LinkRequest{requestkind::ScopeChannelWrite, 0})) {
    case CommandQueue::DirectOutcome::Pending:
        return;
    case CommandQueue::DirectOutcome::Confirmed:
        if (m_setTimer10_flag == kContentDone)
            endContentTransfer(true);
        return;
    case CommandQueue::DirectOutcome::Failed:
        stopIfRunning(m_timer10);
        startIfStopped(m_link.m_timer1);
        endContentTransfer(false);
        return;
    }
}

void ScopeWriter::handleOSC_Data(const QByteArray &reply)
{
    const int step = m_setTimer10_flag;
    if (step < 1 || step > kContentSteps)
        return;
    const bool hub = m_link.m_linkMode == LinkPath::Hub;
    const QByteArray echoed = m_link.m_commands->echoedFrame();
    if (hub && echoed.isEmpty()) {
        // A repeat of an answer already taken (the request was resent): nothing is decided by
        // it, and the step it carried is not the transfer's.
        if (m_link.m_ledger->pending(10) == 0)
            m_setTimer10_flag = kContentDone;
        return;
    }
    // Each write is compared with its own frame; on the hub that is the awaited one.
    const QByteArray sent = hub ? echoed : m_oscWriteFrame;
    if (!scopewrites::isEchoOf(sent, reply)) {
        if (hub)
            m_link.m_commands->reportWriteFailed(10);
        return;
    }
    if (step < kContentSteps) {
        if (!hub)
            m_setTimer10_flag = step + 1;
        return;
    }
    m_setTimer10_flag = kContentDone;
    stopIfRunning(m_timer10);
    startIfStopped(m_link.m_timer1);
}

void ScopeWriter::runScopeFailureSteps()
{
    m_link.m_isReadingOscData = false;
    stopIfRunning(m_timer10);
    startIfStopped(m_link.m_timer1);
    if (ScopeLink *scope = m_link.m_scopeLink) {
        scope->setScopeReadButtonText(1);
        scope->clearScopeSamples();
        scope->updateScopeReadProgress(2);
    }
    endContentTransfer(false);
    m_link.m_sink->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
}

void ScopeWriter::noteReplyStep(int step)
{
    m_setTimer10_flag = step;
}

void ScopeWriter::endContentTransfer(bool ok)
{
    m_link.m_ledger->end(WriteLedger::Writer::Scope, scopewrites::contentTransfer(Edition::current().link), ok);
}
