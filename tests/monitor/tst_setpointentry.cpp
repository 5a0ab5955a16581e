// The entry rules without widgets: register text by data type, what Enter does with a box's
// text, word order, register ranges, the work mode for the operation-mode dialog, and the
// list of writes that wait for the drive's echo.

#include "modbus.h"
#include "monitorwrites.h"
#include "setpointentry.h"

#include <QtTest>

using monitorwrites::AwaitedWrites;
using monitorwrites::Write;
using setpointentry::EntryStep;

class TestSetpointEntry : public QObject
{
    Q_OBJECT

private slots:
    void decimalToHexByType_data();
    void decimalToHexByType();
    void readEntry_data();
    void readEntry();
    void lowWordFirst();
    void registerRange_data();
    void registerRange();
    void checkTyped_data();
    void checkTyped();
    void registerHex4_data();
    void registerHex4();
    void workMode_data();
    void workMode();
    void echoConfirmsOldestMatchingWrite();
    void writesExpire();
};

void TestSetpointEntry::decimalToHexByType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("Int16 300") << "Int16" << "300" << "12c";
    QTest::newRow("Int16 0") << "Int16" << "0" << "0";
    QTest::newRow("Int16 -1") << "Int16" << "-1" << "ffff";
    QTest::newRow("Int16 -200") << "Int16" << "-200" << "ff38";
    QTest::newRow("Int16 -256") << "Int16" << "-256" << "ff00";
    QTest::newRow("Int16 -32768") << "Int16" << "-32768" << "8000";
    QTest::newRow("Int16 -0") << "Int16" << "-0" << "0000";
    QTest::newRow("Int16 junk") << "Int16" << "x1" << "0";
    QTest::newRow("Int32 100000") << "Int32" << "100000" << "000186a0";
    QTest::newRow("Int32 -1") << "Int32" << "-1" << "ffffffff";
    QTest::newRow("Int32 -2147483648") << "Int32" << "-2147483648" << "80000000";
    QTest::newRow("Int32 2147483647") << "Int32" << "2147483647" << "7fffffff";
    QTest::newRow("Int32 -0") << "Int32" << "-0" << "00000000";
    QTest::newRow("Uint16 300") << "Uint16" << "300" << "12c";
    QTest::newRow("Uint32 stays") << "Uint32" << "70000" << "70000";
    QTest::newRow("Q20 stays") << "Q20" << "1.5" << "1.5";
    QTest::newRow("other stays") << "ASCII" << "12" << "12";
}

void TestSetpointEntry::decimalToHexByType()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(setpointentry::decimalToHexByType(type, text), hex);
}

void TestSetpointEntry::readEntry_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("sent"); // decimal form of what goes out
    QTest::newRow("empty") << "" << int(EntryStep::Empty) << "";
    QTest::newRow("+") << "+" << int(EntryStep::SignOnly) << "";
    QTest::newRow("-") << "-" << int(EntryStep::SignOnly) << "";
    QTest::newRow("-0") << "-0" << int(EntryStep::Value) << "0";
    QTest::newRow("leading zeros") << "007" << int(EntryStep::Value) << "7";
    QTest::newRow("negative") << "-15" << int(EntryStep::Value) << "-15";
    QTest::newRow("plus sign") << "+25" << int(EntryStep::Value) << "25";
}

void TestSetpointEntry::readEntry()
{
    QFETCH(QString, boxText);
    QFETCH(int, step);
    QFETCH(QString, sent);
    const setpointentry::Entry entry = setpointentry::readEntry(boxText);
    QCOMPARE(int(entry.step), step);
    if (entry.step == EntryStep::Value)
        QCOMPARE(setpointentry::decimalForm(entry.text), sent);
}

void TestSetpointEntry::lowWordFirst()
{
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("000186a0")), QStringLiteral("86a00001"));
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("80000000")), QStringLiteral("00008000"));
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("ffffffff")), QStringLiteral("ffffffff"));
}

void TestSetpointEntry::registerRange_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qlonglong>("low");
    QTest::addColumn<qlonglong>("high");
    QTest::newRow("Uint16") << "Uint16" << 0ll << 65535ll;
    QTest::newRow("Int16") << "Int16" << -32768ll << 32767ll;
    QTest::newRow("Int32") << "Int32" << -2147483648ll << 2147483647ll;
    QTest::newRow("unknown") << "" << -32768ll << 32767ll;
}

void TestSetpointEntry::registerRange()
{
    QFETCH(QString, type);
    QFETCH(qlonglong, low);
    QFETCH(qlonglong, high);
    const setpointentry::Range range = setpointentry::registerRange(type);
    QCOMPARE(range.low, low);
    QCOMPARE(range.high, high);
}

void TestSetpointEntry::checkTyped_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("range"); // what a refusal names
    QTest::newRow("Int16 top") << "Int16" << "32767" << true << 32767ll << "";
    QTest::newRow("Int16 bottom") << "Int16" << "-32768" << true << -32768ll << "";
    QTest::newRow("Int16 -1") << "Int16" << "-1" << true << -1ll << "";
    QTest::newRow("Int16 past top") << "Int16" << "32768" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 past bottom") << "Int16" << "-32769" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 exponent") << "Int16" << "1e5" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 fraction") << "Int16" << "12.5" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 letters") << "Int16" << "12a" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Uint16 top") << "Uint16" << "65535" << true << 65535ll << "";
    QTest::newRow("Uint16 negative") << "Uint16" << "-5" << false << 0ll << "0 ~ 65535";
    QTest::newRow("Uint16 past top") << "Uint16" << "65536" << false << 0ll << "0 ~ 65535";
    QTest::newRow("Int32 top") << "Int32" << "2147483647" << true << 2147483647ll << "";
    QTest::newRow("Int32 bottom") << "Int32" << "-2147483648" << true << -2147483648ll << "";
    QTest::newRow("Int32 past top") << "Int32" << "2147483648" << false << 0ll << "-2147483648 ~ 2147483647";
    QTest::newRow("Int32 far past") << "Int32" << "99999999999999999999" << false << 0ll << "-2147483648 ~ 2147483647";
}

