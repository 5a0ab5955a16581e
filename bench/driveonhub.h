#pragma once
// The drive simulator at station 01 in MODBUS ASCII, of the current edition's drive, with the
// real drive-hub on its line, for the benchmarks that run a console on them; both end with
// the object. A box the console shows while it lives ends the benchmark with its text: a box
// waits for an answer no benchmark gives, and the figures after it would measure nothing.

#include "edition.h"
#include "hubprogram.h"
#include "simprocess.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

class DriveOnHub
{
public:
    // False (and said on stderr) when the drive or the hub did not start.
    bool start()
    {
        QStringList args = {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                            QStringLiteral("01")};
        if (&Edition::current() == &Edition::singleAxis())
            args << QStringLiteral("--edition") << QStringLiteral("single");
        if (!m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args,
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
        QObject::connect(&m_boxWatch, &QTimer::timeout, [this] { failOnBox(); });
        m_boxWatch.start(100);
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
    void failOnBox()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const auto *box = qobject_cast<QMessageBox *>(modal);
        fprintf(stderr, "benchmark stopped: the console shows a box \"%s\": %s\n",
                qPrintable(modal->windowTitle()), box ? qPrintable(box->text()) : "");
        hubprogram::stop(m_hub);
        m_sim.stop();
        std::exit(2);
    }

    SimProcess m_sim;
    QProcess m_hub;
    QString m_serverName;
    QTimer m_boxWatch;
    bool m_started = false;
};
