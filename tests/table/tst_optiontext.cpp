// Option text of parameter rows: parsing, and the description column shown and hidden again.
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "dualaxis_registers.h"
#include "singleaxis_registers.h"
#include "parametertable.h"
#include "parameterwrite.h"
#include "recordingsink.h"

// Checks how option text in a parameter row is parsed, and how the value cell turns into a choice
// line and back into a number. The parse test feeds strings straight to optiontext::parse; the
// others write a small workbook into a temporary folder, load it into a ParameterTable and call
// setDescriptionShown(true), then false. The order matters: an edited choice line becomes a stored
// value again only when the description is hidden. The tests share just the folder and a counter
// for file names.
class TestOptionText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void showAndHide_data();
    void showAndHide();
    void changedChoiceIsWrittenBack_data();
    void changedChoiceIsWrittenBack();
    void descriptionColumnLayout();
    void manyOptionRows();
    void newLoadClearsOptionMaps();
    void workModeRecord();
    void firstFieldRadixByEdition_data();
    void firstFieldRadixByEdition();

private:
    ParameterTable *loadOne(const QStringList &row, MessageRecorder &sink);
    QTemporaryDir m_dir;
    // Numbers the workbooks of the data-driven tests, so that each data row loads a file of its
    // own.
    int m_files = 0;
};

// Bits are expected as hex digits, one per bit number: first and last bit for a range, one digit
// for a single bit, empty for a list without bits. `*` opens the choices, `&` the units and `#`
// the bit choices.
void TestOptionText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("choiceBits");
    QTest::addColumn<QStringList>("choiceKeys");
    QTest::addColumn<QString>("unitBits");
    QTest::addColumn<QStringList>("unitKeys");
    QTest::addColumn<QString>("bitChoiceBits");
    QTest::addColumn<QStringList>("bitChoiceKeys");

    QTest::newRow("plain choices") << "*\n0:关闭\n1:打开\n10:十" << "" << QStringList{"0", "1", "10"} << ""
                                   << QStringList{} << "" << QStringList{};
    QTest::newRow("bit field") << "*Bit3~Bit5\n0:a\n1:b\n2:c" << "35" << QStringList{"0", "1", "2"} << ""
                               << QStringList{} << "" << QStringList{};
    QTest::newRow("single bit") << "*Bit7\n0:off\n1:on" << "7" << QStringList{"0", "1"} << "" << QStringList{}
                                << "" << QStringList{};
    // Unit lines need no colon: "0ms" and "1s" are keyed by their leading digit. The "2ignored"
    // behind "$$$" would add a key "2" if the end mark were passed over.
    QTest::newRow("unit list ends at $$$") << "*\n0:a\n&\n0ms\n1s\n$$$\n2ignored" << "" << QStringList{"0"} << ""
                                           << QStringList{"0", "1"} << "" << QStringList{};
    QTest::newRow("unit bits") << "*Bit0~Bit3\n0:a\n&Bit8~Bit9\n0:ms\n1:s" << "03" << QStringList{"0"} << "89"
                               << QStringList{"0", "1"} << "" << QStringList{};
    QTest::newRow("bit-choice list") << "*Bit0~Bit1\n0:a\n#Bit4~Bit5\n0:x\n1:y" << "01" << QStringList{"0"} << ""
                                     << QStringList{} << "45" << QStringList{"0", "1"};
    // "$$$" ends the whole option text and not only the unit list, so the "#Bit4" part behind it
    // leaves both bit-choice columns empty.
    QTest::newRow("second list not read") << "*\n0:a\n&\n0ms\n$$$\n#Bit4\n0:x" << "" << QStringList{"0"} << ""
                                          << QStringList{"0"} << "" << QStringList{};
    QTest::newRow("empty line ends choices") << "*\n0:a\n\n1:b" << "" << QStringList{"0"} << "" << QStringList{}
                                             << "" << QStringList{};
    QTest::newRow("line without colon is its own key") << "*\nauto" << "" << QStringList{"auto"} << ""
                                                       << QStringList{} << "" << QStringList{};
    // Bit numbers from 10 up are two characters, each read whole (one hex digit per bit).
    QTest::newRow("bits 10 to 15") << "*Bit10~Bit15\n0:a\n#Bit4~Bit9\n0:x" << "AF" << QStringList{"0"} << ""
                                   << QStringList{} << "49" << QStringList{"0"};
    // A single high bit is one digit as well: 12 becomes "C", not "12", which would read as the
    // range from bit 1 to bit 2.
    QTest::newRow("bit 12 alone") << "*Bit0\n0:a\n&Bit12\n0:ms\n1:s" << "0" << QStringList{"0"} << "C"
                                  << QStringList{"0", "1"} << "" << QStringList{};
    // A 16-bit word ends at bit 15, so the bit field stays empty, yet the choices below the head
    // line are still read.
    QTest::newRow("no bit 16") << "*Bit16\n0:a" << "" << QStringList{"0"} << "" << QStringList{} << ""
                               << QStringList{};
    QTest::newRow("windows line ends") << "*\r\n0:a\r\n1:b" << "" << QStringList{"0", "1"} << "" << QStringList{}
                                       << "" << QStringList{};
}

