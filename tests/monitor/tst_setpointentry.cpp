// The entry rules without widgets: register text by data type, what Enter does with a box's
// text, word order, register ranges, the work mode for the operation-mode dialog, and the
// list of writes that wait for the drive's echo.

#include "modbus.h"
#include "monitorwrites.h"
#include "refusalcount.h"
#include "writeledger.h"
#include "setpointentry.h"

#include <QtTest>

using setpointentry::EntryStep;

// Pins down the rules that turn an entry box's text into a register value, and the bookkeeping
// that ties each write to its outcome. The conversion tests are table driven: a `_data` slot fills
// rows and the slot of the same name runs once per row, each through a free function in
// `setpointentry` that keeps no state between calls. The two ledger tests at the end do depend on
// order: a write is entered with `expect`, its frame is marked with `sent`, and then an echo, a
// settlement, a deadline or `forget` ends it.
class TestSetpointEntry : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name, so a `_data` slot must keep the exact name of its test or
    // the test loses its rows.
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
    // Without a minus sign Int16 text becomes plain lower-case hex with no padding, so 300 is
    // "12c" and not "012c".
    QTest::newRow("Int16 300") << "Int16" << "300" << "12c";
    QTest::newRow("Int16 0") << "Int16" << "0" << "0";
    QTest::newRow("Int16 -1") << "Int16" << "-1" << "ffff";
    // Negative Int16 text is two's complement in four digits: 65536 - 200 = 65336, which is ff38.
    QTest::newRow("Int16 -200") << "Int16" << "-200" << "ff38";
    QTest::newRow("Int16 -256") << "Int16" << "-256" << "ff00";
    QTest::newRow("Int16 -32768") << "Int16" << "-32768" << "8000";
    // The minus sign alone picks the four-digit form, so "-0" gives "0000" where "0" gives "0".
    QTest::newRow("Int16 -0") << "Int16" << "-0" << "0000";
    QTest::newRow("Int16 junk") << "Int16" << "x1" << "0";
    // Int32 is padded to eight digits whatever its sign, which gives `lowWordFirst` two whole
    // words to swap.
    QTest::newRow("Int32 100000") << "Int32" << "100000" << "000186a0";
    QTest::newRow("Int32 -1") << "Int32" << "-1" << "ffffffff";
    QTest::newRow("Int32 -2147483648") << "Int32" << "-2147483648" << "80000000";
    QTest::newRow("Int32 2147483647") << "Int32" << "2147483647" << "7fffffff";
    QTest::newRow("Int32 -0") << "Int32" << "-0" << "00000000";
    QTest::newRow("Uint16 300") << "Uint16" << "300" << "12c";
    // Types other than Int16, Uint16 and Int32 pass through as typed, still decimal.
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
    // The step is carried as an int, so the table needs no metatype for the enum.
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
    // Only a Value step has text to send; for the other steps the `sent` cell is blank and is not
    // compared.
    if (entry.step == EntryStep::Value)
        QCOMPARE(setpointentry::decimalForm(entry.text), sent);
}

void TestSetpointEntry::lowWordFirst()
{
    // The two four-digit halves change places while the digits inside each keep their order: 0001
    // 86a0 becomes 86a0 0001.
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("000186a0")), QStringLiteral("86a00001"));
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("80000000")), QStringLiteral("00008000"));
    QCOMPARE(setpointentry::lowWordFirst(QStringLiteral("ffffffff")), QStringLiteral("ffffffff"));
}

