// Value conversions between register text and table text, by data type.
#include <QtTest>

#include "valueconversion.h"
#include "workmodenames.h"

using namespace paramvalue;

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
    row("q15 minus half", "Q15", "D", "C000", "-0.5");
    row("q15 almost one", "Q15", "D", "7FFF", "0.999969");
    row("q15 smallest", "Q15", "D", "0001", "3.05176e-05");
    row("q13 one", "Q13", "D", "2000", "1");
    row("q13 top", "Q13", "D", "7FFF", "4");
    row("q10 negative", "Q10", "D", "8000", "-32");
    row("q0", "Q0", "D", "0064", "100");
    row("q0 top uses exponent", "Q0", "D", "7FFF", "3.277e+04");
    row("hex method unchanged", "Uint16", "H", "00FF", "00FF");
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
    row("int16 minus zero", "Int16", "-0", "0000");
    row("int32", "Int32", "100000", "000186a0");
    row("int32 negative", "Int32", "-100000", "fffe7960");
    row("int32 most negative", "Int32", "-2147483648", "80000000");
    row("uint32", "Uint32", "100000", "000186a0");
    row("q15 half", "Q15", "0.5", "4000");
    row("q15 minus half", "Q15", "-0.5", "c000");
    row("q15 truncates", "Q15", "0.1", "ccc");
    row("q15 negative truncates", "Q15", "-0.1", "f334");
    row("q13", "Q13", "-1", "e000");
    row("q10", "Q10", "2.5", "a00");
    row("q0 negative", "Q0", "-100", "ff9c");
    row("q0 minus zero", "Q0", "-0", "0000");
    row("int16 not a number", "Int16", "abc", "0");
    row("int32 not a number", "Int32", "abc", "00000000");
    row("uint16 negative writes 0", "Uint16", "-5", "0");
    row("uint32 negative writes 0", "Uint32", "-5", "00000000");
    row("uint32 too large writes 0", "Uint32", "4294967296", "00000000");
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
    QCOMPARE(downloadValueToHex("Uint32", decimal), hex.toLower());
}

void TestValueConversion::workModeFromWrite_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("raw low bits 5") << false << "0015" << "自动校对UVW线序";
    QTest::newRow("raw 8 is mode 0") << false << "0008" << "位置环";
    QTest::newRow("raw decimal-looking 10 is hex") << false << "10" << "位置环";
    // The choice texts of keys 3 to 5 differ from the modes' names: the mode written counts.
    QTest::newRow("choice 3") << true << "3:自动校对UVW线序" << "独立模式";
    QTest::newRow("choice 4") << true << "4:专用模式1" << "混合模式";
    QTest::newRow("choice 5") << true << "5:专用模式2" << "自动校对UVW线序";
    QTest::newRow("choice 0") << true << "0:位置环" << "位置环";
    QTest::newRow("choice 9 leaves label") << true << "9:其他" << "旧";
}

void TestValueConversion::workModeFromWrite()
{
    QFETCH(bool, shown);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QCOMPARE(workmode::labelForWrittenValue(shown, value, QStringLiteral("旧")), label);
}

void TestValueConversion::workModeIndex()
{
    const auto names = workmode::buildWorkModeNames();
    QCOMPARE(names.size(), 8);
    // A written choice key reads back as that very mode, not as the mode whose name its text has.
    for (int key : {3, 4, 5})
        QCOMPARE(workmode::currentWorkModeIndex(
                     names, workmode::labelForWrittenValue(true, QString::number(key) + ":x", "")),
                 key);
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("专用模式1")), -1);
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("位置环")), 0);
    QCOMPARE(workmode::currentWorkModeIndex(names, QStringLiteral("混合模式")), 4);
    QCOMPARE(workmode::currentWorkModeIndex(names, QString()), -1);
}

QTEST_APPLESS_MAIN(TestValueConversion)
#include "tst_valueconversion.moc"