void TestSetpointEntry::checkTyped()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qlonglong, value);
    QFETCH(QString, range);
    const setpointentry::TypedValue typed = setpointentry::checkTyped(type, text);
    QCOMPARE(typed.ok, ok);
    QCOMPARE(typed.value, value);
    if (ok)
        QVERIFY(typed.message.isEmpty());
    else
        QVERIFY2(typed.message.contains(range), qPrintable(typed.message));
}

void TestSetpointEntry::registerHex4_data()
{
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("hex");
    QTest::newRow("300") << 300ll << "012C";
    QTest::newRow("-200") << -200ll << "FF38";
    QTest::newRow("65535") << 65535ll << "FFFF";
    QTest::newRow("0") << 0ll << "0000";
}

void TestSetpointEntry::registerHex4()
{
    QFETCH(qlonglong, value);
    QFETCH(QString, hex);
    QCOMPARE(setpointentry::registerHex4(value), hex);
}

void TestSetpointEntry::workMode_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("descriptionShown");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("direction");
    QTest::newRow("0013 hidden") << "0013" << false << "" << 3 << 1;
    QTest::newRow("0007 hidden") << "0007" << false << "" << 7 << 0;
    QTest::newRow("001F hidden") << "001F" << false << "" << 7 << 1;
    QTest::newRow("shown") << "2:速度模式" << true << "1:反转" << 2 << 1;
    QTest::newRow("shown, no numbers") << "速度" << true << "" << 0 << 0;
}

void TestSetpointEntry::workMode()
{
    QFETCH(QString, value);
    QFETCH(bool, descriptionShown);
    QFETCH(QString, description);
    QFETCH(int, mode);
    QFETCH(int, direction);
    const setpointentry::WorkModeChoice choice = setpointentry::workModeFromTable(value, descriptionShown, description);
    QCOMPARE(choice.mode, mode);
    QCOMPARE(choice.direction, direction);
}

static Write written(int field, const QByteArray &frame, qint64 at = 0)
{
    Write w;
    w.field = field;
    w.echo = monitorwrites::echoOf(frame);
    w.sentAtMs = at;
    return w;
}

void TestSetpointEntry::echoConfirmsOldestMatchingWrite()
{
    AwaitedWrites awaited;
    const QByteArray speed100 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100D, 100);
    const QByteArray speed200 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100D, 200);
    const QByteArray positionA = modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("100A"),
                                                               QStringLiteral("86a00001"));
    const QByteArray positionB = modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("100A"),
                                                               QStringLiteral("00010000"));
    awaited.add(written(2, speed100));
    awaited.add(written(2, speed200));
    awaited.add(written(3, positionA, 1));
    awaited.add(written(3, positionB, 2));

    // An echo of another register or value confirms nothing.
    Write w;
    QVERIFY(!awaited.take(modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100D, 300), &w));
    QVERIFY(!awaited.take(modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100F, 100), &w));
    QVERIFY(!awaited.take(modbus::buildWriteSingleFrame(QStringLiteral("02"), 0x100D, 100), &w));
    QCOMPARE(awaited.size(), 4);

    // The later write of the same box waits on; it is not replaced.
    QVERIFY(awaited.take(speed200, &w));
    QCOMPARE(w.echo, monitorwrites::echoOf(speed200));
    QVERIFY(awaited.take(speed100, &w));
    QCOMPARE(w.field, 2);

    // A two-register echo carries no value: the oldest write of the pair is confirmed first;
    // a drive may echo its hex digits in lower case.
    const QByteArray pairEcho = QByteArrayLiteral(":0110100A0002E3\r\n");
    QVERIFY(awaited.take(pairEcho.toLower(), &w));
    QCOMPARE(w.sentAtMs, qint64(1));
    QVERIFY(awaited.take(pairEcho, &w));
    QCOMPARE(w.sentAtMs, qint64(2));
    QVERIFY(awaited.isEmpty());
    QVERIFY(!awaited.take(QByteArrayLiteral(":01"), &w));
}

void TestSetpointEntry::writesExpire()
{
    AwaitedWrites awaited;
    awaited.add(written(7, modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x106B, 25), 1000));
    awaited.add(written(9, modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x10E9, 300), 3000));
    QVERIFY(awaited.takeExpired(1000 + AwaitedWrites::EchoTimeoutMs - 1).isEmpty());
    const QVector<Write> first = awaited.takeExpired(1000 + AwaitedWrites::EchoTimeoutMs);
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().field, 7);
    const QVector<Write> rest = awaited.takeAll();
    QCOMPARE(rest.size(), 1);
    QCOMPARE(rest.first().field, 9);
    QVERIFY(awaited.isEmpty());
}

QTEST_GUILESS_MAIN(TestSetpointEntry)
#include "tst_setpointentry.moc"
