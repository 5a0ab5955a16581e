// The monitor's oscilloscope sample buffers: what the link code hands to the oscilloscope
// window, and the window's read controls the link drives.

#include "mainwindow1.h"

#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "osc_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// No more than one hand-over and one replot per screen refresh.
constexpr int kScopeFrameMs = 20;

// Starts `timer` for what is left of the frame that `clock` started, unless it already runs.
void scheduleRest(QTimer *timer, const QElapsedTimer &clock)
{
    if (!timer->isActive())
        timer->start(int(qMax<qint64>(0, kScopeFrameMs - clock.elapsed())));
}

bool frameDue(const QElapsedTimer &clock)
{
    return !clock.isValid() || clock.elapsed() >= kScopeFrameMs;
}

QTimer *singleShotTimer(QObject *parent, const std::function<void()> &slot)
{
    auto *timer = new QTimer(parent);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, parent, slot);
    return timer;
}

} // namespace

OSC_MAIN *MainWindow1::scopeWindow() const
{
    return m_MainMainWindow ? m_MainMainWindow->m_oscWindow : nullptr;
}

void MainWindow1::forwardScopeSamples(int channel, QVector<QPointF> points)
{
    if (m_MainMainWindow && m_MainMainWindow->m_oscWindow)
        m_MainMainWindow->forwardScopeSamples(channel, points);
}

bool MainWindow1::isScopeChannelSet(int channel)
{
    OSC_MAIN *scope = scopeWindow();
    return scope ? scope->isScopeChannelSet(channel) : true;
}

void MainWindow1::replotScope()
{
    if (!m_scopeReplotTimer)
        m_scopeReplotTimer = singleShotTimer(this, [this] { doScopeReplot(); });
    if (frameDue(m_scopeReplotClock) && !m_scopeReplotTimer->isActive())
        doScopeReplot();
    else
        scheduleRest(m_scopeReplotTimer, m_scopeReplotClock);
}

void MainWindow1::doScopeReplot()
{
    m_scopeReplotClock.start();
    ++m_scopeReplots;
    if (OSC_MAIN *scope = scopeWindow())
        scope->replotScope();
}

void MainWindow1::handScopeSamplesOver(bool beforeClear)
{
    if (!m_scopeHandOverTimer)
        m_scopeHandOverTimer = singleShotTimer(this, [this] { doScopeHandOver(); });
    // The curves take their own copies, so the last picture of a recording survives the
    // clearing that follows; in between, one hand-over per frame is enough.
    if (beforeClear || frameDue(m_scopeHandOverClock)) {
        m_scopeHandOverTimer->stop();
        doScopeHandOver();
    } else {
        scheduleRest(m_scopeHandOverTimer, m_scopeHandOverClock);
    }
}

void MainWindow1::doScopeHandOver()
{
    m_scopeHandOverClock.start();
    ++m_scopeHandOvers;
    const QVector<QPointF> *points[ScopeSamples::kChannels] = {&m_oscPoints1, &m_oscPoints2, &m_oscPoints3,
                                                               &m_oscPoints4, &m_oscPoints5, &m_oscPoints6};
    for (int channel = 1; channel <= ScopeSamples::kChannels; ++channel)
        forwardScopeSamples(channel, *points[channel - 1]);
    replotScope();
}

void MainWindow1::clearScopeSamples()
{
    QVector<QPointF> *const points[4] = {&m_oscPoints1, &m_oscPoints2, &m_oscPoints3, &m_oscPoints4};
    QVector<QPointF> *const last[4] = {&m_oscLastPoints1, &m_oscLastPoints2, &m_oscLastPoints3,
                                       &m_oscLastPoints4};
    clearReadPoints(points, last, m_oscSignalCount, m_scopeSamples.m_OSC_Cure_X_Right);
}

void MainWindow1::setScopeReadButtonText(int which)
{
    OSC_MAIN *scope = scopeWindow();
    if (!scope || (which != 1 && which != 2))
        return;
    scope->m_ReadCureDataButton->setText(which == 1 ? QStringLiteral("读取测试数据")
                                                    : QStringLiteral("中断读取"));
}

void MainWindow1::updateScopeReadProgress(int step)
{
    OSC_MAIN *scope = scopeWindow();
    if (!scope)
        return;
    switch (step) {
    case 1:
        scope->m_readProgressBar->setMaximum(399);
        scope->m_readProgressBar->setValue(0);
        scope->m_readProgressBar->show();
        scope->m_readProgressLabel->show();
        break;
    case 2:
        scope->m_readProgressBar->hide();
        scope->m_readProgressLabel->hide();
        break;
    case 3:
        if (m_MainWindow)
            scope->m_readProgressBar->setValue(m_MainWindow->link()->nextOscReadProgress());
        break;
    default:
        break;
    }
}

void MainWindow1::syncCurveTestCheckBox(int state)
{
    OSC_MAIN *scope = scopeWindow();
    if (!scope || (state != 1 && state != 2))
        return;
    // setChecked emits no clicked signal: following the drive writes nothing.
    scope->m_cureRecordCheckBox->setChecked(state == 1);
    // Called on every status poll: an unchanged style is not set (and parsed) again.
    setStyleIfChanged(scope->m_cureRecordCheckBox,
                      state == 1 ? OSC_MAIN::commandBoxOnStyle() : OSC_MAIN::commandBoxOffStyle());
}
