// Editing values in the table window as a user does it: double-click the value, type, press
// Enter (or the button "设定值变更"), and the write frame goes to a scripted hub; the echo
// confirms it, a refused or unanswered write is reported.

#include "drivelink.h"
#include "../support/tablecontrols.h"
#include "awaitedechoes.h"
#include "edition.h"
#include "hubwritetest.h"
#include "../support/linkprobe.h"
#include "modbus.h"
#include "refusalcount.h"
#include "tableedithelpers.h"
#include "valueconversion.h"
#include "writeledger.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

namespace {

// The rows the edits go to, by kind, in the edition's table.
struct Rows
{
    QString hex;         // Uint16 shown in hex, without options: the first command word
    QString int16;       // Int16, decimal; also the probe's row
    QString int32;       // Int32, decimal, two registers
    QString q13;         // Q13
    QString bitChoice;   // "*Bit0~Bit3" curve type: 0:方波, 1:正弦波; bit 4 set on the drive
    QString plainChoice; // "*" choice list
};

const Rows &rows()
{
    static const Rows dual{"1001", "10D2", "100A", "10FC", "10D0", "105A"};
    static const Rows single{"12AE", "1154", "12B2", "10CD", "1152", "1012"};
    return Edition::current().programName == QLatin1String("single-axis-console") ? single : dual;
}

// A write as writes() lists it.
QString sent(const char *function, const QString &address, const char *data)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(function), address, QLatin1String(data));
}

// What probeWrite() writes.
QString probe()
{
    return sent("06", rows().int16, "007B");
}

} // namespace

class TestTableEdit : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedValueGoesOutOnEnter_data();
    void typedValueGoesOutOnEnter();
    void openedEditorWritesSameWord_data();
    void openedEditorWritesSameWord();
    void typedAcrossWholeRange_data();
    void typedAcrossWholeRange();
    void steppedToTheEdge_data();
    void steppedToTheEdge();
    void openedOnNoNumberWritesNothing();
    void typedTextRefusedWhole_data();
    void typedTextRefusedWhole();
    void cellShowsWrittenWordOnEcho();
    void enterMovesSelection_data();
    void enterMovesSelection();
    void buttonWritesPendingEdit();
    void enterAfterClickingElsewhereWritesNothing();
    void brokenLinkRefusesEnter();
    void brokenLinkDropsSpinOrChoiceEdit_data();
    void brokenLinkDropsSpinOrChoiceEdit();
    void choiceEditorWritesField();
    void requestFromAnotherWindow();
    void writesInARowAllGoOut();
    void nothingSentRestartsPolling_data();
    void nothingSentRestartsPolling();
    void refusedWriteReported_data();
    void refusedWriteReported();
    void repeatedEchoIsNoFailure();
    void unansweredWriteReportedWhenLinkBreaks();
    void eachWriteEndsOnce_data();
    void eachWriteEndsOnce();

private:
    QTableView *view() const { return tableControl<QTableView>(window, "m_tableView"); }
    int rowOf(const QString &address) const { return tableuser::rowOf(window.get(), address); }
    int categoryOf(const QString &address) const { return tableuser::categoryOf(window.get(), address); }
    QPoint cellCentre(const QString &address, int column) { return tableuser::cellCentre(window.get(), address, column); }
    QWidget *openEditor(const QString &address) { return tableuser::openEditor(window.get(), address); }
    void editAndEnter(const QString &address, const QString &text);
    // Gives the hex row another data type and display method, as a table could have it.
    void retype(const QString &type, const QString &method);
    QString valueText() const { return window->parameterTable().valueText(rows().hex); }
    // Function, register and data of each write frame sent.
    QStringList writes() const;
    // The same with each packet as the hub had it: a write sent again shows each time.
    QStringList everyWrite() const;
    static QString described(const QByteArray &packet);
};

void TestTableEdit::initTestCase()
{
    linkShippedTables();
}

void TestTableEdit::init()
{
    startWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    openLink();
    hub->autoReply = true;
    window->link()->holdPolling(); // the tests look only at the writes
}

void TestTableEdit::cleanup()
{
    stopWindow();
}

