// Value conversions between register text and table text, by data type.
#include <QtTest>

#include <cmath>

#include "dualaxis_registers.h"
#include "singleaxis_registers.h"
#include "valuecheck.h"
#include "valueconversion.h"
#include "workmodenames.h"

using namespace paramvalue;

namespace {

// Significant digits of a decimal text: "0.0003662" has 4, "3.277e+04" 4, "32765" 5.
int significantDigits(const QString &text)
{
    // The exponent only moves the point, so it is cut off before counting. "0.0003662" becomes
    // "00003662", and skipping its four leading zeros leaves 4. Zeros at the end do count: "100"
    // has 3 digits, while "0" has none.
    QString mantissa = text.section(QLatin1Char('e'), 0, 0);
    mantissa.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    int lead = 0;
    while (lead < mantissa.size() && mantissa.at(lead) == QLatin1Char('0'))
        ++lead;
    return mantissa.size() - lead;
}

} // namespace

// Checks the path of a value in both directions: registerHexToDisplay turns a register word into
// table text, downloadValueToHex turns text into a word, and padHexTo4 fills a short word up. The
// sweep in unchangedValueRoundTrips ties display to checkEntry, so a change in how values are
// shown can fail there even when the fixed rows still pass. The last two tests follow a written
// work mode to its label and from the label back to its index.
class TestValueConversion : public QObject
{
    Q_OBJECT

private slots:
    void display_data();
    void display();
    void toRegister_data();
    void toRegister();
    void padHex_data();
    void padHex();
    void uint32RoundTrip_data();
    void uint32RoundTrip();
    void unchangedValueRoundTrips_data();
    void unchangedValueRoundTrips();
    void workModeFromWrite_data();
    void workModeFromWrite();
    void workModeIndex();
};

void TestValueConversion::display_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("shown");
    auto row = [](const char *name, const char *t, const char *m, const char *h, const char *s) {
        QTest::newRow(name) << QString(t) << QString(m) << QString(h) << QString(s);
    };
    row("uint16", "Uint16", "D", "00FF", "255");
    row("int16 negative", "Int16", "D", "FF38", "-200");
    row("int16 most negative", "Int16", "D", "8000", "-32768");
    row("int16 most positive", "Int16", "D", "7FFF", "32767");
    row("int32 -1", "Int32", "D", "FFFFFFFF", "-1");
    row("int32 -100000", "Int32", "D", "FFFE7960", "-100000");
    row("int32 most negative", "Int32", "D", "80000000", "-2147483648");
    row("uint32", "Uint32", "D", "000186A0", "100000");
    row("q15 half", "Q15", "D", "4000", "0.5");
    // C000 is 49152, which as a signed word is 49152 - 65536 = -16384, and -16384 / 32768 = -0.5.
    row("q15 minus half", "Q15", "D", "C000", "-0.5");
    row("q15 almost one", "Q15", "D", "7FFF", "0.999969");
    // Small values in plain decimals, as every other row shows them, with the digits that
    // name the word.
    row("q15 smallest", "Q15", "D", "0001", "0.0000305176");
    row("q15 smallest negative", "Q15", "D", "FFFF", "-0.0000305176");
    row("q15 small", "Q15", "D", "0003", "0.0000915527");
    row("q14 smallest", "Q14", "D", "0001", "0.00006104");
    row("q13 one", "Q13", "D", "2000", "1");
    // The top words need more digits: the short forms "4" and "3.277e+04" lie past the type.
    row("q13 top gets its digits", "Q13", "D", "7FFF", "3.9999");
    row("q10 negative", "Q10", "D", "8000", "-32");
    row("q0", "Q0", "D", "0064", "100");
    row("q0 top gets its digits", "Q0", "D", "7FFF", "32767");
    row("q10 top gets its digits", "Q10", "D", "7FFF", "31.999");
    // Where the short form would come back as another word, as many digits as it takes.
    row("q0 below top gets its digits", "Q0", "D", "7FFD", "32765");
    row("q13 below top gets its digits", "Q13", "D", "7FFD", "3.9996");
    row("q13 smallest", "Q13", "D", "0001", "0.0001221");
    row("q13 bottom", "Q13", "D", "8000", "-4");
    row("hex method unchanged", "Uint16", "H", "00FF", "00FF");
    // The sign is taken from the first digit present, not from bit 15: F38 is 3896, its top bit is
    // set, and 3896 - 4096 = -200. Filling it up with a zero first would show 3896 instead.
    row("short text keeps its sign digit", "Int16", "D", "F38", "-200");
    row("lower case accepted", "Int16", "D", "ff38", "-200");
    row("q above 15 passes through", "Q16", "D", "1234", "1234");
    row("unknown type passes through", "Float", "D", "1234", "1234");
    row("not hex shows 0", "Uint16", "D", "zz", "0");
    row("bare Q is Q0", "Q", "D", "0010", "16");
}

