#pragma once
// What tests read or set of the link's parts, which keep their state to themselves.

#include "canadapter.h"
#include "canstream.h"
#include "canthread.h"
#include "commandqueue.h"
#include "directlinks.h"
#include "drivelink.h"
#include "replydispatcher.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "usblink.h"

#include "hubrings.h"

#include <QTimer>

#include <memory>

class LinkProbe
{
public:
    // The link's own state: link path, hub station name, failure count, reply time-outs,
    // poll and start-up steps, the timers (1 poll, 3 supervision, 10 scope content write,
    // 11 hold after a table load), the hub client and pump and the USB transport. References,
    // so that a test can set up a state the drive or the hub would otherwise bring about.
    static LinkPath &linkMode(DriveLink *link) { return link->m_linkMode; }
    static QString &serverName(DriveLink *link) { return link->m_serverName; }
    static int &failureCount(DriveLink *link) { return link->m_tongXun; }
    static int *replyTimeouts(DriveLink *link) { return link->m_replyTimeouts; }
    static int &pollStep(DriveLink *link) { return link->m_timer1SendFlag; }
    static int &startupStep(DriveLink *link) { return link->m_startUpdateFlag; }
    static int &reconnectTarget(DriveLink *link) { return direct(link)->m_reconnectTarget; }
    static int &tableLoadMark(DriveLink *link) { return link->m_tableLoadMark; }
    static LinkPath &pollLink(DriveLink *link) { return link->m_pollLink; }
    static bool &readingOscData(DriveLink *link) { return link->m_isReadingOscData; }
    static int &oscReadProgress(DriveLink *link) { return link->m_oscReadProgress; }
    static int &scopeWriteStep(DriveLink *link) { return scope(link)->m_setTimer10_flag; }
    static int *oscChannelCodes(DriveLink *link) { return scope(link)->m_oscChannelContentCodes; }
    static int &rs485BaudRate(DriveLink *link) { return link->m_rs485BaudRate; }
    static int &eepromSaveSource(DriveLink *link) { return link->m_eepromSaveSource; }
    static QTimer *pollTimer(DriveLink *link) { return link->m_timer1; }
    static QTimer *supervisionTimer(DriveLink *link) { return link->m_timer3; }
    static QTimer *scopeWriteTimer(DriveLink *link) { return scope(link)->m_timer10; }
    static QTimer *loadHoldTimer(DriveLink *link) { return link->m_timer11; }
    static HubPump *hubPump(DriveLink *link) { return link->m_hubPump; }
    static TcpClient *hubClient(DriveLink *link) { return link->m_tcpClient; }
    static DirectLinkTransport *&usbLink(DriveLink *link) { return direct(link)->m_usbLink; }
    // The reply dispatcher, whose decoding and monitor sync tests call directly.
    static ReplyDispatcher *replies(DriveLink *link) { return link->m_replies; }

    // The hub link's workings, which tests drive step by step: building the client, queueing
    // and parsing packets, a failure, the resend threshold and the rings.
    static void createHubLink(DriveLink *link) { link->createHubLink(); }
    static void on_openSerial_clicked(DriveLink *link) { link->on_openSerial_clicked(); }
    static void setReplyTimeouts(DriveLink *link, int baudRate) { link->setReplyTimeouts(baudRate); }
    static bool enqueueHubPacket(DriveLink *link, const QString &frame, int requestKind, int step,
                                 int transferClass, int count)
    {
        return link->enqueueHubPacket(frame, requestKind, step, transferClass, count);
    }
    static bool parseHubMessage(DriveLink *link, const QString &line) { return link->parseHubMessage(line); }
    static void dispatchHubReply(DriveLink *link, const LinkReply &reply, bool tableRead)
    {
        link->dispatchHubReply(reply, tableRead);
    }
    static void handleLinkFailure(DriveLink *link, int cause) { link->handleLinkFailure(cause); }
    static HubRings *hubRings(DriveLink *link) { return link->hubRings(); }
    static int resendThreshold(DriveLink *link) { return link->resendThreshold(); }
    static void setResendThreshold(DriveLink *link, int ticks) { link->setResendThreshold(ticks); }
    static bool pollReplyPending(DriveLink *link) { return link->pollReplyPending(); }
    static bool isConnectCalvenor(DriveLink *link) { return link->isConnectCalvenor(); }
    // A register text stored as the poll stores it, and a row's own conversion of one.
    static void storeShown(DriveLink *link, const QString &address, const QString &text)
    {
        link->storeShown(address, text);
    }
    static QString rowConversion(DriveLink *link, const QString &address, const QString &hex)
    {
        return link->rowConversion(address, hex);
    }

