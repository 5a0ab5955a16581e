#pragma once
// What tests read or set of the link's parts, which keep their state to themselves.

#include "canadapter.h"
#include "canstream.h"
#include "canthread.h"
#include "drivelink.h"
#include "tabletransferrun.h"
#include "usblink.h"

#include <memory>

class LinkProbe
{
public:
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

private:
    static TableTransfer *transfer(DriveLink *link) { return link->tableTransfer(); }
    static UsbTransport *usb(DriveLink *link) { return static_cast<UsbTransport *>(link->m_usbLink); }
};
