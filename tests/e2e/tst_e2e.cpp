// End to end with the real programs: drive simulators on one bus, drive-hub on its
// pseudo-terminal, and consoles that reach their drives through the hub.
//
// Besides the dual-axis-console program itself, the test starts consoles that are this very
// program run with "--console": the same console start-up and edition, plus a few commands on
// stdin to read the link label and to queue a register write as the console's write timers do.
#include "hubprogram.h"
#include "../support/linkprobe.h"
#include "e2efixture.h"

#include "edition.h"
#include "form.h"
#include "gaugegeometry.h"
#include "mainwindow1.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "modbus.h"
#include "settingdialog.h"
#include "startup.h"
#include "../support/messagerecorder.h"
#include "workbookwriter.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <cstdio>

MainWindow *consoleWindow()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *m = qobject_cast<MainWindow *>(w))
            return m;
    return nullptr;
}

// What the console would have shown in its message boxes.
MessageRecorder &probeSink()
{
    static MessageRecorder sink;
    return sink;
}

void answer(const QString &line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

namespace {

QMessageBox *visibleMessageBox()
{
    QMessageBox *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QMessageBox *>(top))
            box = static_cast<QMessageBox *>(top);
    return box;
}

// One command of the console probe.
void probeCommand(const QString &line)
{
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    MainWindow *window = consoleWindow();
    if (window && window->messageSink() != &probeSink())
        window->setMessageSink(&probeSink());
    if (w.value(0) == QLatin1String("link")) {
        const QString text = window && window->linkStatusLabel() ? window->linkStatusLabel()->text()
                                                       : QStringLiteral("none");
        answer(QStringLiteral("link %1 %2").arg(text).arg(window ? LinkProbe::failureCount(window->link()) : -1));
    } else if (w.value(0) == QLatin1String("write") && window && w.size() == 3) {
        const QByteArray frame = modbus::buildWriteSingleFrame(
            g_485Address, w.at(1).toUInt(nullptr, 16), w.at(2).toUInt(nullptr, 16));
        // As the table window hands a finished write over.
        answer(window->link()->sendTableWrite(frame, false, 0) ? QStringLiteral("ok") : QStringLiteral("refused"));
    } else if (w.value(0) == QLatin1String("cell") && window && w.size() == 2) {
        // The register's value in the table and in the read-only view ("-" without a row).
        const int row = window->readOnlyRow(w.at(1));
        const QStandardItem *item = row < 0 ? nullptr : window->readOnlyModel()->item(row, 2);
        answer(QStringLiteral("cell %1 %2").arg(window->parameterTable().valueText(w.at(1)),
                                                item ? item->text() : QStringLiteral("-")));
    } else if (w.value(0) == QLatin1String("monitor") && window && window->monitor()) {
        // Status word, drive and motor temperature, left speed and current gauge labels.
        MainWindow1 *m = window->monitor();
        const auto *lcd = m->findChild<QLCDNumber *>(QStringLiteral("stateNumberLcdNumber"));
        const auto *drive = m->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"));
        const auto *motor = m->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
        answer(QStringLiteral("monitor %1 %2 %3 %4 %5")
                   .arg(lcd ? lcd->intValue() : -1, 4, 16, QLatin1Char('0'))
                   .arg(drive ? drive->text() : QString(), motor ? motor->text() : QString(),
                        m->m_form2->m_valueLabel->text(), m->m_form1->m_valueLabel->text()));
    } else if (w.value(0) == QLatin1String("state") && window) {
        // Whether a table read or download runs, the start-up read state, what was said.
        answer(QStringLiteral("state %1 %2 %3 %4")
                   .arg(int(LinkProbe::readingTable(window->link())))
                   .arg(int(LinkProbe::downloading(window->link())))
                   .arg(window->monitor() ? window->monitor()->m_startupReadState : -1)
                   .arg(probeSink().texts.join(QLatin1Char('|'))));
    } else if (w.value(0) == QLatin1String("range") && window) {
        answer(QStringLiteral("range %1 %2").arg(LinkProbe::tableStartAddress(window->link()), LinkProbe::tableMaxAddress(window->link())));
    } else if (w.value(0) == QLatin1String("check") && window && w.size() > 2) {
        // The drive's words from START on against every row the table holds in that range.
        const int start = w.at(1).toInt(nullptr, 16);
        const QStringList words = w.mid(2);
        ParameterTable &t = window->parameterTable();
        int checked = 0;
        QString bad;
        for (const QString &address : t.addresses()) {
            const int i = address.toInt(nullptr, 16) - start;
            const QString type = t.typeOf(address);
            const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
            if (i < 0 || i + (wide ? 1 : 0) >= words.size())
                continue;
            const QString hex = wide ? words.at(i + 1) + words.at(i) : words.at(i);
            const QString want = t.registerHexToDisplay(t.modelOf(address), t.rowOf(address), hex);
            if (t.valueText(address) != want && bad.isEmpty())
                bad = address + QLatin1Char(':') + t.valueText(address) + QLatin1Char('/') + want;
            ++checked;
        }
        answer(bad.isEmpty() ? QStringLiteral("check ok %1").arg(checked) : QStringLiteral("check bad ") + bad);
    } else if (w.value(0) == QLatin1String("read") && window) {
        probeSink().texts.clear(); // what this read says, not an earlier step
        window->recTableModle();
        answer(QStringLiteral("ok"));
    } else if (w.value(0) == QLatin1String("download") && window && w.size() == 2) {
        probeSink().texts.clear();
        if (window->link()->tableTransfer()->loadDownloadWorkbook(w.at(1)))
            window->link()->tableTransfer()->startCalibrationRead();
        answer(QStringLiteral("ok"));
    } else if (w.value(0) == QLatin1String("needle") && window && window->monitor()) {
        // Left speed gauge: its scale limit and the feedback needle's turn; the ready, running
        // and error-warning lamps; the enable lamp.
        MainWindow1 *m = window->monitor();
        auto lamp = [m](const char *name) {
            const auto *b = m->findChild<QPushButton *>(QString::fromLatin1(name));
            const QColor c = b ? b->palette().color(QPalette::Active, QPalette::Button) : QColor();
            return c == QColor(Qt::green) ? QStringLiteral("green")
                 : c == QColor(Qt::red)   ? QStringLiteral("red")
                 : c == QColor(Qt::gray)  ? QStringLiteral("grey")
                                          : c.name();
        };
        const auto *enable = m->findChild<QPushButton *>(QStringLiteral("pushButton_39"));
        const bool on = enable && enable->styleSheet().contains(QStringLiteral("rgb(0,255,0)"));
        const Form *f = m->m_form2;
        answer(QStringLiteral("needle %1 %2 %3 %4 %5 %6")
                   .arg(f->m_speedLimit)
                   .arg(gauge::needleAngle(gauge::Dial::Speed, f->m_feedbackValue, f->m_speedLimit), 0, 'f', 2)
                   .arg(lamp("pushButton_6"), lamp("pushButton_7"), lamp("pushButton_16"),
                        on ? QStringLiteral("on") : QStringLiteral("off")));
    } else if (w.value(0) == QLatin1String("click") && window && window->monitor() && w.size() == 2) {
        // A monitor button as the user clicks it; a question box that comes up is answered "是".
        auto *button = window->monitor()->findChild<QAbstractButton *>(w.at(1));
        if (!button) {
            answer(QStringLiteral("err"));
            return;
        }
        auto *answerer = new QTimer(button);
        QObject::connect(answerer, &QTimer::timeout, [answerer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->icon() != QMessageBox::Question)
                return;
            for (QAbstractButton *b : box->buttons())
                if (b->text() == QStringLiteral("是"))
                    b->click();
            answerer->deleteLater();
        });
        answerer->start(20);
        answer(QStringLiteral("ok"));
        button->click();
    } else if (w.value(0) == QLatin1String("text") && window && window->monitor() && w.size() == 2) {
        auto *button = window->monitor()->findChild<QAbstractButton *>(w.at(1));
        answer(QStringLiteral("text %1").arg(button ? button->text() : QStringLiteral("-")));
    } else if (w.value(0) == QLatin1String("station") && window && w.size() == 2) {
        // The RS-485 settings dialog: another drive address, then "应用".
        auto *dialog = qobject_cast<settingDialog *>(window->settingDialog());
        if (!dialog) {
            answer(QStringLiteral("err"));
            return;
        }
        dialog->show();
        dialog->m_addressBox->setCurrentText(w.at(1));
        dialog->pushButton->click();
        dialog->hide();
        answer(QStringLiteral("ok"));
    } else if (w.value(0) == QLatin1String("saved") && window) {
        answer(QStringLiteral("saved %1").arg(LinkProbe::eepromSaveSource(window->link())));
    } else if (w.value(0) == QLatin1String("box")) {
        // The text of a message box that is up, which is then closed ("-" for none).
        QMessageBox *box = visibleMessageBox();
        answer(QStringLiteral("box %1").arg(box ? box->text() : QStringLiteral("-")));
        if (box)
            box->close();
    } else if (w.value(0) == QLatin1String("answer") && w.size() == 2) {
        // The question box that is up, answered with the button of that text ("-" for none).
        QMessageBox *box = visibleMessageBox();
        QAbstractButton *chosen = nullptr;
        if (box)
            for (QAbstractButton *b : box->buttons())
                if (b->text() == w.at(1))
                    chosen = b;
        answer(QStringLiteral("answer %1").arg(chosen ? box->text() : box ? QStringLiteral("other ") + box->text() : QStringLiteral("-")));
        if (chosen)
            chosen->click();
    } else if (w.value(0) == QLatin1String("quit")) {
        // As the exit dialog ends the console: release the address, leave the hub.
        if (window)
            window->link()->closeHubClient();
        answer(QStringLiteral("ok"));
        ::_exit(0);
    } else if (!monitorProbeCommand(w, window)) {
        answer(QStringLiteral("err"));
    }
}