void TestOptionText::parse()
{
    QFETCH(QString, text);
    const OptionRowRecord rec = optiontext::parse(text);
    QTEST(rec.choiceBits, "choiceBits");
    // The data column holds a QStringList and QTEST compares like types, so the map's key list is
    // converted first. Only keys are compared here, not the labels behind them.
    QTEST(QStringList(rec.choiceMap.keys()), "choiceKeys");
    QTEST(rec.unitBits, "unitBits");
    QTEST(QStringList(rec.unitMap.keys()), "unitKeys");
    QTEST(rec.bitChoiceBits, "bitChoiceBits");
    QTEST(QStringList(rec.bitChoiceMap.keys()), "bitChoiceKeys");
    // A unit list counts as present once its "&" line is there, even if no entry was read from it;
    // the data rows therefore need no column for this flag.
    QCOMPARE(rec.hasUnitList, !rec.unitMap.isEmpty() || text.contains("\n&"));
}

// Loads a one-row workbook whose row lands in category model 0, row 0. Gives null when the file
// cannot be written or loaded, so callers check the pointer before use. The table is a child of
// the test object and is freed with it; `sink` belongs to the caller and is set before the load,
// so that messages from loading are recorded too.
ParameterTable *TestOptionText::loadOne(const QStringList &row, MessageRecorder &sink)
{
    const QString path = m_dir.filePath(QStringLiteral("t%1.xlsx").arg(m_files++));
    if (!writeTable(path, {row}, {"1基本"}))
        return nullptr;
    auto *table = new ParameterTable(dualaxis::tableRegisters(), this);
    table->setMessageSink(&sink);
    if (table->loadParameterSheet(path) != ParameterTable::LoadResult::Loaded)
        return nullptr;
    return table;
}

