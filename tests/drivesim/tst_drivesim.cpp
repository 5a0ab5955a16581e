// The drive simulator: its MODBUS side, its register image, and the running program on its
// pseudo-terminal with faults and commands.
#include "commandwords.h"
#include "modbus.h"
#include "registerimage.h"
#include "simprocess.h"
#include "slaveprotocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

Q_DECLARE_METATYPE(slave::Mode)

namespace {
RegisterImage smallImage()
{
    RegisterImage image;
    for (quint16 a = 0x1000; a <= 0x1010; ++a)
        image.set(a, quint16(a - 0x1000));
    image.set(0x100E, 0x000A);
    image.set(0x100F, 0x000B);
    return image;
}

QString writeList()
{
    const QString path = QDir::currentPath() + QStringLiteral("/registers.txt");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("1006 0000\n100C 0000\n100D 0064\n100E 0000\n1010 0023\n105A 0001\n10C0 0000\n");
    return path;
}

// The client end of the simulator's line, raw.
struct Client
{
    int fd = -1;
    explicit Client(const QString &path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            termios t{};
            ::tcgetattr(fd, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    ~Client() { if (fd >= 0) ::close(fd); }
    // Sends a request; collects what comes back until `quietMs` pass without a byte.
    QByteArray exchange(const QByteArray &request, int quietMs = 300, int firstMs = 5000)
    {
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            return {};
        QByteArray reply;
        int wait = firstMs;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return reply;
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                reply.append(buf, int(n));
            wait = quietMs;
        }
    }
};
} // namespace

class TstDriveSim : public QObject
{
    Q_OBJECT
private slots:
    void protocol_data();
    void protocol();
    void tableValues_data();
    void tableValues();
    void loadsWorkbook();
    void shippedTableIsTheDefault();
    void answersOnItsPty();
    void faults_data();
    void faults();
    void commandRegisters();
    void liveValuesMove();
};

void TstDriveSim::protocol_data()
{
    QTest::addColumn<slave::Mode>("mode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: no request taken
    const auto A = slave::Mode::Ascii;
    const auto R = slave::Mode::Rtu;
    QTest::newRow("ascii read") << A << modbus::buildReadFrame("01", 0x100E, 2)
                                << QByteArray(":010304000A000BE3\r\n");
    QTest::newRow("ascii write") << A << modbus::buildWriteSingleFrame("01", 0x1001, 0x1234)
                                 << QByteArray(":010610011234A2\r\n");
    // This system's ASCII byte count counts characters: "08" for two registers.
    QTest::newRow("ascii write two") << A << modbus::buildWriteDoubleFrame("01", "1002", "000186a0")
                                     << QByteArray(":011010020002DB\r\n");
    QTest::newRow("ascii missing register") << A << modbus::buildReadFrame("01", 0x2000, 1)
                                            << QByteArray(":0183027A\r\n");
    QTest::newRow("ascii read past the end") << A << modbus::buildReadFrame("01", 0x1010, 2)
                                             << QByteArray(":0183027A\r\n");
    QTest::newRow("ascii function 04") << A << modbus::buildRegisterFrame("01", "04", 0x1000, 1)
                                       << QByteArray(":0184017A\r\n");
    QTest::newRow("ascii wrong lrc") << A << QByteArray(":0103100E0002DD\r\n") << QByteArray();
    QTest::newRow("ascii noise first") << A << QByteArray("xx") + modbus::buildReadFrame("01", 0x100F, 1)
                                       << QByteArray(":010302000BEF\r\n");
    QTest::newRow("rtu read") << R << QByteArray::fromHex("0103100e0002a108")
                              << QByteArray::fromHex("010304000a000b9bf6");
    QTest::newRow("rtu write") << R << modbus::appendCrc16(QByteArray::fromHex("010610011234"))
                               << modbus::appendCrc16(QByteArray::fromHex("010610011234"));
    QTest::newRow("rtu write two") << R << QByteArray::fromHex("01101002000204000186a08c6e")
                                   << modbus::appendCrc16(QByteArray::fromHex("011010020002"));
    QTest::newRow("rtu wrong crc") << R << QByteArray::fromHex("0103100e0002a109") << QByteArray();
    QTest::newRow("rtu missing register") << R << modbus::appendCrc16(QByteArray::fromHex("010320000001"))
                                          << modbus::appendCrc16(QByteArray::fromHex("018302"));
}

void TstDriveSim::protocol()
{
    QFETCH(slave::Mode, mode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    RegisterImage image = smallImage();
    QByteArray buffer = request;
    const QVector<slave::Request> taken = slave::takeRequests(mode, buffer);
    if (reply.isEmpty()) {
        QCOMPARE(taken.size(), 0);
        return;
    }
    QCOMPARE(taken.size(), 1);
    QVERIFY(buffer.isEmpty());
    QCOMPARE(slave::answer(mode, taken.at(0), image, 1).frame, reply);
}

void TstDriveSim::tableValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVector<quint16>>("words");
    QTest::newRow("Uint16") << "Uint16" << "D" << "255" << QVector<quint16>{0x00FF};
    QTest::newRow("Int16 negative") << "Int16" << "D" << "-200" << QVector<quint16>{0xFF38};
    QTest::newRow("Uint32") << "Uint32" << "D" << "100000" << QVector<quint16>{0x86A0, 0x0001};
    QTest::newRow("Int32 negative") << "Int32" << "D" << "-100000" << QVector<quint16>{0x7960, 0xFFFE};
    QTest::newRow("Q15") << "Q15" << "D" << "0.5" << QVector<quint16>{0x4000};
    QTest::newRow("Q12 negative") << "Q12" << "D" << "-1" << QVector<quint16>{0xF000};
    QTest::newRow("hex") << "Uint16" << "H" << "1A2B" << QVector<quint16>{0x1A2B};
    QTest::newRow("hex 32-bit") << "Uint32" << "H" << "000186A0" << QVector<quint16>{0x86A0, 0x0001};
    QTest::newRow("empty") << "Uint16" << "D" << "" << QVector<quint16>{0};
}

void TstDriveSim::tableValues()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, text);
    QFETCH(QVector<quint16>, words);
    QCOMPARE(RegisterImage::tableValueToWords(type, method, text), words);
}

