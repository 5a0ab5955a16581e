/*
 * Runs the status poll on a repeating timer, with a one-shot timer to make up a missed tick, and
 * keeps the link's failure count. Requests raise the count; an answer clears it and may start the
 * one-shot. Holds share one bit mask, which must be zero for the poll to run.
 */
#include "linkscheduler.h"

#include <QTimer>

#include <algorithm>

LinkScheduler::LinkScheduler(QObject *parent) : QObject(parent) {}

void LinkScheduler::countRequest()
{
    // Counting on from Down (1000) stops at 2000, so a long outage cannot overflow the count.
    m_failures = std::min(m_failures + 1, MostCounted);
}

void LinkScheduler::answered()
{
    m_failures = Answered;
    if (!m_tickMissed)
        return;
    m_tickMissed = false;
    if (polling())
        m_catchUp->start();
}

void LinkScheduler::makeTimer(int intervalMs)
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &LinkScheduler::pollTick);
    m_catchUp = new QTimer(this);
    m_catchUp->setSingleShot(true);
    m_catchUp->setInterval(CatchUpDelayMs);
    connect(m_catchUp, &QTimer::timeout, this, [this] {
        if (polling())
            emit pollTick();
    });
}

bool LinkScheduler::polling() const
{
    return m_timer && m_timer->isActive();
}

int LinkScheduler::interval() const
{
    return m_timer ? m_timer->interval() : 0;
}

void LinkScheduler::setInterval(int ms)
{
    if (m_timer)
        m_timer->setInterval(ms);
}

void LinkScheduler::start()
{
    m_holds = 0;
    // A running poll keeps its next tick.
    if (m_timer && !m_timer->isActive())
        m_timer->start();
}

void LinkScheduler::restart(int intervalMs)
{
    m_holds = 0;
    if (!m_timer)
        return;
    m_timer->setInterval(intervalMs);
    m_timer->start();
}

void LinkScheduler::hold(Hold who)
{
    m_holds |= unsigned(who);
    pause();
}

void LinkScheduler::release(Hold who)
{
    m_holds &= ~unsigned(who);
    resume();
}

void LinkScheduler::pause()
{
    // Forgotten here, so an answer arriving during the pause starts no catch-up read.
    m_tickMissed = false;
    if (m_catchUp)
        m_catchUp->stop();
    if (m_timer && m_timer->isActive())
        m_timer->stop();
}

void LinkScheduler::resume()
{
    // With TableRead and Command held (mask 5), releasing Command leaves 1 and the timer stays
    // stopped.
    if (m_holds == 0 && m_timer && !m_timer->isActive())
        m_timer->start();
}
