// The drive simulator: its MODBUS side, its register image, and the running program on its
// pseudo-terminal with faults and commands.
#include "commandwords.h"
#include "modbus.h"
#include "registerimage.h"
#include "simprocess.h"
#include "slaveprotocol.h"
#include "spiframe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// QTest carries data columns and QFETCH values in a QVariant, and a type of one's own fits in
// there only once it is declared as a metatype.
Q_DECLARE_METATYPE(slave::Mode)

namespace {
// Registers 1000 to 1010 each hold their own offset, except 100E and 100F, which hold 000A and
// 000B. The image ends at 1010, and the protocol rows rely on that: 1011 and 2000 must stay
// missing.
RegisterImage smallImage()
{
    RegisterImage image;
    for (quint16 a = 0x1000; a <= 0x1010; ++a)
        image.set(a, quint16(a - 0x1000));
    image.set(0x100E, 0x000A);
    image.set(0x100F, 0x000B);
    return image;
}

// Each line is a four-digit hex address and value, the form --registers takes here. The tests lean
// on these numbers: 100D holds 0064, which is 100, the speed set value, and 105A starts at 0001,
// not enabled. The list is rewritten on each call, so an earlier test leaves nothing behind in it.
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
    // Stays -1 when the open fails, and the destructor then has nothing to close.
    int fd = -1;
    explicit Client(const QString &path)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK leaves all waiting to poll(), so a read never hangs.
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0) {
            // Raw mode turns off echo, line buffering and the CR/LF translation. Without it the
            // "\r\n" of an ASCII frame could be altered, binary RTU bytes could be taken as
            // control characters, and replies could be echoed back to the simulator as input.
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
        // A short or failed write gives an empty array, which a caller can't tell from a drive
        // that stays silent.
        if (::write(fd, request.constData(), size_t(request.size())) != request.size())
            return {};
        QByteArray reply;
        // The first wait is long, as the simulator may take its time to answer. After the first
        // wake-up only the quiet gap counts, so with the defaults a reply that comes after 100 ms
        // is returned about 300 ms after its last byte.
        int wait = firstMs;
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // A timeout is the normal way out: it hands back what has been gathered, which is
            // empty if nothing came. An error from poll() ends the exchange in the same way.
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
// The console's side of the USB-SPI adapter's far end: one 16-byte frame each way, each
// record a 2-byte little-endian length and the bytes.
struct SpiClient
{
    QLocalSocket socket;
    bool connectTo(const QString &path)
    {
        socket.connectToServer(path);
        return socket.waitForConnected(5000);
    }
    spiframe::SpiFrame exchange(const spiframe::SpiFrame &request)
    {
        QByteArray out;
        // The length goes out as 10 00, which is 16 with the low byte first. The high byte is a
        // fixed zero, so this holds only while kSize stays below 256.
        out.append(char(spiframe::kSize)).append(char(0));
        out.append(reinterpret_cast<const char *>(request.bytes), spiframe::kSize);
        socket.write(out);
        socket.flush();
        QByteArray in;
        // A local socket is a byte stream and may deliver the record in pieces, so they are joined
        // until 18 bytes are there or 5 seconds pass without new data.
        while (in.size() < 2 + spiframe::kSize && socket.waitForReadyRead(5000))
            in += socket.readAll();
        spiframe::SpiFrame reply;
        // Only a record of exactly 18 bytes is taken, and its two length bytes are skipped without
        // being looked at. With any other size the caller gets a default-constructed frame, so
        // callers check the reply's marks or words.
        if (in.size() == 2 + spiframe::kSize)
            std::memcpy(reply.bytes, in.constData() + 2, spiframe::kSize);
        return reply;
    }
};

// The shipped single-axis table, where the simulator looks for its default table.
bool provideSingleAxisTable()
{
    const QString name = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");
    QDir().mkpath(QStringLiteral("file"));
    // QFile::copy refuses to overwrite, so a table left by an earlier test has to go first. The
    // result is false when the source table is missing, which is why callers wrap the call in
    // QVERIFY.
    QFile::remove(QStringLiteral("file/") + name);
    return QFile::copy(QStringLiteral(SUITE_RUN_DIR "/file/") + name, QStringLiteral("file/") + name);
}

// "ADDR VALUE" lines of an EEPROM file.
QMap<QString, QString> readEeprom(const QString &path)
{
    QMap<QString, QString> values;
    QFile f(path);
    // A file that can't be opened gives an empty map, the same as a file without entries.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    // Lines that don't split into exactly two parts are skipped, among them the empty piece after
    // the last newline. Keys and values stay text, so lookups must match the file's digits and
    // letter case. If an address occurs twice, the later line wins.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts[0]), QString::fromLatin1(parts[1]));
    }
    return values;
}

