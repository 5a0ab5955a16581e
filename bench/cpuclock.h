#pragma once
// CPU time the scheduler gave a process's threads so far (exact, unlike the tick-sampled
// times of /proc/PID/stat), from /proc/PID/task/*/schedstat; "self" for this process.

#include <QDir>
#include <QFile>
#include <QString>

inline double cpuSeconds(const QString &pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 ns = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toLongLong();
    }
    return ns / 1e9;
}

inline const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}
