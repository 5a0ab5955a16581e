// One row to its register write (both layouts, 16 and 32 bits, choice rows), the editors'
// ranges and lists, and the notes cell.
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "dualaxis_registers.h"
#include "editorrules.h"
#include "parametertable.h"
#include "parameterwrite.h"
#include "recordingsink.h"
#include "rownotes.h"

using paramwrite::Outcome;
// Registers Outcome with the meta-type system so it can sit in a QVariant; the Outcome columns of
// the data tables and their QFETCH lines need this.
Q_DECLARE_METATYPE(paramwrite::Outcome)

class TestParameterWrite : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs each private slot as a test. A slot named after another with _data appended
    // runs before it and fills the rows it is then repeated for, so the two names have to stay in
    // step.
    void plainLayout_data();
    void plainLayout();
    void shownOnEcho_data();
    void shownOnEcho();
    void refusalNamesRange_data();
    void refusalNamesRange();
    void descriptionLayout_data();
    void descriptionLayout();
    void editedChoiceKeepsOtherBits();
    void oscilloscopeMirror_data();
    void oscilloscopeMirror();
    void spinRanges_data();
    void spinRanges();
    void hexEditor_data();
    void hexEditor();
    void optionLists_data();
    void optionLists();
    void notesSplit_data();
    void notesSplit();
    void notesStoreRoundTrip();

private:
    // Builds a one-row workbook and loads it, so that row sits at category 0, row 0 for planWrite.
    // Returns nullptr when the file can't be written or isn't loaded, which is why callers check
    // the result with QVERIFY before using it.
    ParameterTable *loadOne(const QStringList &row);
    // Holds the generated workbooks; QTemporaryDir deletes the directory when the test object
    // goes.
    QTemporaryDir m_dir;
    MessageRecorder m_sink;
    // Counts up through the whole run, so no two data rows share a workbook name.
    int m_files = 0;
};

ParameterTable *TestParameterWrite::loadOne(const QStringList &row)
{
    // The post-increment gives t0.xlsx, then t1.xlsx and so on, even if the write or load that
    // follows fails.
    const QString path = m_dir.filePath(QStringLiteral("t%1.xlsx").arg(m_files++));
    if (!writeTable(path, {row}, {"1基本"}))
        return nullptr;
    // Parented to the test object, so callers don't delete the table. Tables pile up until the run
    // ends, including one that failed to load.
    auto *table = new ParameterTable(dualaxis::tableRegisters(), this);
    table->setMessageSink(&m_sink);
    if (table->loadParameterSheet(path) != ParameterTable::LoadResult::Loaded)
        return nullptr;
    return table;
}

