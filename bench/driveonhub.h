#pragma once
// The drive simulator at station 01 in MODBUS ASCII with the real drive-hub on its line, for
// the benchmarks that run a console on them; both end with the object.

#include "hubprogram.h"
#include "simprocess.h"

#include <QDir>
#include <QProcess>

#include <cstdio>

class DriveOnHub
{
public:
    // False (and said on stderr) when the drive or the hub did not start.
    bool start()
    {
        if (!m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                         {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                          QStringLiteral("01")},
                         QDir::currentPath() + QStringLiteral("/sim"))) {
            fprintf(stderr, "drive-sim did not start: %s\n", qPrintable(m_sim.output()));
            return false;
        }
        QByteArray said;
        if (!hubprogram::start(m_hub, m_sim.link(), &said, &m_serverName, 20000)) {
            fprintf(stderr, "drive-hub did not start: %s\n", said.constData());
            return false;
        }
        m_started = true;
        return true;
    }
    ~DriveOnHub()
    {
        if (m_started)
            hubprogram::stop(m_hub);
    }
    QString serverName() const { return m_serverName; }
    QString hubPid() const { return QString::number(m_hub.processId()); }

private:
    SimProcess m_sim;
    QProcess m_hub;
    QString m_serverName;
    bool m_started = false;
};