    // The USB link's settling count (below 8 replies are dropped, as after a save).
    static int usbSettleCount(DriveLink *link) { return usb(link)->m_settleCount; }
    static void setUsbSettleCount(DriveLink *link, int count) { usb(link)->m_settleCount = count; }

    // The CAN stream's adapter, receive thread and sample counts.
    static void setCanAdapter(CanStream *can, std::unique_ptr<CanAdapter> adapter)
    {
        can->m_adapter = std::move(adapter);
    }
    static CanThread *canThread(CanStream *can) { return can->m_thread.get(); }
    static quint64 canFramesReceived(CanStream *can) { return can->m_framesReceived.load(); }
    static quint64 canSamplesDelivered(CanStream *can) { return can->m_samplesDelivered; }
    static quint64 canSamplesDropped(CanStream *can) { return can->m_samplesDropped.load(); }

    // The table transfer's state: what runs, its timers, the read's range and blocks, the
    // download's row and the calibration read's counts. References, so that a test can set
    // up a transfer as running.
    static bool &readingTable(DriveLink *link) { return transfer(link)->m_isReadingTable; }
    static bool &downloading(DriveLink *link) { return transfer(link)->m_isDownloading; }
    static QTimer *readTimer(DriveLink *link) { return transfer(link)->m_timer2; }
    static QTimer *downloadTimer(DriveLink *link) { return transfer(link)->m_timer4; }
    static QString &tableStartAddress(DriveLink *link) { return transfer(link)->m_tableStartAdress; }
    static QString &tableMaxAddress(DriveLink *link) { return transfer(link)->m_tableMaxAdress; }
    static int &countRead(DriveLink *link) { return transfer(link)->m_countRead; }
    static int &wholeBlocks(DriveLink *link) { return transfer(link)->m_zhengshu; }
    static int &lastBlockRegisters(DriveLink *link) { return transfer(link)->m_yushu; }
    static QString &fileCalibrationValue(DriveLink *link) { return transfer(link)->m_fileCalibrationValue; }
    static int &downloadRow(DriveLink *link) { return transfer(link)->m_downloadRow; }
    static QString &downloadAddress(DriveLink *link) { return transfer(link)->m_downloadAddress; }
    static QString &downloadValue(DriveLink *link) { return transfer(link)->m_downloadValue; }
    static bool &downloadRowAwaited(DriveLink *link) { return transfer(link)->m_downloadRowAwaited; }
    static int &calibrationReadCount(DriveLink *link) { return transfer(link)->m_calibrationReadCount; }
    static int &calibReplyCount(DriveLink *link) { return transfer(link)->m_calibReplyCount; }
    static bool &calibDownloadStarted(DriveLink *link) { return transfer(link)->m_calibDownloadStarted; }