void TestOptionText::showAndHide_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shownValue");
    QTest::addColumn<QString>("shownDescription");
    QTest::addColumn<QString>("shownUnit");

    const QString bits35 = "*Bit3~Bit5\n0:零\n1:一\n2:二";
    // Bits 3 to 5 of 0x0010: shifted right by 3 and masked with 7 this gives 2, the key of the
    // line shown.
    QTest::newRow("field value 2") << bits35 << "H" << "0010" << "2:二" << "----------------" << "";
    // A code the list lacks shows as itself, marked.
    QTest::newRow("field without entry") << bits35 << "H" << "0028" << "5：不在选项列表中" << "----------------" << "";
    // 0x00F2 masked to bits 0 and 1 is 2; the set bits 4 to 7 must not reach the lookup.
    QTest::newRow("bits outside the field") << "*Bit0~Bit1\n0:a\n1:b\n2:c\n3:d" << "H" << "00F2" << "2:c"
                                            << "----------------" << "";
    // The value is read by the row's method before the bit is taken: decimal 5 is binary 101, so
    // bit 0 is 1.
    QTest::newRow("decimal bit row") << "*Bit0\n0:关\n1:开" << "D" << "5" << "1:开" << "----------------" << "";
    // Without a bit range the whole value is looked up, and the key is decimal even in a hex row:
    // 000A finds "10", not "A".
    QTest::newRow("plain hex row") << "*\n0:关\n10:十" << "H" << "000A" << "10:十" << "----------------" << "";
    QTest::newRow("plain decimal row") << "*\n0:关\n10:十" << "D" << "10" << "10:十" << "----------------" << "";
    QTest::newRow("plain without entry") << "*\n0:关" << "D" << "7" << "7：不在选项列表中" << "----------------" << "";
    // One word feeds two cells: in 0x0021 bits 0 and 1 give 1 for the value cell, bits 4 and 5
    // give 2 for the description cell.
    QTest::newRow("bit-choice field") << "*Bit0~Bit1\n0:a\n1:b\n#Bit4~Bit5\n0:慢\n1:中\n2:快" << "H" << "0021"
                                      << "1:b" << "2:快" << "";
    QTest::newRow("bit-choice field in bits 12 to 15") << "*Bit0\n0:a\n1:b\n#Bit12~Bit15\n0:x\n9:y\n$$$" << "H"
                                                       << "9001" << "1:b" << "9:y" << "";
    // 0x0105 gives 5 from bits 0 to 3 and 1 from bits 8 and 9; the latter picks the line for the
    // unit cell. With no `#` list the description cell keeps its dashes.
    QTest::newRow("unit field") << "*Bit0~Bit3\n0:a\n5:f\n&Bit8~Bit9\n0:ms\n1:s\n$$$" << "H" << "0105" << "5:f"
                                << "----------------" << "1:s";
}

void TestOptionText::showAndHide()
{
    QFETCH(QString, option);
    QFETCH(QString, method);
    QFETCH(QString, value);
    MessageRecorder sink;
    ParameterTable *table = loadOne(paramRow("1000", "Uint16", "1", value, option, method), sink);
    QVERIFY(table);
    QCOMPARE(table->optionRecords().size(), 1);
    QStandardItemModel *model = table->categoryModel(0);

    // Showing the description inserts a column at index 3, which moves the unit from 3 to 4 and
    // makes 13 columns out of 12.
    table->setDescriptionShown(true);
    QCOMPARE(model->columnCount(), 13);
    QCOMPARE(model->horizontalHeaderItem(3)->text(), QStringLiteral("功能选择"));
    QTEST(model->item(0, 2)->text(), "shownValue");
    QTEST(model->item(0, 3)->text(), "shownDescription");
    QTEST(model->item(0, 4)->text(), "shownUnit");
    QVERIFY(model->item(0, 3)->flags() & Qt::ItemIsEditable);

    table->setDescriptionShown(false);
    QCOMPARE(model->columnCount(), 12);
    // With no edit in between, hiding must give back the loaded text exactly, leading zeros
    // included, even where the value had no entry in the list.
    QCOMPARE(model->item(0, 2)->text(), value);
    QVERIFY(sink.messages.isEmpty());
}

void TestOptionText::changedChoiceIsWrittenBack_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("restored");
    // 0x0011 holds 2 in bits 3 to 5 and a 1 in bit 0. Choosing 0 clears bit 4 alone, which leaves
    // 0x0001.
    QTest::newRow("field changed, other bits kept") << "*Bit3~Bit5\n0:零\n1:一\n2:二" << "H" << "0011" << "0:零"
                                                    << "0001";
    // The key goes back to its place in the word: 2 shifted left by 3 is 16, written as 0010.
    QTest::newRow("field set in hex") << "*Bit3~Bit5\n0:零\n1:一\n2:二" << "H" << "0000" << "2:二" << "0010";
    QTest::newRow("decimal bit row stays decimal") << "*Bit0\n0:关\n1:开" << "D" << "5" << "0:关" << "4";
    QTest::newRow("plain decimal") << "*\n0:关\n1:开\n12:十二" << "D" << "1" << "12:十二" << "12";
    // The key 12 is decimal although the row is hex, so it comes back as 000c and not 0012.
    QTest::newRow("plain hex") << "*\n0:关\n1:开\n12:十二" << "H" << "0001" << "12:十二" << "000c";
}

