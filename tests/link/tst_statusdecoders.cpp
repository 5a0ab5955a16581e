// The status-block decoders of each edition, called directly: what each register of a status
// read becomes in the table, on the monitor and in the wizard, and that every read of every
// poll cycle stores only the registers it covered.

#include "edition.h"
#include "modbus.h"
#include "pollplan.h"
#include "statusdecoders.h"

#include <QtTest>

using pollplan::Transport;
using requestkind::ReplyLink;
using statusdecode::StatusInput;
using monitorupdate::Action;
Q_DECLARE_METATYPE(const Edition *)
Q_DECLARE_METATYPE(ReplyLink)

namespace {

// A monitor update as the effect list describes it.
QString monitor(Action::Type type, int group, const QString &text, const QString &data = QString(),
                double value = 0)
{
    return QStringLiteral("monitor ") + monitorupdate::describe(Action(type, group, text, data, value));
}

// A read reply of these words: ":01" "03", the byte count, the words, LRC, CR LF.
QByteArray readReply(const QStringList &words)
{
    QByteArray digits = "0103" + QByteArray::number(2 * words.size(), 16).rightJustified(2, '0').toUpper();
    for (const QString &w : words)
        digits += w.toLatin1();
    return modbus::finishAsciiFrame(":" + digits, digits.size());
}

// Stands for the table's conversion by type: the word as an unsigned decimal.
QString unsignedByType(const QString &, const QString &hex)
{
    return QString::number(hex.toUInt(nullptr, 16));
}

StatusInput input(ReplyLink link, int kind, int first, const QStringList &words)
{
    StatusInput in;
    in.link = link;
    in.kind = kind;
    in.reply = readReply(words);
    in.first = first;
    in.count = words.size();
    in.byType = unsignedByType;
    return in;
}

QStringList decoded(const Edition &edition, const StatusInput &in)
{
    return statusdecode::describe(edition.link.statusDecoders->decode(in));
}

} // namespace

class TestStatusDecoders : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void voltageGaugeWithoutTableRow_data();
    void voltageGaugeWithoutTableRow();
    void decodeByRole_data();
    void decodeByRole();
    void mechanicalAngle_data();
    void mechanicalAngle();
    void setpointsFollowWorkMode_data();
    void setpointsFollowWorkMode();
    void readsStoreOnlyWhatTheyCover_data();
    void readsStoreOnlyWhatTheyCover();
};

