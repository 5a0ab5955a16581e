/*
 * An oscilloscope window that plots nothing: samples are dropped and every channel reports as not
 * set.
 */
#include "osc_main.h"

#include "mainmainwindow.h"

#include <QCloseEvent>

OSC_MAIN::OSC_MAIN(QWidget *parent)
    : QMainWindow(parent), m_shell(qobject_cast<MainMainWindow *>(parent))
{
    setWindowTitle(QStringLiteral("示波器"));
}

void OSC_MAIN::setChannelSamples(int, QVector<QPointF>) {}

bool OSC_MAIN::isScopeChannelSet(int)
{
    return false;
}

void OSC_MAIN::replotScope() {}

void OSC_MAIN::closeEvent(QCloseEvent *event)
{
    // Qt leaves a window open after an ignored close event, so the shell decides what happens to
    // it.
    event->ignore();
    if (m_shell)
        m_shell->showSubWindow(0, this);
}