void TestOptionText::changedChoiceIsWrittenBack()
{
    QFETCH(QString, option);
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(QString, chosen);
    MessageRecorder sink;
    ParameterTable *table = loadOne(paramRow("1000", "Uint16", "1", value, option, method), sink);
    QVERIFY(table);
    table->setDescriptionShown(true);
    table->categoryModel(0)->item(0, 2)->setText(chosen);
    // Hiding is the step that turns the chosen line into a number; until then the cell holds the
    // line's text.
    table->setDescriptionShown(false);
    QTEST(table->valueText("1000"), "restored");
}

void TestOptionText::descriptionColumnLayout()
{
    MessageRecorder sink;
    ParameterTable *table = loadOne(paramRow("1000", "Int16", "1", "FFFE", QString(), "D"), sink);
    QVERIFY(table);
    QStandardItemModel *model = table->categoryModel(0);
    QCOMPARE(table->registerHexToDisplay(model, 0, "FFFE"), QStringLiteral("-2"));
    table->setDescriptionShown(true);
    // Type and method sit one column further right and are still found.
    QCOMPARE(model->item(0, 3)->text(), QStringLiteral("----------------"));
    // A row without option text gets a locked description cell, unlike the rows with choices in
    // showAndHide, whose cell stays editable even when it shows dashes.
    QVERIFY(!(model->item(0, 3)->flags() & Qt::ItemIsEditable));
    QCOMPARE(table->registerHexToDisplay(model, 0, "FFFE"), QStringLiteral("-2"));
    QCOMPARE(table->rowValueToHex(model, 0, "-2").hex, QStringLiteral("FFFE"));
    table->setDescriptionShown(false);
    QCOMPARE(model->item(0, 4)->text(), QStringLiteral("Int16"));
}

void TestOptionText::manyOptionRows()
{
    QVector<QStringList> rows;
    for (int i = 0; i < 150; ++i)
        rows << paramRow(QString::number(0x1000 + i, 16).toUpper(), "Uint16", "1", "1", "*\n0:关\n1:开", "D");
    const QString path = m_dir.filePath("many.xlsx");
    QVERIFY(writeTable(path, rows, {"1基本"}));
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(table.optionRecords().size(), 150);
    table.setDescriptionShown(true);
    // 1095 is the last of the 150 rows, 0x1000 + 149, so the conversion has to reach the end of
    // the table.
    QCOMPARE(table.valueText("1095"), QStringLiteral("1:开"));
    table.setDescriptionShown(false);
    QCOMPARE(table.valueText("1095"), QStringLiteral("1"));
    QVERIFY(sink.messages.isEmpty());
}

void TestOptionText::newLoadClearsOptionMaps()
{
    const QString first = m_dir.filePath("first.xlsx");
    const QString second = m_dir.filePath("second.xlsx");
    QVERIFY(writeTable(first, {paramRow("1000", "Uint16", "1", "0", "*Bit0~Bit1\n0:a\n&Bit4~Bit5\n0:ms"),
                               paramRow("1001", "Uint16", "1", "0", "*Bit2\n0:a\n#Bit4\n0:x")},
                       {"1基本"}));
    // The same two addresses without option text: anything left over from the first workbook would
    // still be found under them.
    QVERIFY(writeTable(second, {paramRow("1000"), paramRow("1001")}, {"1基本"}));
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(first), ParameterTable::LoadResult::Loaded);
    // Unit bits carry their "&" mark in front, while choice bits and bit-choice bits are bare
    // digits.
    QCOMPARE(table.unitBitsOf("1000"), QStringLiteral("&45"));
    QCOMPARE(table.choiceBitsOf("1001"), QStringLiteral("2"));
    QCOMPARE(table.bitChoiceBitsOf("1001"), QStringLiteral("4"));
    QCOMPARE(table.importParameterTable(second), ParameterTable::LoadResult::Loaded);
    QVERIFY(table.unitBitsOf("1000").isEmpty());
    QVERIFY(table.choiceBitsOf("1001").isEmpty());
    QVERIFY(table.bitChoiceBitsOf("1001").isEmpty());
    QCOMPARE(table.optionRecords().size(), 0);
}

