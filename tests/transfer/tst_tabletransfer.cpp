// The read's block arithmetic, the reply words of a block and the encoding of download rows.

#include "tabletransfer.h"
#include "valueconversion.h"

#include <QtTest>

using namespace tabletransfer;

// Checks the calculations behind a table transfer without a link or a window: how a register range
// is cut into read blocks, which replies yield words, how a table row becomes the value to write,
// and which rows are refused. Most tests take their rows from the slot of the same name ending in
// _data, which Qt Test runs first, so its column names and types must match the QFETCH lines. The
// round trip joins the two directions by feeding the display text of a register word back into
// encodeRow. The tests share no state and need no order.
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
    void downloadRowsChecked_data();
    void downloadRowsChecked();
    void faultMessageListsFirstRowsAndCount();
};

// The expected figures follow from count = max - 0x1000 + 1, plus one when the last row is 32-bit,
// then division by 16. For 0x1013 that is 20 registers, one whole block and 4 left over; for
// 0x100E with a 32-bit last row it is 15 + 1 = 16, exactly one block.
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
        // Even the final whole block of a plan with no rest is not marked last; only the step
        // after it tells that the read is over.
        QVERIFY(!step.last);
    }
    // A whole number of blocks ends with no request for a short block.
    QCOMPARE(stepFor(plan, whole).action, rest ? BlockStep::Send : BlockStep::Finish);
    // Asking past the end is harmless. With 20 registers, step 1 sends the short block and step 2
    // does nothing; with 256, step 16 finishes and step 17 does nothing.
    QCOMPARE(stepFor(plan, whole + 1).action, BlockStep::Nothing);
}

// 0x1000 to 0x1013 leaves 4 registers after the first block, so step 1 starts at 0x1010.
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
    // The third argument raises only the number requested, 4 + 1 = 5; placed stays at 4, so the
    // extra word must not reach the table.
    QCOMPARE(direct.registers, 5);
    QCOMPARE(direct.placed, 4);
}

// After the colon come station, function, byte count and data. Two registers need function 03 and
// byte count 04. Each refused reply must give an empty list, never the words that could still be
// read: the reply with 0G0A has the right length and a good second word, yet yields nothing.
void TestTableTransfer::blockWordsCheckTheReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("registers");
    QTest::addColumn<QStringList>("words");
    // The lower-case digits of the reply come back in upper case.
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

