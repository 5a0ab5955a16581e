#pragma once
// CPU time the scheduler gave a process's threads so far (exact, unlike the tick-sampled
// times of /proc/PID/stat), from /proc/PID/task/*/schedstat; "self" for this process.

#include <QDir>
#include <QFile>
#include <QString>

// The sum over a process's threads of one schedstat field.
inline qint64 schedstatSum(const QString &pid, int field)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 sum = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            sum += stat.readAll().trimmed().split(' ').value(field).toLongLong();
    }
    return sum;
}

inline double cpuSeconds(const QString &pid)
{
    return schedstatSum(pid, 0) / 1e9;
}

// Times a process's threads were put on a CPU so far: on an idle machine, its wake-ups.
inline qint64 runSlices(const QString &pid)
{
    return schedstatSum(pid, 2);
}

inline const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}
