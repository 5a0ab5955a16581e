// What the link's callers ask of the table transfer, forwarded to it.

#include "drivelink.h"

#include "tabletransferrun.h"

// Hands calls straight to m_transfer and returns its answers unchanged, with no state or decision
// of its own, so m_transfer must be set before any of them runs. One function instead wires a
// signal, so that hub replies reach the transfer too.
bool DriveLink::isReadingTable() const
{
    return m_transfer->isReadingTable();
}

bool DriveLink::isDownloading() const
{
    return m_transfer->isDownloading();
}

void DriveLink::recTableModle()
{
    m_transfer->recTableModle();
}

void DriveLink::transferActionClick()
{
    m_transfer->transferActionClick();
}

void DriveLink::downloadInitTable()
{
    m_transfer->downloadInitTable();
}

void DriveLink::eepActionClick()
{
    m_transfer->eepActionClick();
}

void DriveLink::on_pushButton_21_clicked()
{
    m_transfer->on_pushButton_21_clicked();
}

void DriveLink::finishTableRead()
{
    m_transfer->finishTableRead();
}

void DriveLink::sendCalibrationRead()
{
    m_transfer->sendCalibrationRead();
}

void DriveLink::connectTransfers()
{
    // Connects without a uniqueness flag, so a second call would make the slot run twice for one
    // signal; call it once per transfer.
    connect(this, &DriveLink::hubReplyDispatched, m_transfer, &TableTransfer::onHubReplyDispatched);
}

void DriveLink::set_time2()
{
    m_transfer->set_time2();
}

void DriveLink::set_time4()
{
    m_transfer->set_time4();
}
