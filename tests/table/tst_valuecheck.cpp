// Typed or loaded value text -> register word, or a refusal naming the range.
#include <QtTest>

#include "valuecheck.h"

using namespace paramvalue;

// Runs checkEntry over tables of type, method and text and checks both outcomes: text that fits
// gives a register word in upper-case hex and no message, other text gives a message and no word.
// Qt Test finds the private slots itself, calls the one ending in _data first and then its partner
// once for each row. The partner fetches the columns by name, so slot names, column names and
// column types have to stay in step. Many rows sit right at a type's limits, inside them in one
// table and just outside in the other.
class TestValueCheck : public QObject
{
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
};

void TestValueCheck::accepted_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    auto row = [](const char *t, const char *m, const char *text, const char *hex) {
        // The row is named after its inputs, so a failure shows which text caused it, and the
        // quotes keep blanks visible. newRow copies the name, so the temporary string may end with
        // this statement.
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 '%3'").arg(t, m, text)))
            << QString(t) << QString(m) << QString(text) << QString(hex);
    };
    row("Uint16", "D", "0", "0000");
    row("Uint16", "D", "65535", "FFFF");
    row("Uint16", "D", " 42 ", "002A");
    // A decimal point is fine while the value is whole: 12.0 is 12, or 000C, whereas refused_data
    // has 1.5 turned down.
    row("Uint16", "D", "12.0", "000C");
    row("Int16", "D", "-32768", "8000");
    row("Int16", "D", "32767", "7FFF");
    row("Int16", "D", "-1", "FFFF");
    row("Int16", "D", "-0", "0000");
    row("Uint32", "D", "0", "00000000");
    row("Uint32", "D", "4294967295", "FFFFFFFF");
    row("Uint32", "D", "2147483648", "80000000");
    row("Int32", "D", "-2147483648", "80000000");
    row("Int32", "D", "2147483647", "7FFFFFFF");
    row("Int32", "D", "-100000", "FFFE7960");
    row("Q15", "D", "-1", "8000");
    // Scaled by 2 to the 15th and rounded to the nearest step: 0.999969 * 32768 = 32766.98, which
    // gives 32767, or 7FFF.
    row("Q15", "D", "0.999969", "7FFF");
    row("Q15", "D", "0.5", "4000");
    row("Q15", "D", "-0.5", "C000");
    row("Q15", "D", "0", "0000");
    row("Q13", "D", "-4", "8000");
    row("Q13", "D", "3.99988", "7FFF");
    row("Q13", "D", "3.9", "7CCD");
    row("Q13", "D", "1", "2000");
    row("Q10", "D", "-32", "8000");
    row("Q10", "D", "31.999", "7FFF");
    row("Q10", "D", "0.3", "0133");
    // -31.5 * 1024 = -32256, held in 16 bits as 65536 - 32256 = 33280, or 8200.
    row("Q10", "D", "-31.5", "8200");
    row("Q0", "D", "-32768", "8000");
    row("Q0", "D", "32767", "7FFF");
    row("Q0", "D", "100", "0064");
    row("Q", "D", "-5", "FFFB");
    // Hex rows take the word's digits, at most the type's width.
    row("Uint16", "H", "A", "000A");
    row("Uint16", "H", "ffff", "FFFF");
    row("Uint16", "H", "001F", "001F");
    row("Int16", "H", "8000", "8000");
    row("Uint32", "H", "1F", "0000001F");
    row("Uint32", "H", "12345678", "12345678");
    row("Int32", "H", "FFFFFFFF", "FFFFFFFF");
    row("Q15", "H", "7fff", "7FFF");
    // With an empty method the text is read as hex digits, and the word comes out in upper case
    // however it was typed.
    row("Uint16", "", "0a0B", "0A0B");
}

void TestValueCheck::accepted()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, text);
    QFETCH(QString, hex);
    const EntryCheck c = checkEntry(type, method, text);
    QVERIFY2(c.ok, qPrintable(c.message));
    // An exact text match, so the zero padding to the type's width and the letter case count too.
    QCOMPARE(c.hex, hex);
    QVERIFY(c.message.isEmpty());
}

