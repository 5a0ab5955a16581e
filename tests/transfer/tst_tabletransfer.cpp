// The read's block arithmetic, the reply words of a block and the encoding of download rows.

#include "tabletransfer.h"
#include "valueconversion.h"

#include <QtTest>

using namespace tabletransfer;

class TestTableTransfer : public QObject
{
    Q_OBJECT

private slots:
    void blocks_data();
    void blocks();
    void shortBlockAsksForItsRest();
    void blockWordsCheckTheReply_data();
    void blockWordsCheckTheReply();
    void rowEncoding_data();
    void rowEncoding();
    void readRowWritesItsWordBack_data();
    void readRowWritesItsWordBack();
    void writeEcho_data();
    void writeEcho();
};

void TestTableTransfer::blocks_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<bool>("last32");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("whole");
    QTest::addColumn<int>("rest");
    QTest::newRow("1000-10FF, 16-bit last: whole blocks only") << 0x10FF << false << 256 << 16 << 0;
    QTest::newRow("32-bit last row reads its second register") << 0x10FF << true << 257 << 16 << 1;
    QTest::newRow("short block") << 0x1013 << false << 20 << 1 << 4;
    QTest::newRow("32-bit last row closing a block") << 0x100E << true << 16 << 1 << 0;
}

void TestTableTransfer::blocks()
{
    QFETCH(int, max);
    QFETCH(bool, last32);
    QFETCH(int, count);
    QFETCH(int, whole);
    QFETCH(int, rest);
    const ReadPlan plan = planRead(0x1000, max, last32, 16);
    QCOMPARE(plan.count, count);
    QCOMPARE(plan.whole, whole);
    QCOMPARE(plan.rest, rest);
    for (int k = 0; k < whole; ++k) {
        const BlockStep step = stepFor(plan, k);
        QCOMPARE(step.action, BlockStep::Send);
        QCOMPARE(step.address, 0x1000 + 16 * k);
        QCOMPARE(step.registers, 16);
        QVERIFY(!step.last);
    }
    // A whole number of blocks ends with no request for a short block.
    QCOMPARE(stepFor(plan, whole).action, rest ? BlockStep::Send : BlockStep::Finish);
    QCOMPARE(stepFor(plan, whole + 1).action, BlockStep::Nothing);
}

void TestTableTransfer::shortBlockAsksForItsRest()
{
    const ReadPlan plan = planRead(0x1000, 0x1013, false, 16);
    const BlockStep hub = stepFor(plan, 1);
    QVERIFY(hub.last);
    QCOMPARE(hub.address, 0x1010);
    QCOMPARE(hub.registers, 4);
    QCOMPARE(hub.placed, 4);
    // The direct links ask for one more and place the rest.
    const BlockStep direct = stepFor(plan, 1, 1);
    QCOMPARE(direct.registers, 5);
    QCOMPARE(direct.placed, 4);
}

void TestTableTransfer::blockWordsCheckTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("registers");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("two words") << QByteArray(":010304000aff01F1\r\n") << 2 << QStringList{"000A", "FF01"};
    QTest::newRow("exception reply") << QByteArray(":018302FA\r\n") << 2 << QStringList();
    QTest::newRow("fewer words than asked") << QByteArray(":010302000AF0\r\n") << 2 << QStringList();
    QTest::newRow("write echo") << QByteArray(":01061000000AE5\r\n") << 1 << QStringList();
    QTest::newRow("not hex") << QByteArray(":0103040G0A0001F1\r\n") << 2 << QStringList();
}

void TestTableTransfer::blockWordsCheckTheReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, registers);
    QFETCH(QStringList, words);
    QCOMPARE(QStringList(blockWords(reply, registers).toList()), words);
}

void TestTableTransfer::rowEncoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("two");
    QTest::addColumn<QString>("value");
    QTest::newRow("Uint16 decimal") << "300" << "Uint16" << "D" << false << "012C";
    QTest::newRow("Int16 negative") << "-1" << "Int16" << "D" << false << "FFFF";
    QTest::newRow("Uint16 hex as written") << "1a" << "Uint16" << "H" << false << "001A";
    QTest::newRow("Uint32 hex: low word first") << "0001E240" << "Uint32" << "H" << true << "E2400001";
    QTest::newRow("Uint32 decimal") << "123456" << "Uint32" << "D" << true << "E2400001";
    QTest::newRow("Int32 decimal negative") << "-2" << "Int32" << "D" << true << "FFFEFFFF";
    // Shown in hex, an Int32 is downloaded from its hex text.
    QTest::newRow("Int32 hex") << "0001E240" << "Int32" << "H" << true << "E2400001";
}

void TestTableTransfer::rowEncoding()
{
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(bool, two);
    QFETCH(QString, value);
    const RowWrite row = encodeRow(QStringLiteral("1070"), text, type, method);
    QVERIFY(row.valid);
    QCOMPARE(row.address, 0x1070);
    QCOMPARE(row.twoRegisters, two);
    QCOMPARE(row.value, value);
}

void TestTableTransfer::readRowWritesItsWordBack_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("stride"); // through the 16-bit words; 32-bit types pair them
    const QStringList types{"Uint16", "Int16", "Q",   "Q0",  "Q8",  "Q10",    "Q12",  "Q13",
                            "Q14",    "Q15",   "Q16", "Uint32", "Int32", "Float"};
    for (const QString &type : types) {
        for (const char *method : {"D", "H", ""}) {
            const bool converted = QLatin1String(method) == QLatin1String("D") && !type.endsWith(QLatin1String("32"));
            QTest::newRow(qPrintable(type + QLatin1Char(' ') + QLatin1String(method)))
                << type << QString(method) << (converted ? 1 : 251);
        }
    }
}

// A row as the whole-table read leaves it, downloaded unedited, writes the word it was read
// from, for every data type and display method.
void TestTableTransfer::readRowWritesItsWordBack()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(int, stride);
    const bool wide = type.endsWith(QLatin1String("32"));
    int wrong = 0;
    for (int w = 0; w <= 0xFFFF; w += stride) {
        // 32-bit rows: low words near every limit paired with a sweep of high words.
        const QString low = hex4(wide ? 0xFFFF - w : w);
        const QString word = wide ? hex4(w ^ 0x8000) + low : low;
        const QString shown = paramvalue::registerHexToDisplay(type, method, word);
        const RowWrite row = encodeRow(QStringLiteral("10FC"), shown, type, method);
        const QString expected = wide ? word.mid(4) + word.left(4) : word;
        if ((!row.valid || row.value != expected) && ++wrong <= 5)
            qWarning() << type << method << word << "shows" << shown << "and writes" << row.value;
    }
    QCOMPARE(wrong, 0);
}

void TestTableTransfer::writeEcho_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("echo");
    QTest::newRow("single write echoed") << QByteArray(":0106107000ABxx\r\n") << "00AB" << true;
    QTest::newRow("single write, other value") << QByteArray(":0106107000ACxx\r\n") << "00AB" << false;
    QTest::newRow("double write echoed") << QByteArray(":011010700002xx\r\n") << "" << true;
    QTest::newRow("other register") << QByteArray(":0106107100ABxx\r\n") << "00AB" << false;
    QTest::newRow("exception") << QByteArray(":018602xx\r\n") << "" << false;
}

void TestTableTransfer::writeEcho()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, value);
    QFETCH(bool, echo);
    QCOMPARE(isWriteEcho(reply, QStringLiteral("1070"), value), echo);
}

QTEST_APPLESS_MAIN(TestTableTransfer)
#include "tst_tabletransfer.moc"