void TestSetpointEntry::registerRange_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<qlonglong>("low");
    QTest::addColumn<qlonglong>("high");
    // QTest checks each cell against its column's exact type at run time, so the `ll` suffix is
    // needed: a plain int would not match qlonglong.
    QTest::newRow("Uint16") << "Uint16" << 0ll << 65535ll;
    QTest::newRow("Int16") << "Int16" << -32768ll << 32767ll;
    QTest::newRow("Int32") << "Int32" << -2147483648ll << 2147483647ll;
    // A type that isn't known gets the Int16 range, not an unlimited one.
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
    // A refused text leaves the value at 0, so callers must look at `ok` first: 0 is also a valid
    // entry.
    QTest::newRow("Int16 past top") << "Int16" << "32768" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 past bottom") << "Int16" << "-32769" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 exponent") << "Int16" << "1e5" << false << 0ll << "-32768 ~ 32767";
    // 12.5 lies between the limits but is still refused, with the same range message: only whole
    // decimal numbers pass.
    QTest::newRow("Int16 fraction") << "Int16" << "12.5" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Int16 letters") << "Int16" << "12a" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("Uint16 top") << "Uint16" << "65535" << true << 65535ll << "";
    QTest::newRow("Uint16 negative") << "Uint16" << "-5" << false << 0ll << "0 ~ 65535";
    QTest::newRow("Uint16 past top") << "Uint16" << "65536" << false << 0ll << "0 ~ 65535";
    QTest::newRow("Int32 top") << "Int32" << "2147483647" << true << 2147483647ll << "";
    QTest::newRow("Int32 bottom") << "Int32" << "-2147483648" << true << -2147483648ll << "";
    QTest::newRow("Int32 past top") << "Int32" << "2147483648" << false << 0ll << "-2147483648 ~ 2147483647";
    // Twenty digits overflow even a 64-bit integer, so this row covers text whose conversion
    // itself fails, not just a number past the limit.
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
    // Always four upper-case digits, unlike `decimalToHexByType`, which gives "12c" for the same
    // 300.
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
    // With the description hidden the value is read as hex: 0x13 is binary 1 0011, where the low
    // three bits give mode 3 and bit 4 gives direction 1.
    QTest::newRow("0013 hidden") << "0013" << false << "" << 3 << 1;
    QTest::newRow("0007 hidden") << "0007" << false << "" << 7 << 0;
    // 0x1F also has bit 3 set, yet the mode is 7 and not 15: that bit belongs to neither result.
    QTest::newRow("001F hidden") << "001F" << false << "" << 7 << 1;
    // With the description shown, the number before the colon counts: the mode comes from the
    // value text, the direction from the description. Text without a number gives 0.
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

namespace {
// The ids of the outcomes `ledger` tells, each with its fate, as they come.
struct Told : QObject
{
    explicit Told(WriteLedger &ledger)
    {
        // `this` as context ends the connection with this object. Declared after the ledger, it is
        // destroyed first, so the ledger can't call into a list that is gone.
        connect(&ledger, &WriteLedger::writeEnded, this, [this](const WriteOutcome &o) {
            // Outcomes with id 0 are left out, so the sizes checked in the tests count only
            // outcomes that name a write.
            if (o.id != 0)
                ids << qMakePair(o.id, o.fate);
        });
    }
    QList<QPair<int, WriteLedger::Fate>> ids;
};
} // namespace

