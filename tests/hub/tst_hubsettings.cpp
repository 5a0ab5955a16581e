// The RS-485 settings window and the values it keeps between runs.
#include "enginefixture.h"
#include "modbus.h"
#include "modbusmodedialog.h"
#include "settingserialform.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>

// Checks how the settings window and the engine take their values from the store and write changes
// back. A test prepares the store, calls makeEngine() and then compares the widgets, the engine's
// getters and the stored text with each other. Calling makeEngine() again stands for the next
// start of the hub, which shows that a choice was kept. init() empties the store and provides a
// spare port, so values have to be written after it and before the engine is built. The mode
// dialog test uses a fixture::Line with a simulated drive in place of m_engine.
class TstHubSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaultsWrittenOnFirstStart();
    void baudRateChoiceIsStored();
    void autoSearchSwitch();
    void storedValuesOutOfRange_data();
    void storedValuesOutOfRange();
    void addressList();
    void statusLine();
    void modeDialogSwitchesToRtu();
    void openFailureShowsBox();
    void whereTheValuesLive();

private:
    TcpServer *makeEngine();
    // A key that has never been written reads as "error", which is how the first-start test tells
    // a missing value from a default.
    QString stored(const char *key) { return hubsettings::read(key); }
    // Finds a widget by its object name in the form. The result is null if the name or the type
    // does not match, and an engine must exist before the call.
    template <typename T> T *child(const char *name)
    {
        return m_engine->settingsWindow()->findChild<T *>(QLatin1String(name));
    }
    // Members are destroyed in reverse order, which would take the port away before the engine
    // that has it open. cleanup() therefore releases the engine first.
    std::unique_ptr<TcpServer> m_engine;
    std::unique_ptr<fixture::SparePort> m_port;
};

void TstHubSettings::init()
{
    fixture::clearStoredSettings();
    m_port.reset(new fixture::SparePort);
}

void TstHubSettings::cleanup()
{
    m_engine.reset();
    m_port.reset();
}

// Stands for a restart of the hub. The separate reset() is needed because reset(new ...) builds
// the new object before it deletes the old one, and two engines would then want the same port. The
// pointer returned stays owned by m_engine.
TcpServer *TstHubSettings::makeEngine()
{
    m_engine.reset(); // lets go of the port first
    m_engine.reset(new TcpServer(QStringLiteral("QJX_test")));
    return m_engine.get();
}

void TstHubSettings::defaultsWrittenOnFirstStart()
{
    // Read before any engine exists, to show that it is the engine's start that writes the
    // defaults.
    QCOMPARE(stored(hubsettings::kAutoComKey), QStringLiteral("error"));
    makeEngine();
    QCOMPARE(stored(hubsettings::kAutoComKey), QStringLiteral("1"));
    QCOMPARE(stored(hubsettings::kBaudRateKey), QStringLiteral("0"));
    QCOMPARE(stored(hubsettings::kModbusModeKey), QStringLiteral("0"));

    QCOMPARE(child<QPushButton>("pushButton_7")->text(), QStringLiteral("关闭自动寻找串口"));
    QCOMPARE(child<QComboBox>("baudRateBox")->currentText(), QStringLiteral("9600"));
    QCOMPARE(child<QComboBox>("dataBitsBox")->currentText(), QStringLiteral("7"));
    QCOMPARE(child<QComboBox>("parityBox")->currentText(), QStringLiteral("Even"));
    QCOMPARE(child<QComboBox>("stopBitsBox")->currentText(), QStringLiteral("1"));
    QCOMPARE(child<QComboBox>("flowControlBox")->currentText(), QStringLiteral("None"));
    const SerialSettings s = m_engine->lineSettings();
    QCOMPARE(s.baudRate, 9600);
    QCOMPARE(s.dataBits, int(QSerialPort::Data7));
    QCOMPARE(s.parity, int(QSerialPort::EvenParity));
    QVERIFY(m_engine->autoPortSearch());
    // The line does not count as ready while the automatic port search is on; autoSearchSwitch()
    // shows it becoming ready once the search is switched off.
    QVERIFY(!m_engine->lineReady());
    QVERIFY(m_engine->settingsWindow()->isHidden());
    QCOMPARE(m_engine->settingsWindow()->windowTitle(), QStringLiteral("RS485通信参数配置"));
}

void TstHubSettings::baudRateChoiceIsStored()
{
    makeEngine();
    m_engine->settingsWindow()->show();
    QComboBox *box = child<QComboBox>("baudRateBox");
    // Six steps down from index 0 (9600) reach index 6 (115200). Key presses change the box the
    // way a user does, so the form's own handling stores the choice.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentText(), QStringLiteral("115200"));
    // The position in the list is stored, not the rate. Reordering the list or inserting a rate
    // would change the meaning of values already stored.
    QCOMPARE(stored(hubsettings::kBaudRateKey), QStringLiteral("6"));
    QCOMPARE(m_engine->lineSettings().baudRate, 115200);

    makeEngine(); // the next start
    QCOMPARE(child<QComboBox>("baudRateBox")->currentText(), QStringLiteral("115200"));
    QCOMPARE(m_engine->lineSettings().baudRate, 115200);
}

