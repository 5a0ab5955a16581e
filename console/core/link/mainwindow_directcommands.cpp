// The command timer on the direct links: one command per tick, written and answered inside
// the tick; the reply dispatch confirms it, re-arms it on a wrong echo, or leaves the timer
// to send it again when nothing came back.

#include "mainwindow.h"

#include "commandframes.h"
#include "edition.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "tablemessagesink.h"
#include "timer5command.h"
#include "usbport.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

// Write time-out of a pending command on the USB link.
constexpr int kCommandWriteTimeoutMs = 16;

} // namespace

bool MainWindow::sendDirect(const QByteArray &frame, int endpoint, int writeTimeoutMs)
{
    if (m_linkMode.load() == 3)
        return sendSpiFrame(frame);
    sendUsbFrame(frame, endpoint, writeTimeoutMs);
    return true;
}

void MainWindow::sendCommandDirect()
{
    if (refuseBrokenLink(m_timer5)) {
        m_usbReplyWait = 5;
        return;
    }
    ++m_tongXun;
    const linkprofile::LinkProfile &profile = Edition::current().link;
    const linkprofile::PendingCommand *command = profile.pendingCommandByCode(m_setTimer5_flag);
    if (command && command->hubOnly) {
        // Sent here it would go unanswered until the link counted as broken.
        messageSink()->warning(QStringLiteral("警告"),
                               QStringLiteral("当前通讯方式不支持右电机设定值，请使用RS485通信！"));
        command = nullptr;
    }
    if (!command) {
        m_setTimer5_flag = NoTimer5Command;
        stopIfRunning(m_timer5);
        startNextDirectCommand();
        return;
    }
    const Timer5Request request = currentCommand();
    const QByteArray frame = commandframe::build(
        *command, profile, g_485Address,
        commandframe::CommandValues{request.data, request.text, request.operationMode});
    m_lastTimer5Sent = request;
    // Stopped while the exchange runs, so that a wrong echo re-arms it instead of queueing
    // a second copy behind itself.
    stopIfRunning(m_timer5);
    if (command->kind == requestkind::EepromSave)
        m_usbReplyWait = 2;
    m_requestKind = command->kind;
    const int decodedBefore = m_directRepliesDecoded;
    if (!sendDirect(frame, 1, kCommandWriteTimeoutMs)) {
        m_requestKind = 0;
        m_setTimer5_flag = NoTimer5Command;
        reportWriteFailed(5);
        startNextDirectCommand();
        return;
    }
    // Nothing came back, or a reply the link does not trust yet: the same command goes again
    // (the link failure handling stops the timer when the device is gone).
    if (m_directRepliesDecoded == decodedBefore) {
        m_requestKind = 0;
        const int mode = m_linkMode.load();
        if (mode == 3 || (mode == 2 && m_usbPort && m_usbPort->isOpen()))
            startIfStopped(m_timer5);
        return;
    }
    startNextDirectCommand();
}

void MainWindow::startNextDirectCommand()
{
    if (m_timer5->isActive())
        return; // a re-armed command goes first
    if (m_commandBacklog.isEmpty()) {
        startIfStopped(m_timer1);
        return;
    }
    loadCommand(m_commandBacklog.takeFirst());
    m_timer5->setInterval(m_replyTimeouts[0]);
    m_timer5->start();
}