// The register words of a MODBUS ASCII read reply.
QStringList replyWords(const QByteArray &reply)
{
    QStringList words;
    // Characters 5 and 6 hold the byte count in hex, and a register takes two bytes. For
    // ":010304000A000BE3" the count is 04, giving two words that start at characters 7 and 11. An
    // empty reply parses to 0 and gives an empty list.
    const int count = reply.mid(5, 2).toInt(nullptr, 16) / 2;
    for (int k = 0; k < count; ++k)
        words << QString::fromLatin1(reply.mid(7 + 4 * k, 4));
    return words;
}

using WordValues = QMap<int, QString>; // word index in a reply -> its four digits
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Tests that need a running simulator start their own, with a link name no
// other test uses, so register changes and faults don't carry over.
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
    void jitterKeepsRepliesInOrder_data();
    void jitterKeepsRepliesInOrder();
    void commandRegisters();
    void liveValuesMove();
    void singleAxisStatusBlocks_data();
    void singleAxisStatusBlocks();
    void singleAxisCommandRegister();
    void singleAxisOnTheUsbSpiFarEnd();
    void singleAxisLiveValues();
    void unknownEditionRefused();
};

void TstDriveSim::protocol_data()
{
    QTest::addColumn<slave::Mode>("mode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: no request taken
    const auto A = slave::Mode::Ascii;
    const auto R = slave::Mode::Rtu;
    // The two data words are the special values of smallImage(). The check byte is the two's
    // complement of the sum: 01+03+04+00+0A+00+0B is 1D, and 100 minus 1D is E3.
    QTest::newRow("ascii read") << A << modbus::buildReadFrame("01", 0x100E, 2)
                                << QByteArray(":010304000A000BE3\r\n");
    // A single write is answered with the request itself, so address and value come back
    // unchanged.
    QTest::newRow("ascii write") << A << modbus::buildWriteSingleFrame("01", 0x1001, 0x1234)
                                 << QByteArray(":010610011234A2\r\n");
    // This system's ASCII byte count counts characters: "08" for two registers.
    QTest::newRow("ascii write two") << A << modbus::buildWriteDoubleFrame("01", "1002", "000186a0")
                                     << QByteArray(":011010020002DB\r\n");
    // An exception reply sets the top bit of the function code, so 03 becomes 83, and 02 is the
    // MODBUS code for an illegal data address.
    QTest::newRow("ascii missing register") << A << modbus::buildReadFrame("01", 0x2000, 1)
                                            << QByteArray(":0183027A\r\n");
    // 1010 exists but 1011 doesn't. One missing register refuses the whole read, with no partial
    // answer.
    QTest::newRow("ascii read past the end") << A << modbus::buildReadFrame("01", 0x1010, 2)
                                             << QByteArray(":0183027A\r\n");
    // Exception code 01 stands for an illegal function, so 04 is refused although register 1000
    // exists.
    QTest::newRow("ascii function 04") << A << modbus::buildRegisterFrame("01", "04", 0x1000, 1)
                                       << QByteArray(":0184017A\r\n");
    // The bytes add up to 24, so the right check byte would be DC. With DD the frame must be
    // dropped without a reply, not answered with an exception.
    QTest::newRow("ascii wrong lrc") << A << QByteArray(":0103100E0002DD\r\n") << QByteArray();
    // Bytes ahead of the colon must be skipped, and they must not cost the valid frame that
    // follows them.
    QTest::newRow("ascii noise first") << A << QByteArray("xx") + modbus::buildReadFrame("01", 0x100F, 1)
                                       << QByteArray(":010302000BEF\r\n");
    // Both checksums are written out here, so the row tests the CRC without leaning on
    // modbus::appendCrc16.
    QTest::newRow("rtu read") << R << QByteArray::fromHex("0103100e0002a108")
                              << QByteArray::fromHex("010304000a000b9bf6");
    QTest::newRow("rtu write") << R << modbus::appendCrc16(QByteArray::fromHex("010610011234"))
                               << modbus::appendCrc16(QByteArray::fromHex("010610011234"));
    // In RTU the byte count counts bytes: 04 for two registers, where the ASCII row above has 08.
    // The value 000186A0 travels high word first.
    QTest::newRow("rtu write two") << R << QByteArray::fromHex("01101002000204000186a08c6e")
                                   << modbus::appendCrc16(QByteArray::fromHex("011010020002"));
    // The same read as in "rtu read" with the last CRC byte raised from 08 to 09.
    QTest::newRow("rtu wrong crc") << R << QByteArray::fromHex("0103100e0002a109") << QByteArray();
    QTest::newRow("rtu missing register") << R << modbus::appendCrc16(QByteArray::fromHex("010320000001"))
                                          << modbus::appendCrc16(QByteArray::fromHex("018302"));
}

void TstDriveSim::protocol()
{
    QFETCH(slave::Mode, mode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    // The image is built anew for each row, so a write in one row can't change what another reads.
    RegisterImage image = smallImage();
    // takeRequests removes what it consumes from the buffer, so it works on a copy of the fetched
    // request.
    QByteArray buffer = request;
    const QVector<slave::Request> taken = slave::takeRequests(mode, buffer);
    // For rows without a reply it is enough that no request was taken. What remains in the buffer
    // is not checked.
    if (reply.isEmpty()) {
        QCOMPARE(taken.size(), 0);
        return;
    }
    QCOMPARE(taken.size(), 1);
    // Nothing may be left over, not even the noise ahead of a frame, or it would sit in front of
    // the next request.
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
    // Two's complement in 16 bits: 65536 - 200 = 65336, which is FF38.
    QTest::newRow("Int16 negative") << "Int16" << "D" << "-200" << QVector<quint16>{0xFF38};
    // 32-bit values take two registers with the low word first: 100000 is 000186A0, so 86A0 comes
    // before 0001.
    QTest::newRow("Uint32") << "Uint32" << "D" << "100000" << QVector<quint16>{0x86A0, 0x0001};
    // -100000 is FFFE7960 in 32 bits, again split with the low word first.
    QTest::newRow("Int32 negative") << "Int32" << "D" << "-100000" << QVector<quint16>{0x7960, 0xFFFE};
    // Q15 scales by 32768, so 0.5 becomes 16384, which is 4000 in hex.
    QTest::newRow("Q15") << "Q15" << "D" << "0.5" << QVector<quint16>{0x4000};
    // Q12 scales by 4096, so -1 becomes -4096, which is F000 in 16 bits.
    QTest::newRow("Q12 negative") << "Q12" << "D" << "-1" << QVector<quint16>{0xF000};
    QTest::newRow("hex") << "Uint16" << "H" << "1A2B" << QVector<quint16>{0x1A2B};
    QTest::newRow("hex 32-bit") << "Uint32" << "H" << "000186A0" << QVector<quint16>{0x86A0, 0x0001};
    // An empty cell still yields one word, so the register exists and reads as zero.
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
    // The rows mix numeric cells (100) with text cells ('-200'), as both must load. The last row
    // has no address, which marks the end of the table, so its value must not appear in the image.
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
    // Three 16-bit rows give one register each and the Int32 row gives two: 3 + 2 = 5. A sixth
    // would mean that the row without an address was loaded.
    QCOMPARE(image.size(), 5);
    QCOMPARE(image.value(0x100D), quint16(100));
    QCOMPARE(image.value(0x100E), quint16(0xFF38));
    QCOMPARE(image.value(0x1020), quint16(0x86A0));
    QCOMPARE(image.value(0x1021), quint16(0x0001));
    // The display column says H here, so 00FF is read as hex.
    QCOMPARE(image.value(0x1030), quint16(0x00FF));

    // A workbook that doesn't exist must fail with a message for the user, not only with false.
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
    // No --registers option is given, so the simulator has to find the table just copied to file/
    // under the current directory.
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), {QStringLiteral("--static")},
                       QDir::currentPath() + QStringLiteral("/sim/shipped")),
             qPrintable(sim.output()));
    // Only the "ok " is checked: the registers must exist, whatever values the shipped table gives
    // them.
    QVERIFY(sim.command(QStringLiteral("get 100F")).startsWith(QLatin1String("ok ")));
    QVERIFY(sim.command(QStringLiteral("get 105A")).startsWith(QLatin1String("ok ")));
}