void TstHubSettings::autoSearchSwitch()
{
    makeEngine();
    m_engine->settingsWindow()->show();
    QPushButton *sw = child<QPushButton>("pushButton_7");
    QTest::mouseClick(sw, Qt::LeftButton);
    // The caption names what the next click will do, not the present state: 开启 (turn on) is shown
    // while the search is off.
    QCOMPARE(sw->text(), QStringLiteral("开启自动寻找串口"));
    QCOMPARE(stored(hubsettings::kAutoComKey), QStringLiteral("0"));
    QVERIFY(!m_engine->autoPortSearch());
    QVERIFY(m_engine->lineReady());

    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(sw->text(), QStringLiteral("关闭自动寻找串口"));
    QCOMPARE(stored(hubsettings::kAutoComKey), QStringLiteral("1"));
    QVERIFY(m_engine->autoPortSearch());

    makeEngine();
    QCOMPARE(child<QPushButton>("pushButton_7")->text(), QStringLiteral("关闭自动寻找串口"));
}

// The first three columns are the stored texts and the last three are what the engine should make
// of them. Index 8 is the highest baud rate accepted; 9, -1 and "fast" all fall back to 9600. An
// unknown switch text leaves the search on, and an unknown mode gives mode 0.
void TstHubSettings::storedValuesOutOfRange_data()
{
    QTest::addColumn<QString>("autoCom");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<int>("baudRate");
    QTest::addColumn<int>("modbusMode");
    QTest::newRow("all valid") << "0" << "3" << "1" << false << 19200 << 1;
    QTest::newRow("last baud") << "1" << "8" << "0" << true << 460800 << 0;
    QTest::newRow("baud index 9") << "0" << "9" << "0" << false << 9600 << 0;
    QTest::newRow("negative baud") << "0" << "-1" << "0" << false << 9600 << 0;
    QTest::newRow("baud not a number") << "0" << "fast" << "0" << false << 9600 << 0;
    QTest::newRow("unknown switch text") << "yes" << "0" << "0" << true << 9600 << 0;
    QTest::newRow("unknown mode") << "0" << "0" << "2" << false << 9600 << 0;
}

void TstHubSettings::storedValuesOutOfRange()
{
    QFETCH(QString, autoCom);
    QFETCH(QString, baud);
    QFETCH(QString, mode);
    QFETCH(bool, searchOn);
    QFETCH(int, baudRate);
    QFETCH(int, modbusMode);
    // Written before makeEngine(), since the engine reads the store while it is being built.
    hubsettings::write(hubsettings::kAutoComKey, autoCom);
    hubsettings::write(hubsettings::kBaudRateKey, baud);
    hubsettings::write(hubsettings::kModbusModeKey, mode);
    makeEngine();
    QCOMPARE(m_engine->autoPortSearch(), searchOn);
    QCOMPARE(m_engine->lineSettings().baudRate, baudRate);
    QCOMPARE(child<QComboBox>("baudRateBox")->currentText(), QString::number(baudRate));
    QCOMPARE(m_engine->modbusMode(), modbusMode);
    // Present values are left as they are.
    QCOMPARE(stored(hubsettings::kBaudRateKey), baud);
}

void TstHubSettings::addressList()
{
    makeEngine();
    QComboBox *box = m_engine->settingsWindow()->m_addressBox;
    // The entries are index + 1 in two upper-case hex digits, so index 15 is "10" and index 249 is
    // "FA" (250). The engine's scan uses the same count and numbering.
    QCOMPARE(box->count(), 250);
    QCOMPARE(box->itemText(0), QStringLiteral("01"));
    QCOMPARE(box->itemText(9), QStringLiteral("0A"));
    QCOMPARE(box->itemText(15), QStringLiteral("10"));
    QCOMPARE(box->itemText(248), QStringLiteral("F9"));
    QCOMPARE(box->itemText(249), QStringLiteral("FA"));
    QCOMPARE(m_engine->scanAddressCount(), 250);
    QCOMPARE(m_engine->scanAddress(9), QStringLiteral("0A"));
    QCOMPARE(m_engine->settingsWindow()->driveAddress(), QStringLiteral("01"));
}

void TstHubSettings::statusLine()
{
    makeEngine();
    QLabel *status = child<QLabel>("label_14");
    // Starting the engine has already opened the spare port, so the line names it before
    // showStatus() is called here.
    QCOMPARE(status->text(), QStringLiteral("当前已连接的串口为：") + m_port->path
                                 + QStringLiteral("！"));
    m_engine->settingsWindow()->showStatus(10, QStringLiteral("COM3"));
    QCOMPARE(status->text(), QStringLiteral("当前已连接的串口为：COM3！"));
    QVERIFY(status->styleSheet().contains(QStringLiteral("rgb(0, 255, 0)")));
    m_engine->settingsWindow()->showStatus(11, QStringLiteral("COM4"));
    QCOMPARE(status->text(), QStringLiteral("打开串口：COM4失败，请重试！"));
    QVERIFY(status->styleSheet().contains(QStringLiteral("rgb(255, 0, 0)")));
    // Code 10 reports success in green and 11 a failure in red. 12 is neither, so the text about
    // COM4 has to stay.
    m_engine->settingsWindow()->showStatus(12, QStringLiteral("COM5"));
    QCOMPARE(status->text(), QStringLiteral("打开串口：COM4失败，请重试！"));
}