int runConsoleProbe(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeAt(1); // "--console"
    const bool single = args.value(1) == QLatin1String("--single");
    if (single)
        args.removeAt(1);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (!line.isEmpty())
                probeCommand(line);
        }
    });
    return startConsole(args, single ? Edition::singleAxis() : Edition::dualAxis());
}


} // namespace


void TstE2e::initTestCase()
{
    // The consoles look their tables up under file/ of the working directory.
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    QVERIFY(QFileInfo::exists(QStringLiteral("file/") + kTable));
}

void TstE2e::init()
{
    m_simA.reset(new SimProcess);
    m_simB.reset(new SimProcess);
    m_relay.reset(new LineRelay);
    m_hub.reset(new Child);
}

void TstE2e::cleanup()
{
    // What the programs said is what tells a stall from a slow machine.
    if (QTest::currentTestFailed()) {
        if (m_hub)
            qWarning().noquote() << "drive-hub output:\n" << m_hub->errors().right(8000);
        for (int i = 0; i < m_consoles.size(); ++i)
            qWarning().noquote() << "console" << i << "output:\n"
                                 << m_consoles.at(i)->errors().right(4000);
    }
    qDeleteAll(m_consoles);
    m_consoles.clear();
    m_hub.reset();
    m_relay.reset();
    m_simA.reset();
    m_simB.reset();
}