void TestTableEdit::editAndEnter(const QString &address, const QString &text)
{
    QWidget *editor = openEditor(address);
    QVERIFY(editor);
    tableuser::typeInto(editor, text);
    QTest::keyClick(editor, Qt::Key_Enter);
}

QString TestTableEdit::described(const QByteArray &packet)
{
    const QByteArray frame = packet.mid(15);
    const QByteArray function = frame.mid(3, 2);
    return QString::fromLatin1(function + " " + frame.mid(5, 4) + " "
                               + (function == "10" ? frame.mid(15, 8) : frame.mid(9, 4)));
}

QStringList TestTableEdit::writes() const
{
    QStringList out;
    for (const QByteArray &p : commands())
        out << described(p);
    return out;
}

QStringList TestTableEdit::everyWrite() const
{
    QStringList out;
    for (const QByteArray &p : hub->controls("#03"))
        out << described(p);
    return out;
}

void TestTableEdit::typedValueGoesOutOnEnter_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("cell");

    const Rows &r = rows();
    QTest::newRow("H Uint16 5") << r.hex << "5" << sent("06", r.hex, "0005") << "0005";
    QTest::newRow("H Uint16 letters") << r.hex << "aB" << sent("06", r.hex, "00AB") << "00AB";
    QTest::newRow("D Int16 -200") << r.int16 << "-200" << sent("06", r.int16, "FF38") << "-200";
    QTest::newRow("D Int32 100000, low word first") << r.int32 << "100000" << sent("10", r.int32, "86A00001")
                                                    << "100000";
    QTest::newRow("D Int32 -1") << r.int32 << "-1" << sent("10", r.int32, "FFFFFFFF") << "-1";
    QTest::newRow("D Q13 -1") << r.q13 << "-1" << sent("06", r.q13, "E000") << "-1";
}

void TestTableEdit::typedValueGoesOutOnEnter()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, cell);
    editAndEnter(address, typed);
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent}, 10000);
    // Confirmed by the echo: nothing reported, nothing left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QCOMPARE(window->parameterTable().valueText(address), cell);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    QVERIFY(!window->valueEdited());
}

void TestTableEdit::retype(const QString &type, const QString &method)
{
    QStandardItemModel *model = window->parameterTable().categoryModel(categoryOf(rows().hex));
    const int row = rowOf(rows().hex);
    model->item(row, window->parameterTable().column(ParameterTable::TypeCol))->setText(type);
    model->item(row, window->parameterTable().column(ParameterTable::DisplayMethodCol))->setText(method);
}

void TestTableEdit::openedEditorWritesSameWord_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    for (const char *type : {"Uint16", "Int16", "Q15", "Q13", "Q10", "Q0", "Uint32", "Int32"})
        QTest::newRow(qPrintable(QStringLiteral("%1 D").arg(type))) << QString(type) << "D";
    for (const char *type : {"Uint16", "Int16", "Q15", "Uint32", "Int32"})
        QTest::newRow(qPrintable(QStringLiteral("%1 H").arg(type))) << QString(type) << "H";
}

// A value opened in its editor and confirmed unchanged goes back to the drive as the very word
// it came from, at every edge of its type, and the cell still shows it after the echo.
void TestTableEdit::openedEditorWritesSameWord()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    retype(type, method);
    const bool wide = type.endsWith(QLatin1String("32"));
    const QStringList words = wide ? QStringList{"00000000", "00000001", "7FFFFFFF", "80000000", "80000001", "FFFFFFFF"}
                                   : QStringList{"0000", "0001", "7FFF", "8000", "8001", "FFFF"};
    QStringList expected;
    for (const QString &word : words) {
        const QString shown = paramvalue::registerHexToDisplay(type, method, word);
        window->parameterTable().setValueText(rows().hex, shown);
        QWidget *editor = openEditor(rows().hex);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Enter);
        expected << (wide ? sent("10", rows().hex, qPrintable(word.mid(4) + word.left(4)))
                          : sent("06", rows().hex, qPrintable(word)));
        QTRY_COMPARE_WITH_TIMEOUT(writes(), expected, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
        QCOMPARE(valueText(), shown);
    }
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestTableEdit::typedAcrossWholeRange_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("cell");
    const QString a = rows().hex;
    QTest::newRow("Q15 -1") << "Q15" << "-1" << sent("06", a, "8000") << "-1";
    QTest::newRow("Q15 top") << "Q15" << "0.999969" << sent("06", a, "7FFF") << "0.999969";
    QTest::newRow("Q13 above 3.45") << "Q13" << "3.9" << sent("06", a, "7CCD") << "3.9";
    QTest::newRow("Q10 above 31.5") << "Q10" << "31.9" << sent("06", a, "7F9A") << "31.9";
    QTest::newRow("Q10 -32") << "Q10" << "-32" << sent("06", a, "8000") << "-32";
    QTest::newRow("Uint32 top") << "Uint32" << "4294967295" << sent("10", a, "FFFFFFFF") << "4294967295";
    QTest::newRow("Uint16 top") << "Uint16" << "65535" << sent("06", a, "FFFF") << "65535";
}