    // The command queue: its timers (5 command, 6 prepared write, 7 DI/DO runs,
    // 8 configuration writes, 9 alarm reads) and what each holds.
    static QTimer *writeTimer(DriveLink *link, int timer)
    {
        CommandQueue *q = queue(link);
        switch (timer) {
        case 5: return q->m_timer5;
        case 6: return q->m_timer6;
        case 7: return q->m_timer7;
        case 8: return q->m_timer8;
        case 9: return q->m_timer9;
        default: return nullptr;
        }
    }
    static int &commandCode(DriveLink *link) { return queue(link)->m_setTimer5_flag; }
    // Registers of lost writes still to be read back, the one on its way included.
    static int readBacksPending(DriveLink *link) { return link->m_ledger->readBacksPending(); }
    static int &commandData(DriveLink *link) { return queue(link)->m_setTimer5_data; }
    static QString &commandText(DriveLink *link) { return queue(link)->m_setTimer5_text; }
    static int &commandOperationMode(DriveLink *link) { return queue(link)->m_operationModeData; }
    static QList<CommandQueue::Command> &commandBacklog(DriveLink *link) { return queue(link)->m_commandBacklog; }
    static int commandRetries(DriveLink *link) { return link->m_ledger->commandRetries(); }
    static int &usbReplyWait(DriveLink *link) { return queue(link)->m_usbReplyWait; }
    static CommandQueue::PreparedWrite &preparedFlag(DriveLink *link) { return queue(link)->m_setTimer6_flag; }
    static QByteArray &preparedOneFrame(DriveLink *link) { return queue(link)->m_timer6SendOneData; }
    static QByteArray &preparedTwoFrame(DriveLink *link) { return queue(link)->m_timer6SendTwoData; }
    static CommandQueue::RunWrite &runFlag(DriveLink *link) { return queue(link)->m_setTimer7_flag; }
    static QString &runData(DriveLink *link) { return queue(link)->m_setTimer7_data; }
    static QString &runRowFlags(DriveLink *link) { return queue(link)->m_setTimer7_strFlag; }
    static int &runIndex(DriveLink *link) { return queue(link)->m_setTimer7_index; }
    static CommandQueue::ConfigStep &configFlag(DriveLink *link) { return queue(link)->m_setTimer8_flag; }
    static int &configAddress(DriveLink *link) { return queue(link)->m_setTimer8_address; }
    static int &configData(DriveLink *link) { return queue(link)->m_setTimer8_data; }
    static QString &configText(DriveLink *link) { return queue(link)->m_setTimer8_text; }
    static QList<CommandQueue::ConfigWrite> &configBacklog(DriveLink *link) { return queue(link)->m_configBacklog; }
    // Starts the configuration timer with what it holds, polling held.
    static void startTimer8(DriveLink *link) { queue(link)->startTimer8(); }
    static CommandQueue::AlarmStep &alarmFlag(DriveLink *link) { return queue(link)->m_setTimer9_flag; }
    // The timers (6 to 10) whose request waits for its echo on a direct link.
    static QList<int> directRequestTimers(DriveLink *link) { return link->m_ledger->heldTimers(); }
    // The frame whose reply is being dispatched (hub link).
    static QByteArray &echoedFrame(DriveLink *link) { return queue(link)->m_echoedFrame; }

    // ---- named set-ups of the window tests ----
    // Each brings the link into one state the program reaches, with the fields the program
    // sets together for it.