void TestValueConversion::display()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, hex);
    QFETCH(QString, shown);
    QCOMPARE(registerHexToDisplay(type, method, hex), shown);
}

// Unlike checkEntry, downloadValueToHex does not refuse a number outside the type's range but
// holds it at the nearest limit, and text that is no number becomes zero. The expected words are
// lower case, and the 16-bit ones may be shorter than four digits, as 1f4 is, while the 32-bit
// ones have all eight.
void TestValueConversion::toRegister_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    auto row = [](const char *name, const char *t, const char *x, const char *h) {
        QTest::newRow(name) << QString(t) << QString(x) << QString(h);
    };
    row("uint16", "Uint16", "500", "1f4");
    row("int16 negative", "Int16", "-200", "ff38");
    row("int16 most negative", "Int16", "-32768", "8000");
    // A minus sign before zero gives the full "0000", while text that is no number gives a single
    // "0" for the same type. The comparison is on the exact text, so the two are kept apart.
    row("int16 minus zero", "Int16", "-0", "0000");
    row("int32", "Int32", "100000", "000186a0");
    row("int32 negative", "Int32", "-100000", "fffe7960");
    row("int32 most negative", "Int32", "-2147483648", "80000000");
    row("uint32", "Uint32", "100000", "000186a0");
    row("q15 half", "Q15", "0.5", "4000");
    row("q15 minus half", "Q15", "-0.5", "c000");
    // 0.1 * 32768 = 3276.8 goes to 3277, or ccd; cutting off the fraction would give ccc.
    row("q15 rounds to the nearest step", "Q15", "0.1", "ccd");
    row("q15 negative rounds to the nearest step", "Q15", "-0.1", "f333");
    row("q15 one stops at the top", "Q15", "1", "7fff");
    row("q15 minus one", "Q15", "-1", "8000");
    row("q13 shown top stops at the top", "Q13", "4", "7fff");
    row("q13 above range stops at the top", "Q13", "5", "7fff");
    row("q13 below range stops at the bottom", "Q13", "-5", "8000");
    // 3.277e+04 is 32770, three steps above 32767, so it is held at the top.
    row("q0 shown top", "Q0", "3.277e+04", "7fff");
    row("q0 huge stops at the top", "Q0", "1e9", "7fff");
    // -2.5 goes to -3, and 65536 - 3 = 65533 is fffd.
    row("q0 half rounds away from zero", "Q0", "-2.5", "fffd");
    row("q0 not a number", "Q0", "abc", "0");
    row("int16 above range stops at the top", "Int16", "40000", "7fff");
    row("int16 below range stops at the bottom", "Int16", "-40000", "8000");
    row("int16 fraction rounds", "Int16", "-1.6", "fffe");
    row("uint16 above range stops at the top", "Uint16", "70000", "ffff");
    row("uint16 fraction rounds", "Uint16", "1.6", "2");
    row("int32 above range stops at the top", "Int32", "3000000000", "7fffffff");
    row("int32 below range stops at the bottom", "Int32", "-3000000000", "80000000");
    row("q13", "Q13", "-1", "e000");
    row("q10", "Q10", "2.5", "a00");
    row("q0 negative", "Q0", "-100", "ff9c");
    row("q0 minus zero", "Q0", "-0", "0000");
    row("int16 not a number", "Int16", "abc", "0");
    row("int32 not a number", "Int32", "abc", "00000000");
    row("uint16 negative writes 0", "Uint16", "-5", "0");
    row("uint32 negative writes 0", "Uint32", "-5", "00000000");
    row("uint32 too large stops at the top", "Uint32", "4294967296", "ffffffff");
    row("q above 15 unchanged", "Q16", "1.5", "1.5");
    row("unknown type unchanged", "Text", "abc", "abc");
}

void TestValueConversion::toRegister()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(downloadValueToHex(type, text), hex);
}

void TestValueConversion::padHex_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("one") << "f" << "000f";
    QTest::newRow("two") << "1f" << "001f";
    QTest::newRow("three") << "1f4" << "01f4";
    QTest::newRow("four") << "ff38" << "ff38";
    // Padding only adds zeros in front: a longer text is not cut, and an empty one stays empty
    // instead of turning into a zero word.
    QTest::newRow("five") << "11170" << "11170";
    QTest::newRow("empty") << "" << "";
}

