// MainWindow1's busy guards: the rules are in busyguard.*, this shows the refusal box.

#include "mainwindow1.h"

#include "mainwindow.h"

#include <QMessageBox>

LinkBusyState MainWindow1::busyState() const
{
    LinkBusyState s;
    if (m_MainWindow) {
        s.tongXun = m_MainWindow->m_tongXun;
        s.linkMode = m_MainWindow->m_linkMode;
        s.readingTable = m_MainWindow->m_isReadingTable;
        s.downloading = m_MainWindow->m_isDownloading;
        s.readingOscData = m_MainWindow->m_isReadingOscData;
    }
    s.startupReadState = m_startupReadState;
    return s;
}

int MainWindow1::refuse(const BusyVerdict &verdict, QWidget *window)
{
    // The box has no parent: the caller may be a window of its own outside the shell.
    Q_UNUSED(window)
    if (verdict.result != BusyFree && verdict.showBox) {
        const BusyMessage m = busyguard::messageFor(verdict.result);
        QMessageBox box(m.critical ? QMessageBox::Critical : QMessageBox::Warning, m.title, m.text, QMessageBox::Ok);
        box.exec();
    }
    return verdict.result;
}

int MainWindow1::checkLinkBusy(QWidget *window)
{
    return refuse(busyguard::checkLink(busyState()), window);
}

int MainWindow1::checkTransferBusy(QWidget *window)
{
    return refuse(busyguard::checkTransfer(busyState()), window);
}

int MainWindow1::checkTableTransferBusy(QWidget *window)
{
    return refuse(busyguard::checkTableTransfer(busyState()), window);
}

int MainWindow1::checkTableReadBusy(QWidget *window)
{
    return refuse(busyguard::checkTableRead(busyState()), window);
}