void TestStatusDecoders::decode_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<ReplyLink>("link");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected"); // "REPLY" stands for the reply text

    const Edition *dual = &Edition::dualAxis();
    const Edition *single = &Edition::singleAxis();
    QTest::newRow("two-axis fault and state words")
        << dual << ReplyLink::Hub << 1 << 0x1005 << QStringList{"8001", "0204"}
        << QStringList{"store 1005 8001 ro", "wizard 2 8001", "store 1006 0204 ro", monitor(Action::FaultWord, 0, "8001"), monitor(Action::AlarmFaultWord, 0, "8001"),
                       monitor(Action::FaultHistory, 0, "8001", "REPLY"), monitor(Action::StatusWord, 0, "0204")};
    // The adapter's reply has no word-count test: one of another length tells the monitor nothing.
    QTest::newRow("two-axis usb-spi fault words, three of them")
        << dual << ReplyLink::Spi << 1 << 0x1005 << QStringList{"8001", "0204", "0000"}
        << QStringList{"store 1005 8001 ro", "wizard 2 8001", "store 1006 0204 ro"};
    QTest::newRow("two-axis usb-spi temperatures, two of them")
        << dual << ReplyLink::Spi << 2 << 0x1010 << QStringList{"0028", "001E"}
        << QStringList{"store 1010 40 ro", "store 1011 30 ro", "electrical 0"};
    QTest::newRow("two-axis temperatures and angle")
        << dual << ReplyLink::Usb << 2 << 0x1010 << QStringList{"0028", "001E", "4000"}
        << QStringList{"store 1010 40 ro", "store 1011 30 ro", monitor(Action::DriveTemperature, 0, "40", "", 40),
                       monitor(Action::MotorTemperature, 0, "30", "", 30),
                       "store 1012 16384 ro", "electrical 180"};
    QTest::newRow("two-axis temperatures below zero, angle back half a turn")
        << dual << ReplyLink::Usb << 2 << 0x1010 << QStringList{"FFD8", "FFFE", "C000"}
        << QStringList{"store 1010 -40 ro", "store 1011 -2 ro", monitor(Action::DriveTemperature, 0, "-40", "", -40),
                       monitor(Action::MotorTemperature, 0, "-2", "", -2),
                       "store 1012 49152 ro", "electrical -180"};
    // Through the hub the first block: IO, fault and state words, speed, current, position,
    // acceleration, temperatures, electrical angle, bus voltage.
    QTest::newRow("single-axis status block 1")
        << single << ReplyLink::Hub << 1 << 0x1297
        << QStringList{"0001", "0002", "8001", "0204", "0010", "0020", "0003", "1B58",
                       "FF9C", "09C4", "0000", "FFFF", "0028", "001E", "C000", "0136"}
        << QStringList{"store 1297 0001 ro", "store 1298 0002 ro", "lamps",
                       "store 1299 8001 ro", monitor(Action::FaultWord, 0, "8001"), monitor(Action::AlarmFaultWord, 0, "8001"),
                       monitor(Action::FaultHistory, 0, "8001", "8001"), "wizard 2 8001",
                       "store 129A 0204 ro", monitor(Action::StatusWord, 0, "0204"),
                       "store 129B 0010 ro", monitor(Action::AlarmFaultWord, 1, "0010"),
                       "store 129C 0020 ro", monitor(Action::AlarmFaultWord, 2, "0020"),
                       "store 129D 0003 ro",
                       // 7000 shows as it is; the dial stops at 6000.
                       "store 129E 7000 ro", "feedback 2 6000 7000", "repaint 2", "wizard 1 7000",
                       // Tenths of an ampere in the table, amperes on the gauge and the wizard.
                       "store 129F -100 ro", "feedback 1 -10 -10", "repaint 1", "wizard 0 -10",
                       "store 12A0 2500 guarded", "feedback 3 2500 2500", "repaint 3", "wizard 3 2500",
                       "mechanical 270",
                       "store 12A2 -1 ro",
                       "store 12A3 40 ro", monitor(Action::DriveTemperature, 0, "40", "", 40), monitor(Action::MotorTemperature, 0, "0", "", 0),
                       "store 12A4 30 ro", monitor(Action::MotorTemperature, 0, "30", "", 30),
                       "store 12A5 -0.5 ro", "electrical -180",
                       "store 12A6 310 ro", "feedback 0 310 310", "repaint 0"};
    QTest::newRow("single-axis status block 2")
        << single << ReplyLink::Hub << 2 << 0x12A7
        << QStringList{"0005", "0000", "0000", "0001", "0002", "0003", "0004", "0010",
                       "0020", "03E8", "0032", "0000", "0001", "0007", "0000"}
        << QStringList{"store 12A7 5 ro", "store 12A8 0 ro", "store 12A9 0 ro", "store 12AA 1 ro",
                       "store 12AB 2 ro", "store 12AC 3 ro", "store 12AD 4 ro",
                       "store 12AE 16 ro guarded", "store 12AF 32 ro guarded", "lamps",
                       "store 12B0 1000", "shown 2 1000", "setpoint 2 1000", "repaint 2",
                       "store 12B1 50", "shown 1 50", "setpoint 1 50", "repaint 1",
                       "store 12B2 65536", "shown 3 65536", "setpoint 3 65536", "repaint 3",
                       "store 12B4 7 ro", "store 12B5 0 ro"};
    QStringList reserved, reservedWords;
    for (int a = 0x12B6; a <= 0x12BF; ++a) {
        reservedWords << QString::number(a - 0x12B0, 16).rightJustified(4, QLatin1Char('0'));
        reserved << QStringLiteral("store %1 %2 ro").arg(QString::number(a, 16).toUpper()).arg(a - 0x12B0);
    }
    QTest::newRow("single-axis reserved words") << single << ReplyLink::Hub << 10 << 0x12B6
                                                << reservedWords << reserved;
    QTest::newRow("single-axis usb fault and state words")
        << single << ReplyLink::Usb << 1 << 0x1299 << QStringList{"8001", "0204"}
        << QStringList{"store 1299 8001 ro", monitor(Action::FaultWord, 0, "8001"), monitor(Action::AlarmFaultWord, 0, "8001"),
                       monitor(Action::FaultHistory, 0, "8001", "8001"), "wizard 2 8001",
                       "store 129A 0204 ro", monitor(Action::StatusWord, 0, "0204")};
    QTest::newRow("single-axis usb temperatures and angle")
        << single << ReplyLink::Usb << 2 << 0x12A3 << QStringList{"0028", "001E", "4000"}
        << QStringList{"store 12A3 40 ro",
                       monitor(Action::DriveTemperature, 0, "40", "", 40), monitor(Action::MotorTemperature, 0, "0", "", 0),
                       "store 12A4 30 ro", monitor(Action::MotorTemperature, 0, "30", "", 30),
                       "store 12A5 0.5 ro", "electrical 180"};
    // The adapter's angle is the same fraction of a turn, not the word times 360.
    QTest::newRow("single-axis usb-spi angle")
        << single << ReplyLink::Spi << 2 << 0x12A3 << QStringList{"0028", "001E", "2000"}
        << QStringList{"store 12A3 40 ro",
                       monitor(Action::DriveTemperature, 0, "40", "", 40), monitor(Action::MotorTemperature, 0, "0", "", 0),
                       "store 12A4 30 ro", monitor(Action::MotorTemperature, 0, "30", "", 30),
                       "store 12A5 0.25 ro", "electrical 90"};
    QTest::newRow("single-axis usb speed and current")
        << single << ReplyLink::Usb << 10 << 0x129E << QStringList{"0064", "FF9C"}
        << QStringList{"store 129E 100 ro", "feedback 2 100 100", "repaint 2", "wizard 1 100",
                       "store 129F -100 ro", "feedback 1 -10 -10", "repaint 1", "wizard 0 -10"};
    QTest::newRow("single-axis usb io words")
        << single << ReplyLink::Usb << 6 << 0x1297 << QStringList{"0001", "0002", "0000", "0000", "0000"}
        << QStringList{"store 1297 0001 ro", "store 1298 0002 ro", "lamps",
                       "store 1299 0000 ro", monitor(Action::FaultWord, 0, "0000"), monitor(Action::AlarmFaultWord, 0, "0000"),
                       monitor(Action::FaultHistory, 0, "0000", "0000"), "wizard 2 0000",
                       "store 129A 0000 ro", monitor(Action::StatusWord, 0, "0000"), "store 129B 0000 ro", monitor(Action::AlarmFaultWord, 1, "0000")};
    // A read that ends between the two words of the position stores no position.
    QTest::newRow("single-axis half a position")
        << single << ReplyLink::Usb << 10 << 0x129F << QStringList{"0001", "09C4"}
        << QStringList{"store 129F 1 ro", "feedback 1 0.1 0.1", "repaint 1", "wizard 0 0.1"};
}