// Rows without a choice list. Signed and Q values go out as two's complement words: -200 becomes
// 65536 - 200 = 65336, or FF38. A 32-bit value is sent low word first: 100000 is 000186A0, so the
// words are 86A0 then 0001.
void TestParameterWrite::plainLayout_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("two");
    QTest::addColumn<QString>("words"); // 16-bit: the word; 32-bit: low word then high word
    QTest::addColumn<QString>("cellAfter");

    QTest::newRow("H Uint16 5") << "Uint16" << "H" << "5" << Outcome::Send << false << "0005" << "0005";
    // The word is upper case with four digits, while the cell's rewrite pads but keeps the typed
    // letter case.
    QTest::newRow("H Uint16 lower case") << "Uint16" << "H" << "1f" << Outcome::Send << false << "001F" << "001f";
    QTest::newRow("D Uint16 500") << "Uint16" << "D" << "500" << Outcome::Send << false << "01F4" << "500";
    QTest::newRow("D Int16 -200") << "Int16" << "D" << "-200" << Outcome::Send << false << "FF38" << "-200";
    QTest::newRow("D Int16 -32768") << "Int16" << "D" << "-32768" << Outcome::Send << false << "8000" << "-32768";
    // 0.5 * 32768 = 16384, which is 4000 in hex.
    QTest::newRow("D Q15 0.5") << "Q15" << "D" << "0.5" << Outcome::Send << false << "4000" << "0.5";
    // -1 * 8192 = -8192, and 65536 - 8192 = 57344, which is E000.
    QTest::newRow("D Q13 -1") << "Q13" << "D" << "-1" << Outcome::Send << false << "E000" << "-1";
    QTest::newRow("D Uint32 100000") << "Uint32" << "D" << "100000" << Outcome::Send << true << "86A00001"
                                     << "100000";
    // The value is unchanged, but the cell is normalised to the number without its leading zero.
    QTest::newRow("D Uint32 leading zero") << "Uint32" << "D" << "0100000" << Outcome::Send << true << "86A00001"
                                           << "100000";
    QTest::newRow("D Int32 -1") << "Int32" << "D" << "-1" << Outcome::Send << true << "FFFFFFFF" << "-1";
    QTest::newRow("D Int32 -100000") << "Int32" << "D" << "-100000" << Outcome::Send << true << "7960FFFE"
                                     << "-100000";
    // The cell is padded to eight digits, 00012345, and the words are then its two halves swapped:
    // 2345, 0001.
    QTest::newRow("H Uint32 padded") << "Uint32" << "H" << "12345" << Outcome::Send << true << "23450001"
                                     << "00012345";
    // Hex digits are taken as the raw bits, even for a signed type, so FFFE7960 passes although as
    // an unsigned number it lies above the Int32 maximum.
    QTest::newRow("H Int32 from its digits") << "Int32" << "H" << "FFFE7960" << Outcome::Send << true << "7960FFFE"
                                             << "FFFE7960";
    // Nothing that is no value of the row goes out as 0.
    QTest::newRow("H empty") << "Uint16" << "H" << "" << Outcome::Invalid << false << "" << "";
    QTest::newRow("H not hex") << "Uint16" << "H" << "xyz" << Outcome::Invalid << false << "" << "xyz";
    QTest::newRow("H too wide") << "Uint16" << "H" << "12345" << Outcome::Invalid << false << "" << "12345";
    QTest::newRow("D not a number") << "Int16" << "D" << "abc" << Outcome::Invalid << false << "" << "abc";
    // 70000 is above 65535. Cut to 16 bits it would go out as 4464, so it has to be refused
    // instead.
    QTest::newRow("D out of range") << "Uint16" << "D" << "70000" << Outcome::Invalid << false << "" << "70000";
    QTest::newRow("D negative Uint16") << "Uint16" << "D" << "-1" << Outcome::Invalid << false << "" << "-1";
    // For refused rows the test stops after the outcome, so the columns to the right of it are not
    // compared here.
    QTest::newRow("D Int32 empty") << "Int32" << "D" << "" << Outcome::Invalid << true << "" << "";
}

void TestParameterWrite::plainLayout()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(Outcome, outcome);
    QFETCH(bool, two);
    QFETCH(QString, words);
    QFETCH(QString, cellAfter);
    // The empty option text makes this a row without choices, so the value cell itself is what
    // gets converted.
    ParameterTable *table = loadOne(paramRow("1030", type, "1", value, QString(), method));
    QVERIFY(table);
    const paramwrite::ParameterWrite w = paramwrite::planWrite(*table, 0, 0, ParameterTable::ValueCol);
    QCOMPARE(w.outcome, outcome);
    // A refused write has no words to compare.
    if (outcome != Outcome::Send)
        return;
    QCOMPARE(w.address, QString("1030"));
    QCOMPARE(w.twoRegisters, two);
    // A 32-bit write carries both words in data, a 16-bit one its single word in word;
    // twoRegisters tells which to read.
    QCOMPARE(two ? w.data : w.word, words);
    // A negative rewriteColumn means the cell stays as typed, so the expected text is then the
    // input value. Otherwise rewriteText is what the cell is to become.
    QCOMPARE(w.rewriteColumn < 0 ? value : w.rewriteText, cellAfter);
}