void TestValueConversion::padHex()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(padHexTo4(in), out);
}

void TestValueConversion::uint32RoundTrip_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("decimal");
    // The first value that no longer fits a signed 32-bit integer; handled as signed it would show
    // as -2147483648. The "below" row stands on the other side of that border.
    QTest::newRow("lowest high value") << "80000000" << "2147483648";
    QTest::newRow("middle") << "C0000001" << "3221225473";
    QTest::newRow("highest") << "FFFFFFFF" << "4294967295";
    QTest::newRow("below") << "7FFFFFFF" << "2147483647";
}

void TestValueConversion::uint32RoundTrip()
{
    QFETCH(QString, hex);
    QFETCH(QString, decimal);
    QCOMPARE(registerHexToDisplay("Uint32", "D", hex), decimal);
    // The word is written in lower case, so the expected text is lowered as well.
    QCOMPARE(downloadValueToHex("Uint32", decimal), hex.toLower());
}

void TestValueConversion::unchangedValueRoundTrips_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<quint32>("stride"); // 1: every 16-bit word
    // The u suffix is needed: a row value must have exactly its column's type, and a plain 1 would
    // be an int where quint32 is declared.
    for (const char *t : {"Uint16", "Int16", "Q"})
        QTest::newRow(t) << QString(t) << 1u;
    for (int n = 0; n <= 15; ++n)
        QTest::newRow(qPrintable(QStringLiteral("Q%1").arg(n))) << QStringLiteral("Q%1").arg(n) << 1u;
    // 32-bit: a prime stride through the whole range, and the words around every limit.
    QTest::newRow("Uint32") << "Uint32" << 65521u;
    QTest::newRow("Int32") << "Int32" << 65521u;
}

// A value shown from the drive and written back unedited gives the drive the same word. A Q
// value is shown in the short form (four significant digits, six for Q15) wherever that form
// itself converts back to the word, and with the fewest digits that do elsewhere; a form past
// the type's range does not convert back, it is refused.
void TestValueConversion::unchangedValueRoundTrips()
{
    QFETCH(QString, type);
    QFETCH(quint32, stride);
    const bool wide = type.endsWith(QLatin1String("32"));
    const int n = fractionBits(type);
    QVector<quint32> words;
    if (wide) {
        // The counter is 64 bits wide because a quint32 could never exceed the limit and the loop
        // would not end. With a stride of 65521, which is 65536 - 15, the low half of the word
        // moves down by 15 at each step, so both halves vary over some 65,500 words.
        for (quint64 w = 0; w <= 0xFFFFFFFFull; w += stride)
            words << quint32(w);
        for (quint32 edge : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x0000FFFFu, 0x00010000u})
            for (int d = -2; d <= 2; ++d)
                words << edge + quint32(d);
    } else {
        for (quint32 w = 0; w <= 0xFFFF; w += stride)
            words << w;
    }
    // All words of a type are checked before the test fails, so a failure reports the total. One
    // word can add to changed more than once, as three checks share that counter; longer counts
    // the words whose short form was not enough.
    int changed = 0, longer = 0;
    for (const quint32 w : qAsConst(words)) {
        const QString hex = QStringLiteral("%1").arg(w, wide ? 8 : 4, 16, QLatin1Char('0')).toUpper();
        const QString shown = registerHexToDisplay(type, QStringLiteral("D"), hex);
        // Typed back as it is shown, the text names the word itself: nothing held at a limit.
        const EntryCheck back = checkEntry(type, QStringLiteral("D"), shown);
        // The increment runs only on a mismatch, and the limit of five silences the warnings, not
        // the count. checkEntry is used for the way back since downloadValueToHex would hide a
        // loss: for Q13 7FFF, the text "4" also ends up as 7fff there.
        if (back.hex != hex && ++changed <= 5)
            qWarning() << type << hex << "shows" << shown << "and writes" << back.hex << back.message;
        // Types without fraction bits have no short form, so the round trip above is their whole
        // check.
        if (n < 0)
            continue;
        // Reads the 16 bits as signed, so C000 becomes -16384. The magnitude is then taken as a
        // double, where the 32768 of word 8000 fits.
        const qint16 s = qint16(quint16(w));
        QString part = QString::number(std::abs(double(s)) / std::pow(2.0, n), 'g', n == 15 ? 6 : 4);
        if (s < 0)
            part.prepend(QLatin1Char('-'));
        // A refused text gives an empty word, which never equals hex, so a form past the range
        // counts as not exact.
        auto writes = [&](const QString &text) { return checkEntry(type, QStringLiteral("D"), text).hex; };
        const bool partExact = writes(part) == hex;
        // The short form's value, in plain decimals: never in exponent form.
        if (shown.contains(QLatin1Char('e')) && ++changed <= 5)
            qWarning() << type << hex << "shows" << shown << "in exponent form";
        // Compared as numbers because part may be in exponent form: Q15 word 0001 is shown as
        // "0.0000305176" while part is "3.05176e-05".
        bool fewest = shown.toDouble() == part.toDouble();
        if (!partExact) {
            // More digits than the short form, and one digit fewer would not do.
            const int digits = significantDigits(shown);
            // Q13 word 7FFF is 3.99988 and shows as "3.9999", five digits. With four it becomes
            // "4", which is refused, so five are the fewest. Were the shorter text to give the
            // same word, the display would carry a digit too many.
            QString fewer = QString::number(std::abs(double(s)) / std::pow(2.0, n), 'g', digits - 1);
            if (s < 0)
                fewer.prepend(QLatin1Char('-'));
            fewest = digits > (n == 15 ? 6 : 4) && writes(fewer) != hex;
        }
        if (!fewest && ++changed <= 5)
            qWarning() << type << hex << "shows" << shown << "where the short form is" << part;
        longer += !partExact;
    }
    QCOMPARE(changed, 0);
    // Q15's six digits always suffice.
    if (n == 15)
        QCOMPARE(longer, 0);
}