void TestStatusDecoders::decode()
{
    QFETCH(const Edition *, edition);
    QFETCH(ReplyLink, link);
    QFETCH(int, kind);
    QFETCH(int, first);
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    const StatusInput in = input(link, kind, first, words);
    expected.replaceInStrings(QStringLiteral("REPLY"), QString::fromLatin1(in.reply));
    QCOMPARE(decoded(*edition, in), expected);
}

// The reads the decoders take by register role: the two-axis edition's whole poll and the
// reads both editions share. `given` sets the input beside the reply: "mode N" the work mode
// the monitor shows, "source N" the position-loop reference, "not following" the rewrite
// fields held by the user, "stray" a read of another link's cycle.
void TestStatusDecoders::voltageGaugeWithoutTableRow_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("feedback");
    QTest::newRow("72 V") << "0048" << "feedback 0 72 72";
    QTest::newRow("310 V") << "0136" << "feedback 0 310 310";
    QTest::newRow("digits only") << "0100" << "feedback 0 256 256";
}

// A table without the bus voltage's row gives its word back as it came: the gauge reads the
// word as the number it stands for, never its hex digits as a decimal.
void TestStatusDecoders::voltageGaugeWithoutTableRow()
{
    QFETCH(QString, word);
    QFETCH(QString, feedback);
    StatusInput in = input(ReplyLink::Usb, 10, 0x12A6, {word});
    in.byType = [](const QString &, const QString &hex) { return hex; };
    const QStringList effects = decoded(Edition::singleAxis(), in);
    QVERIFY2(effects.contains(feedback), qPrintable(effects.join(QLatin1String(" | "))));
}