void TestTableEdit::typedAcrossWholeRange()
{
    QFETCH(QString, type);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QFETCH(QString, cell);
    retype(type, QStringLiteral("D"));
    editAndEnter(rows().hex, typed);
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QCOMPARE(valueText(), cell);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestTableEdit::steppedToTheEdge_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("sent");
    const QString a = rows().hex;
    QTest::newRow("Q15 down to -1") << "Q15" << "-0.999999" << int(Qt::Key_Down) << sent("06", a, "8000");
    QTest::newRow("Q13 up to the top") << "Q13" << "3.9998" << int(Qt::Key_Up) << sent("06", a, "7FFF");
    QTest::newRow("Q10 down to -32") << "Q10" << "-31.9999" << int(Qt::Key_Down) << sent("06", a, "8000");
    QTest::newRow("Uint16 up to the top") << "Uint16" << "65534" << int(Qt::Key_Up) << sent("06", a, "FFFF");
    QTest::newRow("Int32 down to the bottom") << "Int32" << "-2147483647" << int(Qt::Key_Down)
                                              << sent("10", a, "00008000");
}

// The arrow keys reach both ends of the type and no further.
void TestTableEdit::steppedToTheEdge()
{
    QFETCH(QString, type);
    QFETCH(QString, cell);
    QFETCH(int, key);
    retype(type, QStringLiteral("D"));
    window->parameterTable().setValueText(rows().hex, cell);
    QWidget *editor = openEditor(rows().hex);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key(key));
    QTest::keyClick(editor, Qt::Key(key)); // held at the end
    QTest::keyClick(editor, Qt::Key_Enter);
    QFETCH(QString, sent);
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

