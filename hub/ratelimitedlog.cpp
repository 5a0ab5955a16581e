/*
 * Passes a kind's first line straight to the debug output and counts those that follow within the
 * period. A held-back line arms a one-shot timer, which writes the count unless a later line of
 * the kind has carried it out first. Limiter takes the time as an argument; one shared Log
 * supplies its clock.
 */
#include "ratelimitedlog.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

namespace ratelimitedlog {

namespace {

QString withCount(const QString &line, int heldBack)
{
    if (heldBack == 0)
        return line;
    return line + QStringLiteral(" (%1 more held back)").arg(heldBack);
}

} // namespace

QString Limiter::note(const QString &kind, const QString &text, qint64 nowMs)
{
    State &s = m_kinds[kind];
    // Without the written flag, a kind's first line would be held back while the clock is still
    // below one period.
    if (s.written && nowMs - s.lastWritten < m_period) {
        ++s.heldBack;
        return {};
    }
    const QString line = withCount(kind + QStringLiteral(": ") + text, s.heldBack);
    s.written = true;
    s.lastWritten = nowMs;
    s.heldBack = 0;
    return line;
}

QString Limiter::flush(const QString &kind, qint64 nowMs)
{
    auto it = m_kinds.find(kind);
    if (it == m_kinds.end() || it->heldBack == 0 || nowMs - it->lastWritten < m_period)
        return {};
    const QString line = kind + QStringLiteral(": %1 more in the last second").arg(it->heldBack);
    // The count line opens a new period too, so the next occurrence is held back again.
    it->lastWritten = nowMs;
    it->heldBack = 0;
    return line;
}

qint64 Limiter::flushDue(const QString &kind, qint64 nowMs) const
{
    const auto it = m_kinds.constFind(kind);
    if (it == m_kinds.constEnd() || it->heldBack == 0)
        return -1;
    // Last written at 5000 with a period of 1000, asked at 5300: 700 ms remain.
    return qMax<qint64>(0, it->lastWritten + m_period - nowMs);
}

namespace {

struct Log
{
    Limiter limiter;
    QElapsedTimer clock;
    QHash<QString, bool> flushPending;
    Log() { clock.start(); }
};

Log &log()
{
    static Log instance;
    return instance;
}

void scheduleFlush(const QString &kind)
{
    Log &l = log();
    const qint64 due = l.limiter.flushDue(kind, l.clock.elapsed());
    // One timer per kind is enough, and without an application object there is none to run it.
    if (due < 0 || l.flushPending.value(kind) || !QCoreApplication::instance())
        return;
    l.flushPending[kind] = true;
    QTimer::singleShot(int(due) + 1, QCoreApplication::instance(), [kind] {
        Log &l = log();
        // Cleared first, or the scheduleFlush() below would take this timer as still pending and
        // arm no other.
        l.flushPending[kind] = false;
        const QString line = l.limiter.flush(kind, l.clock.elapsed());
        if (!line.isEmpty())
            qDebug().noquote() << line;
        else
            scheduleFlush(kind);
    });
}

} // namespace

void write(const char *kind, const QString &text)
{
    Log &l = log();
    const QString k = QString::fromLatin1(kind);
    const QString line = l.limiter.note(k, text, l.clock.elapsed());
    if (!line.isEmpty())
        qDebug().noquote() << line;
    else
        scheduleFlush(k);
}

} // namespace ratelimitedlog