void TestStatusDecoders::decodeByRole_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<ReplyLink>("link");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("expected");

    const Edition *dual = &Edition::dualAxis();
    const Edition *single = &Edition::singleAxis();
    const ReplyLink hub = ReplyLink::Hub;
    const ReplyLink usb = ReplyLink::Usb;
    const ReplyLink spi = ReplyLink::Spi;

    // The DI word and the DO word show in the read-only view; the command words only in the
    // table; the adapter's read ends before the DO word.
    QTest::newRow("two-axis io words") << dual << hub << 6 << 0x1000
        << QStringList{"0003", "0010", "0020", "0000", "0005"} << QStringList()
        << QStringList{"store 1000 0003 ro guarded", "store 1001 0010", "store 1002 0020",
                       "store 1004 0005 ro guarded", "lamps"};
    QTest::newRow("two-axis usb io words") << dual << usb << 6 << 0x1000
        << QStringList{"0000", "0001", "0002", "0000", "0030"} << QStringList()
        << QStringList{"store 1000 0000 ro guarded", "store 1001 0001", "store 1002 0002",
                       "store 1004 0030 ro guarded", "lamps"};
    QTest::newRow("two-axis usb-spi io words") << dual << spi << 6 << 0x1000
        << QStringList{"0003", "0010", "0020", "0000"} << QStringList()
        << QStringList{"store 1000 0003 ro guarded", "store 1001 0010", "store 1002 0020"};
    // Through the hub the read starts at fault word 2; the set value the drive holds goes
    // into a cell closed to entry.
    QTest::newRow("two-axis position, drive's set value") << dual << hub << 9 << 0x1007
        << QStringList{"0004", "09C4", "0000", "FFFE", "FFFF"} << QStringList()
        << QStringList{"store 1007 0004 ro guarded", monitor(Action::AlarmFaultWord, 1, "0004"),
                       "store 1008 2500 ro guarded", "feedback 3 2500 2500", "wizard 3 2500",
                       "mechanical 270",
                       "store 100A -2", "position set -2", "drive 3 -2", "closed 3", "fixed 100A",
                       "needle 3 -2", "repaint 3"};
    QTest::newRow("two-axis usb position, reference 2") << dual << usb << 9 << 0x1008
        << QStringList{"F63C", "FFFF", "0064", "0000"} << QStringList{"source 2"}
        << QStringList{"store 1008 -2500 ro guarded", "feedback 3 -2500 -2500", "wizard 3 -2500",
                       "mechanical 90", "open 3 100A", "needle 3 100", "repaint 3"};
    QTest::newRow("two-axis speed, position loop") << dual << hub << 10 << 0x100C
        << QStringList{"FF9C", "01F4"} << QStringList{"mode 0"}
        << QStringList{"store 100C -100 ro guarded", "feedback 2 -100 -100", "closed 2",
                       "setpoint 2 500", "repaint 2", "wizard 1 -100"};
    QTest::newRow("two-axis speed, speed loop") << dual << usb << 10 << 0x100C
        << QStringList{"FF9C", "01F4"} << QStringList{"mode 1"}
        << QStringList{"store 100C -100 ro guarded", "feedback 2 -100 -100", "open 2 100D",
                       "setpoint 2 500", "repaint 2", "wizard 1 -100"};
    // Tenths of an ampere in the table, amperes on the gauge and the wizard.
    QTest::newRow("two-axis current, speed loop") << dual << hub << 11 << 0x100E
        << QStringList{"0064", "FFCE"} << QStringList{"mode 1"}
        << QStringList{"store 100E 100 ro guarded", "feedback 1 10 10", "shown 1 -50",
                       "setpoint 1 -50", "repaint 1", "wizard 0 10"};
    QTest::newRow("two-axis current, test current loop") << dual << hub << 11 << 0x100E
        << QStringList{"0064", "FFCE"} << QStringList{"mode 6"}
        << QStringList{"store 100E 100 ro guarded", "feedback 1 10 10", "open 1 100F",
                       "setpoint 1 -50", "repaint 1", "wizard 0 10"};
    // The cells by their rows' conversion (unsigned here), the voltage gauge signed, on every link.
    QTest::newRow("two-axis hall, voltage, analogue inputs") << dual << hub << 12 << 0x1013
        << QStringList{"0005", "0136", "FFFF", "0001", "0002", "0003"} << QStringList()
        << QStringList{"store 1013 5 ro guarded", "store 1014 310 ro guarded", "feedback 0 310 310",
                       "store 1015 65535 ro guarded", "store 1016 1 ro guarded",
                       "store 1017 2 ro guarded", "store 1018 3 ro guarded"};
    QTest::newRow("two-axis usb-spi hall and voltage") << dual << spi << 12 << 0x1013
        << QStringList{"0005", "FFFE", "0001", "0002"} << QStringList()
        << QStringList{"store 1013 5 ro guarded", "store 1014 65534 ro guarded", "feedback 0 -2 -2",
                       "store 1015 1 ro guarded", "store 1016 2 ro guarded"};
    QStringList assignWords, assignStores;
    for (int k = 0; k < 16; ++k) {
        assignWords << QStringLiteral("%1").arg(k + 1, 4, 16, QLatin1Char('0')).toUpper();
        if (k < 12)
            assignStores << QStringLiteral("store %1 %2").arg(QString::number(0x1036 + k, 16).toUpper(), assignWords.last());
    }
    QTest::newRow("two-axis di/do assignments") << dual << hub << 3 << 0x1036 << assignWords
                                                << QStringList() << assignStores;
    QTest::newRow("two-axis usb-spi di/do assignments") << dual << spi << 3 << 0x1036
        << QStringList(assignWords.mid(0, 4)) << QStringList() << QStringList(assignStores.mid(0, 4));
    // The adapter's drive names the work modes as the single-axis one does.
    QTest::newRow("two-axis work mode") << dual << hub << 4 << 0x101C << QStringList{"0013"}
        << QStringList() << QStringList{"store 101C 0013", "work mode 独立模式"};
    QTest::newRow("two-axis usb-spi work mode") << dual << spi << 4 << 0x101C << QStringList{"0013"}
        << QStringList() << QStringList{"store 101C 0013", "work mode 自动校对UVW线序"};
    QTest::newRow("two-axis phase current u") << dual << usb << 16 << 0x1021 << QStringList{"FFFF"}
        << QStringList() << QStringList{"store 1021 65535 ro guarded"};
    QTest::newRow("two-axis phase current w") << dual << hub << 17 << 0x1024 << QStringList{"0002"}
        << QStringList() << QStringList{"store 1024 2 ro guarded"};
    QTest::newRow("two-axis resolver") << dual << hub << 18 << 0x10CD << QStringList{"FFF6", "0010"}
        << QStringList() << QStringList{"store 10CD -10 ro guarded", "store 10CE 16 ro guarded"};
    // Through the hub the masks' reply moves the alarm read on; the direct links move it on
    // themselves.
    QTest::newRow("two-axis alarm masks") << dual << hub << 19 << 0x1046 << QStringList{"00FF", "0F00"}
        << QStringList() << QStringList{"store 1046 00FF", "store 1047 0F00", "alarm masks read"};
    // The alarm read moves on from its masks' reply on every link.
    QTest::newRow("two-axis usb alarm masks") << dual << usb << 19 << 0x1046 << QStringList{"00FF", "0F00"}
        << QStringList() << QStringList{"store 1046 00FF", "store 1047 0F00", "alarm masks read"};
    QTest::newRow("two-axis fault lock") << dual << hub << 20 << 0x10CF << QStringList{"0003"}
        << QStringList() << QStringList{"store 10CF 0003", "config done 0", "alarm read done"};
    QTest::newRow("two-axis under-voltage cancelled") << dual << hub << 22 << 0x10C0 << QStringList{"A55A"}
        << QStringList() << QStringList{"store 10C0 A55A", "flag 6"};
    QTest::newRow("two-axis under-voltage restored") << dual << usb << 22 << 0x10C0 << QStringList{"0000"}
        << QStringList() << QStringList{"store 10C0 0000", "flag 7"};
    QTest::newRow("two-axis position-loop reference") << dual << hub << 25 << 0x109A << QStringList{"0002"}
        << QStringList() << QStringList{"store 109A 2"};

    // The right motor's block: phase currents, position, speed, current, fault word,
    // throttle and motor offset from 10DB.
    const QStringList right = {"FFF6", "0000", "0000", "0005", "0000", "0010", "0000", "FFFF",
                               "FFFF", "0190", "01F4", "0064", "03E8", "0004", "FFFB", "0007"};
    const QStringList rightHead = {"store 10DB -10 ro guarded", "store 10DE 5 ro guarded",
                                   "store 10E0 16", "feedback 8 16 16"};
    const QStringList rightTail = {"wizard 12 400", "wizard 11 10", "wizard 10 0004", monitor(Action::FaultWord, 1, "0004"),
                                   "store 10E8 0004 ro guarded"};
    QTest::newRow("two-axis right motor, speed loop") << dual << hub << 40 << 0x10DB << right
        << QStringList{"mode 1"}
        << rightHead + QStringList{"drive 8 -1", "closed 8", "needle 8 -1", "repaint 8",
                                   "store 10E4 400 ro guarded", "feedback 7 400 400", "open 7 10E5",
                                   "setpoint 7 500", "repaint 7",
                                   "store 10E6 100 ro guarded", "feedback 6 10 10", "shown 6 1000",
                                   "setpoint 6 1000", "repaint 6"}
               + rightTail
               + QStringList{"store 10E9 -5", monitor(Action::RewriteValue, 1, "", "", -5), "store 10EA 7", monitor(Action::RewriteValue, 2, "", "", 7)};
    // The rewrite fields the user holds get no value; the table does.
    QTest::newRow("two-axis right motor, reference 2, fields held") << dual << hub << 40 << 0x10DB << right
        << QStringList{"mode 2", "source 2", "not following"}
        << rightHead + QStringList{"open 8 10E2", "needle 8 -1", "repaint 8",
                                   "store 10E4 400 ro guarded", "feedback 7 400 400", "open 7 10E5",
                                   "setpoint 7 500", "repaint 7",
                                   "store 10E6 100 ro guarded", "feedback 6 10 10", "open 6 10E7",
                                   "setpoint 6 1000", "repaint 6"}
               + rightTail + QStringList{"store 10E9 -5", "store 10EA 7"};
    QTest::newRow("two-axis right motor off the hub") << dual << usb << 40 << 0x10DB << right
                                                      << QStringList() << QStringList();

    // The shared reads decode alike on the single-axis drive, at its own registers.
    QTest::newRow("single-axis work mode") << single << hub << 4 << 0x1000 << QStringList{"0013"}
        << QStringList() << QStringList{"store 1000 0013", "work mode 自动校对UVW线序"};
    QTest::newRow("single-axis phase current u") << single << usb << 16 << 0x12AA << QStringList{"FFFF"}
        << QStringList() << QStringList{"store 12AA 65535 ro guarded"};
    QTest::newRow("single-axis alarm masks") << single << hub << 19 << 0x1143 << QStringList{"00FF", "0F00"}
        << QStringList() << QStringList{"store 1143 00FF", "store 1144 0F00", "alarm masks read"};
    // A block of another link's cycle starts elsewhere: nothing of it is decoded.
    QTest::newRow("single-axis stray block") << single << usb << 2 << 0x12A3
        << QStringList{"0028", "001E", "4000"} << QStringList{"stray"} << QStringList();
}