// A cell whose text is no number (a damaged table) opens a spin box that can only show 0:
// confirming it unchanged must not write that 0.
void TestTableEdit::openedOnNoNumberWritesNothing()
{
    retype(QStringLiteral("Uint16"), QStringLiteral("D"));
    window->parameterTable().setValueText(rows().hex, QStringLiteral("abc"));
    QWidget *editor = openEditor(rows().hex);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE(sink.texts.size(), 1);
    QVERIFY2(sink.texts.first().contains(QStringLiteral("0 ~ 65535")), qPrintable(sink.texts.first()));
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

void TestTableEdit::typedTextRefusedWhole_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("range"); // what the message names
    QTest::newRow("Uint16 -1") << "Uint16" << "D" << "-1" << "0 ~ 65535";
    QTest::newRow("Uint16 70000") << "Uint16" << "D" << "70000" << "0 ~ 65535";
    QTest::newRow("Uint16 fraction") << "Uint16" << "D" << "2.5" << "0 ~ 65535";
    QTest::newRow("Int16 not a number") << "Int16" << "D" << "abc" << "-32768 ~ 32767";
    QTest::newRow("Q15 3.9") << "Q15" << "D" << "3.9" << "-1 ~ 0.999969";
    QTest::newRow("Q13 4") << "Q13" << "D" << "4" << "-4 ~ 3.99988";
    QTest::newRow("Int32 beyond") << "Int32" << "D" << "2147483648" << "-2147483648 ~ 2147483647";
    QTest::newRow("hex 1.5") << "Uint16" << "H" << "1.5" << "0000 ~ FFFF";
    QTest::newRow("hex NaN") << "Uint16" << "H" << "NaN" << "0000 ~ FFFF";
    QTest::newRow("hex five digits") << "Uint16" << "H" << "12345" << "0000 ~ FFFF";
    QTest::newRow("Uint32 hex nine digits") << "Uint32" << "H" << "123456789" << "00000000 ~ FFFFFFFF";
    QTest::newRow("Int16 hex sign") << "Int16" << "H" << "-1" << "0000 ~ FFFF";
    // A blank typed with its key is no digit: "5 6" is not 56.
    QTest::newRow("Uint16 blank inside") << "Uint16" << "D" << "5 6" << "0 ~ 65535";
    QTest::newRow("Int16 blank inside") << "Int16" << "D" << "-5 6" << "-32768 ~ 32767";
    QTest::newRow("Int32 blank inside") << "Int32" << "D" << "5 6" << "-2147483648 ~ 2147483647";
    QTest::newRow("Q0 blank inside") << "Q0" << "D" << "5 6" << "-32768 ~ 32767";
    // Whole steps only: never rounded to 0002 or FFFF.
    QTest::newRow("Q0 1.5") << "Q0" << "D" << "1.5" << "-32768 ~ 32767";
    QTest::newRow("Q0 -0.5") << "Q0" << "D" << "-0.5" << "-32768 ~ 32767";
    // An emptied or blank hex editor: the cell's old word must not go out over the drive's.
    QTest::newRow("hex emptied") << "Uint16" << "H" << "" << "0000 ~ FFFF";
    QTest::newRow("hex blank") << "Uint16" << "H" << " " << "0000 ~ FFFF";
}

// What the user typed stays whole in the editor; on Enter a value the row cannot hold is
// refused with the range it takes, the cell keeps the drive's value and nothing goes out.
void TestTableEdit::typedTextRefusedWhole()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, typed);
    QFETCH(QString, range);
    retype(type, method);
    const QString before = method == QLatin1String("H") ? QStringLiteral("0001") : QStringLiteral("1");
    window->parameterTable().setValueText(rows().hex, before);
    QWidget *editor = openEditor(rows().hex);
    QVERIFY(editor);
    tableuser::typeInto(editor, typed);
    QCOMPARE(editor->property("text").toString(), typed);
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE(sink.texts.size(), 1);
    QVERIFY2(sink.texts.first().contains(range), qPrintable(sink.texts.first()));
    QVERIFY2(sink.texts.first().contains(typed), qPrintable(sink.texts.first()));
    QCOMPARE(valueText(), before);
    QVERIFY(!window->valueEdited());
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

// The drive holds the word written, which for a fixed-point row is the nearest step to what
// was typed: the cell shows that once the echo confirms it.
void TestTableEdit::cellShowsWrittenWordOnEcho()
{
    hub->autoReply = false;
    retype(QStringLiteral("Q10"), QStringLiteral("D"));
    editAndEnter(rows().hex, QStringLiteral("0.3"));
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("06", rows().hex, "0133")}, 10000);
    QCOMPARE(valueText(), QString("0.3")); // nothing confirmed yet
    hub->send(ScriptedHub::replyFor(commands().first()));
    QTRY_COMPARE_WITH_TIMEOUT(valueText(), QString("0.2998"), 10000);
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 0);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestTableEdit::enterMovesSelection_data()
{
    QTest::addColumn<bool>("last");
    QTest::newRow("a middle row: the next one") << false;
    QTest::newRow("the last row: the one above") << true;
}

void TestTableEdit::enterMovesSelection()
{
    QFETCH(bool, last);
    QStandardItemModel *model = window->parameterTable().categoryModel(categoryOf(rows().hex));
    int row = rowOf(rows().hex);
    if (last)
        row = model->rowCount() - 1;
    const QString address = model->item(row, 0)->text();
    QVERIFY(model->item(row, 2)->isEditable());
    editAndEnter(address, "1");
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), 1, 10000);
    QCOMPARE(view()->currentIndex().row(), last ? row - 1 : row + 1);
    QVERIFY(view()->selectionModel()->isRowSelected(last ? row - 1 : row + 1, QModelIndex()));
}