void TstDriveSim::answersOnItsPty()
{
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/drive0");
    // --static keeps the simulated values still, so replies can be compared byte for byte. One
    // process answers for both stations on the list.
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList(), QStringLiteral("--static"),
                        QStringLiteral("--station"), QStringLiteral("01,02")},
                       link),
             qPrintable(sim.output()));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QLatin1String("/dev/pts/")));
    Client client(link);
    QVERIFY(client.fd >= 0);

    // 0064 comes from writeList(). The check byte is split off in the literal: 01+03+02+00+64 is
    // 6A, giving 96. For station 02 the sum is one higher and the check byte one lower, 95.
    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1)),
             QByteArray(":0103020064" "96\r\n"));
    QCOMPARE(client.exchange(modbus::buildReadFrame("02", 0x100D, 1)),
             QByteArray(":0203020064" "95\r\n"));
    // Station 3 is another drive: silence.
    QCOMPARE(client.exchange(modbus::buildReadFrame("03", 0x100D, 1), 100, 400), QByteArray());

    // The value is set through the command channel and read back over the line, which shows that
    // both work on the same registers.
    QCOMPARE(sim.command(QStringLiteral("set 100D 01F4")), QStringLiteral("ok"));
    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1)),
             QByteArray(":01030201F4" "05\r\n"));
    QCOMPARE(sim.command(QStringLiteral("get 2000")).left(3), QStringLiteral("err"));
    // The protocol changes while the program runs, and 100D must keep its 01F4 across the change.
    QCOMPARE(sim.command(QStringLiteral("mode rtu")), QStringLiteral("ok"));
    QCOMPARE(client.exchange(modbus::appendCrc16(QByteArray::fromHex("0103100d0001"))),
             modbus::appendCrc16(QByteArray::fromHex("01030201f4")));
    // Five requests were sent, but the one for station 03 doesn't count: two reads before it, one
    // after the set and one in RTU make four.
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
    // Only the last check digit differs, 97 for 96, so the reply keeps its length and data but
    // fails its check.
    QTest::newRow("corrupt") << "fault corrupt 1" << QByteArray(":0103020064" "97\r\n");
    // The check byte is worked out anew for the false station: 0A+03+02+00+64 is 73, giving 8D.
    // The frame is valid, so a client can reject it only by looking at the station.
    QTest::newRow("other station") << "fault station 0A" << QByteArray(":0A03020064" "8D\r\n");
    QTest::newRow("stray bytes") << "fault prefix zz" << QByteArray("zz") + good;
    // Two whole frames arrive back to back, and exchange() returns them as one array.
    QTest::newRow("glued") << "fault dup on" << good + good;
    // The bytes are the same as without a fault. The pause between the parts must stay below the
    // 300 ms quiet time of exchange(), or the reply would be cut short.
    QTest::newRow("split") << "fault split 50" << good;
    // The delay itself isn't measured here; the row shows that a late reply still arrives whole.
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
    // Rows that expect silence wait only 600 ms for a first byte, so they needn't sit out the full
    // 5 seconds.
    QCOMPARE(client.exchange(modbus::buildReadFrame("01", 0x100D, 1), 300,
                             reply.isEmpty() ? 600 : 5000),
             reply);
}