void TestStatusDecoders::decodeByRole()
{
    QFETCH(const Edition *, edition);
    QFETCH(ReplyLink, link);
    QFETCH(int, kind);
    QFETCH(int, first);
    QFETCH(QStringList, words);
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);
    StatusInput in = input(link, kind, first, words);
    for (const QString &g : given) {
        const QStringList parts = g.split(QLatin1Char(' '));
        if (parts.first() == QLatin1String("mode"))
            in.workModeIndex = parts.last().toInt();
        else if (parts.first() == QLatin1String("source"))
            in.positionLoopSource = parts.last().toInt();
        else if (g == QLatin1String("not following"))
            in.followThrottle = in.followMotorOffset = false;
        else if (g == QLatin1String("stray"))
            in.polled = false;
        else
            QFAIL(qPrintable(g));
    }
    QCOMPARE(decoded(*edition, in), expected);
}

// Lines per turn from the table (0: 2500), four counts a line; the torque-direction bit folds
// the angle into 0..360.
void TestStatusDecoders::mechanicalAngle_data()
{
    QTest::addColumn<QStringList>("position"); // low word, high word
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("angle");
    QTest::newRow("quarter turn, bit clear") << QStringList{"09C4", "0000"} << 0 << 0 << "mechanical 270";
    QTest::newRow("quarter turn back, bit set") << QStringList{"F63C", "FFFF"} << 0 << 1 << "mechanical 270";
    QTest::newRow("quarter turn back, bit clear") << QStringList{"F63C", "FFFF"} << 0 << 0 << "mechanical 90";
    QTest::newRow("whole turns, bit clear") << QStringList{"0FA0", "0000"} << 1000 << 0 << "mechanical 360";
    QTest::newRow("eighth turn of 1000 lines, bit set") << QStringList{"01F4", "0000"} << 1000 << 1
                                                        << "mechanical 45";
}

