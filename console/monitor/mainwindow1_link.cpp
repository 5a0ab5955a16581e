// MainWindow1, what the drive link hands over: gauges and set-point fields by gauge kind, the
// dialogs the monitor owns, the start-up read's panel and the notice.

#include "mainwindow1.h"

#include "dixdoxconfigdialog.h"
#include "form.h"
#include "gaugescale.h"
#include "informationdialog.h"
#include "initreadtablewindow.h"
#include "monitorpanel.h"
#include "operationmodedialog.h"
#include "quietwidgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

// Draws a measured value and restarts the staleness deadline of that readout through noteFresh,
// keyed by the gauge kind itself. When gauge() has no form for the kind nothing is noted, so no
// deadline starts for a readout the panel does not show.
void MainWindow1::showGaugeFeedback(int kind, double value, const QString &text)
{
    if (Form *form = gauge(kind)) {
        form->showFeedback(value, text);
        noteFresh(kind);
    }
}

// Unlike setGaugeSetpoint, this leaves m_driveSetpoints alone, so a value shown here is not what
// showDriveValueInstead puts back after a failed entry.
void MainWindow1::setGaugeNeedle(int kind, double value)
{
    if (Form *form = gauge(kind))
        form->setSetpoint(value);
}

void MainWindow1::repaintGauge(int kind)
{
    if (Form *form = gauge(kind))
        form->repaintIfChanged();
}

void MainWindow1::setSetpointEnabled(int kind, bool enabled)
{
    // The lock state is compared first, so a repeated call with the same state does not apply the
    // style sheet again.
    QSpinBox *box = setpointSpinBox(kind);
    if (!box || box->isReadOnly() == !enabled)
        return;
    // Locked, not disabled: a disabled box ignores the click, and what the user then types
    // goes to whichever box still has the focus.
    box->setReadOnly(!enabled);
    box->setStyleSheet(QString::fromLatin1(enabled ? monitorpanel::EntryStyle : monitorpanel::LockedEntryStyle));
}

void MainWindow1::showDriveSetpoint(int kind, int value)
{
    setValueIfChanged(setpointSpinBox(kind), value);
}

// Sets the box even when the number is unchanged, which rewrites its text over anything half
// typed; showDriveSetpoint goes through setValueIfChanged instead.
void MainWindow1::setSetpointValue(int kind, int value)
{
    if (QSpinBox *box = setpointSpinBox(kind))
        box->setValue(value);
}

void MainWindow1::showPositionSetText(const QString &text)
{
    if (m_positionSetLineEdit)
        m_positionSetLineEdit->setText(text);
}

// The text is stored when requestSetpointWrite asks for the write, before the drive answers, so it
// is no proof that the drive took the value. A kind without an entry gives an empty string.
QString MainWindow1::setpointEntryText(int kind) const
{
    return m_setpointEntryText.value(kind);
}

QString MainWindow1::workModeText() const
{
    return m_workModeLabel ? m_workModeLabel->text() : QString();
}

void MainWindow1::clearDiControlLamp()
{
    if (m_dixDoxConfigDialog)
        m_dixDoxConfigDialog->clearDiControlLamp();
}

void MainWindow1::showWorkModeApplied()
{
    if (m_operationModeDialog)
        m_operationModeDialog->showApplied();
}

void MainWindow1::clearWorkModeHighlight()
{
    if (m_operationModeDialog)
        m_operationModeDialog->clearModeHighlight();
}

int MainWindow1::startupReadState() const
{
    return m_startupReadState;
}

// busyState() copies this number into the state the busy guards judge, so it has to follow the
// start-up read through to its end.
void MainWindow1::setStartupReadState(int state)
{
    m_startupReadState = state;
}

void MainWindow1::showStartupReadPanel()
{
    if (QWidget *panel = m_initReadTableWindow) {
        // Places the panel near the middle: a window of 1200 by 800 puts its corner at 400, 260.
        panel->move(width() / 2 - 200, height() / 2 - 140);
        panel->raise();
        panel->show();
    }
}

void MainWindow1::setStartupReadRange(int maximum)
{
    if (!m_initReadTableWindow)
        return;
    if (QProgressBar *bar = m_initReadTableWindow->m_progressBarMap.value(0)) {
        bar->setRange(0, maximum);
        bar->setValue(0);
    }
}

void MainWindow1::setStartupReadProgress(int value)
{
    if (!m_initReadTableWindow)
        return;
    if (QProgressBar *bar = m_initReadTableWindow->m_progressBarMap.value(0))
        bar->setValue(value);
}

void MainWindow1::endStartupReadPanel(bool complete)
{
    InitReadTableWindow *panel = m_initReadTableWindow;
    if (!panel)
        return;
    // The stop button doubles as the result notice: it takes the final caption and is disabled,
    // since there is no read left to stop.
    QPushButton *button = panel->m_stopButtonMap.value(0);
    button->setText(complete ? QStringLiteral("读取完毕") : QStringLiteral("读取中断"));
    button->setEnabled(false);
    panel->setWindowTitle(complete ? QStringLiteral("Update Parameter Table OK!")
                                   : QStringLiteral("Update Parameter Table stopped!"));
    panel->m_closeTimer->start();
}

void MainWindow1::showNotice(const QString &text, int leftOfCentre, int below)
{
    if (m_informationDialog)
        m_informationDialog->showOver(geometry(), text, leftOfCentre, below);
}

// Hands out the member itself, not a copy: writes through the reference change this window's
// samples, and the reference is valid only as long as the window.
ScopeSamples &MainWindow1::scopeSampleBuffers()
{
    return m_scopeSamples;
}