void TstDriveSim::jitterKeepsRepliesInOrder_data()
{
    QTest::addColumn<QString>("fault");
    // The earliest time the first reply may arrive. A negative value marks a command that must be
    // refused with a usage error.
    QTest::addColumn<int>("leastMs");
    QTest::newRow("60-260 ms") << "fault jitter 60 260" << 60;
    QTest::newRow("240-600 ms") << "fault jitter 240 600" << 240;
    QTest::newRow("none") << "fault jitter 0 0" << 0;
    QTest::newRow("no maximum") << "fault jitter 60" << -1;
    QTest::newRow("maximum below minimum") << "fault jitter 260 60" << -1;
}

// Requests sent together are answered each after a time of its own, but in the order asked.
void TstDriveSim::jitterKeepsRepliesInOrder()
{
    QFETCH(QString, fault);
    QFETCH(int, leastMs);
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/jitter");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList(), QStringLiteral("--static")},
                       link),
             qPrintable(sim.output()));
    if (leastMs < 0) {
        QVERIFY(sim.command(fault).startsWith(QLatin1String("err usage")));
        return;
    }
    QCOMPARE(sim.command(fault), QStringLiteral("ok"));
    Client client(link);
    // All six are in writeList(), so each read gets a normal reply of the same length.
    const quint16 registers[] = {0x1006, 0x100C, 0x100D, 0x100E, 0x1010, 0x105A};
    QByteArray requests;
    for (int i = 0; i < 6; ++i) {
        // Each register gets its own marker, 0A01 to 0A06 in the order of asking, so the data in a
        // reply tells which request it belongs to.
        QCOMPARE(sim.command(QStringLiteral("set %1 %2").arg(registers[i], 0, 16).arg(0x0A01 + i, 0, 16)),
                 QStringLiteral("ok"));
        requests += modbus::buildReadFrame("01", registers[i], 1);
    }
    QElapsedTimer clock;
    clock.start();
    // All six requests go out in one write, so later ones are already waiting while the first is
    // still delayed. Sent one by one, they could not show a change of order.
    QCOMPARE(::write(client.fd, requests.constData(), size_t(requests.size())), ssize_t(requests.size()));
    QByteArray replies;
    qint64 firstMs = -1;
    // A one-register reply is 15 characters long, so 90 are awaited. The 20 second limit ends the
    // loop if some never come.
    const int expectedSize = 6 * int(QByteArray(":0103020064" "96\r\n").size());
    while (replies.size() < expectedSize && clock.elapsed() < 20000) {
        pollfd p{client.fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        char buf[256];
        const ssize_t n = ::read(client.fd, buf, sizeof buf);
        if (n > 0) {
            if (firstMs < 0)
                firstMs = clock.elapsed();
            replies.append(buf, int(n));
        }
    }
    // If nothing arrived, firstMs is still -1, and this fails even for the row with a minimum of
    // 0.
    QVERIFY2(firstMs >= leastMs, qPrintable(QString::number(firstMs)));
    const QList<QByteArray> frames = replies.split('\n');
    // Six frames end in a newline each, so splitting gives six pieces and an empty one after the
    // last.
    QCOMPARE(frames.size(), 7);
    // Characters 7 to 10 of a frame are its data word. The marker is brought to the same form,
    // upper case and padded to four digits: a01 becomes 0A01.
    for (int i = 0; i < 6; ++i)
        QVERIFY2(frames.at(i).mid(7, 4) == QByteArray::number(0x0A01 + i, 16).toUpper().rightJustified(4, '0'),
                 frames.at(i).constData());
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
    // The write went over the line and this question goes over the command channel. exchange() has
    // waited for the reply by then, so the write is done before the state is asked for.
    QCOMPARE(sim.command(QStringLiteral("get 1006")), QStringLiteral("ok 0001"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x105A, 0x0001)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1006")), QStringLiteral("ok 0000"));

    // Only the save word saves; the EEPROM keeps the image as it was at the save.
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")).left(3), QStringLiteral("err"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x100D, 0x0200)).isEmpty());
    // 0001 is not the save word: the write is answered, but the EEPROM must stay empty.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, 0x0001)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")).left(3), QStringLiteral("err"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::EepromSave)).isEmpty());
    // 100D changes again after the save. The EEPROM must still show 0200 while the live register
    // shows 0300, which proves that the save took a copy.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x100D, 0x0300)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("eeprom 100D")), QStringLiteral("ok 0200"));
    QCOMPARE(sim.command(QStringLiteral("get 100D")), QStringLiteral("ok 0300"));
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok 0000"));

    // Under-voltage cancel clears the under-voltage fault bit and stays in the register,
    // also across a save; writing 0000 restores the state.
    QCOMPARE(sim.command(QStringLiteral("set 1005 0003")).left(2), QStringLiteral("ok"));
    // 1005 starts at 0003. The cancel clears bit 0 and must leave bit 1 alone, hence 0002.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::UnderVoltageCancel)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1005")), QStringLiteral("ok 0002"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::EepromSave)).isEmpty());
    // The save word itself doesn't stay in the register. It falls back to the state held before,
    // here the cancel word, whereas after the first save it was 0000.
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok ") + commandword::text(commandword::UnderVoltageCancel));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::UnderVoltageRestore)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 10C0")), QStringLiteral("ok 0000"));
}