void TestTableEdit::buttonWritesPendingEdit()
{
    QWidget *editor = openEditor(rows().int16);
    QVERIFY(editor);
    tableuser::typeInto(editor, "321");
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton"), Qt::LeftButton); // "设定值变更"
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("06", rows().int16, "0141")}, 10000);
    QVERIFY(!window->valueEdited());
    // A second press has nothing pending.
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton"), Qt::LeftButton);
    probeWrite();
    QCOMPARE(writes(), (QStringList{sent("06", rows().int16, "0141"), probe()}));
}

void TestTableEdit::enterAfterClickingElsewhereWritesNothing()
{
    const QString address = rows().int16;
    QWidget *editor = openEditor(address);
    QVERIFY(editor);
    tableuser::typeInto(editor, "77");
    QTest::keyClick(editor, Qt::Key_Tab); // commits without Enter
    QTRY_COMPARE(window->parameterTable().valueText(address), QString("77"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(address, 1));
    QTest::keyClick(view(), Qt::Key_Enter);
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

void TestTableEdit::brokenLinkRefusesEnter()
{
    QVERIFY(loseDrive());
    editAndEnter(rows().hex, "12");
    QTRY_COMPARE(sink.texts, QStringList{QStringLiteral("当前通讯异常，请检查通讯情况后重试！")});
    // The box comes from Enter's own turn; nothing was handed on to be written after it.
    QVERIFY(!LinkProbe::writeTimer(window->link(), 6)->isActive());
    QVERIFY(noCommandQueued());
    QVERIFY(writes().isEmpty());
    QVERIFY(window->valueEdited()); // still pending
}

void TestTableEdit::brokenLinkDropsSpinOrChoiceEdit_data()
{
    QTest::addColumn<bool>("choice");
    QTest::addColumn<int>("key");
    QTest::newRow("spin box, Tab") << false << int(Qt::Key_Tab);
    QTest::newRow("spin box, Enter") << false << int(Qt::Key_Enter);
    QTest::newRow("choice, Tab") << true << int(Qt::Key_Tab);
    QTest::newRow("choice, Enter") << true << int(Qt::Key_Enter);
}

// A spin box or a choice drops its value while the link is broken: the user is told once,
// whether the edit ended with Enter or not, and nothing is written.
void TestTableEdit::brokenLinkDropsSpinOrChoiceEdit()
{
    QFETCH(bool, choice);
    QFETCH(int, key);
    if (choice)
        tableControl<QCheckBox>(window, "checkBox_2")->click(); // "显示--设定值说明"
    const QString address = choice ? rows().bitChoice : rows().int16;
    const QString old = window->parameterTable().valueText(address);
    QVERIFY(loseDrive());
    QWidget *editor = openEditor(address);
    QVERIFY(editor);
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        box->setCurrentIndex(box->findText("1:正弦波"));
        QVERIFY(box->currentText() != old);
    } else {
        tableuser::typeInto(editor, "321");
    }
    QTest::keyClick(editor, Qt::Key(key));
    QTRY_COMPARE(sink.texts, QStringList{QStringLiteral("当前通讯异常，请检查通讯情况后重试！")});
    QCOMPARE(window->parameterTable().valueText(address), old);
    QVERIFY(regainDrive());
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
    QCOMPARE(sink.texts.size(), 1);
}

void TestTableEdit::choiceEditorWritesField()
{
    tableControl<QCheckBox>(window, "checkBox_2")->click(); // "显示--设定值说明"
    QVERIFY(window->descriptionShown());
    const QString address = rows().bitChoice;
    QCOMPARE(window->parameterTable().valueText(address), QString("0:方波"));
    auto *box = qobject_cast<QComboBox *>(openEditor(address));
    QVERIFY(box);
    QCOMPARE(box->currentText(), QString("0:方波"));
    box->setCurrentIndex(box->findText("1:正弦波"));
    QTest::keyClick(box, Qt::Key_Enter);
    // Bit 4 lies outside the field and stays as the drive had it.
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("06", address, "0011")}, 10000);
    QVERIFY(window->parameterTable().isEdited(address));
}