void TestValueCheck::refused_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("range"); // what the message must name
    auto row = [](const char *t, const char *m, const char *text, const char *range) {
        QTest::newRow(qPrintable(QStringLiteral("%1 %2 '%3'").arg(t, m, text)))
            << QString(t) << QString(m) << QString::fromUtf8(text) << QString::fromUtf8(range);
    };
    row("Uint16", "D", "-1", "0 ~ 65535");
    row("Uint16", "D", "65536", "0 ~ 65535");
    row("Uint16", "D", "70000", "0 ~ 65535");
    row("Uint16", "D", "1.5", "0 ~ 65535");
    row("Uint16", "D", "", "0 ~ 65535");
    row("Uint16", "D", "NaN", "0 ~ 65535");
    row("Uint16", "D", "inf", "0 ~ 65535");
    row("Uint16", "D", "abc", "0 ~ 65535");
    row("Uint16", "D", "12abc", "0 ~ 65535");
    row("Uint16", "D", "0x10", "0 ~ 65535");
    row("Uint16", "D", "1e30", "0 ~ 65535");
    row("Int16", "D", "-32769", "-32768 ~ 32767");
    row("Int16", "D", "32768", "-32768 ~ 32767");
    row("Int16", "D", "-0.5", "-32768 ~ 32767");
    row("Uint32", "D", "4294967296", "0 ~ 4294967295");
    row("Uint32", "D", "-1", "0 ~ 4294967295");
    row("Uint32", "D", "99999999999999999999", "0 ~ 4294967295");
    row("Int32", "D", "2147483648", "-2147483648 ~ 2147483647");
    row("Int32", "D", "-2147483649", "-2147483648 ~ 2147483647");
    // 1 * 32768 = 32768 is one step past 7FFF, so the range stops just short of 1 although -1
    // itself fits.
    row("Q15", "D", "1", "-1 ~ 0.999969");
    row("Q15", "D", "3.9", "-1 ~ 0.999969");
    row("Q15", "D", "-1.0001", "-1 ~ 0.999969");
    row("Q15", "D", "NaN", "-1 ~ 0.999969");
    row("Q13", "D", "4", "-4 ~ 3.99988");
    row("Q13", "D", "-4.001", "-4 ~ 3.99988");
    row("Q10", "D", "32", "-32 ~ 31.999");
    row("Q10", "D", "", "-32 ~ 31.999");
    row("Q0", "D", "32768", "-32768 ~ 32767");
    // Whole steps only: a fraction is refused, never rounded to the next step.
    row("Q0", "D", "1.5", "-32768 ~ 32767");
    row("Q0", "D", "-0.5", "-32768 ~ 32767");
    row("Q0", "D", "0.1", "-32768 ~ 32767");
    // A blank inside the number is no digit: "5 6" is not 56.
    row("Uint16", "D", "5 6", "0 ~ 65535");
    row("Int16", "D", "-5 6", "-32768 ~ 32767");
    row("Int32", "D", "5 6", "-2147483648 ~ 2147483647");
    row("Q0", "D", "5 6", "-32768 ~ 32767");
    row("Q13", "D", "1 .5", "-4 ~ 3.99988");
    row("Uint16", "H", "5 6", "0000 ~ FFFF");
    row("Uint16", "H", " ", "0000 ~ FFFF");
    // Hex rows: digits only, no more than the type's width, nothing empty.
    row("Uint16", "H", "1.5", "0000 ~ FFFF");
    row("Uint16", "H", "NaN", "0000 ~ FFFF");
    row("Uint16", "H", "", "0000 ~ FFFF");
    row("Uint16", "H", "12345", "0000 ~ FFFF");
    row("Uint16", "H", "-1", "0000 ~ FFFF");
    row("Uint16", "H", "G1", "0000 ~ FFFF");
    row("Uint32", "H", "123456789", "00000000 ~ FFFFFFFF");
    row("Uint32", "H", "", "00000000 ~ FFFFFFFF");
    // A type the table cannot convert from decimal.
    row("Q16", "D", "1", "Q16");
    row("Float", "D", "1", "Float");
}

void TestValueCheck::refused()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, text);
    QFETCH(QString, range);
    const EntryCheck c = checkEntry(type, method, text);
    QVERIFY2(!c.ok, qPrintable(c.hex));
    // A refusal must leave no word behind, so that a refused entry cannot be taken for a value.
    QVERIFY(c.hex.isEmpty());
    // Looks only for the range, or the type's name where it has no decimal range, so the wording
    // around it may change.
    QVERIFY2(c.message.contains(range), qPrintable(c.message));
}

// Sets up a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestValueCheck)
#include "tst_valuecheck.moc"