void TstDriveSim::liveValuesMove()
{
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/live");
    // Started without --static, so the speed and current registers move by themselves.
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--registers"), writeList()}, link),
             qPrintable(sim.output()));
    QCOMPARE(sim.command(QStringLiteral("set 105A 000A")), QStringLiteral("ok"));
    // Speed climbs toward its set value of 100 while enabled.
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 100C")).mid(3).toInt(nullptr, 16) > 50,
                             15000);
    // mid(3) cuts off "ok " and the rest is read as hex. Text that is no number gives 0, so an
    // error reply fails the check too.
    QVERIFY(sim.command(QStringLiteral("get 100E")).mid(3).toInt(nullptr, 16) > 0);
    QCOMPARE(sim.command(QStringLiteral("set 105A 0001")), QStringLiteral("ok"));
    // The speed runs down over time after the disable, so the register is polled until it reaches
    // zero.
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 100C")) == QLatin1String("ok 0000"),
                             15000);
}

void TstDriveSim::singleAxisStatusBlocks_data()
{
    // The four blocks join without a gap, from 1297 to 12C1. An index in the expected map counts
    // from the block's first register: in block 1, index 3 is 129A, the status word, and index 12
    // is 12A3, a temperature of 0019, which is 25.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<WordValues>("expected");
    // The table's values: ready status, temperatures 25, bus voltage 72, versions 0100.
    QTest::newRow("status block 1") << 0x1297 << 16
                                    << WordValues{{2, "0000"}, {3, "0001"}, {12, "0019"},
                                                          {13, "0019"}, {15, "0048"}};
    // Index 9 is 12B0, the speed set point that singleAxisLiveValues() writes. It starts at zero.
    QTest::newRow("status block 2") << 0x12A7 << 15 << WordValues{{9, "0000"}, {11, "0000"}};
    QTest::newRow("reserved block") << 0x12B6 << 10 << WordValues{{9, "0000"}};
    QTest::newRow("versions") << 0x12C0 << 2 << WordValues{{0, "0100"}, {1, "0100"}};
}