// A 16-bit value is four upper-case hex digits, padded on the left. A 32-bit value is eight with
// the low word first: 123456 is 0001E240 and is written as E2400001, and -2 is FFFFFFFE and is
// written as FFFEFFFF.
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
    QTest::addColumn<bool>("written"); // a decimal text of a type with no conversion is not
    const QStringList types{"Uint16", "Int16", "Q",   "Q0",  "Q8",  "Q10",    "Q12",  "Q13",
                            "Q14",    "Q15",   "Q16", "Uint32", "Int32", "Float"};
    for (const QString &type : types) {
        for (const char *method : {"D", "H", ""}) {
            const bool decimal = QLatin1String(method) == QLatin1String("D");
            // Only 16-bit decimal texts go through a numeric conversion that could round, so these
            // try all 65536 words. The other combinations take every 251st, which is 262 words.
            const bool converted = decimal && !type.endsWith(QLatin1String("32"));
            // Q16 and Float have no decimal conversion, so their D rows must be rejected by
            // encodeRow, while the other display methods still encode.
            const bool unknown = type == QLatin1String("Q16") || type == QLatin1String("Float");
            QTest::newRow(qPrintable(type + QLatin1Char(' ') + QLatin1String(method)))
                << type << QString(method) << (converted ? 1 : 251) << !(decimal && unknown);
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
    QFETCH(bool, written);
    const bool wide = type.endsWith(QLatin1String("32"));
    if (!written) {
        QVERIFY(!encodeRow(QStringLiteral("10FC"), paramvalue::registerHexToDisplay(type, method, "0001"), type, method).valid);
        return;
    }
    // Mismatches are counted rather than compared inside the loop, because QCOMPARE would leave
    // the test at the first one and hide the pattern.
    int wrong = 0;
    for (int w = 0; w <= 0xFFFF; w += stride) {
        // 32-bit rows: low words near every limit paired with a sweep of high words.
        const QString low = hex4(wide ? 0xFFFF - w : w);
        // Flipping the top bit makes the high words start at 8000, so both signs of an Int32 are
        // covered. For w = 0 the word is 8000FFFF, high word first as the display conversion takes
        // it.
        const QString word = wide ? hex4(w ^ 0x8000) + low : low;
        const QString shown = paramvalue::registerHexToDisplay(type, method, word);
        const RowWrite row = encodeRow(QStringLiteral("10FC"), shown, type, method);
        // encodeRow puts the low word first, so the halves swap: 8000FFFF must be written as
        // FFFF8000.
        const QString expected = wide ? word.mid(4) + word.left(4) : word;
        // The counter rises only on a mismatch, and the first five are printed.
        if ((!row.valid || row.value != expected) && ++wrong <= 5)
            qWarning() << type << method << word << "shows" << shown << "and writes" << row.value;
    }
    QCOMPARE(wrong, 0);
}

// No application object is created, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TestTableTransfer)
#include "tst_tabletransfer.moc"

using Rows = QVector<QStringList>; // address, text, type, method; sheet rows from 2
// Has to stand before the first addColumn or QFETCH that uses Rows.
Q_DECLARE_METATYPE(Rows)

void TestTableTransfer::downloadRowsChecked_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("faults"); // "row address: reason contains"
    QTest::newRow("clean") << Rows{{"1000", "300", "Uint16", "D"}, {"1001", "-1", "Int16", "D"},
                                   {"1002", "0001E240", "Uint32", "H"}, {"1004", "0.5", "Q15", "D"}}
                           << QStringList{};
    // An expected fault is split at its first colon: the part before it must match exactly, the
    // part after it need only occur in the reason.
    QTest::newRow("not numbers") << Rows{{"1000", "abc", "Uint16", "D"}, {"1001", "", "Uint16", "D"},
                                         {"1002", "NaN", "Int16", "D"}, {"1003", "12G4", "Uint16", "H"}}
                                 << QStringList{"2 1000:不是数字", "3 1001:不是数字", "4 1002:不是数字",
                                                "5 1003:不是有效的十六进制数"};
    // 1e30 counts as a number and fails on range, whereas five hex digits fail as malformed hex.
    QTest::newRow("beyond the type") << Rows{{"1000", "70000", "Uint16", "D"}, {"1001", "40000", "Int16", "D"},
                                             {"1002", "2", "Q15", "D"}, {"1003", "1e30", "Int32", "D"},
                                             {"1005", "-1", "Uint16", "D"}, {"1006", "10000", "Uint16", "H"}}
                                     << QStringList{"2 1000:超出范围", "3 1001:超出范围", "4 1002:超出范围",
                                                    "5 1003:超出范围", "6 1005:超出范围", "7 1006:不是有效的十六进制数"};
    // Type names are case-sensitive, and the type is checked even for hex rows. This is stricter
    // than encodeRow, which accepts Q16 shown in hex.
    QTest::newRow("type and method") << Rows{{"1000", "1", "Float", "D"}, {"1001", "1", "uint16", "H"},
                                             {"1002", "1", "Uint16", "X"}, {"1003", "1", "Uint16", ""},
                                             {"1004", "1", "Q16", "H"}}
                                     << QStringList{"2 1000:数据类型“Float”", "3 1001:数据类型“uint16”",
                                                    "4 1002:显示方式“X”", "5 1003:显示方式“”",
                                                    "6 1004:数据类型“Q16”"};
    QTest::newRow("addresses") << Rows{{"11001", "1", "Uint16", "D"}, {"100a", "1", "Uint16", "D"},
                                       {"1000", "1", "Uint16", "D"}, {"1000", "2", "Uint16", "D"}}
                               << QStringList{"2 11001:地址不是四位大写十六进制数", "3 100a:地址不是四位大写十六进制数",
                                              "5 1000:地址与第4行重复"};
    // A Uint32 at 1000 also takes 1001, and an Int32 at FFFF would need a register beyond the last
    // address.
    QTest::newRow("32-bit rows") << Rows{{"1000", "1", "Uint32", "D"}, {"1001", "1", "Uint16", "D"},
                                         {"FFFF", "1", "Int32", "D"}}
                                 << QStringList{"3 1001:地址已由第2行的32位参数占用", "4 FFFF:超出地址范围"};
}

// Every row is checked before any goes out; each row at fault is named with its sheet row.
void TestTableTransfer::downloadRowsChecked()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, faults);
    QVector<DownloadRow> download;
    for (int i = 0; i < rows.size(); ++i)
        download.append({i + 2, rows[i][0], rows[i][1], rows[i][2], rows[i][3]});
    const QVector<RowFault> found = checkDownloadRows(download);
    // Comes before the loop because a failed QCOMPARE returns, which keeps the indexing of both
    // lists in range.
    QCOMPARE(found.size(), faults.size());
    for (int i = 0; i < found.size(); ++i) {
        const QString expected = faults.at(i);
        const QString where = expected.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(QStringLiteral("%1 %2").arg(found[i].sheetRow).arg(found[i].address), where);
        QVERIFY2(found[i].reason.contains(expected.section(QLatin1Char(':'), 1)), qPrintable(found[i].reason));
    }
}

void TestTableTransfer::faultMessageListsFirstRowsAndCount()
{
    QVector<RowFault> faults;
    for (int i = 0; i < 25; ++i)
        faults.append({i + 2, hex4(0x1000 + i), QStringLiteral("原因%1").arg(i)});
    const QStringList lines = downloadFaultMessage(faults).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("参数表中有25行不能下载，未下载任何参数："));
    QCOMPARE(lines.at(1), QStringLiteral("第2行（地址1000）：原因0"));
    QCOMPARE(lines.at(10), QStringLiteral("第11行（地址1009）：原因9"));
    QCOMPARE(lines.last(), QStringLiteral("……共25行"));
    // One heading, the first ten rows and the closing count make 12 lines for 25 faults.
    QCOMPARE(lines.size(), 12);
    // A single fault gets the heading and its own line, without the closing count.
    QCOMPARE(downloadFaultMessage(faults.mid(0, 1)).split(QLatin1Char('\n')).size(), 2);
}
