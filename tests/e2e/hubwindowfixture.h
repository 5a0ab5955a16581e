#pragma once
// The hub's window in an end-to-end test: stored settings of a fresh install without the port
// search, and an orderly close that ends the consoles it started before the engine.

#include "enginefixture.h"
#include "hubsettings.h"
#include "mainwindow.h"
#include "server.h"

#include <QProcess>
#include <QtTest>

#include <memory>

namespace hubwindow {

inline void resetSettings()
{
    fixture::clearStoredSettings();
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
    hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("0"));
    hubsettings::write(hubsettings::kModbusModeKey, QStringLiteral("0"));
}

// Consoles first: the last one's end closes the hub's window.
inline void close(std::unique_ptr<MainWindow> &window, int waitMs)
{
    if (!window)
        return;
    for (QProcess *p : qAsConst(window->m_processes)) {
        p->kill();
        p->waitForFinished(10000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->m_engine->session()->hasClaims(), waitMs);
    TcpServer *engine = window->m_engine;
    const auto processes = window->m_processes;
    window.reset();
    delete engine;
    qDeleteAll(processes);
}

} // namespace hubwindow