void TstDriveSim::singleAxisStatusBlocks()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(WordValues, expected);
    QVERIFY(provideSingleAxisTable());
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/single-blocks");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--edition"), QStringLiteral("single"), QStringLiteral("--static")},
                       link),
             qPrintable(sim.output()));
    Client client(link);
    const QByteArray reply = client.exchange(modbus::buildReadFrame("01", quint16(first), count));
    // Rules out silence as well as an exception, which would start with ":0183".
    QVERIFY2(reply.startsWith(":0103"), reply.constData());
    const QStringList words = replyWords(reply);
    // Has to come before the loop, as words.at() must not be called with an index past the end.
    QCOMPARE(words.size(), count);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(words.at(it.key()), it.value());
}

void TstDriveSim::singleAxisCommandRegister()
{
    QVERIFY(provideSingleAxisTable());
    const QString eeprom = QDir::currentPath() + QStringLiteral("/single-eeprom.txt");
    // A file left by an earlier run would spoil the checks below that no file exists before the
    // save and that one appears after it.
    QFile::remove(eeprom);
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim/single-commands");
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--edition"), QStringLiteral("single"), QStringLiteral("--static"),
                        QStringLiteral("--eeprom"), eeprom},
                       link),
             qPrintable(sim.output()));
    Client client(link);

    // The two-axis save register is a reserved word on this drive: the save word there saves
    // nothing.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x10C0, commandword::EepromSave)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("eeprom 1000")).left(3), QStringLiteral("err"));
    QVERIFY(!QFile::exists(eeprom));

    // A changed work mode, then the save word to 1282: the file holds the image as it was,
    // status words included, and the command register goes back to its state.
    QCOMPARE(client.exchange(modbus::buildWriteSingleFrame("01", 0x1000, 0x0012)),
             modbus::buildWriteSingleFrame("01", 0x1000, 0x0012));
    const QByteArray save = modbus::buildWriteSingleFrame("01", 0x1282, commandword::EepromSave);
    // The save is acknowledged like any other single write, by an echo of the request.
    QCOMPARE(client.exchange(save), save);
    // Polled, so the file may appear a little later than the reply.
    QTRY_VERIFY(QFile::exists(eeprom));
    const QMap<QString, QString> saved = readEeprom(eeprom);
    QCOMPARE(saved.value("1000"), QStringLiteral("0012"));
    QCOMPARE(saved.value("129A"), QStringLiteral("0001"));
    QCOMPARE(saved.value("12A3"), QStringLiteral("0019"));
    QCOMPARE(saved.value("12C1"), QStringLiteral("0100"));
    // The command register is kept out of the file, so no command word is stored along with the
    // settings.
    QVERIFY(!saved.contains("1282"));
    QCOMPARE(sim.command(QStringLiteral("eeprom 1000")), QStringLiteral("ok 0012"));
    QCOMPARE(sim.command(QStringLiteral("get 1282")), QStringLiteral("ok 0000"));

    // Under-voltage cancel clears bit 0 of fault word 1 and stays in 1282; 0000 restores.
    QCOMPARE(sim.command(QStringLiteral("set 1299 0003")), QStringLiteral("ok"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x1282, commandword::UnderVoltageCancel)).isEmpty());
    // 0003 loses bit 0 and keeps bit 1, leaving 0002.
    QCOMPARE(sim.command(QStringLiteral("get 1299")), QStringLiteral("ok 0002"));
    QCOMPARE(sim.command(QStringLiteral("get 1282")),
             QStringLiteral("ok ") + commandword::text(commandword::UnderVoltageCancel));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x1282, commandword::UnderVoltageRestore)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 1282")), QStringLiteral("ok 0000"));

    // Enable on and off through the start mode: bit 1 ("running") of status word 1 follows,
    // bit 0 ("ready") stays.
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x1012, 0x000A)).isEmpty());
    // Ready (0001) and running (0002) together give 0003. After the disable only 0001 is left.
    QCOMPARE(sim.command(QStringLiteral("get 129A")), QStringLiteral("ok 0003"));
    QVERIFY(!client.exchange(modbus::buildWriteSingleFrame("01", 0x1012, 0x0001)).isEmpty());
    QCOMPARE(sim.command(QStringLiteral("get 129A")), QStringLiteral("ok 0001"));
}