void TstHubSettings::modeDialogSwitchesToRtu()
{
    fixture::Line line;
    QVERIFY2(line.start(QStringLiteral("ascii")), qPrintable(line.sim.output()));
    TcpServer &engine = *line.engine;
    engine.settingsWindow()->show();
    // The simulated drive changes to RTU before the hub does, so that both ends speak the same
    // mode once the port is reopened.
    QCOMPARE(line.sim.command(QStringLiteral("mode rtu")), QStringLiteral("ok"));

    bool dialogSeen = false;
    // The click below does not return while the modal dialog is open, so the dialog has to be
    // worked from a timer set beforehand, which fires inside its event loop. If no dialog is up,
    // dialogSeen stays false and the check after the click fails.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<MODBUSMODEDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // The first radio button must be the checked one, as the line was started in ASCII mode.
        dialogSeen = dialog->windowTitle() == QStringLiteral("MODBUS模式切换")
                     && dialog->radioButton->isChecked();
        QTest::mouseClick(dialog->radioButton_2, Qt::LeftButton);
        QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
    });
    QTest::mouseClick(engine.settingsWindow()->findChild<QPushButton *>(QStringLiteral("pushButton_8")),
                      Qt::LeftButton);
    QVERIFY(dialogSeen);
    QCOMPARE(engine.modbusMode(), 1);
    QCOMPARE(hubsettings::read(hubsettings::kModbusModeKey), QStringLiteral("1"));
    QVERIFY(engine.view().portOpen);

    // The reopened port now carries RTU.
    QSignalSpy replies(line.session, &DirectLineSession::replied);
    line.session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100F, 1), QStringLiteral("01"), 16));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    // The session passes the RTU reply on in ASCII form: station 01, function 03, 2 data bytes,
    // the value 000B, then 00 where an ASCII frame has its check byte.
    QCOMPARE(replies.at(0).at(0).toByteArray(), QByteArray(":010302000B00\r\n"));
}

void TstHubSettings::openFailureShowsBox()
{
    // A path that exists but is no terminal.
    QFile notATerminal(QDir::currentPath() + QStringLiteral("/not-a-port"));
    QVERIFY(notATerminal.open(QIODevice::WriteOnly));
    notATerminal.close();
    // Offers the plain file to the hub as a port. It has to be set before makeEngine(), which
    // tries to open the port as it starts.
    qputenv("DRIVE_HUB_EXTRA_PORTS", notATerminal.fileName().toLocal8Bit());
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));

    QString title, text;
    // The box opens while makeEngine() is still running and holds it up, so this timer is set
    // first. It copies the texts and accepts the box, without which makeEngine() would not return.
    QTimer::singleShot(0, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    makeEngine();
    QCOMPARE(title, QStringLiteral("错误"));
    QCOMPARE(text, notATerminal.fileName() + QStringLiteral(" 端口打开失败"));
    QVERIFY(!m_engine->view().portOpen);
    QCOMPARE(child<QLabel>("label_14")->text(),
             QStringLiteral("打开串口：") + notATerminal.fileName() + QStringLiteral("失败，请重试！"));
}

// On Windows the three values are the registry key's own values, where installed hubs keep
// them (an organisation-only store would put them in a sub-key below it); elsewhere they go
// to the native settings file named after the key, at its top level.
void TstHubSettings::whereTheValuesLive()
{
    // The platform is passed in as an argument, so both layouts are checked wherever the test
    // runs.
    const hubsettings::Location windows = hubsettings::location(true);
    QCOMPARE(windows.name, QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Calvenor v1.0.B"));
    QVERIFY(windows.registryKey);
    const hubsettings::Location elsewhere = hubsettings::location(false);
    QCOMPARE(elsewhere.name, QStringLiteral("Calvenor v1.0.B"));
    QVERIFY(!elsewhere.registryKey);

#ifndef Q_OS_WIN
    hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("6"));
    // Opens the file independently of hubsettings, so a wrong name or place shows up even if
    // read() and write() agree with each other. An empty childGroups() proves that the value is at
    // the top level.
    QSettings file(QSettings::NativeFormat, QSettings::UserScope, elsewhere.name);
    QVERIFY(file.fileName().endsWith(QLatin1String("/Calvenor v1.0.B.conf")));
    QCOMPARE(file.childGroups(), QStringList());
    QCOMPARE(file.value(QLatin1String(hubsettings::kBaudRateKey)).toString(), QStringLiteral("6"));
#endif
}

QTEST_MAIN(TstHubSettings)
#include "tst_hubsettings.moc"
