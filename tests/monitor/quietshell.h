#pragma once
// A console shell on a scripted hub with its start-up read and its poll stopped, so that
// every request the hub sees is the test's own.

#include "../link/scriptedhub.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "tcpclient.h"

#include <QTimer>
#include <QtTest>

#include <memory>

// The console's own default table unless another is named.
inline bool startQuietShell(std::unique_ptr<MainMainWindow> &shell, const ScriptedHub &hub,
                            const QString &table = Edition::current().defaultTableFile)
{
    g_485Address = QStringLiteral("01");
    shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("0"), QStringLiteral("01"),
                                             QStringLiteral("666"), hub.serverName(), table);
    // No start-up table read: it would hold the link the test's writes need.
    shell->m_startTimer->stop();
    shell->m_monitor->m_startupReadState = 10;
    shell->show();
    if (!QTest::qWaitForWindowExposed(shell.get()))
        return false;
    MainWindow *link = shell->m_monitor->m_MainWindow;
    if (!QTest::qWaitFor([link] { return link->link()->m_tcpClient->resendTimer()->isActive(); }, 10000))
        return false;
    link->link()->m_tcpClient->resendTimer()->stop();
    link->link()->m_timer1->stop();
    link->link()->m_linkMode = LinkPath(1);
    link->link()->m_tongXun = 0;
    return true;
}
