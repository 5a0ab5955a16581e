// Editing values in the table window as a user does it: double-click the value, type, press
// Enter (or the button "设定值变更"), and the write frame goes to a scripted hub; the echo
// confirms it, a refused or unanswered write is reported.

#include "awaitedechoes.h"
#include "edition.h"
#include "hubwritetest.h"
#include "modbus.h"
#include "tableedithelpers.h"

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
    void enterMovesSelection_data();
    void enterMovesSelection();
    void buttonWritesPendingEdit();
    void enterAfterClickingElsewhereWritesNothing();
    void brokenLinkRefusesEnter();
    void brokenLinkDropsSpinOrChoiceEdit_data();
    void brokenLinkDropsSpinOrChoiceEdit();
    void emptiedHexEditorKeepsOldValue();
    void choiceEditorWritesField();
    void requestFromAnotherWindow();
    void writesInARowAllGoOut();
    void nothingSentRestartsPolling_data();
    void nothingSentRestartsPolling();
    void refusedWriteReported();
    void repeatedEchoIsNoFailure();
    void unansweredWriteReportedWhenLinkBreaks();

private:
    QTableView *view() const { return window->ui->m_tableView; }
    int rowOf(const QString &address) const { return tableuser::rowOf(window.get(), address); }
    int categoryOf(const QString &address) const { return tableuser::categoryOf(window.get(), address); }
    QPoint cellCentre(const QString &address, int column) { return tableuser::cellCentre(window.get(), address, column); }
    QWidget *openEditor(const QString &address) { return tableuser::openEditor(window.get(), address); }
    void editAndEnter(const QString &address, const QString &text);
    // Function, register and data of each write frame sent.
    QStringList writes() const;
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
    window->m_timer1->stop(); // the tests look only at the writes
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

QStringList TestTableEdit::writes() const
{
    QStringList out;
    for (const QByteArray &p : commands()) {
        const QByteArray frame = p.mid(15);
        const QByteArray function = frame.mid(3, 2);
        out << QString::fromLatin1(function + " " + frame.mid(5, 4) + " "
                                   + (function == "10" ? frame.mid(15, 8) : frame.mid(9, 4)));
    }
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
    QTest::newRow("H Uint16 letters") << r.hex << "aB" << sent("06", r.hex, "00AB") << "00aB";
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
    QCOMPARE(window->m_parameterTable.valueText(address), cell);
    // Confirmed by the echo: nothing reported, nothing left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(window->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    QVERIFY(!window->m_valueEdited);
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
    QStandardItemModel *model = window->m_tableModelMap.value(categoryOf(rows().hex));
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
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton); // "设定值变更"
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("06", rows().int16, "0141")}, 10000);
    QVERIFY(!window->m_valueEdited);
    // A second press has nothing pending.
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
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
    QTRY_COMPARE(window->m_parameterTable.valueText(address), QString("77"));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(address, 1));
    QTest::keyClick(view(), Qt::Key_Enter);
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

void TestTableEdit::brokenLinkRefusesEnter()
{
    window->m_tongXun = 25;
    editAndEnter(rows().hex, "12");
    QTRY_COMPARE(sink.texts, QStringList{QStringLiteral("当前通讯异常，请检查通讯情况后重试！")});
    // The box comes from Enter's own turn; nothing was handed on to be written after it.
    QVERIFY(!window->m_timer6->isActive());
    QVERIFY(noCommandQueued());
    QVERIFY(writes().isEmpty());
    QVERIFY(window->m_valueEdited); // still pending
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
        window->ui->checkBox_2->click(); // "显示--设定值说明"
    const QString address = choice ? rows().bitChoice : rows().int16;
    const QString old = window->m_parameterTable.valueText(address);
    window->m_tongXun = 25;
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
    QCOMPARE(window->m_parameterTable.valueText(address), old);
    window->m_tongXun = 0;
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
    QCOMPARE(sink.texts.size(), 1);
}

void TestTableEdit::emptiedHexEditorKeepsOldValue()
{
    const QString address = rows().hex;
    window->m_parameterTable.setValueText(address, "00AB");
    QWidget *editor = openEditor(address);
    auto *edit = qobject_cast<QLineEdit *>(editor);
    QVERIFY(edit);
    QCOMPARE(edit->text(), QString("00AB"));
    tableuser::typeInto(edit, "");
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_Enter);
    probeWrite();
    QCOMPARE(window->m_parameterTable.valueText(address), QString("00AB"));
    QStringList written = writes();
    QCOMPARE(written.takeLast(), probe());
    for (const QString &w : qAsConst(written))
        QCOMPARE(w, sent("06", address, "00AB"));
}