bool TstE2e::startLine(const QString &mode)
{
    const QString dir = QDir::currentPath();
    QStringList common{QStringLiteral("--mode"), mode, QStringLiteral("--static")};
    if (m_single)
        common << QStringLiteral("--edition") << QStringLiteral("single");
    m_eepromFile = dir + QStringLiteral("/simA-eeprom.txt");
    QFile::remove(m_eepromFile);
    if (!m_simA->start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       common + QStringList{QStringLiteral("--station"), QStringLiteral("01"),
                                            QStringLiteral("--eeprom"), m_eepromFile},
                       dir + QStringLiteral("/simA")))
        return false;
    if (!m_simB->start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       common + QStringList{QStringLiteral("--station"), QStringLiteral("02")},
                       dir + QStringLiteral("/simB")))
        return false;
    m_linePath = m_relay->start({m_simA->link(), m_simB->link()});
    return !m_linePath.isEmpty();
}

bool TstE2e::startHub(const QString &mode)
{
    hubprogram::resetSettings(mode == QLatin1String("rtu"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRIVE_HUB_EXTRA_PORTS"), m_linePath);
    if (!m_hub->start(QStringLiteral(SUITE_RUN_DIR "/drive-hub"), {}, env))
        return false;
    // The hub names its server after its start time.
    if (!QTest::qWaitFor([&] { return !(m_serverName = hubprogram::serverNameOf(m_hub->process)).isEmpty(); },
                         kWait))
        return false;
    return hubprogram::waitForSocket(m_serverName, kWait);
}

bool TstE2e::startProbe(Child *console, const QString &station, const QString &mode)
{
    const QString marker = mode == QLatin1String("rtu") ? QStringLiteral("01") : QStringLiteral("00");
    QStringList args{QStringLiteral("--console")};
    if (m_single)
        args << QStringLiteral("--single");
    return console->start(QCoreApplication::applicationFilePath(),
                          args + QStringList{QStringLiteral("01"), station, marker, m_serverName,
                                             m_single ? kSingleTable : kTable});
}

void TstE2e::twoConsolesTwoDrives_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << "ascii";
    QTest::newRow("rtu") << "rtu";
}

void TstE2e::twoConsolesTwoDrives()
{
    QFETCH(QString, mode);
    QVERIFY(startLine(mode));
    QVERIFY2(startHub(mode), qPrintable(m_hub->errors()));
    auto *one = new Child;
    auto *two = new Child;
    m_consoles << one << two;
    QVERIFY(startProbe(one, QStringLiteral("01"), mode));
    QVERIFY(startProbe(two, QStringLiteral("02"), mode));

    // Both links come up, and each console's polls reach its own drive.
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*one), kLinkOk, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*two), kLinkOk, kWait);
    const int a = m_simA->requestCount(), b = m_simB->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_simA->requestCount() > a + 10 && m_simB->requestCount() > b + 10,
                             kWait);

    // A write from console one lands in drive 01's registers only.
    const QString before = m_simB->values(QStringLiteral("get 105A")).value(0);
    QCOMPARE(one->command(QStringLiteral("write 105A 0003")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_simA->values(QStringLiteral("get 105A")).value(0),
                              QStringLiteral("0003"), kWait);
    QCOMPARE(m_simB->values(QStringLiteral("get 105A")).value(0), before);

    // Drive 02 goes quiet: only console two loses its link, and gets it back.
    QCOMPARE(m_simB->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*two), kLinkLost, kWait);
    // Console one keeps its link over a stretch of its own polls meanwhile.
    const int polled = m_simA->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(linkText(*one) != kLinkOk || m_simA->requestCount() > polled + 2, kWait);
    QCOMPARE(linkText(*one), kLinkOk);
    const int stillPolled = m_simA->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_simA->requestCount() > stillPolled + 5, kWait);
    QCOMPARE(m_simB->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*two), kLinkOk, kWait);
    QCOMPARE(linkText(*one), kLinkOk);

    // The hub ends when its last console has gone.
    one->command(QStringLiteral("quit"));
    QTRY_COMPARE_WITH_TIMEOUT(one->process.state(), QProcess::NotRunning, kWait);
    // The hub goes on serving console two after the end of one's connection came in.
    const int served = m_simB->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_simB->requestCount() > served + 5, kWait);
    QCOMPARE(m_hub->process.state(), QProcess::Running);
    two->command(QStringLiteral("quit"));
    QTRY_COMPARE_WITH_TIMEOUT(two->process.state(), QProcess::NotRunning, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->process.state(), QProcess::NotRunning, kWait);
}

