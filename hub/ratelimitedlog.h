#pragma once
// Diagnostics that a misbehaving console or drive can repeat thousands of times a second are
// written at most once per kind per second; the lines held back are counted and the count is
// written with the next line of that kind (or on its own once the second is over).

#include <QHash>
#include <QString>

namespace ratelimitedlog {

class Limiter
{
public:
    explicit Limiter(qint64 periodMs = 1000) : m_period(periodMs) {}

    // An occurrence of `kind` at `nowMs`: the line to write now (carrying the count of those
    // held back since the last line of this kind), or an empty string when it is held back.
    QString note(const QString &kind, const QString &text, qint64 nowMs);
    // The line that reports occurrences held back for `kind` once its period is over, or an
    // empty string when there is nothing to report yet.
    QString flush(const QString &kind, qint64 nowMs);
    // Milliseconds after which `kind` has a held-back count to flush; -1 for none.
    qint64 flushDue(const QString &kind, qint64 nowMs) const;

private:
    struct State
    {
        qint64 lastWritten = 0;
        bool written = false;
        int heldBack = 0;
    };
    qint64 m_period;
    QHash<QString, State> m_kinds;
};

// Writes `text` to the debug output under `kind` through the hub's one limiter; counts held
// back are written once their second is over even when no further line of the kind comes.
// GUI thread only.
void write(const char *kind, const QString &text);

} // namespace ratelimitedlog