void TestTableEdit::choiceEditorWritesField()
{
    window->ui->checkBox_2->click(); // "显示--设定值说明"
    QVERIFY(window->m_isShowDescription);
    const QString address = rows().bitChoice;
    QCOMPARE(window->m_parameterTable.valueText(address), QString("0:方波"));
    auto *box = qobject_cast<QComboBox *>(openEditor(address));
    QVERIFY(box);
    QCOMPARE(box->currentText(), QString("0:方波"));
    box->setCurrentIndex(box->findText("1:正弦波"));
    QTest::keyClick(box, Qt::Key_Enter);
    // Bit 4 lies outside the field and stays as the drive had it.
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("06", address, "0011")}, 10000);
    QCOMPARE(window->m_addressChangedMap.value(address), QString("T"));
}

void TestTableEdit::requestFromAnotherWindow()
{
    const QString address = rows().int32;
    window->m_parameterTable.setValueText(address, "-100000");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{sent("10", address, "7960FFFE")}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY(sink.texts.isEmpty());
}

// No write waiting for the timer's tick is replaced by the next one.
void TestTableEdit::writesInARowAllGoOut()
{
    const QString address = rows().int16;
    for (const char *value : {"1", "2", "3"}) {
        window->m_parameterTable.setValueText(address, value);
        window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    }
    QTRY_COMPARE_WITH_TIMEOUT(writes(),
                              (QStringList{sent("06", address, "0001"), sent("06", address, "0002"),
                                           sent("06", address, "0003")}),
                              10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY(sink.texts.isEmpty());
}

void TestTableEdit::nothingSentRestartsPolling_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("choice without colon") << true << rows().plainChoice << "IO启动" << QStringList{};
    QTest::newRow("not a number") << false << rows().int16 << "abc"
                                  << QStringList{QStringLiteral("设定值无效，未写入驱动器！")};
    QTest::newRow("empty hex") << false << rows().hex << "" << QStringList{QStringLiteral("设定值无效，未写入驱动器！")};
}

void TestTableEdit::nothingSentRestartsPolling()
{
    QFETCH(bool, description);
    QFETCH(QString, address);
    QFETCH(QString, text);
    if (description)
        window->ui->checkBox_2->click();
    window->m_parameterTable.setValueText(address, text);
    window->m_timer1->start();
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QVERIFY(window->m_timer1->isActive());
    QVERIFY(!window->m_timer6->isActive());
    QTEST(sink.texts, "boxes");
    window->m_timer1->stop();
    probeWrite();
    QCOMPARE(writes(), QStringList{probe()});
}

void TestTableEdit::refusedWriteReported()
{
    hub->autoReply = false;
    editAndEnter(rows().int16, "5");
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    // The drive answers with an exception instead of the echo.
    const QByteArray request = commands().first();
    const QByteArray refusal = request.left(15) + modbus::finishAsciiFrame(":01860200", 8);
    hub->send(ScriptedHub::replyFor(refusal));
    QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")}, 10000);
}

// The pump sent the write again before its echo came: both echoes come back, and the second
// answers a write that is already confirmed, not the next one.
void TestTableEdit::repeatedEchoIsNoFailure()
{
    hub->autoReply = false;
    const QString address = rows().int16;
    window->m_parameterTable.setValueText(address, "7");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray first = commands().first();
    window->m_parameterTable.setValueText(address, "8");
    window->requestParameterWrite(rowOf(address), 2, categoryOf(address));
    hub->send(ScriptedHub::replyFor(first));
    hub->send(ScriptedHub::replyFor(first));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    hub->send(ScriptedHub::replyFor(commands().at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(window->awaitedEchoes()->pending(6), 0, 10000);
    probeWrite(); // every echo of the hub's is dealt with
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestTableEdit::unansweredWriteReportedWhenLinkBreaks()
{
    hub->autoReply = false;
    editAndEnter(rows().int16, "6");
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(window->awaitedEchoes()->pending(6), 1);
    QVERIFY(sink.texts.isEmpty()); // nothing claimed yet, either way
    hub->send("$04");              // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(window->m_tongXun, 100, 10000);
    window->m_timer1->stop();
    window->set_time();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")});
}

QTEST_MAIN(TestTableEdit)
#include "tst_tableedit.moc"