void TestTableEdit::requestFromAnotherWindow()
{
    const QString address = rows().int32;
    window->parameterTable().setValueText(address, "-100000");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("10", address, "7960FFFE")}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY(sink.texts.isEmpty());
}

// No write waiting for the timer's tick is replaced by the next one.
void TestTableEdit::writesInARowAllGoOut()
{
    const QString address = rows().int16;
    for (const char *value : {"1", "2", "3"}) {
        window->parameterTable().setValueText(address, value);
        window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    }
    QTRY_COMPARE_WITH_TIMEOUT(writes(),
                              (QStringList{sent("06", address, "0001"), sent("06", address, "0002"),
                                           sent("06", address, "0003")}),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY(sink.texts.isEmpty());
}

void TestTableEdit::nothingSentRestartsPolling_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("choice without colon") << true << rows().plainChoice << "IO启动"
                                          << QStringList{QStringLiteral("设定值不是选项列表中的一项，未写入驱动器！")};
    QTest::newRow("not a number") << false << rows().int16 << "abc"
                                  << QStringList{QStringLiteral("“abc”不是数字：Int16 的取值范围为 -32768 ~ 32767，未写入驱动器！")};
    QTest::newRow("empty hex") << false << rows().hex << ""
                               << QStringList{QStringLiteral(
                                      "“”不是有效的十六进制数：Uint16 请输入 1 到 4 位十六进制数（0000 ~ FFFF），未写入驱动器！")};
}

void TestTableEdit::nothingSentRestartsPolling()
{
    QFETCH(bool, description);
    QFETCH(QString, address);
    QFETCH(QString, text);
    if (description)
        tableControl<QCheckBox>(window, "checkBox_2")->click();
    window->parameterTable().setValueText(address, text);
    window->link()->releasePolling();
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QVERIFY(!LinkProbe::writeTimer(window->link(), 6)->isActive());
    QTEST(sink.texts, "boxes");
    window->link()->holdPolling();
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

void TestTableEdit::refusedWriteReported_data()
{
    QTest::addColumn<int>("refusals");
    // Refused once or twice the write goes again, and lands on the echo of the last one.
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused twice") << 2;
    // The third refusal gives it up.
    QTest::newRow("refused to the limit") << 3;
}

// The drive answers with an exception instead of the echo: the same write goes again. Only
// the echo gives the cell the drive's word; a write refused to the limit is reported, once,
// the cell shows its value from before the edit again, and the write goes no more.
void TestTableEdit::refusedWriteReported()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= 3;
    hub->autoReply = false;
    retype(QStringLiteral("Q10"), QStringLiteral("D"));
    window->parameterTable().setValueText(rows().hex, QStringLiteral("1"));
    editAndEnter(rows().hex, QStringLiteral("0.3"));
    const QString written = sent("06", rows().hex, "0133");
    QStringList expected;
    for (int refusal = 1; refusal <= refusals; ++refusal) {
        expected << written;
        // Answered only once it is in flight: nothing else takes the answer.
        QTRY_COMPARE_WITH_TIMEOUT(everyWrite(), expected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubRings(window->link())->commandReplyPending(), 10000);
        QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
        QCOMPARE(valueText(), QStringLiteral("0.3")); // neither taken nor taken back yet
        const QByteArray request = hub->controls("#03").last();
        const QByteArray exception = request.left(15) + modbus::finishAsciiFrame(":01860200", 8);
        hub->send(ScriptedHub::replyFor(exception));
    }
    if (givenUp) {
        QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")},
                                  10000);
        QTRY_COMPARE_WITH_TIMEOUT(valueText(), QStringLiteral("1"), 10000);
    } else {
        expected << written;
        QTRY_COMPARE_WITH_TIMEOUT(everyWrite(), expected, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubRings(window->link())->commandReplyPending(), 10000);
        QCOMPARE(valueText(), QStringLiteral("0.3")); // not taken before the echo
        hub->send(ScriptedHub::replyFor(hub->controls("#03").last()));
        QTRY_COMPARE_WITH_TIMEOUT(valueText(), QStringLiteral("0.2998"), 10000);
    }
    probeWrite(); // every answer of the hub's is dealt with
    QCOMPARE(everyWrite(), expected << probe());
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 0);
    QCOMPARE(valueText(), givenUp ? QStringLiteral("1") : QStringLiteral("0.2998"));
    QCOMPARE(sink.texts.size(), givenUp ? 1 : 0);
}

