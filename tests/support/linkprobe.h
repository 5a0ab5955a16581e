#pragma once
// What tests read of the link's parts, which keep their state to themselves: views, the named
// states a test may start from, and the steps a test drives by hand.

#include "canadapter.h"
#include "canstream.h"
#include "canthread.h"
#include "commandqueue.h"
#include "directlinks.h"
#include "drivelink.h"
#include "hubpump.h"
#include "hubrings.h"
#include "replydispatcher.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "tcpclient.h"
#include "timer5command.h"
#include "usblink.h"

#include <QHash>
#include <QTimer>

#include <memory>

class LinkProbe
{
public:
    // ---- views ----
    // The link's own state: link path, hub station name, failure count, reply time-outs,
    // poll and start-up steps, the timers (1 poll, 3 supervision, 10 scope content write,
    // 11 hold after a table load), the hub client and pump and the USB transport. Read only:
    // a state the drive or the hub would bring about comes from them, or from a named set-up.
    static LinkPath linkMode(const DriveLink *link) { return link->m_linkMode; }
    static QString serverName(const DriveLink *link) { return link->m_serverName; }
    static int failureCount(const DriveLink *link) { return link->m_scheduler->failureCount(); }
    static const int *replyTimeouts(const DriveLink *link) { return link->m_replyTimeouts; }
    static int pollStep(const DriveLink *link) { return link->m_timer1SendFlag; }
    static int startupStep(const DriveLink *link) { return link->m_startUpdateFlag; }
    static int reconnectTarget(const DriveLink *link) { return direct(link)->m_reconnectTarget; }
    static int tableLoadMark(const DriveLink *link) { return link->m_tableLoadMark; }
    static LinkPath pollLink(const DriveLink *link) { return link->m_pollLink; }
    static bool readingOscData(const DriveLink *link) { return link->m_isReadingOscData; }
    static int oscReadProgress(const DriveLink *link) { return link->m_oscReadProgress; }
    static int scopeWriteStep(const DriveLink *link) { return scope(link)->m_setTimer10_flag; }
    static const int *oscChannelCodes(const DriveLink *link) { return scope(link)->m_oscChannelContentCodes; }
    static int rs485BaudRate(const DriveLink *link) { return link->m_rs485BaudRate; }
    static int eepromSaveSource(const DriveLink *link) { return link->m_eepromSaveSource; }
    static const QTimer *pollTimer(const DriveLink *link) { return link->m_scheduler->m_timer; }
    static const QTimer *supervisionTimer(const DriveLink *link) { return link->m_timer3; }
    static const QTimer *scopeWriteTimer(const DriveLink *link) { return scope(link)->m_timer10; }
    static const QTimer *loadHoldTimer(const DriveLink *link) { return link->m_timer11; }
    static const HubPump *hubPump(const DriveLink *link) { return link->m_hubPump; }
    static const TcpClient *hubClient(const DriveLink *link) { return link->m_tcpClient; }
    static const DirectLinkTransport *usbLink(const DriveLink *link) { return direct(link)->m_usbLink; }
    // Requests on the direct link in use not answered yet (none without a direct link).
    static int directUnanswered(const DriveLink *link)
    {
        const DirectLinkTransport *way = link->linkPath() == LinkPath::UsbSpi ? direct(link)->m_spiLink
                                         : link->linkPath() == LinkPath::Usb  ? direct(link)->m_usbLink
                                                                              : nullptr;
        return way ? way->unanswered() : 0;
    }
    // The reply dispatcher, whose decoding and monitor sync tests call as steps below.
    static const ReplyDispatcher *replies(const DriveLink *link) { return link->m_replies; }
    static const HubRings *hubRings(const DriveLink *link) { return link->hubRings(); }
    static int resendThreshold(const DriveLink *link) { return link->resendThreshold(); }
    static bool pollReplyPending(const DriveLink *link) { return link->pollReplyPending(); }
    static bool isConnectCalvenor(const DriveLink *link) { return link->isConnectCalvenor(); }
    // The USB link's settling count (below 8 replies are dropped, as after a save).
    static int usbSettleCount(const DriveLink *link) { return usb(link)->m_settleCount; }