// The expected text comes from converting to the register word and back. For Q10, 0.3 * 1024 =
// 307.2 rounds to 307, or 0133, and 307 / 1024 reads back as 0.2998.
void TestParameterWrite::shownOnEcho_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    // The word that goes out, as the row displays it: not the text typed.
    QTest::newRow("Q10 0.3 goes out as 0133") << "Q10" << "D" << "0.3" << "0.2998";
    // 0.1 * 32768 = 3276.8 rounds to 3277, and 3277 / 32768 is 0.100006 at six decimals.
    QTest::newRow("Q15 0.1") << "Q15" << "D" << "0.1" << "0.100006";
    // The word is 7FFF, and 32767 / 8192 = 3.999878 is shown with four decimals, so it rounds up
    // to 3.9999.
    QTest::newRow("Q13 3.99988") << "Q13" << "D" << "3.99988" << "3.9999";
    // A whole number written with a decimal point is accepted for an integer type; 1.5 is refused
    // in the range test below.
    QTest::newRow("Uint16 12.0") << "Uint16" << "D" << "12.0" << "12";
    // Zero has a single word, 0000, so the sign is lost.
    QTest::newRow("Int16 -0") << "Int16" << "D" << "-0" << "0";
    QTest::newRow("hex digits") << "Uint16" << "H" << "1f" << "001F";
    QTest::newRow("Uint32 leading zero") << "Uint32" << "D" << "0100000" << "100000";
    QTest::newRow("Int32 -1") << "Int32" << "D" << "-1" << "-1";
    QTest::newRow("Uint32 hex") << "Uint32" << "H" << "abc" << "00000ABC";
}

void TestParameterWrite::shownOnEcho()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, value);
    ParameterTable *table = loadOne(paramRow("1030", type, "1", value, QString(), method));
    QVERIFY(table);
    const paramwrite::ParameterWrite w = paramwrite::planWrite(*table, 0, 0, ParameterTable::ValueCol);
    QCOMPARE(w.outcome, Outcome::Send);
    // QTEST fetches the named column itself, hence no QFETCH for it. The column's declared type
    // has to match that of the actual value.
    QTEST(w.shown, "shown");
}

// Each range is written in the form the row's method uses: decimal limits, or hex digits at the
// full width of the type.
void TestParameterWrite::refusalNamesRange_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("range");

    QTest::newRow("Uint16 -1") << "Uint16" << "D" << "-1" << "0 ~ 65535";
    QTest::newRow("Uint16 fraction") << "Uint16" << "D" << "1.5" << "0 ~ 65535";
    QTest::newRow("Q15 3.9") << "Q15" << "D" << "3.9" << "-1 ~ 0.999969";
    // 4 * 8192 = 32768, one step past the largest signed word 32767, so the limit named is 32767 /
    // 8192 = 3.99988.
    QTest::newRow("Q13 4") << "Q13" << "D" << "4" << "-4 ~ 3.99988";
    QTest::newRow("hex 1.5") << "Uint16" << "H" << "1.5" << "0000 ~ FFFF";
    // An empty cell is no value: eight zeros would be a value nobody gave.
    QTest::newRow("Uint32 hex empty") << "Uint32" << "H" << "" << "00000000 ~ FFFFFFFF";
    QTest::newRow("Int32 beyond") << "Int32" << "D" << "2147483648" << "-2147483648 ~ 2147483647";
}

void TestParameterWrite::refusalNamesRange()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(QString, range);
    ParameterTable *table = loadOne(paramRow("1030", type, "1", value, QString(), method));
    QVERIFY(table);
    const paramwrite::ParameterWrite w = paramwrite::planWrite(*table, 0, 0, ParameterTable::ValueCol);
    QCOMPARE(w.outcome, Outcome::Invalid);
    // Only the range has to appear, so the wording around it may change. The whole refusal text is
    // printed on failure.
    QVERIFY2(w.refusal.contains(range), qPrintable(w.refusal));
}