void TestStatusDecoders::mechanicalAngle()
{
    QFETCH(QStringList, position);
    QFETCH(int, lines);
    QFETCH(int, direction);
    QFETCH(QString, angle);
    StatusInput in = input(ReplyLink::Usb, 9, 0x12A0, position + QStringList{"0000", "0000"});
    in.encoderLines = lines;
    in.directionBit = direction;
    const QStringList effects = decoded(Edition::singleAxis(), in);
    QVERIFY2(effects.contains(angle), qPrintable(effects.join(" | ")));
}

// A set value that the work mode (or, for the position, the reference 2) lets the user enter
// stays the user's: the field opens and the table keeps its value; otherwise the drive's
// value goes into the table and the closed field.
void TestStatusDecoders::setpointsFollowWorkMode_data()
{
    QTest::addColumn<int>("workMode");
    QTest::addColumn<int>("positionSource");
    QTest::addColumn<QStringList>("expected");
    const QStringList speedShown = {"store 12B0 1000", "shown 2 1000", "setpoint 2 1000", "repaint 2"};
    const QStringList speedOpen = {"open 2 12B0", "setpoint 2 1000", "repaint 2"};
    const QStringList currentShown = {"store 12B1 50", "shown 1 50", "setpoint 1 50", "repaint 1"};
    const QStringList currentOpen = {"open 1 12B1", "setpoint 1 50", "repaint 1"};
    const QStringList positionShown = {"store 12B2 -2", "shown 3 -2", "setpoint 3 -2", "repaint 3"};
    const QStringList positionOpen = {"open 3 12B2", "setpoint 3 -2", "repaint 3"};
    QTest::newRow("position loop") << 0 << 0 << speedShown + currentShown + positionShown;
    QTest::newRow("speed loop") << 1 << 0 << speedOpen + currentShown + positionShown;
    QTest::newRow("current loop") << 2 << 0 << speedOpen + currentOpen + positionShown;
    QTest::newRow("test current loop") << 6 << 0 << speedShown + currentOpen + positionShown;
    QTest::newRow("no mode shown, reference 2") << -1 << 2 << speedShown + currentShown + positionOpen;
}

