// The oscilloscope's writes over the register link (scopewriter.h).

#include "scopewriter.h"

#include "edition.h"
#include "linkreply.h"
#include "linksink.h"
#include "linktimers.h"
#include "modbus.h"
#include "parametertable.h"
#include "requestkind.h"
#include "scopelink.h"
#include "scopewriterhost.h"
#include "writeledger.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

constexpr int kContentSteps = 4;
constexpr int kContentDone = 5;

} // namespace

ScopeWriter::ScopeWriter(ScopeWriterHost &host, ParameterTable &table, const Edition &edition, QObject *parent)
    : QObject(parent), m_host(host), m_table(table), m_edition(edition)
{
}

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
    const int step = m_setTimer10_flag;
    return m_timer10 && m_timer10->isActive() && step >= 1 && step <= 4;
}

void ScopeWriter::startScopeContentWrite(const int codes[4])
{
    if (!m_timer10)
        m_host.ensureTimers();
    for (int i = 0; i < 4; ++i)
        m_oscChannelContentCodes[i] = codes[i];
    const TransportTraits *way = m_host.transport();
    // Set going with no way in use, it ticks as on the direct links until one is chosen.
    const TransportTraits &tick = way ? *way : *linktransport::traitsFor(LinkPath::Usb);
    m_timer10->setInterval(tick.scopeContentIntervalMs > 0 ? tick.scopeContentIntervalMs
                                                           : m_host.replyTimeout(0));
    m_host.scheduler().hold(LinkScheduler::Hold::ScopeWrite);
    m_setTimer10_flag = 1;
    startIfStopped(m_timer10);
    // The four writes leave now, so that a second press queues behind them instead of
    // replacing codes not sent yet.
    if (way)
        set_time10();
}

void ScopeWriter::setCurveTestValue(int index, QString value)
{
    const QString address = scopewrites::curveTestAddress(m_edition.link, index);
    if (!address.isEmpty())
        m_table.setValueText(address, value);
}

void ScopeWriter::awaitScopeEcho(int timer, int pendingBefore, const QByteArray &frame, int what)
{
    WriteLedger &ledger = m_host.ledger();
    if (ledger.pending(timer) > pendingBefore)
        ledger.follow(WriteLedger::Writer::Scope, timer, frame, what);
    else if (m_host.transport())
        ledger.end(WriteLedger::Writer::Scope, what, false); // not queued: the timer has said so
}

void ScopeWriter::sendSingleWrite(int reg, int value)
{
    const QByteArray frame =
        modbus::buildWriteSingleFrame(m_host.station(), quint64(reg), quint64(quint16(value)));
    m_host.ensureTimers();
    const int before = m_host.ledger().pending(6);
    // Sent at once, so that no prepared write waits to be replaced by the next one.
    m_host.sendPreparedSingleNow(frame);
    awaitScopeEcho(6, before, frame, reg);
}

void ScopeWriter::writeCommandWord(int reg, quint16 word)
{
    m_host.ensureTimers();
    // Writes still waiting for the configuration timer's tick leave first: none is replaced.
    m_host.flushConfigWrites();
    const int before = m_host.ledger().pending(8);
    m_host.sendCommandWordNow(reg, word);
    awaitScopeEcho(8, before,
                   modbus::buildWriteSingleFrame(m_host.station(), quint64(reg), quint64(word)), reg);
}

void ScopeWriter::set_time10()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    if (m_host.scheduler().broken()) {
        runScopeFailureSteps();
        return;
    }
    if (!m_host.transport())
        return;
    const int first = m_setTimer10_flag;
    const bool fromAnyStep = m_edition.link.traits.hubScopeContentFromAnyStep;
    if (first != 1 && !(fromAnyStep && first > 1 && first <= kContentSteps)) {
        stopIfRunning(m_timer10);
        m_host.scheduler().release(LinkScheduler::Hold::ScopeWrite);
        return;
    }
    WriteLedger &ledger = m_host.ledger();
    const int group = ledger.newGroup();
    bool queued = true;
    for (int step = first; step <= kContentSteps && queued; ++step) {
        m_setTimer10_flag = step;
        m_oscWriteFrame = modbus::buildWriteSingleFrame(
            m_host.station(), quint64(scopewrites::contentRegister(m_edition.link, step - 1)),
            quint64(quint16(m_oscChannelContentCodes[step - 1])));
        queued = m_host.send(LinkTransport::request(m_oscWriteFrame, {requestkind::ScopeChannelWrite, 0}, step, 10));
        if (queued) {
            ledger.sent(10, m_oscWriteFrame);
            ledger.follow(WriteLedger::Writer::Scope, 10, m_oscWriteFrame,
                          scopewrites::contentTransfer(m_edition.link), group,
                          step == kContentSteps);
        }
    }
    stopIfRunning(m_timer10);
    m_host.scheduler().release(LinkScheduler::Hold::ScopeWrite);
    if (!queued) {
        // The writes already queued still answer; the transfer as a whole did not go out.
        m_host.reportWriteFailed(10);
        ledger.end(WriteLedger::Writer::Scope, scopewrites::contentTransfer(m_edition.link), false);
    }
}

void ScopeWriter::handleOSC_Data(LinkReply::Verdict verdict)
{
    const int step = m_setTimer10_flag;
    if (step < 1 || step > kContentSteps)
        return;
    if (verdict == LinkReply::Verdict::NoRequest) {
        // A repeat of an answer already taken (the request was resent): nothing is decided by
        // it, and the step it carried is not the transfer's.
        if (m_host.ledger().pending(10) == 0)
            m_setTimer10_flag = kContentDone;
        return;
    }
    // Judged where the reply came in, against the write it answers: followed, not judged again.
    if (verdict == LinkReply::Verdict::Refused) {
        // Refused: it goes again as any refused write does, and has failed only at the limit.
        if (!m_host.sendRefusedAgain(10, requestkind::ScopeChannelWrite, step))
            m_host.reportWriteFailed(10);
        return;
    }
    if (step < kContentSteps)
        return;
    m_setTimer10_flag = kContentDone;
    stopIfRunning(m_timer10);
    m_host.scheduler().release(LinkScheduler::Hold::ScopeWrite);
}

void ScopeWriter::runScopeFailureSteps()
{
    m_host.endScopeDataRead();
    stopIfRunning(m_timer10);
    m_host.scheduler().release(LinkScheduler::Hold::ScopeWrite);
    if (ScopeLink *scope = m_host.scope()) {
        scope->setScopeReadButtonText(1);
        scope->clearScopeSamples();
        scope->updateScopeReadProgress(2);
    }
    endContentTransfer(false);
    m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
}

void ScopeWriter::noteReplyStep(int step)
{
    m_setTimer10_flag = step;
}

void ScopeWriter::endContentTransfer(bool ok)
{
    m_host.ledger().end(WriteLedger::Writer::Scope, scopewrites::contentTransfer(m_edition.link), ok);
}