void TestOptionText::workModeRecord()
{
    const QString path = m_dir.filePath("mode.xlsx");
    QVERIFY(writeTable(path, {paramRow("101B", "Uint16", "1", "0", "说明"), paramRow("101C", "Uint16", "1", "0", "*\n0:位置环")},
                       {"1基本"}));
    ParameterTable table(dualaxis::tableRegisters());
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    // A note that is not an option list gets no record.
    QCOMPARE(table.optionRecords().size(), 1);
    // Compared by address: the work-mode record is the entry within optionRecords() itself, not an
    // equal copy.
    QCOMPARE(table.workModeOptionRecord(), &table.optionRecords().at(0));
    QCOMPARE(table.optionRecords()[0].address, QStringLiteral("101C"));
    // The row is the one in the table, counted from 0 and including 101B, not the record's own
    // index, which is 0.
    QCOMPARE(table.optionRecords()[0].row, 1);
}

// A "*Bit" row's first field is numbered in one radix per drive: the line shown, the value
// given back and the write all read it alike.
void TestOptionText::firstFieldRadixByEdition_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<QString>("written");
    QTest::newRow("two-axis, decimal lines") << false << "*Bit0~Bit3\n9:九\n10:十\n12:十二" << "000A" << "10:十"
                                             << "12:十二" << "000c" << "000C";
    // Given back in upper case on the single-axis console, as its drive's texts are.
    QTest::newRow("single-axis, hex lines") << true << "*Bit0~Bit3\n9:九\nA:十\nC:十二" << "000A" << "A:十"
                                            << "C:十二" << "000C" << "000C";
    QTest::newRow("single-axis, letter to digit") << true << "*Bit0~Bit3\n9:九\nA:十" << "000A" << "A:十"
                                                  << "9:九" << "0009" << "0009";
    // The field starts at bit 4: 0x0003 shows 0 there, and choosing B puts 0xB0 beside the
    // untouched low 3, giving 00B3.
    QTest::newRow("single-axis, field above bit 0") << true << "*Bit4~Bit7\n0:零\nB:十一" << "0003" << "0:零"
                                                    << "B:十一" << "00B3" << "00B3";
    // Only "*Bit" rows: a plain hex choice row is given back as on the two-axis console.
    QTest::newRow("single-axis, plain hex row") << true << "*\n0:关\n1:开\n12:十二" << "0001" << "1:开"
                                                << "12:十二" << "000c" << "000C";
}

void TestOptionText::firstFieldRadixByEdition()
{
    QFETCH(bool, single);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, chosen);
    const QString path = m_dir.filePath(QStringLiteral("radix%1.xlsx").arg(m_files++));
    QVERIFY(writeTable(path, {paramRow("1000", "Uint16", "1", value, option, "H")}, {"1基本"}));
    MessageRecorder sink;
    ParameterTable table(single ? singleaxis::tableRegisters() : dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    table.setDescriptionShown(true);
    QTEST(table.valueText("1000"), "shown");
    table.categoryModel(0)->item(0, 2)->setText(chosen);
    // Planned while the cell still holds the choice line, so the write has to read the key in the
    // drive's radix by itself, without the conversion that hiding makes. Its word is upper case on
    // both consoles, even where the cell gets back 000c.
    const paramwrite::ParameterWrite w = paramwrite::planWrite(table, 0, 0, ParameterTable::ValueCol);
    QCOMPARE(w.outcome, paramwrite::Outcome::Send);
    QTEST(w.word, "written");
    table.setDescriptionShown(false);
    QTEST(table.valueText("1000"), "restored");
    QVERIFY(sink.messages.isEmpty());
}

QTEST_MAIN(TestOptionText)
#include "tst_optiontext.moc"
