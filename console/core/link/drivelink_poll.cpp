// DriveLink's link timers, the status poll cycle and the link supervision.

#include "drivelink.h"
#include "linksink.h"

#include "linkscheduler.h"

#include "directlinks.h"
#include "edition.h"
#include "hubrings.h"
#include "linktimers.h"
#include "modbus.h"
#include "monitorlink.h"
#include "pollplan.h"
#include "scopelink.h"
#include "scopewriter.h"
#include "tabletransferrun.h"

#include <QDebug>
#include <QTimer>

using linktimers::startIfStopped;

namespace {

// Runs the status poll from the scheduler's ticks and supervises the link. set_time() issues the
// next read; on the hub afterPollStep() follows in the same tick, while a direct link may put it
// off until the answer has come. afterPollStep() judges the link by the scheduler's broken
// threshold, shows the result and, on a working link, starts read-backs and the startup read.
// handleLinkFailure() stops running work, and set_time3() retries a lost link. The timers must
// exist before any of this, so the entry points that may come first call createTimers()
// themselves.
const char *const NormalStyle = "background-color: rgb(0,255,0);";
const char *const BrokenStyle = "background-color: rgb(255,0,0);";

QTimer *makeTimer(QObject *parent, int interval)
{
    auto *timer = new QTimer(parent);
    timer->setInterval(interval);
    timer->stop();
    return timer;
}

} // namespace

void DriveLink::createTimers()
{
    // A second pass would replace the timer pointers and connect the slots again.
    if (m_scheduler->timerMade())
        return;
    m_scheduler->makeTimer(90);
    m_transfer->createTimers();
    m_timer3 = makeTimer(this, 1000);
    m_scope->createTimer();
    m_timer11 = makeTimer(this, 7000);
    connect(m_timer11, SIGNAL(timeout()), this, SLOT(set_time11()));
    // The link starts out as down, which is how handleLinkFailure() later recognises one that was
    // never up.
    m_scheduler->goDown();
    connectTimers();
    m_direct->createDirectLinks();
}

void DriveLink::connectTimers()
{
    connect(m_scheduler, &LinkScheduler::pollTick, this, &DriveLink::set_time);
    connect(m_timer3, SIGNAL(timeout()), this, SLOT(set_time3()));
    m_commands->createTimers();
}

void DriveLink::setReplyTimeouts(int baudRate)
{
    // The row has seven entries, and a poll read picks its own through read.timing.
    const std::array<int, 7> row = pollplan::replyTimeouts(baudRate);
    for (int i = 0; i < 7; ++i)
        m_replyTimeouts[i] = row[std::size_t(i)];
}

void DriveLink::on_openSerial_clicked()
{
    if (!m_scheduler->timerMade())
        createTimers();
    setReplyTimeouts(m_rs485BaudRate);
    // Active supervision is stopped before polling resumes, and the scheduler is restarted with
    // the interval it already had.
    if (m_timer3->isActive()) {
        m_timer3->stop();
        m_scheduler->restart(m_scheduler->interval());
    }
    m_scheduler->start();
}

void DriveLink::set_time11()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    // With the flag cleared, a broken link may reset the startup sub-step again; the timer is
    // stopped, so it fires once per start.
    m_timer11_is_active = false;
    m_timer11->stop();
}

void DriveLink::showLinkLabel(bool normal, const QString &style)
{
    m_sink->showLinkState(normal, style);
}

void DriveLink::set_time()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    const LinkPath mode = m_linkMode;
    // The other link's step may pick nothing, or skip the status reads, in this link's cycle.
    if (m_pollLink != LinkPath::None && mode != m_pollLink) {
        m_timer1SendFlag = 0;
        m_startUpdateFlag = 0;
    }
    m_pollLink = mode;
    // A direct read's answer comes after the tick: the tick's rest waits for it.
    if (mode == LinkPath::Hub)
        pollStatusGroup();
    else if (mode == LinkPath::Usb && m_direct->pollStepUsb())
        return;
    else if (mode == LinkPath::UsbSpi && m_direct->handleTimer1Fun_usb_spi())
        return;
    // Reached on the hub, and on a direct link whose poll step returned false and so left no
    // answer to wait for.
    afterPollStep();
}

void DriveLink::afterPollStep()
{
    const LinkPath mode = m_linkMode;
    if (m_scheduler->brokenPastThreshold()) {
        m_commands->reportLostWrites();
        showLinkLabel(false, QLatin1String(BrokenStyle));
        emit emitFlag1(3);
        // A load mark of 5 or a running timer 11 keeps the sub-step, so the startup reads do not
        // begin again from 0.
        if (m_tableLoadMark != 5 && !m_timer11_is_active)
            m_startUpdateFlag = 0;
        // The highlight is cleared once, on the change from normal to broken, not on each broken
        // tick.
        if (m_linkWasNormal) {
            clearOperationModeHighlight();
            m_linkWasNormal = false;
        }
        return;
    }
    m_linkWasNormal = true;
    emit emitFlag1(2);
    showLinkLabel(true, QLatin1String(NormalStyle));
    if (mode == LinkPath::Hub)
        m_commands->sendWriteReadBack();
    else
        m_commands->sendDirectReadBack();

    // On the hub the startup read waits for a later tick while a poll reply is outstanding, unless
    // the edition's traits let it skip the queue.
    if (mode == LinkPath::Hub && pollReplyPending() && !m_edition.link.traits.startupReadSkipsHubQueue)
        return;
    if (m_monitorLink && m_monitorLink->startupReadState() == 2)
        startStartupRead();
}