// The monitor's writes are records of the ledger: each outcome names the write it ends, the
// one whose very frame the drive's echo answers.
void TestSetpointEntry::echoConfirmsOldestMatchingWrite()
{
    using Fate = WriteLedger::Fate;
    WriteLedger ledger;
    Told told(ledger);
    // The same frame bytes go to `expect`, `sent` and `answered`, as they are what links a record
    // to its echo.
    const QByteArray speed100 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100D, 100);
    const QByteArray speed200 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x100D, 200);
    const QByteArray positionA = modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("100A"),
                                                               QStringLiteral("86a00001"));
    const QByteArray positionB = modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("100A"),
                                                               QStringLiteral("00010000"));
    // Only the address is used, as the key under which the records are kept.
    int owner = 0;
    const int first100 = ledger.expect(&owner, 5, QStringLiteral("100D"), 100, speed100);
    const int then200 = ledger.expect(&owner, 5, QStringLiteral("100D"), 200, speed200);
    // A two-register write is entered with value 0; its real value is only in the frame.
    const int pairA = ledger.expect(&owner, 5, QStringLiteral("100A"), 0, positionA);
    const int pairB = ledger.expect(&owner, 5, QStringLiteral("100A"), 0, positionB);
    for (const QByteArray &frame : {speed100, speed200, positionA, positionB})
        ledger.sent(5, frame);

    // `answered` returns the sent frame that the echo was matched to; a single-register echo
    // repeats that frame in full.
    QCOMPARE(ledger.answered(5, speed100), speed100);
    QCOMPARE(ledger.answered(5, speed200), speed200);
    // A two-register echo carries no value, and may come in lower case.
    const QByteArray pairEcho = QByteArrayLiteral(":0110100A0002E3\r\n");
    // Both position writes share a register and get the same echo, so only the order of sending
    // tells them apart: the first echo must return positionA, the second positionB.
    QCOMPARE(ledger.answered(5, pairEcho.toLower()), positionA);
    QCOMPARE(ledger.answered(5, pairEcho), positionB);
    const QList<QPair<int, Fate>> expected{
        {first100, Fate::Confirmed}, {then200, Fate::Confirmed}, {pairA, Fate::Confirmed}, {pairB, Fate::Confirmed}};
    QCOMPARE(told.ids, expected);
    QCOMPARE(ledger.awaiting(), 0);

    // A failure ends a write of that writer and register; where the ledger saw the frame end,
    // that very write's, not another one of the register waiting behind it.
    const QByteArray limit25 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x106B, 25);
    const QByteArray other7 = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x106B, 7);
    // Only the write of 25 is entered; `other7` goes to the same register but has no record here.
    const int refused = ledger.expect(&owner, 6, QStringLiteral("106B"), 25, limit25);
    ledger.settle(5, QStringLiteral("106B"), Fate::GivenUp); // another writer's
    // The loop makes kLimit - 1 calls that must return false; the call after it is number kLimit
    // and returns true. With a limit of 3, that would be two false, then true.
    for (int i = 1; i < RefusalCount::kLimit; ++i)
        QVERIFY(!ledger.frameRefused(other7));
    QVERIFY(ledger.frameRefused(other7));
    ledger.settle(6, QStringLiteral("106B"), Fate::Refused); // the other window's write of 7
    // Still the four confirmations: neither the settlement for writer 5 nor the one that followed
    // the end of `other7` may use up the record of 25.
    QCOMPARE(told.ids.size(), 4);
    // `limit25` needs its own full count, although `other7` has just reached the limit on the same
    // register.
    for (int i = 1; i < RefusalCount::kLimit; ++i)
        QVERIFY(!ledger.frameRefused(limit25));
    QVERIFY(ledger.frameRefused(limit25));
    // The register is given in lower case here and must still match the record made with "106B".
    ledger.settle(6, QStringLiteral("106b"), Fate::Refused);
    QCOMPARE(told.ids.last(), qMakePair(refused, Fate::Refused));
}

// A write whose outcome never comes ends as given up at its deadline, once; one with no
// deadline waits on, and a window gone takes its records with it.
void TestSetpointEntry::writesExpire()
{
    WriteLedger ledger;
    Told told(ledger);
    int owner = 0;
    // The last argument is the deadline; the next call omits it, and that record must outlive this
    // one.
    const int late = ledger.expect(&owner, 6, QStringLiteral("106B"), 25, QByteArray(), 50);
    ledger.expect(&owner, 6, QStringLiteral("10E9"), 300);
    QCOMPARE(ledger.awaiting(), 2);
    // Nothing calls the ledger while it waits, so the expiry needs a running event loop. This
    // macro keeps processing events until the size is 1 or five seconds pass; a plain QCOMPARE
    // would fail at once.
    QTRY_COMPARE_WITH_TIMEOUT(told.ids.size(), 1, 5000);
    QCOMPARE(told.ids.first(), qMakePair(late, WriteLedger::Fate::GivenUp));
    QCOMPARE(ledger.awaiting(), 1);
    // `forget` drops the record without telling an outcome, which is why the list still holds one
    // entry at the end.
    ledger.forget(&owner);
    QCOMPARE(ledger.awaiting(), 0);
    // Its echo, later, is nobody's write.
    ledger.sent(6, modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x106B, 25));
    ledger.answered(6, modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x106B, 25));
    QCOMPARE(told.ids.size(), 1);
}

// Creates a QCoreApplication only: enough of an event loop for the deadline test, but a test that
// makes a widget could not run here.
QTEST_GUILESS_MAIN(TestSetpointEntry)
#include "tst_setpointentry.moc"
