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

// A benchmark's own working folder: its temporary files and settings stay in it, and file/
// there is the shipped tables' folder. Made before the QApplication, which reads the settings.
class IsolatedRunFolder
{
public:
    IsolatedRunFolder()
    {
        QDir::setCurrent(m_dir.path());
        qputenv("TMPDIR", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
        QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file"));
    }

private:
    QTemporaryDir m_dir;
};