void TstE2e::consoleProgramPollsThroughTheHub()
{
    QVERIFY(startLine(QStringLiteral("ascii")));
    QVERIFY2(startHub(QStringLiteral("ascii")), qPrintable(m_hub->errors()));
    auto *console = new Child;
    m_consoles << console;
    QVERIFY(console->start(QStringLiteral(SUITE_RUN_DIR "/dual-axis-console"),
                           {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("00"),
                            m_serverName, kTable}));
    const int b = m_simB->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_simB->requestCount() > b + 20, kWait);
    QCOMPARE(m_simA->requestCount(), 0);
    console->stop();
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->process.state(), QProcess::NotRunning, kWait);
}

void TstE2e::startPolledConsole(Child **console)
{
    QVERIFY(startLine(QStringLiteral("ascii")));
    QVERIFY2(startHub(QStringLiteral("ascii")), qPrintable(m_hub->errors()));
    *console = new Child;
    m_consoles << *console;
    QVERIFY(startProbe(*console, QStringLiteral("01"), QStringLiteral("ascii")));
    QTRY_COMPARE_WITH_TIMEOUT(linkText(**console), kLinkOk, kWait);
}

void TstE2e::liveValuesReachMonitorAndReadOnlyView()
{
    Child *console = nullptr;
    startPolledConsole(&console);
    if (QTest::currentTestFailed())
        return;

    // The drive's values as the poll finds them.
    for (const char *set : {"set 1006 0003", "set 100C 01F4", "set 100E 0064", "set 1010 0029",
                            "set 1011 0024"})
        QCOMPARE(m_simA->command(QString::fromLatin1(set)), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("monitor")),
                              QStringLiteral("monitor 0003 41 36 500 10"), kWait);
    QCOMPARE(console->command(QStringLiteral("cell 1006")), QStringLiteral("cell 0003 0003"));
    QCOMPARE(console->command(QStringLiteral("cell 100C")), QStringLiteral("cell 500 500"));
    QCOMPARE(console->command(QStringLiteral("cell 1011")), QStringLiteral("cell 36 36"));

    // A value changed on the drive shows within one poll cycle (fifteen reads through the hub,
    // with room for the reads that pass while the console answers).
    const int before = m_simA->requestCount();
    QCOMPARE(m_simA->command(QStringLiteral("set 100E FF9C")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell 100E")),
                              QStringLiteral("cell -100 -100"), kWait);
    QVERIFY2(m_simA->requestCount() - before <= 22, qPrintable(QString::number(m_simA->requestCount() - before)));
    QVERIFY(console->command(QStringLiteral("monitor")).endsWith(QStringLiteral(" -10")));
}