// Rows shown with their descriptions. The list opened by * is chosen in the value cell, the one
// opened by # in the description cell and the one opened by & in the unit cell. The write merges
// the chosen codes into one word, shifting each to its bit range and keeping the bits outside.
void TestParameterWrite::descriptionLayout_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("chosenValue");  // value cell after showing; empty: as shown
    QTest::addColumn<QString>("chosenDescription");
    QTest::addColumn<QString>("chosenUnit");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("words");

    // The field covers mask 0038. The value 0010 holds code 2 there, as 2 shifted left by 3 is 16;
    // choosing code 1 gives 8, hence 0008 in the next row.
    const QString bits35 = "*Bit3~Bit5\n0:零\n1:一\n2:二";
    QTest::newRow("bit field as shown") << bits35 << "Uint16" << "H" << "0010" << "" << "" << "" << Outcome::Send
                                        << "0010";
    QTest::newRow("bit field chosen") << bits35 << "Uint16" << "H" << "0010" << "1:一" << "" << "" << Outcome::Send
                                      << "0008";
    // 00F2 has 2 in its lowest two bits. Code 3 replaces just those, and F0 above them survives.
    QTest::newRow("bits outside the field kept") << "*Bit0~Bit1\n0:a\n1:b\n2:c\n3:d" << "Uint16" << "H" << "00F2"
                                                 << "3:d" << "" << "" << Outcome::Send << "00F3";
    // 0021 holds 2 in bits 4 to 5 and 1 in bits 0 to 1. Choosing 1 for the upper field gives 0010,
    // and with the kept 1 that makes 0011.
    QTest::newRow("bit-choice field") << "*Bit0~Bit1\n0:a\n1:b\n#Bit4~Bit5\n0:慢\n1:中\n2:快" << "Uint16" << "H"
                                      << "0021" << "" << "1:中" << "" << Outcome::Send << "0011";
    // 0105 has 1 in bits 8 to 9. Choosing 0 clears it, while the 5 in the low bits stays.
    QTest::newRow("unit field") << "*Bit0~Bit3\n0:a\n5:f\n&Bit8~Bit9\n0:ms\n1:s\n$$$" << "Uint16" << "H" << "0105"
                                << "" << "" << "0:ms" << Outcome::Send << "0005";
    // A field holding a code its list has no line for shows the code marked; left so, it keeps
    // the drive's bits while another field is chosen.
    const QString coded = "*Bit0~Bit3\n0:a\n3:d\n#Bit4~Bit5\n0:慢\n1:中\n$$$";
    // Bits 4 to 5 of B7B0 hold 3, which has no line. Choosing 3 in the low field must change the
    // last digit and leave B7B as it was.
    QTest::newRow("bit-choice code without a line, first field chosen")
        << coded << "Uint16" << "H" << "B7B0" << "3:d" << "" << "" << Outcome::Send << "B7B3";
    // The other way round: the low field holds 5, which has no line, and stays while bits 4 to 5
    // go from 3 to 0.
    QTest::newRow("first-field code without a line, bit-choice chosen")
        << coded << "Uint16" << "H" << "0035" << "" << "0:慢" << "" << Outcome::Send << "0005";
    // Text without a code before a colon can't be turned into bits, so the outcome is NoChoice and
    // nothing is sent.
    QTest::newRow("choice without colon") << bits35 << "Uint16" << "H" << "0010" << "二" << "" << ""
                                          << Outcome::NoChoice << "";
    // A * with no bit range makes the code the whole register value, read by the row's method:
    // decimal 10 is 000A.
    QTest::newRow("plain choice row") << "*\n0:关\n10:十" << "Uint16" << "D" << "0" << "10:十" << "" << ""
                                      << Outcome::Send << "000A";
    // A code outside the list, kept as the cell shows it (marked), writes that code.
    QTest::newRow("plain choice without entry") << "*\n0:关" << "Uint16" << "D" << "7" << "" << "" << ""
                                                << Outcome::Send << "0007";
    // Being in the list does not exempt a code from the type's range: 70000 does not fit Uint16.
    QTest::newRow("plain choice beyond the type") << "*\n0:关\n70000:x" << "Uint16" << "D" << "0" << "70000:x"
                                                  << "" << "" << Outcome::Invalid << "";
    QTest::newRow("row without options, decimal") << "" << "Int16" << "D" << "-200" << "" << "" << ""
                                                  << Outcome::Send << "FF38";
    QTest::newRow("row without options, hex") << "" << "Uint16" << "H" << "1f" << "" << "" << "" << Outcome::Send
                                              << "001F";
    QTest::newRow("32-bit row") << "" << "Uint32" << "D" << "100000" << "" << "" << "" << Outcome::Send
                                << "86A00001";
}