void TstDriveSim::singleAxisOnTheUsbSpiFarEnd()
{
    QVERIFY(provideSingleAxisTable());
    const QString eeprom = QDir::currentPath() + QStringLiteral("/single-spi-eeprom.txt");
    // Removed so that the wait for the file further down can only be met by the save in this test.
    QFile::remove(eeprom);
    const QString spiPath = QDir::currentPath() + QStringLiteral("/single-spi");
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--edition"), QStringLiteral("single"), QStringLiteral("--static"),
                        QStringLiteral("--eeprom"), eeprom, QStringLiteral("--usbspi"), spiPath},
                       QDir::currentPath() + QStringLiteral("/sim/single-spi")),
             qPrintable(sim.output()));
    SpiClient spi;
    QVERIFY(spi.connectTo(spiPath));

    // Fault word 1 and status word 1, the adapter's poll.
    QCOMPARE(sim.command(QStringLiteral("set 1299 0001")), QStringLiteral("ok"));
    const spiframe::SpiFrame status = spi.exchange(spiframe::readFrame(1, 0x1299, 2));
    QVERIFY(spiframe::hasReplyMarks(status));
    // The position counts bytes within the 16-byte frame: the first register's value is at 6 and
    // the next one's at 8. The second is 129A, which holds 0001, ready, from the table.
    QCOMPARE(spiframe::word(status, 6), quint16(0x0001));
    QCOMPARE(spiframe::word(status, 8), quint16(0x0001));

    // Under-voltage cancel, then the save word, both to 1282 and echoed.
    spiframe::SpiFrame reply = spi.exchange(spiframe::writeFrame(1, 0x1282, commandword::UnderVoltageCancel));
    QVERIFY(spiframe::hasReplyMarks(reply));
    // In the reply to a write, the register address is at byte 3 and the value written at byte 6.
    QCOMPARE(spiframe::word(reply, 3), quint16(0x1282));
    QCOMPARE(spiframe::word(reply, 6), commandword::UnderVoltageCancel);
    // The write came in over the socket, yet the command channel sees its effect, so both reach
    // the same registers.
    QCOMPARE(sim.command(QStringLiteral("get 1299")), QStringLiteral("ok 0000"));
    reply = spi.exchange(spiframe::writeFrame(1, 0x1282, commandword::EepromSave));
    QCOMPARE(spiframe::word(reply, 6), commandword::EepromSave);
    QTRY_VERIFY(QFile::exists(eeprom));
    // The fault word was cleared before the save, so the file must hold 0000 and not the 0001 set
    // at the start.
    QCOMPARE(readEeprom(eeprom).value("1299"), QStringLiteral("0000"));
    // After the save the register reports the under-voltage state again.
    reply = spi.exchange(spiframe::readFrame(1, 0x1282, 1));
    QCOMPARE(spiframe::word(reply, 6), commandword::UnderVoltageCancel);
}