    // A reply just came back: nothing counted unanswered.
    static void linkUp(DriveLink *link) { link->m_tongXun = 0; }
    // `count` requests unanswered since the last reply (1000 once a failure cut the link).
    static void failuresCounted(DriveLink *link, int count) { link->m_tongXun = count; }
    // The poll cycle at step `step`, sub-step `subStep`, its last tick made on link `path`.
    static void pollCycleAt(DriveLink *link, LinkPath path, int step, int subStep)
    {
        link->m_pollLink = path;
        link->m_timer1SendFlag = step;
        link->m_startUpdateFlag = subStep;
    }
    // Polling held, and once a write's end resumes it, its next read an hour away: the hub
    // then sees only what the windows send.
    static void pollSlowed(DriveLink *link)
    {
        link->holdPolling();
        if (link->m_timer1)
            link->m_timer1->setInterval(3600 * 1000);
    }
    // The supervision loop running, as a failed open or an unplugged device leaves it, or
    // stopped, as a reply or an open device ends it.
    static void supervisionLoop(DriveLink *link, bool running)
    {
        if (!link->m_timer3)
            link->createTimers();
        if (running && !link->m_timer3->isActive())
            link->m_timer3->start();
        else if (!running)
            link->m_timer3->stop();
    }
    // A whole-table read between two block ticks: polling held for it. Its block timer stays
    // off, so that no block goes out.
    static void tableReadRunning(DriveLink *link)
    {
        transfer(link)->m_isReadingTable = true;
        link->holdPolling();
    }
    // A download between two row ticks: polling held for it, its row timer off.
    static void downloadRunning(DriveLink *link)
    {
        transfer(link)->m_isDownloading = true;
        link->holdPolling();
    }
    // A download whose workbook (loaded last) holds calibration value `fileValue`, its
    // calibration check under way: what startCalibrationRead sets, without the reads going out.
    static void downloadCalibrating(DriveLink *link, const QString &fileValue)
    {
        TableTransfer *t = transfer(link);
        t->m_fileCalibrationValue = fileValue;
        t->m_calibrationReadCount = 0;
        t->m_calibReplyCount = 0;
        t->m_calibDownloadStarted = false;
        downloadRunning(link);
    }
    // The oscilloscope's data read under way.
    static void oscDataReadRunning(DriveLink *link) { link->m_isReadingOscData = true; }
    // No table read, download or oscilloscope data read, and polling on, as their ends leave
    // the link.
    static void transfersIdle(DriveLink *link)
    {
        transfer(link)->abort();
        link->m_isReadingOscData = false;
        link->releasePolling();
    }
    // The channel-content write of `codes` at step `step` (5: done), its timer running and
    // polling held, as the write stands between two ticks on a direct link.
    static void scopeContentWriteAt(DriveLink *link, const int codes[4], int step)
    {
        ScopeWriter *s = scope(link);
        if (!s->m_timer10)
            link->createTimers();
        for (int i = 0; i < 4; ++i)
            s->m_oscChannelContentCodes[i] = codes[i];
        s->m_setTimer10_flag = step;
        link->holdPolling();
        if (!s->m_timer10->isActive())
            s->m_timer10->start();
    }
    // Command `code` loaded with its timer stopped: stored by a window that has not started
    // it yet (as an unconfirmed save leaves its code).
    static void commandStored(DriveLink *link, int code)
    {
        CommandQueue *q = queue(link);
        if (!q->m_timer5)
            link->createTimers();
        q->m_timer5->stop();
        q->m_setTimer5_flag = code;
    }
    // No command waiting or queued behind it: the command timer stopped and its code cleared.
    static void commandsIdle(DriveLink *link)
    {
        commandStored(link, 0);
        queue(link)->m_commandBacklog.clear();
    }
    // The write timers (5 to 9) stopped with what they hold, as a link failure stops them:
    // what a window handed over stays unsent for the test to read.
    static void writeTicksHeld(DriveLink *link) { queue(link)->stopTimers(); }
    // The hub link as a station claim leaves it: taken by the hub, nothing in its rings.
    static void hubLinkFresh(DriveLink *link)
    {
        HubRings *rings = link->hubRings();
        rings->reset();
        rings->setConnectCalvenor(true);
    }
    // A hub reply being dispatched whose awaited request was `frame`.
    static void replyAnswering(DriveLink *link, const QByteArray &frame)
    {
        queue(link)->m_echoedFrame = frame;
    }

private:
    static TableTransfer *transfer(DriveLink *link) { return link->tableTransfer(); }
    static CommandQueue *queue(DriveLink *link) { return link->m_commands; }
    static ScopeWriter *scope(DriveLink *link) { return link->m_scope; }
    static DirectLinks *direct(DriveLink *link) { return link->m_direct; }
    static UsbTransport *usb(DriveLink *link) { return static_cast<UsbTransport *>(direct(link)->m_usbLink); }
};
