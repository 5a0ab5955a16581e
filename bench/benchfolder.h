#pragma once
// A working folder for a benchmark whose console looks its tables up under file/: a temporary
// folder holding a copy of the shipped tables, current while the object lives.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class ShippedTablesFolder
{
public:
    ShippedTablesFolder() : m_previous(QDir::currentPath())
    {
        QDir().mkpath(m_dir.path() + QStringLiteral("/file"));
        const QDir shipped(QStringLiteral(SUITE_RUN_DIR "/file"));
        for (const QString &name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), m_dir.path() + QStringLiteral("/file/") + name);
        QDir::setCurrent(m_dir.path());
    }
    ~ShippedTablesFolder() { QDir::setCurrent(m_previous); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};
