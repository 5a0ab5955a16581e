#pragma once
// A table window with the edition's shipped table on a scripted hub, for tests of what windows write:
// every box the window shows is recorded, and the commands it sent can be read back.

#include "awaitedechoes.h"
#include "edition.h"
#include "linkglobals.h"
#include "hubrings.h"
#include "mainwindow.h"
#include "scriptedhub.h"
#include "tablemessagesink.h"
#include "tcpclient.h"

#include <QTimer>
#include <QtTest>

#include <memory>

class BoxRecorder : public TableMessageSink
{
public:
    void warning(const QString &, const QString &text) override { texts << text; }
    void information(const QString &, const QString &text) override { texts << text; }
    void error(const QString &, const QString &text) override { texts << text; }
    QStringList texts;
};

class HubWriteTest : public QObject
{
protected:
    // The shipped table, for the writes that go through table rows.
    static void linkShippedTables()
    {
        QFile::remove(QStringLiteral("file"));
        QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    }

    void startWindow()
    {
        g_485Address = "01";
        hub = std::make_unique<ScriptedHub>();
        window = std::make_unique<MainWindow>(nullptr, nullptr, Edition::current().defaultTableFile);
        window->m_serverName = hub->serverName();
        window->setMessageSink(&sink);
        sink.texts.clear();
    }

    void stopWindow()
    {
        window.reset();
        hub.reset();
    }

    void openLink()
    {
        window->createHubLink();
        QTRY_VERIFY_WITH_TIMEOUT(window->m_tcpClient->resendTimer()->isActive(), 10000);
        window->m_tcpClient->resendTimer()->stop(); // no resends: every request is the timer's own
        window->m_tongXun = 0;
    }

    // What the write timers sent: command packets only, without the polls that resume and
    // without the pump's repeats of the command in flight.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : hub->controls("#03"))
            if (out.isEmpty() || out.last() != p)
                out << p;
        return out;
    }

    // Queueing runs on the GUI thread: a command the window did not queue is neither waiting
    // in the command ring nor in flight, so its absence needs no waiting.
    bool noCommandQueued() const
    {
        const HubRings *rings = window->hubRings();
        return rings && rings->unsentCommands() == 0 && !rings->commandReplyPending();
    }

    // The probe's register: a decimal Int16 row of the edition's table (the curve's peak).
    static QString probeAddress()
    {
        return Edition::current().programName == QLatin1String("single-axis-console") ? QStringLiteral("1154")
                                                                                        : QStringLiteral("10D2");
    }
    // The probe write below, as its command frame shows it: function, register and value.
    static bool isProbe(const QByteArray &command)
    {
        return command.mid(18, 10) == "06" + probeAddress().toLatin1() + "007B";
    }

    // Writes a value of its own through the window's write path, posted behind whatever the
    // event loop still holds (Enter writes a turn later), and waits until its echo is taken.
    // Writes leave in order and echoes come back in order, so after it everything the test's
    // action wrote has reached the hub and every earlier echo has been dealt with.
    void probeWrite()
    {
        QTimer::singleShot(0, window.get(), [this] {
            const QString address = probeAddress();
            window->m_parameterTable.setValueText(address, QStringLiteral("123"));
            window->requestParameterWrite(window->m_addressRowMap.value(address), 2,
                                          window->m_addressCategoryMap.value(address).toInt() - 1);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!commands().isEmpty() && isProbe(commands().last()), 10000);
        if (!hub->autoReply)
            hub->send(ScriptedHub::replyFor(commands().last()));
        QTRY_COMPARE_WITH_TIMEOUT(window->awaitedEchoes()->pending(6), 0, 10000);
    }

    std::unique_ptr<ScriptedHub> hub;
    std::unique_ptr<MainWindow> window;
    BoxRecorder sink;
};
