/*
 * Passes the drive link's requests on to the table window, so that the link needs to know only the
 * LinkSink interface. Messages take one step more, through the window's message sink; questions,
 * progress, notices and look-ups go straight to the window. The class keeps no state but the
 * window pointer, which is used unchecked, so the window must outlive every call made here.
 */
#include "tablewindowlinksink.h"

#include "mainwindow.h"
#include "tablemessagesink.h"

#include <QFileDialog>

void TableWindowLinkSink::warning(const QString &title, const QString &text)
{
    // The sink is fetched from the window at each message and not kept here, so the window decides
    // where each one goes.
    m_window->messageSink()->warning(title, text);
}

void TableWindowLinkSink::notice(const QString &title, const QString &text)
{
    // Goes to the sink's own notice rather than its warning: a sink may show notices without
    // blocking, and the link relies on that.
    m_window->messageSink()->notice(title, text);
}

void TableWindowLinkSink::information(const QString &title, const QString &text)
{
    m_window->messageSink()->information(title, text);
}

void TableWindowLinkSink::error(const QString &title, const QString &text)
{
    m_window->messageSink()->error(title, text);
}

bool TableWindowLinkSink::askYesNo(const QString &title, const QString &text)
{
    return m_window->askYesNo(title, text);
}

QString TableWindowLinkSink::chooseDownloadFile()
{
    // Runs a modal dialog, so the call returns only once the user has chosen; cancelling gives a
    // null string.
    return QFileDialog::getOpenFileName(m_window, QStringLiteral("下载参数表"), QString(),
                                        QStringLiteral("Excel File(*.xls *.xlsx)"));
}

QWidget *TableWindowLinkSink::askingWindow()
{
    return m_window;
}

int TableWindowLinkSink::checkLinkBusy()
{
    // The window is both the object asked and the argument it is given.
    return m_window->checkLinkBusy(m_window);
}

void TableWindowLinkSink::showTransferProgress(const QString &label, const QString &stopText, int maximum)
{
    m_window->showTransferProgress(label, stopText, maximum);
}

void TableWindowLinkSink::setTransferProgress(int value)
{
    m_window->setTransferProgress(value);
}

void TableWindowLinkSink::hideTransferProgress()
{
    m_window->hideTransferProgress();
}

QString TableWindowLinkSink::transferStopText() const
{
    return m_window->transferStopText();
}

void TableWindowLinkSink::clearNoteText()
{
    m_window->clearNoteText();
}

void TableWindowLinkSink::showLinkState(bool normal, const QString &style)
{
    m_window->showLinkState(normal, style);
}

void TableWindowLinkSink::showNotice(const QString &text, int leftOfCentre, int below)
{
    m_window->showOwnNotice(text, leftOfCentre, below);
}

void TableWindowLinkSink::checkAddressConflict(int source)
{
    m_window->checkAddressConflict(source);
}

QString TableWindowLinkSink::driveModel() const
{
    return m_window->driveModel();
}

QString TableWindowLinkSink::initTablePath() const
{
    return m_window->initTablePath();
}

bool TableWindowLinkSink::descriptionShown() const
{
    return m_window->descriptionShown();
}

bool TableWindowLinkSink::refuseWhileDescriptionShown()
{
    return m_window->refuseWhileDescriptionShown();
}

bool TableWindowLinkSink::holdsEditedCell(const QString &address) const
{
    return m_window->holdsEditedCell(address);
}

void TableWindowLinkSink::setReadOnlyValue(const QString &address, const QString &value)
{
    m_window->setReadOnlyValue(address, value);
}