void TestStatusDecoders::setpointsFollowWorkMode()
{
    QFETCH(int, workMode);
    QFETCH(int, positionSource);
    QFETCH(QStringList, expected);
    StatusInput in = input(ReplyLink::Hub, 2, 0x12B0, {"03E8", "0032", "FFFE", "FFFF"});
    in.workModeIndex = workMode;
    in.positionLoopSource = positionSource;
    QCOMPARE(decoded(Edition::singleAxis(), in), expected);
}

// Every read of every poll cycle that a status-block decoder takes: its reply, decoded from
// the register the decoder is told, stores only registers inside the read.
void TestStatusDecoders::readsStoreOnlyWhatTheyCover_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<int>("transport");
    for (const Edition *e : {&Edition::dualAxis(), &Edition::singleAxis()})
        for (int t = 0; t < 3; ++t)
            QTest::addRow("%s %s", e == &Edition::dualAxis() ? "two-axis" : "single-axis",
                          t == 0 ? "hub" : t == 1 ? "usb" : "usb-spi")
                << e << t;
}

void TestStatusDecoders::readsStoreOnlyWhatTheyCover()
{
    QFETCH(const Edition *, edition);
    QFETCH(int, transport);
    const linkprofile::LinkProfile &link = edition->link;
    const Transport t = Transport(transport);
    int blocks = 0;
    for (const linkprofile::PollRow &row : pollplan::plan(link, t)) {
        const linkprofile::StatusRead *read = link.statusRead(row.kind);
        if (!read)
            continue;
        ++blocks;
        const int first = link.address(row.first);
        QStringList words;
        for (int k = 0; k < row.count; ++k)
            words << QStringLiteral("00%1").arg(k + 1, 2, 16, QLatin1Char('0')).toUpper();
        const ReplyLink replyLink = t == Transport::Hub ? ReplyLink::Hub
                                  : t == Transport::Usb ? ReplyLink::Usb : ReplyLink::Spi;
        // The first register the table window tells the decoder, as it does.
        const int told = link.address(t == Transport::Hub ? read->first : read->firstDirect);
        const auto effects = link.statusDecoders->decode(input(replyLink, row.kind, told, words));
        int stored = 0;
        for (const statusdecode::StatusEffect &e : effects) {
            if (e.type != statusdecode::StatusEffect::Store)
                continue;
            ++stored;
            const int a = e.address.toInt(nullptr, 16);
            QVERIFY2(a >= first && a < first + row.count,
                     qPrintable(QStringLiteral("kind %1 read %2 x%3 stores %4")
                                    .arg(row.kind).arg(first, 0, 16).arg(row.count).arg(e.address)));
        }
        QVERIFY2(stored > 0, qPrintable(QStringLiteral("kind %1 stores nothing").arg(row.kind)));
    }
    QVERIFY(blocks > 0);
}

QTEST_MAIN(TestStatusDecoders)
#include "tst_statusdecoders.moc"