    // The CAN stream's receive thread and sample counts.
    static const CanThread *canThread(const CanStream *can) { return can->m_thread.get(); }
    static quint64 canFramesReceived(const CanStream *can) { return can->m_framesReceived.load(); }
    static quint64 canSamplesDelivered(const CanStream *can) { return can->m_samplesDelivered; }
    static quint64 canSamplesDropped(const CanStream *can) { return can->m_samplesDropped.load(); }

    // The table transfer's state: what runs, its timers, the read's range and blocks, the
    // download's row and the calibration read's counts.
    static bool readingTable(const DriveLink *link) { return transfer(link)->m_isReadingTable; }
    static bool downloading(const DriveLink *link) { return transfer(link)->m_isDownloading; }
    static const QTimer *readTimer(const DriveLink *link) { return transfer(link)->m_timer2; }
    static const QTimer *downloadTimer(const DriveLink *link) { return transfer(link)->m_timer4; }
    static QString tableStartAddress(const DriveLink *link) { return transfer(link)->m_tableStartAdress; }
    static QString tableMaxAddress(const DriveLink *link) { return transfer(link)->m_tableMaxAdress; }
    static int countRead(const DriveLink *link) { return transfer(link)->m_countRead; }
    static int wholeBlocks(const DriveLink *link) { return transfer(link)->m_zhengshu; }
    static int lastBlockRegisters(const DriveLink *link) { return transfer(link)->m_yushu; }
    static QString fileCalibrationValue(const DriveLink *link) { return transfer(link)->m_fileCalibrationValue; }
    static int downloadRow(const DriveLink *link) { return transfer(link)->m_downloadRow; }
    static bool downloadRowAwaited(const DriveLink *link) { return transfer(link)->m_downloadRowAwaited; }
    static int calibrationReadCount(const DriveLink *link) { return transfer(link)->m_calibrationReadCount; }
    static int calibReplyCount(const DriveLink *link) { return transfer(link)->m_calibReplyCount; }
    static bool calibDownloadStarted(const DriveLink *link) { return transfer(link)->m_calibDownloadStarted; }

    // The command queue: its timers (5 command, 6 prepared write, 7 DI/DO runs,
    // 8 configuration writes, 9 alarm reads) and what each holds.
    static const QTimer *writeTimer(const DriveLink *link, int timer)
    {
        const CommandQueue *q = queue(link);
        switch (timer) {
        case 5: return q->m_timer5;
        case 6: return q->m_timer6;
        case 7: return q->m_timer7;
        case 8: return q->m_timer8;
        case 9: return q->m_timer9;
        default: return nullptr;
        }
    }
    static int commandCode(const DriveLink *link) { return queue(link)->m_setTimer5_flag; }
    // Registers of lost writes still to be read back, the one on its way included.
    static int readBacksPending(const DriveLink *link) { return link->m_ledger->readBacksPending(); }
    static int commandData(const DriveLink *link) { return queue(link)->m_setTimer5_data; }
    static QString commandText(const DriveLink *link) { return queue(link)->m_setTimer5_text; }
    static int commandOperationMode(const DriveLink *link) { return queue(link)->m_operationModeData; }
    static const QList<CommandQueue::Command> &commandBacklog(const DriveLink *link) { return queue(link)->m_commandBacklog; }
    static int commandRetries(const DriveLink *link) { return link->m_ledger->commandRetries(); }
    static int usbReplyWait(const DriveLink *link) { return queue(link)->m_usbReplyWait; }
    static CommandQueue::PreparedWrite preparedFlag(const DriveLink *link) { return queue(link)->m_setTimer6_flag; }
    static QByteArray preparedOneFrame(const DriveLink *link) { return queue(link)->m_timer6SendOneData; }
    static QByteArray preparedTwoFrame(const DriveLink *link) { return queue(link)->m_timer6SendTwoData; }
    static CommandQueue::RunWrite runFlag(const DriveLink *link) { return queue(link)->m_setTimer7_flag; }
    static QString runData(const DriveLink *link) { return queue(link)->m_setTimer7_data; }
    static QString runRowFlags(const DriveLink *link) { return queue(link)->m_setTimer7_strFlag; }
    static int runIndex(const DriveLink *link) { return queue(link)->m_setTimer7_index; }
    static CommandQueue::ConfigStep configFlag(const DriveLink *link) { return queue(link)->m_setTimer8_flag; }
    static int configAddress(const DriveLink *link) { return queue(link)->m_setTimer8_address; }
    static int configData(const DriveLink *link) { return queue(link)->m_setTimer8_data; }
    static QString configText(const DriveLink *link) { return queue(link)->m_setTimer8_text; }
    static const QList<CommandQueue::ConfigWrite> &configBacklog(const DriveLink *link) { return queue(link)->m_configBacklog; }
    static CommandQueue::AlarmStep alarmFlag(const DriveLink *link) { return queue(link)->m_setTimer9_flag; }
    // Some write, of any writer, still waits for its echo.
    static bool echoesAwaited(const DriveLink *link) { return !link->m_ledger->nothingAwaited(); }
    // The frame whose reply is being dispatched (hub link).
    static QByteArray echoedFrame(const DriveLink *link) { return queue(link)->m_echoedFrame; }