void TstDriveSim::loadsWorkbook()
{
    const QString path = QDir::currentPath() + QStringLiteral("/table.xlsx");
    QFile::remove(path);
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.Workbook(); ws = wb.active\n"
        "ws.append(['地址','参数名','值','单位','类型','读写','颜色','类别','说明','显示','显示小数位','参数名称'])\n"
        "ws.append(['100D','speed',100,'rpm','Int16','读写',1,1,'','D',0,'1基本'])\n"
        "ws.append(['100E','current','-200','A','Int16','读',1,1,'','D',0,''])\n"
        "ws.append(['1020','pos','100000','','Int32','读写',1,1,'','D',0,''])\n"
        "ws.append(['1030','mask','00FF','','Uint16','读写',1,1,'','H',0,''])\n"
        "ws.append([None,'after the end',5,'','Uint16','读写',1,1,'','D',0,''])\n"
        "wb.save(sys.argv[1])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    QVERIFY2(python.waitForFinished(30000) && python.exitCode() == 0,
             "openpyxl could not write the workbook: run scripts/setup.sh");

    RegisterImage image;
    QString error;
    QVERIFY2(image.loadWorkbook(path, &error), qPrintable(error));
    QCOMPARE(image.size(), 5);
    QCOMPARE(image.value(0x100D), quint16(100));
    QCOMPARE(image.value(0x100E), quint16(0xFF38));
    QCOMPARE(image.value(0x1020), quint16(0x86A0));
    QCOMPARE(image.value(0x1021), quint16(0x0001));
    QCOMPARE(image.value(0x1030), quint16(0x00FF));

    RegisterImage broken;
    QVERIFY(!broken.loadWorkbook(QDir::currentPath() + QStringLiteral("/registers-missing.xlsx"),
                                 &error));
    QVERIFY(!error.isEmpty());
}

void TstDriveSim::shippedTableIsTheDefault()
{
    const QString table = QStringLiteral(SUITE_RUN_DIR "/file/TwoMonitorParameter-KMR15D60-2.xls");
    QVERIFY2(QFile::exists(table), "the shipped table was not generated");
    QDir().mkpath(QStringLiteral("file"));
    QFile::remove(QStringLiteral("file/TwoMonitorParameter-KMR15D60-2.xls"));
    QVERIFY(QFile::copy(table, QStringLiteral("file/TwoMonitorParameter-KMR15D60-2.xls")));
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), {QStringLiteral("--static")},
                       QDir::currentPath() + QStringLiteral("/sim/shipped")),
             qPrintable(sim.output()));
    QVERIFY(sim.command(QStringLiteral("get 100F")).startsWith(QLatin1String("ok ")));
    QVERIFY(sim.command(QStringLiteral("get 105A")).startsWith(QLatin1String("ok ")));
}

