#pragma once
// The whole console on a scripted hub that answers every request, with the wizard shown as the
// shell shows it: what the wizard's buttons put on the wire can be read back.

#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "edition.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "hubwritetest.h"
#include "scriptedhub.h"
#include "tablemessagesink.h"
#include "tcpclient.h"
#include "wizardmainwindow.h"
#include "wizardtestdialog.h"
#include "ui_wizardmainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// The scripted drive with some registers held: a read of one of them (one register) gives what
// the drive holds and an echoed write changes it, so that the poll does not read zeros into the
// table; `refuses` picks the write frames the drive refuses. Everything else is answered as the
// hub's automatic replies do.
class HeldRegisters : public QObject
{
public:
    HeldRegisters(ScriptedHub *hub, const QMap<QByteArray, QByteArray> &held) : held(held), m_hub(hub)
    {
        hub->autoReply = false;
        connect(hub, &ScriptedHub::messageReceived, this, &HeldRegisters::answer);
    }
    QMap<QByteArray, QByteArray> held; // register -> four upper-case digits
    std::function<bool(const QByteArray &frame)> refuses;

private:
    void answer(const QByteArray &m)
    {
        if (!m.startsWith('#'))
            return;
        const QByteArray frame = m.mid(15);
        const QByteArray reg = frame.mid(5, 4);
        if (frame.mid(3, 2) == "03" && frame.mid(9, 4) == "0001" && held.contains(reg)) {
            const QByteArray reply = modbus::finishAsciiFrame(":" + frame.mid(1, 2) + "0302" + held.value(reg), 10);
            m_hub->send("#" + m.mid(1, 2) + frame.mid(1, 2) + m.mid(5, 6)
                        + QByteArray::number(reply.size(), 16).rightJustified(2, '0') + m.mid(13, 2) + reply);
            return;
        }
        const bool refused = m.startsWith("#03") && refuses && refuses(frame);
        if (refused) {
            m_hub->send(ScriptedHub::replyFor(m.left(15) + modbus::finishAsciiFrame(":01860200", 8)));
            return;
        }
        if (frame.mid(3, 2) == "06" && held.contains(reg))
            held[reg] = frame.mid(9, 4);
        m_hub->send(ScriptedHub::replyFor(m));
    }

    ScriptedHub *m_hub;
};

class WizardFixture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { linkShippedTables(); }
    void init() { startShell(); }
    void cleanup() { stopShell(); }

protected:
    static void linkShippedTables()
    {
        QFile::remove(QStringLiteral("file"));
        QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    }

    void startShell()
    {
        hub = std::make_unique<ScriptedHub>();
        hub->autoReply = true;
        QVERIFY(shell.startOnHub(*hub, {QString(), QStringLiteral("666"), hub->serverName()}));
        sink.clear();
        table()->setMessageSink(&sink);
        shell->showSubWindow(1, wizard());
        QVERIFY(wizard()->isVisible());
        // The scripted drive answers reads with one word for every register: the table is
        // taken as the drive's, as with no read at start-up.
        wizard()->m_readsDriveOnOpen = false;
        // A drive at rest: its start mode is the stop the wizard sets, so that no save asks
        // about putting another one back.
        setCell(Edition::current().wizardRegisters.value(wizardreg::Field::StartMode), "1");
        hub->messages.clear();
    }

    void stopShell()
    {
        shell.reset();
        hub.reset();
    }

    MainWindow1 *monitor() const { return shell.monitor(); }
    MainWindow *table() const { return shell.table(); }
    // Whether the console has no command queued or waiting for its echo.
    bool commandsIdle() const
    {
        const HubRings *rings = LinkProbe::hubRings(table()->link());
        return rings && rings->unsentCommands() == 0 && !rings->commandReplyPending();
    }
    // Forgets what was written so far, once nothing of it can still arrive: the pump repeats a
    // command while its echo is awaited, and the client writes in order, so after the echo and
    // a probe that reached the hub no earlier write is on its way.
    void clearWrites()
    {
        settle();
        hub->messages.clear();
    }
    // Returns once everything the console sent so far has reached the hub.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(commandsIdle(), 10000);
        QVERIFY(peerlink::caughtUp(*hub));
    }
    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    Ui::WizardMainWindow *ui() const { return wizard()->ui; }
    QMdiSubWindow *wizardFrame() const
    {
        return shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8);
    }

    QString cell(const QString &address) const { return table()->parameterTable().valueText(address); }
    void setCell(const QString &address, const QString &text)
    {
        QVERIFY2(table()->parameterTable().setValueText(address, text), qPrintable(address));
    }

    // The register writes that went out, as register and value ("107F0004", a 32-bit register
    // with eight digits: "12B200001388"), in order.
    QStringList writes() const
    {
        QStringList out;
        QByteArray last;
        for (const QByteArray &p : hub->controls("#03")) {
            if (p == last)
                continue; // the pump's repeat of the packet in flight
            last = p;
            const QByteArray frame = p.mid(15);
            if (frame.mid(3, 2) == "06")
                out << QString::fromLatin1(frame.mid(5, 8));
            else if (frame.mid(3, 2) == "10" && frame.mid(9, 4) == "0002")
                out << QString::fromLatin1(frame.mid(5, 4) + frame.mid(15, 8));
        }
        return out;
    }

    // Clicks the start button and answers its question.
    void startWizard(const QString &answer = QStringLiteral("是"))
    {
        BoxCloser box(answer);
        QTest::mouseClick(ui()->pushButton_11, Qt::LeftButton);
        QCOMPARE(box.asked(), QStringList{"提示|是否开启配置，开启后将自动关闭电机使能？"});
    }

    // The result lines the check dialog shows after a check button, in order.
    QStringList checkLines() const
    {
        QStringList shown;
        for (QLabel *label : wizard()->m_wizardTestDialog->m_messageLabelMap)
            if (!label->isHidden())
                shown << label->text();
        return shown;
    }

    // The read-outs whose text is `text`, by name in order.
    QStringList readOutsShowing(const QString &text) const
    {
        QStringList filled;
        for (QLineEdit *e : wizard()->findChildren<QLineEdit *>(QRegularExpression("^lineEdit")))
            if (e->text() == text)
                filled << e->objectName();
        filled.sort();
        return filled;
    }

    // The one page shown, or null.
    QGroupBox *shownPage() const
    {
        QGroupBox *shown = nullptr;
        for (QGroupBox *page : ui()->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            if (!page->isHidden()) {
                if (shown)
                    return nullptr;
                shown = page;
            }
        return shown;
    }

    void showOnly(QGroupBox *page)
    {
        for (QGroupBox *p : ui()->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            p->hide();
        page->show();
    }

    std::unique_ptr<ScriptedHub> hub;
    MessageRecorder sink;
    ShellFixture shell;
};