void TstDriveSim::singleAxisLiveValues()
{
    QVERIFY(provideSingleAxisTable());
    SimProcess sim;
    QVERIFY2(sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                       {QStringLiteral("--edition"), QStringLiteral("single")},
                       QDir::currentPath() + QStringLiteral("/sim/single-live")),
             qPrintable(sim.output()));
    // The one motor follows its speed set point while enabled; the two-axis registers stay.
    QCOMPARE(sim.command(QStringLiteral("set 12B0 0064")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("set 1012 000A")), QStringLiteral("ok"));
    // The set point is 0064, which is 100, so the speed has to pass half of it within 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 129E")).mid(3).toInt(nullptr, 16) > 50,
                             15000);
    QVERIFY(sim.command(QStringLiteral("get 129F")).mid(3).toInt(nullptr, 16) > 0);
    QCOMPARE(sim.command(QStringLiteral("get 100C")), QStringLiteral("ok 0000"));
    // With one motor the command takes a single number, so two are refused with the usage text.
    QCOMPARE(sim.command(QStringLiteral("poles 1 2")), QStringLiteral("err usage: poles N"));
    QCOMPARE(sim.command(QStringLiteral("poles 2")), QStringLiteral("ok"));
    QCOMPARE(sim.command(QStringLiteral("set 1012 0001")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(sim.command(QStringLiteral("get 129E")) == QLatin1String("ok 0000"),
                             15000);
}

void TstDriveSim::unknownEditionRefused()
{
    // The program is run directly, as it is expected to end by itself and never offer a line to
    // connect to.
    QProcess sim;
    sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), {QStringLiteral("--edition"), QStringLiteral("triple")});
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitCode(), 2);
    // The message must name the option at fault, so that the user can tell what was refused.
    QVERIFY(sim.readAllStandardError().contains("--edition"));
}

// The test class is defined in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(TstDriveSim)
#include "tst_drivesim.moc"