void TestParameterWrite::descriptionLayout()
{
    QFETCH(QString, option);
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(QString, chosenValue);
    QFETCH(QString, chosenDescription);
    QFETCH(QString, chosenUnit);
    QFETCH(Outcome, outcome);
    QFETCH(QString, words);
    ParameterTable *table = loadOne(paramRow("10D5", type, "1", value, option, method));
    QVERIFY(table);
    // Has to come before the cells are set: the choices below are made in the layout with
    // descriptions.
    table->setDescriptionShown(true);
    QStandardItemModel *model = table->categoryModel(0);
    // Setting the cell text stands for a user's pick. An empty column leaves the text the table
    // itself put there.
    if (!chosenValue.isEmpty())
        model->item(0, ParameterTable::ValueCol)->setText(chosenValue);
    if (!chosenDescription.isEmpty())
        model->item(0, ParameterTable::DescriptionColumn)->setText(chosenDescription);
    // The unit cell is looked up through column(), which gives its position in the layout now
    // shown.
    if (!chosenUnit.isEmpty())
        model->item(0, table->column(ParameterTable::UnitCol))->setText(chosenUnit);
    const paramwrite::ParameterWrite w = paramwrite::planWrite(*table, 0, 0, ParameterTable::ValueCol);
    QCOMPARE(w.outcome, outcome);
    // No early return for refused rows, so the check below covers them as well.
    if (outcome == Outcome::Send)
        QCOMPARE(w.twoRegisters ? w.data : w.word, words);
    QCOMPARE(w.rewriteColumn, -1); // this layout never rewrites a cell
}

// Two ways back from a chosen text to a register value have to give the same word. With 00F2 and
// code 1 chosen in bits 0 to 1, both should arrive at 00F1.
void TestParameterWrite::editedChoiceKeepsOtherBits()
{
    // Hiding the descriptions and writing from them agree on every bit.
    ParameterTable *table = loadOne(paramRow("10D5", "Uint16", "1", "00F2", "*Bit0~Bit1\n0:a\n1:b\n2:c\n3:d", "H"));
    QVERIFY(table);
    table->setDescriptionShown(true);
    table->categoryModel(0)->item(0, ParameterTable::ValueCol)->setText("1:b");
    // Planned while the descriptions are still shown, since the next step turns the cell back into
    // a plain value.
    const QString written = paramwrite::planWrite(*table, 0, 0, 2).word;
    table->setDescriptionShown(false);
    // Upper-cased because the planned word has upper-case digits, and letter case is not what is
    // being compared.
    QCOMPARE(table->valueText("10D5").toUpper(), written);
}

// Writes to certain registers also carry a kind and a value for the oscilloscope. Kind 0 with an
// empty value marks a register that has none; the write itself is still sent.
void TestParameterWrite::oscilloscopeMirror_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("description");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("oscValue");

    QTest::newRow("waveform") << "10D0" << "Uint16" << "H" << "" << "001A" << false << 1 << "001a";
    // The low field holds code 0, yet the mirrored value is the whole register, 0010, rather than
    // the field's code or its text.
    QTest::newRow("waveform chosen") << "10D0" << "Uint16" << "H" << "*Bit0~Bit3\n0:方波\n1:正弦波" << "0010" << true
                                     << 1 << "0010";
    QTest::newRow("period") << "10D1" << "Uint16" << "D" << "" << "20" << false << 2 << "20";
    QTest::newRow("peak") << "10D2" << "Int16" << "D" << "" << "100" << false << 3 << "100";
    // The value stays signed decimal text and is not the two's complement word that goes out.
    QTest::newRow("valley negative") << "10D3" << "Int16" << "D" << "" << "-100" << false << 4 << "-100";
    QTest::newRow("channel 1") << "1048" << "Uint16" << "D" << "" << "3" << false << 5 << "3";
    QTest::newRow("channel 4 chosen") << "104E" << "Uint16" << "D" << "*\n0:速度\n2:Q轴电流" << "2" << true << 8
                                      << "2";
    QTest::newRow("other register") << "1030" << "Uint16" << "D" << "" << "3" << false << 0 << "";
}

void TestParameterWrite::oscilloscopeMirror()
{
    QFETCH(QString, address);
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(bool, description);
    ParameterTable *table = loadOne(paramRow(address, type, "1", value, option, method));
    QVERIFY(table);
    // Set before planning, so the same check runs on plain cells and on cells that show a choice.
    table->setDescriptionShown(description);
    const paramwrite::ParameterWrite w = paramwrite::planWrite(*table, 0, 0, 2);
    QCOMPARE(w.outcome, Outcome::Send);
    QTEST(w.oscKind, "kind");
    QTEST(w.oscValue, "oscValue");
}