    // ---- named set-ups ----
    // Each stands for a state the program can be in, and sets every field of it together.

    // Set by hand: the decoder tests and the direct links' cycle start from steps no run of
    // the hub's answers leads to.
    // The poll cycle stands at read `step`, its once-per-cycle reads at `subStep`; with
    // `polledOver`, the last poll tick went over that link.
    static void pollCycleAt(DriveLink *link, int step, int subStep)
    {
        link->m_timer1SendFlag = step;
        link->m_startUpdateFlag = subStep;
    }
    static void pollCycleAt(DriveLink *link, LinkPath polledOver, int step, int subStep)
    {
        link->m_pollLink = polledOver;
        pollCycleAt(link, step, subStep);
    }
    // The reconnect loop runs, as after a lost device: polling stopped, the supervision timer
    // ticking, `unanswered` requests counted meanwhile.
    static void reconnectLoopRunning(DriveLink *link, int unanswered)
    {
        link->createTimers();
        link->m_scheduler->hold(LinkScheduler::Hold::LinkLost);
        link->m_timer3->start();
        link->m_scheduler->m_failures = unanswered;
    }
    // The reconnect loop is over (the device answered): nothing ticks to open it again.
    static void reconnectLoopStopped(DriveLink *link)
    {
        if (link->m_timer3)
            link->m_timer3->stop();
    }
    // Nothing is due on the link: no poll, supervision or write timer ticks.
    static void linkAtRest(DriveLink *link)
    {
        link->createTimers();
        link->m_scheduler->m_timer->stop();
        link->m_timer3->stop();
        queue(link)->stopTimers();
    }
    // A table read, a download or an oscilloscope data read runs, its timer ticking.
    static void tableReadRunning(DriveLink *link)
    {
        link->createTimers();
        transfer(link)->m_isReadingTable = true;
        transfer(link)->m_timer2->start();
    }
    static void downloadRunning(DriveLink *link)
    {
        link->createTimers();
        transfer(link)->m_isDownloading = true;
        transfer(link)->m_timer4->start();
    }
    static void oscDataReadRunning(DriveLink *link) { link->m_isReadingOscData = true; }
    // The download wrote row `row` (register `address`, single write of `value`) and waits
    // for its echo.
    static void downloadRowAwaited(DriveLink *link, int row, const QString &address, const QString &value)
    {
        downloadRunning(link);
        TableTransfer *t = transfer(link);
        t->m_downloadRow = row;
        t->m_downloadAddress = address;
        t->m_downloadFrame = modbus::buildWriteSingleFrame(link->station(), address.toUInt(nullptr, 16),
                                                          value.toUInt(nullptr, 16));
        t->m_downloadRowAwaited = true;
    }
    // The USB link talks to `peer` instead of the device; nullptr gives it its own back.
    static void usbThrough(DriveLink *link, DirectLinkTransport *peer)
    {
        static QHash<const DriveLink *, DirectLinkTransport *> own;
        DirectLinkTransport *&current = direct(link)->m_usbLink;
        if (peer) {
            if (!own.contains(link))
                own.insert(link, current);
            current = peer;
        } else if (own.contains(link)) {
            current = own.take(link);
        }
    }
    // The hub client waits longer than any test before it resends a packet on its own, as it
    // waits long while a save runs: each request goes once. A packet the hub refused still
    // goes again on the hub's turn.
    // Set by hand: the resend is the client's own timer, which no message of the hub puts off.
    static void resendsHeld(DriveLink *link) { link->setResendThreshold(1000 * 1000); }
    // The table read's own tick is a minute away: only the hub's answers move the read on.
    // Set by hand: the read's tick is the console's own timer, which no peer slows.
    static void tableReadTicksHeld(DriveLink *link) { transfer(link)->m_timer2->setInterval(60 * 1000); }