void TstE2e::wholeTableReadAndDownload_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("fault");
    if (m_single) {
        QTest::newRow("single-axis, ascii") << "ascii" << "";
        QTest::newRow("single-axis, rtu") << "rtu" << "";
        QTest::newRow("single-axis, ascii, every 7th reply dropped") << "ascii" << "fault drop 7";
        QTest::newRow("single-axis, rtu, every 5th reply corrupted") << "rtu" << "fault corrupt 5";
        QTest::newRow("single-axis, ascii, replies 30 ms late") << "ascii" << "fault delay 30";
        return;
    }
    QTest::newRow("ascii") << "ascii" << "";
    QTest::newRow("rtu") << "rtu" << "";
    QTest::newRow("ascii, every 7th reply dropped") << "ascii" << "fault drop 7";
    QTest::newRow("ascii, every 5th reply corrupted") << "ascii" << "fault corrupt 5";
}

namespace {
// Registers of the drive the transfer test writes: two 16-bit rows, a 32-bit signed row, an
// unsigned one where the drive has one, the current calibration and the save register.
struct TransferRegisters
{
    QString word, otherWord, int32, uint32, calibration, save;
};
TransferRegisters transferRegisters(bool single)
{
    if (single)
        return {QStringLiteral("1044"), QStringLiteral("1133"), QStringLiteral("12B2"), QString(),
                QStringLiteral("1281"), QStringLiteral("1282")};
    return {QStringLiteral("1070"), QStringLiteral("1071"), QStringLiteral("100A"), QStringLiteral("10E2"),
            QStringLiteral("106A"), QStringLiteral("10C0")};
}
} // namespace