// A Q type with n fraction bits runs from -32768 / 2^n to 32767 / 2^n. The decimal column marks
// the types that need a double spin box; where ranged is false, both limits are left at 0.
void TestParameterWrite::spinRanges_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("step");
    QTest::addColumn<bool>("ranged");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");

    QTest::newRow("Uint16") << "Uint16" << false << 0 << 1.0 << true << 0.0 << 65535.0;
    QTest::newRow("Int16") << "Int16" << false << 0 << 1.0 << true << -32768.0 << 32767.0;
    QTest::newRow("Int32") << "Int32" << false << 0 << 1.0 << true << -2147483648.0 << 2147483647.0;
    // Up to FFFFFFFF: a whole-number double spin box, as an int one stops at 7FFFFFFF.
    QTest::newRow("Uint32") << "Uint32" << true << 0 << 1.0 << true << 0.0 << 4294967295.0;
    // Every Q type spans its whole signed word, with decimals enough to tell the words apart.
    QTest::newRow("Q15") << "Q15" << true << 6 << 0.000001 << true << -1.0 << 32767 / 32768.0;
    // Neighbouring words are 1 / 8192, about 0.00012, apart, so four decimals still separate them.
    QTest::newRow("Q13") << "Q13" << true << 4 << 0.0001 << true << -4.0 << 32767 / 8192.0;
    QTest::newRow("Q10") << "Q10" << true << 4 << 0.0001 << true << -32.0 << 32767 / 1024.0;
    QTest::newRow("Q0") << "Q0" << true << 0 << 1.0 << true << -32768.0 << 32767.0;
    QTest::newRow("Q12") << "Q12" << true << 4 << 0.0001 << true << -8.0 << 32767 / 4096.0;
    // Words are 1 / 16384, about 0.00006, apart. Four decimals would show some neighbours alike,
    // hence a fifth.
    QTest::newRow("Q14") << "Q14" << true << 5 << 0.0001 << true << -2.0 << 32767 / 16384.0;
    // Without a number the type counts as having no fraction bits, the same as Q0.
    QTest::newRow("bare Q") << "Q" << true << 0 << 1.0 << true << -32768.0 << 32767.0;
    // Still opens a decimal editor, but with no range set.
    QTest::newRow("Q16") << "Q16" << true << 4 << 0.0001 << false << 0.0 << 0.0;
    // An unknown type falls back to a whole-number editor without limits.
    QTest::newRow("other") << "Bool" << false << 0 << 1.0 << false << 0.0 << 0.0;
}

void TestParameterWrite::spinRanges()
{
    QFETCH(QString, type);
    const editorrules::SpinRange r = editorrules::spinRangeFor(type);
    QTEST(r.decimal, "decimal");
    QTEST(r.decimals, "decimals");
    QTEST(r.step, "step");
    QTEST(r.ranged, "ranged");
    QTEST(r.minimum, "minimum");
    QTEST(r.maximum, "maximum");
}

// The editor opens with the cell's digits padded to the width of the type: four for Uint16, eight
// for Uint32. Text that is too long opens empty and is not cut, since cutting would offer a
// different value.
void TestParameterWrite::hexEditor_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Uint16 1F") << "Uint16" << "1F" << "001F";
    QTest::newRow("Uint32 12345") << "Uint32" << "12345" << "00012345";
    QTest::newRow("Uint32 eight") << "Uint32" << "FFFFFFFF" << "FFFFFFFF";
    QTest::newRow("nine characters") << "Uint32" << "123456789" << "";
    QTest::newRow("Uint16 five characters") << "Uint16" << "12345" << "";
    QTest::newRow("empty") << "Uint16" << "" << "";
    // Other types open empty; what is typed there is checked against the type on commit.
    QTest::newRow("Int16") << "Int16" << "ff38" << "";
    QTest::newRow("Int32") << "Int32" << "FFFF" << "";
    QTest::newRow("Q15") << "Q15" << "4000" << "";
}

void TestParameterWrite::hexEditor()
{
    QFETCH(QString, type);
    QFETCH(QString, cell);
    QTEST(editorrules::hexEditorText(type, cell), "shown");
}

