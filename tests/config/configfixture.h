#pragma once
// The console's shell on a scripted hub with the edition's default table, for tests of the
// configuration windows: the poll stays quiet, so every packet the hub sees is one the windows
// asked for, and a write is echoed only when the test says so.

#include "../link/scriptedhub.h"
#include "../support/linkprobe.h"
#include "../support/shellfixture.h"
#include "../monitor/windowtesthelpers.h"
#include "../textfit/textfit.h"
#include "configtexts.h"

#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "operationmodedialog.h"

#include "modbus.h"

#include <QCheckBox>
#include <QPushButton>
#include <QStandardItem>
#include <QtTest>

#include <memory>

class ConfigFixture
{
public:
    // Shown, claimed by the hub, and quiet.
    bool start()
    {
        hub = std::make_unique<ScriptedHub>();
        shell.build({QStringLiteral("01"), QStringLiteral("00"), hub->serverName()});
        shell.noStartupRead();
        table()->setMessageSink(&boxes);
        if (!shell.show() || !shell.quietOnHub(*hub, 15000))
            return false;
        LinkProbe::supervisionLoop(table()->link(), false);
        LinkProbe::pollSlowed(table()->link());
        hub->messages.clear();
        return true;
    }

    MainWindow1 *monitor() const { return shell.monitor(); }
    MainWindow *table() const { return shell.table(); }

    void setCell(const QString &address, const QString &text)
    {
        QVERIFY2(table()->parameterTable().setValueText(address, text), qPrintable(address));
    }
    QString cell(const QString &address) const { return table()->parameterTable().valueText(address); }

    // The MODBUS frames the windows sent, in order, without the pump's repeats.
    QList<QByteArray> sent() const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : packets())
            out << p.mid(15);
        return out;
    }
    QList<QByteArray> packets() const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : hub->controls("#03"))
            if (out.isEmpty() || out.last() != p)
                out << p;
        return out;
    }
    // The drive's echo of the n-th packet sent.
    void echo(int n) { hub->send(ScriptedHub::replyFor(packets().at(n))); }
    // The hub passes one command at a time: each is echoed as it comes, `count` in all.
    void echoEach(int count)
    {
        for (int i = 0; i < count; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(sent().size() > i, 10000);
            echo(i);
        }
    }

    // The hub tells that the drive stopped answering; true once the link counts as broken.
    bool loseDrive()
    {
        hub->tellDriveLost();
        DriveLink *link = table()->link();
        return QTest::qWaitFor([link] { return link->isLinkBroken(); }, 10000);
    }

    static QByteArray write(int reg, int value)
    {
        return modbus::buildWriteSingleFrame("01", quint64(reg), quint64(value));
    }

    std::unique_ptr<ScriptedHub> hub;
    MessageRecorder boxes;
    ShellFixture shell;
};

// A test of the three configuration windows: the shipped tables in a folder of its own, and a
// fresh shell on a quiet scripted hub for every test.
class ConfigWindowsTest : public QObject
{
    Q_OBJECT

protected:
    DixDoxConfigDialog *dido() const { return f->monitor()->m_dixDoxConfigDialog; }
    operationModeDialog *modes() const { return f->monitor()->m_operationModeDialog; }
    AlarmMainWindow *alarm() const { return f->shell->m_alarmWindow; }
    QCheckBox *box(QWidget *in, const QString &name) { return in->findChild<QCheckBox *>(name); }

    // Each window's picture under screenshots/, named with `prefix`; no text may be cut.
    void checkScreenshots(const QString &prefix)
    {
        for (QWidget *w : {static_cast<QWidget *>(alarm()), static_cast<QWidget *>(dido()),
                           static_cast<QWidget *>(modes())}) {
            QVERIFY(w->grab().save(m_outputDir + QLatin1Char('/') + prefix
                                   + QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(".png")));
            const QStringList cut = textfit::cutTexts(w);
            QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
            // A button shows whole inside its window's frame, not only its text.
            for (QPushButton *b : w->findChildren<QPushButton *>())
                if (b->isVisible())
                    QVERIFY2(textfit::shownRect(b) == b->rect(), qPrintable(textfit::nameOf(b)));
        }
    }

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ConfigFixture> f;
    QString m_outputDir;

private slots:
    void initTestCase()
    {
        m_outputDir = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(m_outputDir);
        m_folder = std::make_unique<ShippedTableFolder>();
    }
    void init()
    {
        f = std::make_unique<ConfigFixture>();
        QVERIFY(f->start());
    }
    void cleanup() { f.reset(); }
};