// The start-up read brings every value of the drive into the table; a value changed in the
// drive shows after the next read; a downloaded workbook lands in the drive row by row. With
// faults on the line the result is the same or the console says what it could not do.
void TstE2e::wholeTableReadAndDownload()
{
    QFETCH(QString, mode);
    QFETCH(QString, fault);
    const TransferRegisters reg = transferRegisters(m_single);
    QVERIFY(startLine(mode));
    QVERIFY2(startHub(mode), qPrintable(m_hub->errors()));
    auto *console = new Child;
    m_consoles << console;
    QVERIFY(startProbe(console, QStringLiteral("01"), mode));
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*console), kLinkOk, kWait);
    if (!fault.isEmpty())
        QCOMPARE(m_simA->command(fault), QStringLiteral("ok"));
    auto state = [&] { return console->command(QStringLiteral("state")); };
    const int readWait = 120000;
    // The start-up read ends (state 10) with nothing reading.
    QTRY_VERIFY_WITH_TIMEOUT(state().startsWith(QStringLiteral("state 0 0 10")), readWait);

    auto checkTable = [&]() -> QString {
        const QStringList range = console->command(QStringLiteral("range")).split(QLatin1Char(' '));
        const int start = range.value(1).toInt(nullptr, 16), max = range.value(2).toInt(nullptr, 16);
        const QStringList words = m_simA->values(QStringLiteral("get %1 %2").arg(start, 4, 16, QLatin1Char('0')).arg(max - start + 1));
        return console->command(QStringLiteral("check %1 %2").arg(start, 4, 16, QLatin1Char('0')).arg(words.join(QLatin1Char(' '))));
    };
    auto honest = [&](const QString &check) {
        // Either every value is right, or the console named what it could not read, or told
        // that the hub gave the line up (a loaded machine can make the faults cost that much).
        const QString said = state();
        return check.startsWith(QStringLiteral("check ok"))
            || said.contains(QStringLiteral("驱动器未应答以下寄存器"))
            || said.contains(QStringLiteral("通讯异常，请检测通讯设备后重试！"));
    };
    QString check = checkTable();
    QVERIFY2(honest(check), qPrintable(check + QLatin1Char(' ') + state()));
    if (fault.isEmpty())
        QVERIFY2(check.startsWith(QStringLiteral("check ok")) && state() == QStringLiteral("state 0 0 10"),
                 qPrintable(check + QLatin1Char(' ') + state()));

    // Values changed in the drive show after the next read.
    QCOMPARE(m_simA->command(QStringLiteral("set %1 1234").arg(reg.word)), QStringLiteral("ok"));
    QCOMPARE(m_simA->command(QStringLiteral("set %1 5678").arg(reg.int32)), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("read")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(state().startsWith(QStringLiteral("state 0 0")), readWait);
    check = checkTable();
    QVERIFY2(honest(check), qPrintable(check + QLatin1Char(' ') + state()));
    if (fault.isEmpty())
        QVERIFY2(check.startsWith(QStringLiteral("check ok")), qPrintable(check + QLatin1Char(' ') + state()));

    // A workbook with other values goes into the drive, read-only and 32-bit rows included.
    const QString calibration = m_simA->values(QStringLiteral("get ") + reg.calibration).value(0);
    const QString path = QDir::currentPath() + QStringLiteral("/download.xlsx");
    {
        QVector<QStringList> rows = {
            {reg.word, "00AB", "Uint16", "H"},
            {reg.int32, "-123456", "Int32", "D"},
            {reg.otherWord, "0042", "Uint16", "H"},
            {reg.calibration, QString::number(calibration.toInt(nullptr, 16)), "Uint16", "D"},
        };
        if (!reg.uint32.isEmpty())
            rows.append({reg.uint32, "0001E240", "Uint32", "H"});
        workbook::Writer w(path);
        const int sheet = w.addSheet();
        for (int r = 0; r < rows.size(); ++r) {
            w.writeText(sheet, r + 2, 1, rows[r][0]);
            w.writeText(sheet, r + 2, 3, rows[r][1]);
            w.writeText(sheet, r + 2, 5, rows[r][2]);
            w.writeText(sheet, r + 2, 10, rows[r][3]);
        }
        QVERIFY(w.save());
    }
    // The drive's registers over the table's range.
    const QStringList range = console->command(QStringLiteral("range")).split(QLatin1Char(' '));
    const int first = range.value(1).toInt(nullptr, 16);
    const int count = range.value(2).toInt(nullptr, 16) - first + 1;
    auto driveImage = [&] {
        return m_simA->values(QStringLiteral("get %1 %2").arg(first, 4, 16, QLatin1Char('0')).arg(count));
    };
    const QStringList before = driveImage();
    QCOMPARE(before.size(), count);
    QCOMPARE(console->command(QStringLiteral("download ") + path), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(state().startsWith(QStringLiteral("state 0 0")), readWait);
    QVERIFY2(state().contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")), qPrintable(state()));
    // Exactly the workbook went in: its rows hold its values, every other register is as it was.
    {
        QStringList expected = before;
        auto put = [&](const QString &reg, int offset, const QString &value) {
            const int at = reg.toInt(nullptr, 16) + offset - first;
            QVERIFY2(at >= 0 && at < expected.size(), qPrintable(reg));
            expected[at] = value;
        };
        put(reg.word, 0, QStringLiteral("00AB"));
        put(reg.int32, 0, QStringLiteral("1DC0"));
        put(reg.int32, 1, QStringLiteral("FFFE"));
        put(reg.otherWord, 0, QStringLiteral("0042"));
        put(reg.calibration, 0, calibration);
        if (!reg.uint32.isEmpty()) {
            put(reg.uint32, 0, QStringLiteral("E240"));
            put(reg.uint32, 1, QStringLiteral("0001"));
        }
        const QStringList after = driveImage();
        QStringList wrong;
        for (int i = 0; i < count; ++i)
            if (after.value(i) != expected.value(i))
                wrong << QStringLiteral("%1=%2 (not %3)")
                             .arg(first + i, 4, 16, QLatin1Char('0'))
                             .arg(after.value(i), expected.value(i));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    }
    QCOMPARE(m_simA->values(QStringLiteral("get ") + reg.word), QStringList{"00AB"});
    QCOMPARE(m_simA->values(QStringLiteral("get %1 2").arg(reg.int32)), (QStringList{"1DC0", "FFFE"}));
    QCOMPARE(m_simA->values(QStringLiteral("get ") + reg.otherWord), QStringList{"0042"});
    QCOMPARE(m_simA->values(QStringLiteral("get ") + reg.calibration), QStringList{calibration});
    if (!reg.uint32.isEmpty())
        QCOMPARE(m_simA->values(QStringLiteral("get %1 2").arg(reg.uint32)), (QStringList{"E240", "0001"}));

    // The download offers the EEPROM save; taken, the drive keeps the new values.
    QString answered;
    const bool asked = QTest::qWaitFor([&] {
        answered = console->command(QStringLiteral("answer 是"));
        return answered != QStringLiteral("answer -");
    }, kWait);
    QVERIFY(asked);
    QCOMPARE(answered, QStringLiteral("answer 是否保存EEPROM数据？"));
    if (!fault.isEmpty() && !fault.contains(QLatin1String("delay")))
        return; // a save whose answer is lost waits out the hub's long save time-out
    QTRY_COMPARE_WITH_TIMEOUT(m_simA->command(QStringLiteral("eeprom ") + reg.word), QStringLiteral("ok 00AB"), kWait);
    QCOMPARE(m_simA->command(QStringLiteral("eeprom ") + reg.int32), QStringLiteral("ok 1DC0"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("saved")), QStringLiteral("saved 6"), kWait);
    QCOMPARE(console->command(QStringLiteral("cell ") + reg.save).section(QLatin1Char(' '), 1, 1), QStringLiteral("0000"));
    // The drive wrote its EEPROM file with the downloaded values.
    QFile saved(m_eepromFile);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(saved.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : {reg.word + " 00AB", reg.int32 + " 1DC0", reg.otherWord + " 0042"})
        QVERIFY2(lines.contains(line), qPrintable(line));
    QVERIFY(lines.contains(QStringLiteral("%1 FFFE").arg(reg.int32.toInt(nullptr, 16) + 1, 4, 16, QLatin1Char('0')).toUpper()));
}

// The speed needle and the status lamps follow what the drive reports within one poll cycle.
void TstE2e::needleAndLampsFollowTheDrive()
{
    Child *console = nullptr;
    startPolledConsole(&console);
    if (QTest::currentTestFailed())
        return;

    auto expected = [&](double speed, const char *lamps) {
        const QStringList shown = console->command(QStringLiteral("needle")).split(QLatin1Char(' '));
        const double limit = shown.value(1).toDouble();
        return QStringLiteral("needle %1 %2 %3")
            .arg(limit)
            .arg(gauge::needleAngle(gauge::Dial::Speed, speed, limit), 0, 'f', 2)
            .arg(QString::fromLatin1(lamps));
    };
    QCOMPARE(m_simA->command(QStringLiteral("set 1006 0003")), QStringLiteral("ok"));
    QCOMPARE(m_simA->command(QStringLiteral("set 100C 01F4")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("needle")), expected(500, "green green grey on"),
                              kWait);
    QVERIFY(std::abs(console->command(QStringLiteral("needle")).section(QLatin1Char(' '), 2, 2).toDouble()) > 0.5);

    const int before = m_simA->requestCount();
    QCOMPARE(m_simA->command(QStringLiteral("set 1006 0401")), QStringLiteral("ok"));
    QCOMPARE(m_simA->command(QStringLiteral("set 100C FC18")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("needle")), expected(-1000, "green grey red off"),
                              kWait);
    // Within one poll cycle of fifteen reads, with room for those that pass while the probe answers.
    QVERIFY2(m_simA->requestCount() - before <= 22, qPrintable(QString::number(m_simA->requestCount() - before)));
}

Child *TstE2e::startConsoleOnDriveA(const QStringList &driveSets)
{
    if (!startLine(QStringLiteral("ascii")) || !startHub(QStringLiteral("ascii")))
        return nullptr;
    for (const QString &set : driveSets)
        if (m_simA->command(set) != QLatin1String("ok"))
            return nullptr;
    auto *console = new Child;
    m_consoles << console;
    if (!startProbe(console, QStringLiteral("01"), QStringLiteral("ascii")))
        return nullptr;
    // The start-up table read holds the line; the windows are used after it.
    const bool ready = QTest::qWaitFor([&] { return linkText(*console) == kLinkOk; }, kWait)
                       && QTest::qWaitFor([&] {
                              return console->command(QStringLiteral("state"))
                                  .startsWith(QStringLiteral("state 0 0 10"));
                          }, kWait);
    return ready ? console : nullptr;
}

// The console's write paths end to end: each command a window starts reaches the drive
// through the hub and is confirmed by its echo. A program of its own (tst_e2e --commands).
class TstE2eCommands : public QObject
{
    Q_OBJECT
public:
    explicit TstE2eCommands(bool single) { m_e2e.m_single = single; }

private slots:
    void initTestCase() { m_e2e.initTestCase(); }
    void init() { m_e2e.init(); }
    void cleanup() { m_e2e.cleanup(); }
    void monitorButtonsReachDrive_data();
    void monitorButtonsReachDrive();
    void swallowedEchoIsRepeatedAndLands();
    void lostEchoIsReported_data();
    void lostEchoIsReported();
    void settingsMoveConsoleToAnotherDrive();

private:
    TstE2e m_e2e;
};

void TstE2eCommands::monitorButtonsReachDrive_data()
{
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("driveCheck"); // sim command and its answer once written
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("consoleCheck"); // console command and its answer once confirmed
    QTest::addColumn<QString>("confirmed");
    // The table keeps the start mode's decimal value once the echo confirms it.
    QTest::newRow("开使能") << "pushButton_3" << "get " + reg.startMode << "ok 000A" << "cell " + reg.startMode
                         << "cell 10 -";
    QTest::newRow("关使能") << "pushButton_4" << "get " + reg.startMode << "ok 0001" << "cell " + reg.startMode
                         << "cell 1 -";
    QTest::newRow("取消欠压") << "pushButton_35" << "get " + reg.command << "ok A55A"
                          << "text pushButton_35" << "text 恢复欠压状态";
    QTest::newRow("保存") << "pushButton" << "eeprom " + reg.stored << "ok" << "saved" << "saved 6";
}

void TstE2eCommands::monitorButtonsReachDrive()
{
    QFETCH(QString, button);
    QFETCH(QString, driveCheck);
    QFETCH(QString, answer);
    QFETCH(QString, consoleCheck);
    QFETCH(QString, confirmed);
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    if (button == QLatin1String("pushButton_4")) { // from enabled, so that off is a change
        QCOMPARE(console->command(QStringLiteral("click pushButton_3")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.startMode),
                                  QStringLiteral("cell 10 -"), kWait);
    }
    QCOMPARE(console->command(QStringLiteral("click ") + button), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m_e2e.m_simA->command(driveCheck).startsWith(answer), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(consoleCheck), confirmed, kWait);
    // Polling goes on and the link stays up.
    const int polled = m_e2e.m_simA->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_e2e.m_simA->requestCount() > polled + 10, kWait);
    QCOMPARE(linkText(*console), kLinkOk);
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

// The drive takes the write but its echo is lost: it is sent again and then confirmed.
void TstE2eCommands::swallowedEchoIsRepeatedAndLands()
{
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault dropwrites 1")), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("click pushButton_3")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get ") + reg.startMode),
                              QStringLiteral("ok 000A"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.startMode),
                              QStringLiteral("cell 10 -"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(linkText(*console), kLinkOk, kWait);
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

void TstE2eCommands::lostEchoIsReported_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("unchanged"); // console command and what it still answers
    QTest::newRow("开使能") << "pushButton_3" << "";
    QTest::newRow("取消欠压") << "pushButton_35" << "text pushButton_35|text 取消欠压";
}

// The drive takes the command but no echo ever comes back: the console says the command's
// fate is unknown, shows nothing as done, and the register's cell then shows the drive's word.
void TstE2eCommands::lostEchoIsReported()
{
    QFETCH(QString, button);
    QFETCH(QString, unchanged);
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault dropwrites 1000")), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("click ") + button), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(console->command(QStringLiteral("state")).contains(QStringLiteral("未确认是否写入")),
                             kWait);
    const int held = m_e2e.m_simA->command(QStringLiteral("get ") + reg.startMode).mid(3).toInt(nullptr, 16);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.startMode).section(QLatin1Char(' '), 1, 1).toInt(),
                              held, kWait);
    if (!unchanged.isEmpty())
        QCOMPARE(console->command(unchanged.section(QLatin1Char('|'), 0, 0)), unchanged.section(QLatin1Char('|'), 1));
}