    // ---- steps ----
    // The hub link's workings, which tests drive step by step: the reply time-outs, a failure,
    // and the reply dispatcher's decoding and monitor sync.
    static void setReplyTimeouts(DriveLink *link, int baudRate) { link->setReplyTimeouts(baudRate); }
    // Called by hand: the decoder tests hand in replies in an order no poll of the hub asks for.
    static void dispatchHubReply(DriveLink *link, const LinkReply &reply, bool tableRead)
    {
        link->dispatchHubReply(reply, tableRead);
    }
    // Called by hand: only a direct link's lost or gone device reaches it.
    static void handleLinkFailure(DriveLink *link, int cause) { link->handleLinkFailure(cause); }
    // The pump looks at the rings now, as when the link path turns to the hub.
    static void hubPumpStart(DriveLink *link) { link->m_hubPump->startPump(); }
    static void decodeStatusBlock(DriveLink *link, const linkprofile::StatusRead &read, const LinkReply &reply)
    {
        link->m_replies->decodeStatusBlock(read, reply);
    }
    static void syncMonitorFromTable(DriveLink *link, int row, int column, const QString &categoryKey)
    {
        link->m_replies->syncMonitorFromTable(row, column, categoryKey);
    }
    // A register text stored as the poll stores it, and a row's own conversion of one.
    static void storeShown(DriveLink *link, const QString &address, const QString &text)
    {
        link->storeShown(address, text);
    }
    static QString rowConversion(DriveLink *link, const QString &address, const QString &hex)
    {
        return link->rowConversion(address, hex);
    }
    static void setUsbSettleCount(DriveLink *link, int count) { usb(link)->m_settleCount = count; }
    // The CAN stream's adapter: the peer a test puts in the bus's place.
    static void setCanAdapter(CanStream *can, std::unique_ptr<CanAdapter> adapter)
    {
        can->m_adapter = std::move(adapter);
    }

    // ---- named set-ups of the window tests ----
    // Each brings the link into one state the program reaches, with the fields the program
    // sets together for it.

    // Polling held, and once a write's end resumes it, its next read an hour away: the hub
    // then sees only what the windows send.
    static void pollSlowed(DriveLink *link)
    {
        if (QTimer *poll = link->m_scheduler->m_timer) {
            poll->stop();
            poll->setInterval(3600 * 1000);
        }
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
    // The poll running, its next tick an hour away: only what the link does on a reply can
    // send the next read sooner.
    static void pollTickAnHourAway(DriveLink *link) { link->m_scheduler->m_timer->start(3600 * 1000); }
    // A whole-table read between two block ticks: polling held for it. Its block timer stays
    // off, so that no block goes out.
    static void tableReadBetweenBlocks(DriveLink *link)
    {
        transfer(link)->m_isReadingTable = true;
        link->m_scheduler->hold(LinkScheduler::Hold::TableRead);
    }
    // A download between two row ticks: polling held for it, its row timer off.
    static void downloadBetweenRows(DriveLink *link)
    {
        transfer(link)->m_isDownloading = true;
        link->m_scheduler->hold(LinkScheduler::Hold::Download);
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
        downloadBetweenRows(link);
    }
    // No table read, download or oscilloscope data read, and polling on, as their ends leave
    // the link.
    static void transfersIdle(DriveLink *link)
    {
        transfer(link)->abort();
        link->m_isReadingOscData = false;
        link->m_scheduler->start();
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
        link->m_scheduler->hold(LinkScheduler::Hold::ScopeWrite);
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
        if (HubRings *rings = link->hubRings()) {
            rings->reset();
            rings->setConnectCalvenor(true);
        }
    }

private:
    static TableTransfer *transfer(const DriveLink *link) { return link->tableTransfer(); }
    static CommandQueue *queue(const DriveLink *link) { return link->m_commands; }
    static ScopeWriter *scope(const DriveLink *link) { return link->m_scope; }
    static DirectLinks *direct(const DriveLink *link) { return link->m_direct; }
    static UsbTransport *usb(const DriveLink *link) { return static_cast<UsbTransport *>(direct(link)->m_usbLink); }
};
