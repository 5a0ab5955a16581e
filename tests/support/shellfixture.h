#pragma once
// The console's shell with its monitor, table window and drive link, for the edition the test
// program chose, built with the arguments the console's main would pass at station 01; then as
// quiet as the test asks: no start-up table read, and on a hub no resends, so that every packet
// the hub sees is one the test's windows sent.

#include "messagerecorder.h"
#include "linkprobe.h"
#include "peerlink.h"

#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "tablewindowlinksink.h"
#include "tcpclient.h"

#include <QList>
#include <QPair>
#include <QtTest>

#include <memory>

struct ShellOptions
{
    ShellOptions() = default;
    ShellOptions(const QString &linkMode, const QString &marker, const QString &serverName,
                 const QString &table = QString())
        : linkMode(linkMode), marker(marker), serverName(serverName), table(table)
    {
    }

    // The shell's start-up arguments: link mode ("" none), marker and the hub's server name.
    QString linkMode;
    QString marker = QStringLiteral("666");
    QString serverName = QStringLiteral("667");
    // Empty: the edition's default table.
    QString table;
    // Set only while the shell is built: the simulator back ends the link opens.
    QList<QPair<QByteArray, QString>> environment;

    // Standalone, on `table`.
    static ShellOptions onTable(const QString &table)
    {
        ShellOptions options;
        options.table = table;
        return options;
    }
};

class ShellFixture
{
public:
    ~ShellFixture() { reset(); }

    MainMainWindow *build(const ShellOptions &options = {})
    {
        reset();
        g_485Address = QStringLiteral("01");
        for (const auto &variable : options.environment)
            qputenv(variable.first.constData(), variable.second.toLocal8Bit());
        m_shell = std::make_unique<MainMainWindow>(
            nullptr, options.linkMode, QStringLiteral("01"), options.marker, options.serverName,
            options.table.isEmpty() ? Edition::current().defaultTableFile : options.table);
        for (const auto &variable : options.environment)
            qunsetenv(variable.first.constData());
        return m_shell.get();
    }
    // False when the shell's window never showed.
    bool show()
    {
        m_shell->show();
        return QTest::qWaitForWindowExposed(m_shell.get());
    }
    bool start(const ShellOptions &options = {})
    {
        build(options);
        return show();
    }
    // On `hub`, shown with no start-up read, and taken by the hub (quietOnHub); `options`
    // give the other start-up arguments.
    bool startOnHub(ScriptedHub &hub, ShellOptions options = {}, int ms = 10000)
    {
        options.serverName = hub.serverName();
        build(options);
        noStartupRead();
        return show() && quietOnHub(hub, ms);
    }
    // As startOnHub, and with no poll either: every request the hub sees is the test's own.
    // The poll is held before the link comes up: no tick shows it up before the test looks.
    bool startQuietOnHub(ScriptedHub &hub)
    {
        build({QStringLiteral("0"), QStringLiteral("666"), hub.serverName()});
        noStartupRead();
        if (!show() || !takenByHub())
            return false;
        link()->holdPolling();
        link()->setLinkPath(LinkPath::Hub);
        return peerlink::driveBack(hub, link());
    }
    void reset()
    {
        m_shell.reset();
        m_linkRecorder.reset();
    }

    // No start-up table read: the start timer would arm it (again), and it would hold the link
    // the test's own requests need.
    void noStartupRead()
    {
        m_shell->m_startTimer->stop();
        monitor()->m_startupReadState = 10;
    }
    // The start timer has armed the start-up read, or not, before the test sets its own state.
    bool startTimerDone() const
    {
        MainMainWindow *shell = m_shell.get();
        return QTest::qWaitFor([shell] { return !shell->m_startTimer->isActive(); });
    }
    // `hub` took the console: once its client resends, resends are held (every packet is one
    // the test asked for), and the hub says its drive answers: the link counts as up.
    bool quietOnHub(ScriptedHub &hub, int ms = 10000)
    {
        return takenByHub(ms) && peerlink::driveBack(hub, link());
    }
    // The hub took the console: once its client resends, resends are held.
    bool takenByHub(int ms = 10000)
    {
        DriveLink *l = link();
        if (!QTest::qWaitFor([l] { return LinkProbe::hubClient(l) && LinkProbe::hubClient(l)->resendTimer()->isActive(); }, ms))
            return false;
        LinkProbe::resendsHeld(l);
        return true;
    }

    // The boxes and questions of the table window and of its link go to `recorder`.
    void recordBoxes(MessageRecorder &recorder)
    {
        table()->setMessageSink(&recorder);
        recordLinkBoxes(recorder);
    }
    // The link's own boxes and yes/no questions go to `recorder`; all else it shows still goes
    // to the table window.
    void recordLinkBoxes(MessageRecorder &recorder)
    {
        m_linkRecorder = std::make_unique<RecordingLinkSink>(table(), recorder);
        link()->setSink(m_linkRecorder.get());
    }

    MainMainWindow *get() const { return m_shell.get(); }
    MainMainWindow *operator->() const { return m_shell.get(); }
    explicit operator bool() const { return bool(m_shell); }
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    DriveLink *link() const { return m_shell->link(); }

private:
    class RecordingLinkSink : public TableWindowLinkSink
    {
    public:
        RecordingLinkSink(MainWindow *window, MessageRecorder &recorder)
            : TableWindowLinkSink(window), m_recorder(recorder)
        {
        }
        void warning(const QString &title, const QString &text) override { m_recorder.warning(title, text); }
        void information(const QString &title, const QString &text) override { m_recorder.information(title, text); }
        void error(const QString &title, const QString &text) override { m_recorder.error(title, text); }
        bool askYesNo(const QString &title, const QString &text) override { return m_recorder.askYesNo(title, text); }

    private:
        MessageRecorder &m_recorder;
    };

    // Declared before the shell, so that it outlives the link that calls it.
    std::unique_ptr<RecordingLinkSink> m_linkRecorder;
    std::unique_ptr<MainMainWindow> m_shell;
};