// A line starting with *, & or # opens a list, and the next such line, a blank line or $$$ ends
// it. What comes after $$$ is note text, even if it looks like a list.
void TestParameterWrite::optionLists_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QStringList>("bitChoices");

    QTest::newRow("two choices then $$$") << "*\n0:关\n1:开\n$$$\n2:注释" << QStringList{"0:关", "1:开"}
                                          << QStringList{} << QStringList{};
    QTest::newRow("unit list") << "*Bit0~Bit3\n0:a\n5:f\n&Bit8~Bit9\n0:ms\n1:s\n$$$\nnote"
                               << QStringList{"0:a", "5:f"} << QStringList{"0:ms", "1:s"} << QStringList{};
    // The blank line closes the # list, so 2:x belongs to no list.
    QTest::newRow("bit-choice list") << "*Bit0~Bit1\n0:a\n#Bit4~Bit5\n0:慢\n1:中\n\n2:x" << QStringList{"0:a"}
                                     << QStringList{} << QStringList{"0:慢", "1:中"};
    // Text without an opening marker gives no choices, even though it mentions a bit.
    QTest::newRow("no option text") << "bit0 RS485" << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("list after $$$ is a note") << "*\n0:a\n$$$\n&\n0:ms" << QStringList{"0:a"} << QStringList{}
                                              << QStringList{};
}

void TestParameterWrite::optionLists()
{
    QFETCH(QString, option);
    QTEST(editorrules::choiceLines(option), "choices");
    QTEST(editorrules::unitLines(option), "units");
    QTEST(editorrules::bitChoiceLines(option), "bitChoices");
    // hasUnitList has to agree with the parsed list, or a row could be treated as having units
    // with none to pick from.
    QCOMPARE(editorrules::hasUnitList(option), !editorrules::unitLines(option).isEmpty());
}

// The cell is divided at the $$$ marker into the factory text and the user's own note, without the
// line breaks around the marker. With no marker, all of it is factory text.
void TestParameterWrite::notesSplit_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("custom");

    QTest::newRow("both parts") << "出厂说明\n$$$\n我的注释" << "出厂说明" << "我的注释";
    QTest::newRow("no custom part") << "出厂说明" << "出厂说明" << "";
    QTest::newRow("empty custom part") << "出厂说明\n$$$\n" << "出厂说明" << "";
    // A second marker ends the custom part, so c is dropped; text after it does not survive a
    // split.
    QTest::newRow("marker in custom text") << "a\n$$$\nb$$$c" << "a" << "b";
    // The option lists come before the marker and are part of the factory text, so storing a note
    // must not disturb them.
    QTest::newRow("option lists kept") << "*\n0:关\n1:开\n$$$\n注" << "*\n0:关\n1:开" << "注";
    QTest::newRow("empty cell") << "" << "" << "";
}

void TestParameterWrite::notesSplit()
{
    QFETCH(QString, cell);
    const rownotes::Note note = rownotes::split(cell);
    QTEST(note.factory, "factory");
    QTEST(note.custom, "custom");
}

// Each round starts from the cell the previous one produced, so anything join added that split did
// not remove would build up.
void TestParameterWrite::notesStoreRoundTrip()
{
    QString cell = QStringLiteral("*\n0:关\n1:开");
    // The empty string comes last, to show that clearing a note works after longer ones were
    // stored.
    for (const QString &custom : {QStringLiteral("一"), QStringLiteral("二\n行"), QString()}) {
        // Passing on just the factory part discards the earlier note; joining the whole cell would
        // leave it in front of the new one.
        cell = rownotes::join(rownotes::split(cell).factory, custom);
        QCOMPARE(rownotes::split(cell).custom, custom);
    }
    // Storing again and again adds no blank lines before the marker.
    QCOMPARE(cell, QStringLiteral("*\n0:关\n1:开\n$$$\n"));
}

// Runs the tests under a QCoreApplication, so no display is needed; a test that creates widgets
// would need a different main. The .moc include below is required because the Q_OBJECT class is
// defined in a source file.
QTEST_GUILESS_MAIN(TestParameterWrite)
#include "tst_parameterwrite.moc"