void TestValueConversion::workModeFromWrite_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    // A raw word gives its mode in the low three bits: 0015 is binary 10101, which leaves 101, or
    // 5.
    QTest::newRow("raw low bits 5") << false << false << "0015" << "自动校对UVW线序";
    QTest::newRow("raw 8 is mode 0") << false << false << "0008" << "位置环";
    // Read as hex, 10 is 16 and its low three bits are 0; read as decimal it would be mode 2.
    QTest::newRow("raw decimal-looking 10 is hex") << false << false << "10" << "位置环";
    // The choice texts of keys 3 to 5 differ from the modes' names: the mode written counts.
    QTest::newRow("choice 3") << false << true << "3:自动校对UVW线序" << "独立模式";
    QTest::newRow("choice 4") << false << true << "4:专用模式1" << "混合模式";
    QTest::newRow("choice 5") << false << true << "5:专用模式2" << "自动校对UVW线序";
    QTest::newRow("choice 0") << false << true << "0:位置环" << "位置环";
    // A choice key is not cut down to three bits as a raw word is, which would make 9 mode 1. A
    // key without a mode keeps the label passed in.
    QTest::newRow("choice 9 leaves label") << false << true << "9:其他" << "旧";
    // The single-axis drive names its modes one way in both forms.
    QTest::newRow("single raw 4") << true << false << "0004" << "专用模式1";
    QTest::newRow("single raw 5") << true << false << "0005" << "专用模式2";
    QTest::newRow("single raw B is mode 3") << true << false << "000B" << "自动校对UVW线序";
    QTest::newRow("single choice 4") << true << true << "4:专用模式1" << "专用模式1";
    QTest::newRow("single choice 9 leaves label") << true << true << "9:其他" << "旧";
}

void TestValueConversion::workModeFromWrite()
{
    QFETCH(bool, single);
    QFETCH(bool, shown);
    QFETCH(QString, value);
    QFETCH(QString, label);
    // The names come from the chosen drive's own table, which is why "4:专用模式1" gives a different
    // label for each drive.
    const TableRegisters registers = single ? singleaxis::tableRegisters() : dualaxis::tableRegisters();
    QCOMPARE(workmode::labelForWrittenValue(shown, value, QStringLiteral("旧"), registers.workModeNames), label);
}

void TestValueConversion::workModeIndex()
{
    const auto names = workmode::buildWorkModeNames();
    // One name for each value that three bits can hold, 0 to 7, with the position in the list
    // being the mode number.
    QCOMPARE(names.size(), 8);
    // A written choice key reads back as that very mode, not as the mode whose name its text has.
    for (int key : {3, 4, 5})
        QCOMPARE(workmode::currentWorkModeIndex(
                     names, workmode::labelForWrittenValue(true, QString::number(key) + ":x", "")),
                 key);
    // This text appears in a dual-axis choice but names no mode in this list, so the lookup gives
    // -1, just as it does for an empty label.
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("专用模式1")), -1);
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("位置环")), 0);
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("混合模式")), 4);
    QCOMPARE(workmode::currentWorkModeIndex(names, QString()), -1);
}

// No application object is created here, so code run by these tests must not depend on one.
QTEST_APPLESS_MAIN(TestValueConversion)
#include "tst_valueconversion.moc"