void DriveLink::startStartupRead()
{
    // The state leaves 2 before any box: the poll timer keeps ticking under a modal box.
    if (m_sink->descriptionShown()) {
        m_monitorLink->setStartupReadState(10);
        m_sink->refuseWhileDescriptionShown();
        return;
    }
    recTableModle();
    m_monitorLink->showStartupReadPanel();
}

void DriveLink::pollStatusGroup()
{
    if (!isConnectCalvenor())
        return;
    // Only one status read is in flight at a time: a tick that finds the last one unanswered is
    // counted as missed and sends nothing.
    if (pollReplyPending()) {
        m_scheduler->tickMissed();
        return;
    }
    const pollplan::PollRead read =
        pollplan::pick(m_edition.link, pollplan::Transport::Hub, m_timer1SendFlag,
                       m_startUpdateFlag);
    if (!read.valid)
        return;
    // The interval follows the read about to be sent, so the next tick comes after the timeout
    // chosen for that read.
    m_scheduler->setInterval(m_replyTimeouts[read.timing]);
    const QByteArray frame = modbus::buildReadFrame(m_station, quint64(read.reg),
                                                    quint64(read.count));
    // The step travels with the packet under transfer class 1, and parseHubMessage() sets
    // m_timer1SendFlag from the step in the reply.
    enqueueHubPacket(QString::fromLatin1(frame), read.kind, m_timer1SendFlag, 1, read.count);
}

void DriveLink::set_time3()
{
    linktimers::enterTimerSlot(m_edition.link.traits);
    // Each supervision tick counts as a request before the threshold is checked.
    m_scheduler->countRequest();
    if (!m_scheduler->brokenPastThreshold()) {
        // The link came back while the loop ran: poll again, quietly.
        m_timer3->stop();
        m_scheduler->start();
        return;
    }
    // On the hub this stops timer 3 and starts polling again; a direct link is reopened through
    // its own reconnect.
    if (m_linkMode == LinkPath::Hub)
        on_openSerial_clicked();
    else
        m_direct->reconnectDirectLink();
    showLinkLabel(false, m_edition.link.traits.supervisionBrokenStyle);
    emit emitFlag1(3);
    m_startUpdateFlag = 0;
    if (m_linkWasNormal) {
        clearOperationModeHighlight();
        m_linkWasNormal = false;
    }
}

void DriveLink::clearOperationModeHighlight()
{
    if (m_monitorLink)
        m_monitorLink->clearWorkModeHighlight();
}

// Stops the timers and transfers first, then marks the link down and reports the writes that were
// lost. Cause 0 resumes polling at once, cause 1 holds the scheduler and leaves recovery to timer
// 3, and any other cause ends after the common part.
void DriveLink::handleLinkFailure(int cause)
{
    if (!m_scheduler->timerMade())
        createTimers();
    m_scope->stopTimer();
    m_commands->stopTimers();
    m_transfer->abort();
    m_isReadingOscData = false;
    // The oscilloscope's read ends with the link: its button, buffers and bar start over. A
    // link that was never up (the start on USB) had no read, and the button keeps its CAN text.
    if (m_scopeLink && !m_scheduler->down()) {
        m_scopeLink->setScopeReadButtonText(1);
        m_scopeLink->clearScopeSamples();
        m_scopeLink->updateScopeReadProgress(2);
    }
    m_transfer->hideTransferProgress();

    // This has to come after the down() check above: marked down any earlier, the link would look
    // as if it had never been up and the scope would not be reset.
    m_scheduler->goDown();
    showLinkLabel(false, QLatin1String(BrokenStyle));
    emit emitFlag1(3);
    clearOperationModeHighlight();
    m_commands->reportLostWrites();

    if (cause == 0) {
        m_scheduler->start();
        on_pushButton_21_clicked();
    } else if (cause == 1) {
        m_scheduler->hold(LinkScheduler::Hold::LinkLost);
        // In startup read state 2 the device is not closed here and no error box is shown, but the
        // USB open is still rearmed and supervision still starts.
        if (!m_monitorLink || m_monitorLink->startupReadState() != 2) {
            m_direct->closeUsbDevice();
            m_sink->error(QStringLiteral("错误"), QStringLiteral("USB设备被拔出"));
        }
        if (m_monitorLink)
            m_monitorLink->rearmUsbOpen();
        startIfStopped(m_timer3);
    }
}