// The pump sent the write again before its echo came: both echoes come back, and the second
// answers a write that is already confirmed, not the next one.
void TestTableEdit::repeatedEchoIsNoFailure()
{
    hub->autoReply = false;
    const QString address = rows().int16;
    window->parameterTable().setValueText(address, "7");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray first = commands().first();
    window->parameterTable().setValueText(address, "8");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    hub->send(ScriptedHub::replyFor(first));
    hub->send(ScriptedHub::replyFor(first));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    hub->send(ScriptedHub::replyFor(commands().at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    probeWrite(); // every echo of the hub's is dealt with
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestTableEdit::unansweredWriteReportedWhenLinkBreaks()
{
    hub->autoReply = false;
    editAndEnter(rows().int16, "6");
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 1);
    QVERIFY(sink.texts.isEmpty()); // nothing claimed yet, either way
    hub->send("$04");              // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
    window->link()->holdPolling();
    window->link()->set_time();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("参数写入未确认是否写入，通讯恢复后将读回驱动器中的值。")});
}

void TestTableEdit::eachWriteEndsOnce_data()
{
    QTest::addColumn<int>("refusals");
    QTest::addColumn<bool>("linkLost");
    QTest::newRow("echoed") << 0 << false;
    QTest::newRow("refused once, then echoed") << 1 << false;
    QTest::newRow("refused to the limit") << int(RefusalCount::kLimit) << false;
    QTest::newRow("lost with the link") << 0 << true;
}

// However a cell's write ends, the windows hear of it once, as the table's write of that
// register: one outcome, at most one box, and the cell shows the drive's word or its value
// from before the edit.
void TestTableEdit::eachWriteEndsOnce()
{
    QFETCH(int, refusals);
    QFETCH(bool, linkLost);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    const bool taken = !givenUp && !linkLost;
    hub->autoReply = false;
    retype(QStringLiteral("Q10"), QStringLiteral("D"));
    window->parameterTable().setValueText(rows().hex, QStringLiteral("1"));
    QList<WriteOutcome> told;
    QObject listening;
    connect(window->link(), &DriveLink::writeEnded, &listening, [&told](const WriteOutcome &o) {
        if (o.address == rows().hex)
            told << o;
    });
    editAndEnter(rows().hex, QStringLiteral("0.3"));
    // The write's `sent`th try is on the line, its answer awaited.
    const auto inFlight = [this](int sent) {
        return QTest::qWaitFor([&] {
            return hub->controls("#03").size() == sent
                && LinkProbe::hubRings(window->link())->commandReplyPending();
        }, 10000);
    };
    for (int refusal = 1; refusal <= refusals; ++refusal) {
        QVERIFY(inFlight(refusal));
        hub->send(refusalFor(hub->controls("#03").last()));
    }
    if (!givenUp)
        QVERIFY(inFlight(refusals + 1));
    if (linkLost) {
        hub->send("$04"); // the hub lost the drive with the write on the line
        QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
        window->link()->holdPolling();
        window->link()->set_time();
    } else if (!givenUp) {
        hub->send(ScriptedHub::replyFor(hub->controls("#03").last()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 10000);
    if (!linkLost)
        probeWrite(); // every answer of the hub's is dealt with
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().writer, WriteLedger::Writer::Table);
    QCOMPARE(told.first().confirmed(), taken);
    QCOMPARE(told.first().digits, taken ? QStringLiteral("0133") : QString());
    QCOMPARE(valueText(), taken ? QStringLiteral("0.2998") : QStringLiteral("1"));
    QCOMPARE(sink.texts.size(), taken ? 0 : 1);
}

QTEST_MAIN(TestTableEdit)
#include "tst_tableedit.moc"