void TstDriveSim::answersOnItsPty()
{
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/drive0");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList(), QStringLiteral("--static"),
                        QStringLiteral("--station"), QStringLiteral("01,02")},
                       link),
             qPrintable(sim.output()));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QLatin1String("/dev/pts/")));
    Client client(link);
    QVERIFY(client.fd >= 0);

    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1)),
             QByteArray(":0103020064" "96\r\n"));
    QCOMPARE(client.exchange(modbus::buildReadFrame("02", 0x100D, 1)),
             QByteArray(":0203020064" "95\r\n"));
    // Station 3 is another drive: silence.
    QCOMPARE(client.exchange(modbus::buildReadFrame("03", 0x100D, 1), 100, 400), QByteArray());

    QCOMPARE(sim.command(QStringLiteral("set 100D 01F4")), QStringLiteral("ok"));
    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1)),
             QByteArray(":01030201F4" "05\r\n"));
    QCOMPARE(sim.command(QStringLiteral("get 2000")).left(3), QStringLiteral("err"));
    QCOMPARE(sim.command(QStringLiteral("mode rtu")), QStringLiteral("ok"));
    QCOMPARE(client.exchange(modbus::appendCrc16(QByteArray::fromHex("0103100d0001"))),
             modbus::appendCrc16(QByteArray::fromHex("01030201f4")));
    QCOMPARE(sim.requestCount(), 4);
}

void TstDriveSim::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray good(":0103020064" "96\r\n");
    QTest::newRow("none") << "clear" << good;
    QTest::newRow("silent") << "fault silent on" << QByteArray();
    QTest::newRow("drop every reply") << "fault drop 1" << QByteArray();
    QTest::newRow("corrupt") << "fault corrupt 1" << QByteArray(":0103020064" "97\r\n");
    QTest::newRow("other station") << "fault station 0A" << QByteArray(":0A03020064" "8D\r\n");
    QTest::newRow("stray bytes") << "fault prefix zz" << QByteArray("zz") + good;
    QTest::newRow("glued") << "fault dup on" << good + good;
    QTest::newRow("split") << "fault split 50" << good;
    QTest::newRow("delayed") << "fault delay 100" << good;
}

void TstDriveSim::faults()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, reply);
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/faults");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList(), QStringLiteral("--static")},
                       link),
             qPrintable(sim.output()));
    QCOMPARE(sim.command(fault), QStringLiteral("ok"));
    Client client(link);
    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1), 300,
                             reply.isEmpty() ? 600 : 5000),
             reply);
}

void TstDriveSim::commandRegisters()
{
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/commands");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList(), QStringLiteral("--static")},
                       link),
             qPrintable(sim.output()));
    Client client(link);
    // Enable on, then off: the status word follows.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x105A, 0x000A)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1006")), QStringLiteral("ok 0001"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x105A, 0x0001)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1006")), QStringLiteral("ok 0000"));

    // Only the save word saves; the EEPROM keeps the image as it was at the save.
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")).left(3), QStringLiteral("err"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x100D, 0x0200)).isEmpty());
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, 0x0001)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")).left(3), QStringLiteral("err"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::EepromSave)).isEmpty());
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x100D, 0x0300)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")), QStringLiteral("ok 0200"));
    QCOMPARE(sim.command(QStringLiteral("get 100D")), QStringLiteral("ok 0300"));
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok 0000"));

    // Under-voltage cancel clears the under-voltage fault bit and stays in the register,
    // also across a save; writing 0000 restores the state.
    QCOMPARE(sim.command(QStringLiteral("set 1005 0003")).left(2), QStringLiteral("ok"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::UnderVoltageCancel)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1005")), QStringLiteral("ok 0002"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::EepromSave)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok ") + commandword::text(commandword::UnderVoltageCancel));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::UnderVoltageRestore)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok 0000"));
}

void TstDriveSim::liveValuesMove()
{
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/live");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList()}, link),
             qPrintable(sim.output()));
    QCOMPARE(sim.command(QStringLiteral("set 105A 000A")), QStringLiteral("ok"));
    // Speed climbs toward its set value of 100 while enabled.
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 100C")).mid(3).toInt(nullptr, 16) > 50,
                             15000);
    QVERIFY(sim.command(QStringLiteral("get 100E")).mid(3).toInt(nullptr, 16) > 0);
    QCOMPARE(sim.command(QStringLiteral("set 105A 0001")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 100C")) == QLatin1String("ok 0000"),
                             15000);
}

QTEST_MAIN(TstDriveSim)
#include "tst_drivesim.moc"