// Applying another address in the RS-485 settings claims it at the hub and polls that drive.
void TstE2eCommands::settingsMoveConsoleToAnotherDrive()
{
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("set %1 0064").arg(reg.live)), QStringLiteral("ok"));
    QCOMPARE(m_e2e.m_simB->command(QStringLiteral("set %1 0037").arg(reg.live)), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.live),
                              QStringLiteral("cell 100 100"), kWait);
    QCOMPARE(console->command(QStringLiteral("station 02")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.live),
                              QStringLiteral("cell 55 55"), kWait);
    const int b = m_e2e.m_simB->requestCount();
    QTRY_VERIFY_WITH_TIMEOUT(m_e2e.m_simB->requestCount() > b + 10, kWait);
    QCOMPARE(linkText(*console), kLinkOk);
}

// The single-axis console's whole-table read, download and EEPROM save through the hub into
// the single-axis drive: the same test over the other edition (tst_e2e --single-tables).
class TstE2eSingleTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_e2e.m_single = true;
        m_e2e.initTestCase();
    }
    void init() { m_e2e.init(); }
    void cleanup() { m_e2e.cleanup(); }
    void wholeTableReadAndDownload_data() { m_e2e.wholeTableReadAndDownload_data(); }
    void wholeTableReadAndDownload() { m_e2e.wholeTableReadAndDownload(); }

private:
    TstE2e m_e2e;
};

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--console")
        return runConsoleProbe(argc, argv);
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    // One test class by name; "--single" after it runs the class against the single-axis drive
    // and console (in the program built with that console's forms).
    const QByteArray which = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const bool single = argc > 2 && QByteArray(argv[2]) == "--single";
    const int skip = single ? 2 : 1;
    if (which == "--monitor" || which == "--single-tables" || which == "--commands" || which == "--share"
        || which == "--table-files") {
        argv[skip] = argv[0];
        argc -= skip;
        argv += skip;
    }
    if (which == "--monitor")
        return runMonitorTests(argc, argv, single);
    if (which == "--share")
        return runShareTests(argc, argv, single);
    if (which == "--table-files")
        return runTableFileTests(argc, argv, single);
    if (which == "--single-tables") {
        TstE2eSingleTables test;
        return QTest::qExec(&test, argc, argv);
    }
    if (which == "--commands") {
        TstE2eCommands test(single);
        return QTest::qExec(&test, argc, argv);
    }
    TstE2e test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e.moc"
