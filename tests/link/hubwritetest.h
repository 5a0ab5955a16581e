#pragma once
// A table window with the edition's shipped table on a scripted hub, for tests of what windows write:
// every box the window shows is recorded, and the commands it sent can be read back.

#include "../support/messagerecorder.h"
#include "../support/linkprobe.h"
#include "../support/tableprobe.h"
#include "../support/monitorupdates.h"
#include "awaitedechoes.h"
#include "commandwords.h"
#include "edition.h"
#include "linkglobals.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "../support/linkprobe.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "tcpclient.h"
#include "timer5command.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

class HubWriteTest : public QObject
{
protected:
    // The packet a write timer hands to the hub for `frame`.
    static QByteArray packet(const QByteArray &frame, int cls, int step, int kind, int count)
    {
        return hubpacket::buildHubPacket(QString::fromLatin1(frame), "01", cls, step, kind, count)
            .toLatin1();
    }

    // The drive's exception reply to the request line `request`: its function code with the
    // top bit set and "illegal address", in the request's routing fields.
    static QByteArray refusalFor(const QByteArray &request)
    {
        const QByteArray frame = request.mid(15);
        const int function = frame.mid(3, 2).toInt(nullptr, 16) | 0x80;
        QByteArray reply = ":" + frame.mid(1, 2) + hubpacket::toHex2(function).toUpper().toLatin1() + "02";
        reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
        return "#" + request.mid(1, 2) + frame.mid(1, 2) + request.mid(5, 6)
            + hubpacket::toHex2(reply.size()).toLatin1() + request.mid(13, 2) + reply;
    }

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
        window.make(Edition::current().defaultTableFile);
        window->link()->setServerName(hub->serverName());
        window->setMessageSink(&sink);
        sink.clear();
    }

    void stopWindow()
    {
        window.reset();
        hub.reset();
    }

    void openLink()
    {
        // Started as the shell starts it on the hub; the poll's ticks stay off.
        window->link()->startLink();
        window->link()->holdPolling();
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(window->link())->resendTimer()->isActive(), 10000);
        LinkProbe::resendsHeld(window->link()); // no resends: every request is the timer's own
        QVERIFY(regainDrive()); // the hub has its drive: the link counts as up
    }

    // The hub tells that the drive stopped answering; true once the link counts as broken.
    bool loseDrive()
    {
        hub->tellDriveLost();
        DriveLink *link = window->link();
        return QTest::qWaitFor([link] { return link->isLinkBroken(); }, 10000);
    }
    // The hub tells that the drive answers again; true once the link counts as up.
    bool regainDrive()
    {
        hub->tellDriveBack();
        DriveLink *link = window->link();
        return QTest::qWaitFor([link] { return link->linkFailureCount() == 0; }, 10000);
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
        const HubRings *rings = LinkProbe::hubRings(window->link());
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
            window->parameterTable().setValueText(address, QStringLiteral("123"));
            window->requestParameterWrite(window->parameterTable().rowOf(address), 2,
                                          window->parameterTable().categoryOf(address));
        });
        QTRY_VERIFY_WITH_TIMEOUT(!commands().isEmpty() && isProbe(commands().last()), 10000);
        if (!hub->autoReply)
            hub->send(ScriptedHub::replyFor(commands().last()));
        QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    }

    // One pending command from its tick to the drive's echo: it leaves in one tick as
    // `frame`, polling resumes at once, and the echo alone confirms it: nothing goes again.
    void checkCommandCode(int code, const QByteArray &frame, int kind, int count)
    {
        openLink();
        window->link()->releasePolling();
        window->link()->queueCommand({code, 150, "FFFE1234", 3});
        QVERIFY(LinkProbe::writeTimer(window->link(), 5)->isActive());
        QVERIFY(!LinkProbe::pollTimer(window->link())->isActive());
        QCOMPARE(LinkProbe::commandCode(window->link()), code);

        window->link()->set_time5();
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
        QCOMPARE(commands().first(), packet(frame, 5, code, kind, count));
        QVERIFY(LinkProbe::pollTimer(window->link())->isActive()); // polling resumes in the same tick
        QVERIFY(!LinkProbe::writeTimer(window->link(), 5)->isActive());
        QCOMPARE(window->link()->awaitedEchoes()->pending(5), 1);

        hub->send(ScriptedHub::replyFor(commands().first()));
        QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(5), 0, 10000);
        QVERIFY(!LinkProbe::writeTimer(window->link(), 5)->isActive()); // confirmed: not sent again
        QCOMPARE(commands().size(), 1);
        QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    }

    // A command the drive refuses goes again with its value; refused three times in a row it
    // is given up and reported, and polling resumes with nothing left to send.
    void checkRefusedCommandGivenUp(int code)
    {
        openLink();
        window->link()->queueCommand({code, 150, "FFFE1234", 0});
        QByteArray first;
        for (int refusal = 1; refusal <= 3; ++refusal) {
            // Sent (again) and in flight, so that a reply counts: nothing else answers it.
            QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubRings(window->link())->commandReplyPending()
                                         && window->link()->awaitedEchoes()->pending(5) == 1
                                         && !hub->controls("#03").isEmpty(),
                                     10000);
            const QByteArray sent = hub->controls("#03").last();
            if (first.isEmpty())
                first = sent;
            QCOMPARE(sent, first);
            QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
            hub->send(refusalFor(sent));
            if (refusal < 3)
                QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::commandRetries(window->link()), refusal, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{QStringLiteral("命令未得到驱动器确认，操作失败，请重试！")},
                                  10000);
        QVERIFY(!LinkProbe::writeTimer(window->link(), 5)->isActive());
        QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
        QCOMPARE(window->link()->awaitedEchoes()->pending(5), 0);
        QVERIFY(noCommandQueued());
    }

    // The save is given the hub's long wait; its echo brings the normal waits back and shows
    // the drive's command register at rest in the table.
    void checkEepromSave()
    {
        openLink();
        const QString reg = Edition::current().link.reg(linkprofile::Reg::CommandRegister);
        window->parameterTable().setValueText(reg, commandword::text(commandword::EepromSave));
        window->link()->saveEeprom(2);
        window->link()->set_time5();
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
        QCOMPARE(LinkProbe::writeTimer(window->link(), 5)->interval(), 8000);
        QCOMPARE(LinkProbe::resendThreshold(window->link()), 80);
        QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
        hub->send(ScriptedHub::replyFor(commands().first()));
        QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::eepromSaveSource(window->link()), 6, 10000);
        QCOMPARE(LinkProbe::resendThreshold(window->link()), 5);
        QVERIFY(LinkProbe::writeTimer(window->link(), 5)->interval() < 8000);
        QCOMPARE(window->parameterTable().valueText(reg), QStringLiteral("0000"));
        QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    }

    // A configuration write of flag `flag` (flag 1 on register `address`, drive model `model`
    // when given) leaves as `frame`, its timer waiting reply time-out `timeoutEntry` (-1: not
    // checked); the drive's echo confirms it without a word to the user and tells the windows
    // of the confirmed configuration `signal` (a monitorupdate::ConfigDone; -1: nothing). The
    // calibration read goes every tick.
    void checkConfigWrite(int flag, int address, const QString &model, const QByteArray &frame, int kind,
                          int count, int signal, int timeoutEntry)
    {
        openLink();
        QSignalSpy result(window->link(), &DriveLink::emitSignals);
        if (!model.isEmpty())
            TableProbe::setDriveModel(*window, model);
        window->link()->queueConfigWrite({CommandQueue::ConfigStep(flag), address, 0x00FF, "00010002"});
        window->link()->set_time8();
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
        QCOMPARE(commands().first(), packet(frame, 8, flag, kind, count));
        if (flag == 5) {
            QVERIFY(LinkProbe::writeTimer(window->link(), 8)->isActive()); // read again every tick until answered
            QCOMPARE(LinkProbe::calibrationReadCount(window->link()), 1);
            return;
        }
        QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
        QVERIFY(!LinkProbe::writeTimer(window->link(), 8)->isActive());
        if (timeoutEntry >= 0)
            QCOMPARE(LinkProbe::writeTimer(window->link(), 8)->interval(), LinkProbe::replyTimeouts(window->link())[timeoutEntry]);
        hub->send(ScriptedHub::replyFor(commands().first()));
        QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(8), 0, 10000);
        if (signal >= 0)
            QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, 10000);
        QCOMPARE(result.isEmpty() ? -1 : monitorinput::configDoneOf(result.first()), signal);
        QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
        QVERIFY(!LinkProbe::writeTimer(window->link(), 8)->isActive());
    }

    // The alarm window's two mask reads leave in one tick, polling resuming at once.
    void checkAlarmReads(const QByteArray &maskRead, const QByteArray &lockRead)
    {
        openLink();
        hub->autoReply = true;
        window->link()->readAlarmMasks();
        window->link()->set_time9();
        QCOMPARE(window->link()->awaitedEchoes()->pending(9), 2);
        QCOMPARE(LinkProbe::alarmFlag(window->link()), CommandQueue::AlarmStep::FaultLock);
        QVERIFY(!LinkProbe::writeTimer(window->link(), 9)->isActive());
        QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
        window->link()->holdPolling();
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
        QCOMPARE(commands().at(0), packet(maskRead, 9, 1, 19, 2));
        QCOMPARE(commands().at(1), packet(lockRead, 9, 2, 20, 1));
        QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(9), 0, 10000);
    }

    std::unique_ptr<ScriptedHub> hub;
    StandaloneTableWindow window;
    MessageRecorder sink;
};
