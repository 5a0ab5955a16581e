// The single-axis console's operation-mode dialog, DI/DO window and alarm window as a user
// drives them on a scripted hub: this drive's registers, lists and texts, what goes out on
// the wire, and that a success shows only when the drive's echo came back.

#include "drivelink.h"
#include "../support/tablecontrols.h"
#include "../support/tableprobe.h"
#include "configfixture.h"
#include "configsteps.h"
#include "../support/linkprobe.h"
#include "workbookreadback.h"

#include "alarmmainwindow.h"
#include "awaitedechoes.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "operationmodedialog.h"
#include "osc_main.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <algorithm>

using namespace configtexts;

namespace {

const QString kPlain = QStringLiteral("color: rgb(0, 0, 51);");
// Compared as text with styleSheet(), so the spacing inside the brackets counts as much as the
// colour: this one has no blanks after its commas, the mask styles below have them.
const QString kBitSet = QStringLiteral("color: rgb(46,138,46);");
const QString kMaskTicked = QStringLiteral("background-color: rgb(122, 222, 255);");
const QString kMaskUnticked = QStringLiteral("background-color: rgb(224, 224, 224);");

} // namespace

// The tests share one course: put words into the table's cells, work a window as a user would,
// compare the frames that went out, then let the drive echo. Most of their worth lies in the
// checks between frame and echo, where the title and the table cell must still show the old state;
// moved behind the echo, they would no longer tell a confirmed write from a merely queued one.
class TestConfigSingle : public ConfigWindowsTest
{
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: a test runs once for each row that its _data slot adds, and
    // the QFETCH names and types have to match the columns there.
    void modeButtonShowsTheTable_data();
    void modeButtonShowsTheTable();
    void modeChoiceWritten_data();
    void modeChoiceWritten();
    void modeInDescriptionView_data();
    void modeInDescriptionView();

    void commandBitWritesItsWord_data();
    void commandBitWritesItsWord();
    void commandBitTexts();
    void commandWordWithoutRowWritesNothing();
    void unansweredCommandBitShowsFailure();
    void assignmentRunTitles_data();
    void assignmentRunTitles();
    void assignmentReadBack();
    void filterTimeAndStartMode();

    void alarmActionOpensThisDrivesWindow();
    void alarmWarnsWithoutWarningMask();
    void alarmRefreshReadsTheMasks();
    void maskClickWritesItsRegister_data();
    void maskClickWritesItsRegister();
    void maskWithoutRowWritesNothing();
    void unansweredMaskWriteShowsFailure();
    void thirdFaultWord();
    void titleRestoreArmsOneSecond_data();
    void titleRestoreArmsOneSecond();
    void refusedWriteShowsFailure_data();
    void refusedWriteShowsFailure();
    void historyExportReadBack();
    void screenshotsShowNoCutText();

private:
    QPushButton *monitorButton(const char *name) const
    {
        // Looked up by object name through the monitor window's children; a name that does not
        // exist gives a null pointer, which the callers pass straight to the click.
        return f->monitor()->findChild<QPushButton *>(QLatin1String(name));
    }
    // The type is part of the search: a name that exists but belongs to another widget class gives
    // null just like a missing name.
    template<class T> T *child(QWidget *in, const QString &name) { return in->findChild<T *>(name); }
    // Has to run before the step under test looks the register up. The tests use it to reach the
    // path where a window finds no row for its address.
    void dropRow(const QString &address);
};

// The loaded table without the register's row, as a table of another drive would be.
void TestConfigSingle::dropRow(const QString &address)
{
    // The lookup is checked afterwards because a row left in place would let the test go down the
    // ordinary write path. A failed QVERIFY returns from this helper only; the calling test runs
    // on, though marked as failed.
    TableProbe::forgetRegister(f->table()->parameterTable(), address);
    QVERIFY(!f->table()->parameterTable().modelOf(address));
}

// ---- operation mode ----

void TestConfigSingle::modeButtonShowsTheTable_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cw");
    // The low three bits are the mode and bit 4 is the direction: 0x13 is binary 1 0011, so mode 3
    // with CW. 0x08 has its low three bits clear and gives mode 0 with CCW, and 0x17 gives mode 7
    // with CW.
    QTest::newRow("0013: UVW check, CW") << "0013" << 3 << true;
    QTest::newRow("0008: bit 3 is no mode") << "0008" << 0 << false;
    QTest::newRow("0017: zero the angle, CW") << "0017" << 7 << true;
}

void TestConfigSingle::modeButtonShowsTheTable()
{
    QFETCH(QString, value);
    QFETCH(int, mode);
    QFETCH(bool, cw);
    f->setCell(QStringLiteral("1000"), value);
    operationModeDialog *d = modes();
    QStringList texts;
    // Both flags start at the value that fails the test, as does the empty text list, so a timer
    // callback that did not run cannot pass for a correct dialog.
    bool checked = false;
    QString style;
    bool cwChecked = !cw;
    // The button runs the dialog modally: look at it while it runs, then close it.
    QTimer::singleShot(0, d, [&] {
        // Collected here and compared after the dialog has closed: a failing QCOMPARE inside the
        // callback would return from the lambda before the click that closes the dialog, and the
        // test would hang in it.
        for (QRadioButton *r : qAsConst(d->m_modeButtons))
            texts << r->text();
        checked = d->m_modeButtons.at(mode)->isChecked();
        style = d->m_modeButtons.at(mode)->styleSheet();
        cwChecked = d->checkBox_2->isChecked();
        QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    });
    // This click does not return until the dialog is closed. The callback queued above runs inside
    // the dialog's own event loop, which is why it may write to this function's locals by
    // reference.
    QTest::mouseClick(monitorButton("pushButton_37"), Qt::LeftButton);
    QCOMPARE(texts, (QStringList{"位置环", "速度环", "电流环", "自动校对UVW线序", "专用模式1", "专用模式2",
                                 "测试模式电流环", "电角度对零"}));
    QVERIFY(checked);
    QCOMPARE(style, kHighlight);
    QCOMPARE(cwChecked, cw);
    QVERIFY(!d->isVisible());
    QVERIFY(f->sent().isEmpty()); // showing writes nothing
}

void TestConfigSingle::modeChoiceWritten_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cw");
    QTest::addColumn<bool>("ok"); // "确定", which closes the dialog; else "应用"
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("written");
    // The word is the mode number with 0x10 added for CW: mode 5 with CCW stays 0x0005, mode 6
    // with CW becomes 0x0006 + 0x0010 = 0x0016.
    QTest::newRow("专用模式2 with CCW, applied") << 5 << false << false << "专用模式2" << 0x0005;
    QTest::newRow("测试模式电流环 with CW, OK") << 6 << true << true << "测试模式电流环" << 0x0016;
}

void TestConfigSingle::modeChoiceWritten()
{
    QFETCH(int, mode);
    QFETCH(bool, cw);
    QFETCH(bool, ok);
    QFETCH(QString, label);
    QFETCH(int, written);
    operationModeDialog *d = modes();
    // A start value that differs from both written words, so that the cell shows whether it
    // changed at the echo or too early.
    f->setCell(QStringLiteral("1000"), QStringLiteral("0001"));
    const QString labelBefore = f->monitor()->m_workModeLabel->text();
    // Shown directly and not through the monitor's button, so the dialog is not modal here and the
    // test can click and compare in sequence.
    d->show();
    clickIndicator(d->m_modeButtons.at(mode));
    clickIndicator(cw ? d->checkBox_2 : d->checkBox_3);
    QTest::mouseClick(ok ? d->pushButton : d->pushButton_3, Qt::LeftButton);
    // "应用" leaves the dialog open, "确定" closes it. The title checks further down hold for both,
    // since a closed window still has a title.
    QCOMPARE(d->isVisible(), !ok);
    if (ok)
        QCOMPARE(d->highlightedMode(), -1); // closed plain
    // Waits, because the frame leaves from the event loop after the click. Comparing the whole
    // list also proves that nothing else was sent beside the one write.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1000, written)});
    // Queued is not done: the table and the label keep the drive's mode until its echo.
    QCOMPARE(d->windowTitle(), kModeTitle);
    QCOMPARE(f->cell(QStringLiteral("1000")), QStringLiteral("0001"));
    QCOMPARE(f->monitor()->m_workModeLabel->text(), labelBefore);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kModeTitle, 13, QStringLiteral("应用成功")));
    // The cell takes the word as four upper-case hex digits: 0x16 becomes "0016".
    QCOMPARE(f->cell(QStringLiteral("1000")), QStringLiteral("%1").arg(written, 4, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(f->monitor()->m_workModeLabel->text(), label);
    // The success text is taken back by a one-second timer; three seconds leave room for a slow
    // machine.
    QTRY_COMPARE_WITH_TIMEOUT(d->windowTitle(), kModeTitle, 3000);
}

void TestConfigSingle::modeInDescriptionView_data()
{
    QTest::addColumn<QString>("value"); // the table's text before the descriptions are shown
    QTest::addColumn<int>("shownMode");
    QTest::addColumn<bool>("shownCw");
    QTest::addColumn<int>("mode"); // chosen, with the other direction
    QTest::addColumn<QString>("modeText");
    QTest::addColumn<QString>("directionText");
    QTest::addColumn<int>("written");
    // The row picks the direction opposite to the one shown, so both halves of the word change:
    // 0x0013 is mode 3 with CW and ends as mode 5 with CCW, 0x0005. The other row goes from mode 4
    // with CCW to mode 7 with CW, 0x0017.
    QTest::newRow("0013 to 专用模式2, CCW") << "0013" << 3 << true << 5 << "5:专用模式2" << "0:CCW" << 0x0005;
    QTest::newRow("0004 to 电角度对零, CW") << "0004" << 4 << false << 7 << "7:电角度对零" << "1:CW" << 0x0017;
}

// With the table window's "显示--设定值说明" ticked, the work-mode button reads the mode and
// the direction from the choices the table shows, and "应用" puts the chosen ones there.
void TestConfigSingle::modeInDescriptionView()
{
    QFETCH(QString, value);
    QFETCH(int, shownMode);
    QFETCH(bool, shownCw);
    QFETCH(int, mode);
    QFETCH(QString, modeText);
    QFETCH(QString, directionText);
    QFETCH(int, written);
    // Set while the table still shows raw values; once the descriptions are on, the same cell
    // holds a choice such as "3:..." in place of the hex word.
    f->setCell(QStringLiteral("1000"), value);
    QCheckBox *descriptions = tableControl<QCheckBox>(f->table(), "checkBox_2");
    QCOMPARE(descriptions->text(), QStringLiteral("显示--设定值说明"));
    descriptions->click();
    QVERIFY(f->table()->parameterTable().descriptionShown());
    // The direction has a cell of its own in the description column of the row of 1000. An absent
    // item reads as an empty text; the row itself has to exist, since the model is used without a
    // check.
    const auto descriptionCell = [this] {
        ParameterTable &table = f->table()->parameterTable();
        QStandardItemModel *model = table.modelOf(QStringLiteral("1000"));
        const QStandardItem *item =
            model->item(table.rowOf(QStringLiteral("1000")), ParameterTable::DescriptionColumn);
        return item ? item->text() : QString();
    };
    QVERIFY(f->cell(QStringLiteral("1000")).startsWith(QString::number(shownMode) + QLatin1Char(':')));

    operationModeDialog *d = modes();
    // No mode and the wrong direction to begin with, so the comparisons after the dialog fail if
    // the callback did not run.
    int checked = -1;
    bool cwChecked = !shownCw;
    // The button runs the dialog modally: look at it, choose and apply while it runs.
    QTimer::singleShot(0, d, [&] {
        // Found by looking at the buttons and not by asking for the expected one, so a wrong mode
        // is reported by its number; -1 means that no button was checked.
        for (int m = 0; m < d->m_modeButtons.size(); ++m)
            if (d->m_modeButtons.at(m)->isChecked())
                checked = m;
        cwChecked = d->checkBox_2->isChecked();
        clickIndicator(d->m_modeButtons.at(mode));
        // The other direction than the one shown: CCW when the dialog came up with CW, and the
        // reverse.
        clickIndicator(shownCw ? d->checkBox_3 : d->checkBox_2);
        // "应用" keeps the dialog open, so the second click is needed to end the modal run. It must
        // come last: closing first would leave nothing to apply.
        QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
        QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    });
    QTest::mouseClick(monitorButton("pushButton_37"), Qt::LeftButton);
    QCOMPARE(checked, shownMode);
    QCOMPARE(cwChecked, shownCw);
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1000, written)});
    // The frame is out but not echoed, so the cell still shows the old mode's choice.
    QVERIFY(f->cell(QStringLiteral("1000")).startsWith(QString::number(shownMode) + QLatin1Char(':')));
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kModeTitle, 13, QStringLiteral("应用成功")));
    QCOMPARE(f->cell(QStringLiteral("1000")), modeText);
    // Mode and direction are two cells in this view but one word on the wire; a single echo has to
    // bring both up to date, and the monitor's own reading of the direction has to agree.
    QCOMPARE(descriptionCell(), directionText);
    QCOMPARE(f->monitor()->readWorkingModeBit(), shownCw ? 0 : 1);
    // Shown raw again, the table holds what was written.
    descriptions->click();
    QVERIFY(!f->table()->parameterTable().descriptionShown());
    QCOMPARE(f->cell(QStringLiteral("1000")), QStringLiteral("%1").arg(written, 4, 16, QLatin1Char('0')).toUpper());
    QVERIFY2(f->boxes.texts.isEmpty(), qPrintable(f->boxes.texts.join(QLatin1String(" | "))));
}

// ---- DI/DO: software command bits ----

void TestConfigSingle::commandBitWritesItsWord_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("curveTest"); // the scope's curve-test box follows
    // The boxes are split over two registers of sixteen bits, 12AE for the first word and 12AF for
    // the second. The last row is the one whose box also switches the scope's curve-test box.
    QTest::newRow("SON, first word bit 0") << "checkBox" << 0x12AE << 0 << false;
    QTest::newRow("POS2, first word bit 8") << "checkBox_12" << 0x12AE << 8 << false;
    QTest::newRow("T_P, first word bit 15") << "checkBox_14" << 0x12AE << 15 << false;
    QTest::newRow("EMGS, second word bit 0") << "checkBox_20" << 0x12AF << 0 << false;
    QTest::newRow("JOGU, second word bit 4") << "checkBox_48" << 0x12AF << 4 << false;
    QTest::newRow("GRAPH, second word bit 15") << "checkBox_29" << 0x12AF << 15 << true;
}

void TestConfigSingle::commandBitWritesItsWord()
{
    QFETCH(QString, name);
    QFETCH(int, reg);
    QFETCH(int, bit);
    QFETCH(bool, curveTest);
    const QString address = QString::number(reg, 16).toUpper();
    // Both words are cleared so that the box starts unticked and the first click sends exactly one
    // bit; the dialog takes its boxes from the table when the monitor's button opens it.
    f->setCell(QStringLiteral("12AE"), QStringLiteral("0000"));
    f->setCell(QStringLiteral("12AF"), QStringLiteral("0000"));
    QTest::mouseClick(monitorButton("pushButton_36"), Qt::LeftButton);
    DixDoxConfigDialog *d = dido();
    QTRY_VERIFY(d->isVisible());
    QCheckBox *b = box(d, name);
    QVERIFY(!b->isChecked());
    clickIndicator(b);
    QVERIFY(b->isChecked());
    QCOMPARE(b->styleSheet(), kBitSet);
    // The whole word is written, not the bit: for bit 8 the frame carries 0x0100.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(reg, 1 << bit)});
    QCOMPARE(f->cell(address), QStringLiteral("0000")); // not before the drive's echo
    // Follows the click at once, ahead of the echo, unlike the table cell.
    QCOMPARE(f->shell->m_oscWindow->m_cureRecordCheckBox->isChecked(), curveTest);
    // A second bit of the same word (bit 1) keeps the first.
    clickIndicator(box(d, reg == 0x12AE ? QStringLiteral("checkBox_2") : QStringLiteral("checkBox_19")));
    // Both frames are answered here, so the second click was made while the table still held 0000.
    // Its word must therefore build on the first click and not on the cell: for bit 8 it is 0x0100
    // | 0x0002 = 0x0102. Built from the cell it would be 0x0002 and switch the first bit off
    // again.
    f->echoEach(2);
    QCOMPARE(f->sent().at(1), ConfigFixture::write(reg, (1 << bit) | 2));
    // Waits until no configuration write is outstanding before reading the cell, since the first
    // echo alone would leave it at the first word.
    QTRY_COMPARE(f->table()->link()->awaitedEchoes()->pending(8), 0);
    QCOMPARE(f->cell(address), QStringLiteral("%1").arg((1 << bit) | 2, 4, 16, QLatin1Char('0')));
    QVERIFY(f->boxes.texts.isEmpty());
}

// Ties every bit to its box and its text. The object names do not run in bit order, for instance
// bit 4 of the first word is checkBox_8, so a box moved or renamed in the form shows up here
// before it sends a wrong bit to the drive.
void TestConfigSingle::commandBitTexts()
{
    // Bit order, first word then second: the box and its text.
    const QStringList names = {"checkBox",    "checkBox_2",  "checkBox_3",  "checkBox_4",  "checkBox_8",
                               "checkBox_7",  "checkBox_5",  "checkBox_6",  "checkBox_12", "checkBox_11",
                               "checkBox_9",  "checkBox_10", "checkBox_16", "checkBox_15", "checkBox_13",
                               "checkBox_14", "checkBox_20", "checkBox_19", "checkBox_17", "checkBox_18",
                               "checkBox_48", "checkBox_24", "checkBox_23", "checkBox_21", "checkBox_22",
                               "checkBox_28", "checkBox_27", "checkBox_25", "checkBox_26", "checkBox_32",
                               "checkBox_31", "checkBox_29"};
    const QStringList texts = {
        "伺服启动(SON)", "位置环脉冲误差清除(CCLR)", "零速箝位(ZCLAMP)", "位置命令触发(CTRG)",
        "转矩限制(TRQLM)", "速度限制(SPDLM)", "位置命令0(POS0)", "位置命令1(POS1)", "位置命令2(POS2",
        "速度命令0(SPD0)", "速度命令1(SPD1)", "转矩命令0(TCM0)", "转矩命令1(TCM1)", "模式切换命令(S_P)",
        "模式切换命令(S_T)", "模式切换命令(T_P)", "急停(EMGS)", "反转禁止极限(CWL)", "正向禁止极限(CCWL)",
        "正向点动(JOGD)", "反向点动(JOGU)", "复归原点(ORGP)", "原点搜寻指令(SHOM)", "脉冲输入禁止(INHP)",
        "异常重置(ARST)", "速度环增益切换(SPEEDKP1)", "位置环增益切换(POSKP1)", "输入反向命令(CMDINV)",
        "电子齿轮分子0(GNUM0)", "电子齿轮分子1(GNUM1)", "通讯协议(X14)", "曲线记录(GRAPH)"};
    DixDoxConfigDialog *d = dido();
    for (int i = 0; i < 32; ++i) {
        // Index i stands for word i / 16 and bit i % 16: i = 20 is bit 4 of the second word and
        // has to be checkBox_48, both by its text and in the dialog's own map.
        QCOMPARE(box(d, names.at(i))->text(), texts.at(i));
        QCOMPARE((i < 16 ? d->m_commandWord1Boxes : d->m_commandWord2Boxes).value(i % 16), box(d, names.at(i)));
    }
    // The words the monitor hands over: 0001 and 8000 tick the first and the last box only.
    d->showCommandBits(QStringLiteral("00018000"));
    // Eight hex digits, the first word leading: 0001 sets index 0 and 8000 sets bit 15 of the
    // second word, index 31. The other thirty boxes must come out unticked.
    for (int i = 0; i < 32; ++i)
        QCOMPARE(box(d, names.at(i))->isChecked(), i == 0 || i == 31);
    // Index 31 is the curve-recording bit, so showing the words carries over to the scope window
    // just as a click does.
    QVERIFY(f->shell->m_oscWindow->m_cureRecordCheckBox->isChecked());
}

void TestConfigSingle::commandWordWithoutRowWritesNothing()
{
    // Removed before the dialog is shown and clicked, as the click is what looks the address up.
    dropRow(QStringLiteral("12AF"));
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    QCheckBox *b = box(d, QStringLiteral("checkBox_20"));
    // Kept for comparison: putting the box back has to restore its colour too, or it would look
    // set while unticked.
    const QString style = b->styleSheet();
    clickIndicator(b);
    QVERIFY(!b->isChecked()); // put back
    QCOMPARE(b->styleSheet(), style);
    QCOMPARE(f->boxes.texts, QStringList{QStringLiteral("初始化UI没有该地址，不符合规则！12AF")});
    // A write that had been queued in spite of the missing row would start from the event loop;
    // one pass lets it show itself before the timer and the sent frames are checked.
    QCoreApplication::processEvents();
    QVERIFY(!LinkProbe::writeTimer(f->table()->link(), 8)->isActive());
    QVERIFY(f->sent().isEmpty());
}

void TestConfigSingle::unansweredCommandBitShowsFailure()
{
    f->setCell(QStringLiteral("12AF"), QStringLiteral("0000"));
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    clickIndicator(box(d, QStringLiteral("checkBox_20")));
    // The frame has to be out before the drive is lost, so that the failure concerns a write under
    // way and not one refused at the start.
    QTRY_COMPARE(f->sent().size(), 1);
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    // The drive stops answering before any echo came back; the next poll tick sees it.
    QVERIFY(f->loseDrive());
    // Called directly instead of waiting for the poll timer. The failure is told within this call,
    // which is why the title is compared at once without a retry.
    f->table()->link()->set_time();
    QCOMPARE(d->windowTitle(), titled(kDiDoTitle, 58, QStringLiteral("软件命令写入失败")));
    // Lost, the box and the table show the drive's word again.
    QVERIFY(!box(d, QStringLiteral("checkBox_20"))->isChecked());
    QCOMPARE(f->cell(QStringLiteral("12AF")), QStringLiteral("0000"));
}

// ---- DI/DO: function words, filter time, start mode ----

void TestConfigSingle::assignmentRunTitles_data()
{
    QTest::addColumn<QString>("rowBox");
    QTest::addColumn<QString>("levelBox");
    QTest::addColumn<QString>("functionBox");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("reg");
    QTest::addColumn<bool>("di");
    QTest::addColumn<QString>("title");
    // The word holds the level in its high byte and the function in its low byte; the address
    // counts up from 1133 for DI0 and 113D for DO0. DI2 with function 5 gives 0x0105 at 1135, DI9
    // with function 32 gives 0x0120 at 113C, DO5 with function 17 gives 0x0111 at 1142.
    QTest::newRow("DI2 TRQLM, level 1") << "checkBox_34" << "comboBox_3" << "comboBox_19" << 5 << 0x1135 << true
                                        << titled(kDiDoTitle, 45, QStringLiteral("设置DIx配置成功"));
    QTest::newRow("DI9 GRAPH, level 1") << "checkBox_42" << "comboBox_10" << "comboBox_35" << 32 << 0x113C << true
                                        << titled(kDiDoTitle, 45, QStringLiteral("设置DIx配置成功"));
    QTest::newRow("DO5 SRDY, level 1") << "checkBox_47" << "comboBox_26" << "comboBox_43" << 17 << 0x1142 << false
                                       << titled(kDiDoTitle, 58, QStringLiteral("设置DOx配置成功"));
}

void TestConfigSingle::assignmentRunTitles()
{
    QFETCH(QString, rowBox);
    QFETCH(QString, levelBox);
    QFETCH(QString, functionBox);
    QFETCH(int, function);
    QFETCH(int, reg);
    QFETCH(bool, di);
    QFETCH(QString, title);
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // Selects the row for the run. The list compared below holds a single frame, so rows left
    // unselected must not be written along with it.
    clickIndicator(box(d, rowBox));
    // The list position is the function number itself; an entry inserted in the middle of the list
    // would shift the words sent for those behind it.
    child<QComboBox>(d, functionBox)->setCurrentIndex(function);
    child<QComboBox>(d, levelBox)->setCurrentIndex(1);
    const QString address = QString::number(reg, 16).toUpper();
    const QString before = f->cell(address);
    QTest::mouseClick(di ? d->pushButton_2 : d->pushButton_5, Qt::LeftButton);
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(reg, 0x100 | function)});
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    QCOMPARE(f->cell(address), before); // the drive's word until the echo
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), title);
    // Digits only in the three rows (0105, 0120, 0111), so the case of the hex text does not
    // matter here.
    QCOMPARE(f->cell(address), QStringLiteral("%1").arg(0x100 | function, 4, 16, QLatin1Char('0')));
}

void TestConfigSingle::assignmentReadBack()
{
    // DI0 on GRAPH at level 1, DO0 on function 3; the words go by address, DI0 first.
    f->setCell(QStringLiteral("1133"), QStringLiteral("0120"));
    // Taken apart like the words the dialog writes: 0120 is level 1 with function 0x20 = 32, 0003
    // is level 0 with function 3.
    f->setCell(QStringLiteral("113D"), QStringLiteral("0003"));
    f->setCell(QStringLiteral("12AE"), QStringLiteral("0000"));
    f->setCell(QStringLiteral("12AF"), QStringLiteral("0001"));
    // A decimal row: the text 25 is 25, not 0x25, and the spin box must show it unchanged.
    f->setCell(QStringLiteral("1132"), QStringLiteral("25"));
    QTest::mouseClick(monitorButton("pushButton_36"), Qt::LeftButton);
    DixDoxConfigDialog *d = dido();
    QTRY_VERIFY(d->isVisible());
    QCOMPARE(d->spinBox->text(), QStringLiteral("25")); // the filter time the table holds
    QTest::keyClick(d->spinBox, Qt::Key_Return); // shown, not edited: nothing goes out
    QCOMPARE(child<QComboBox>(d, QStringLiteral("comboBox_18"))->currentText(), QStringLiteral("32-曲线记录（GRAPH）"));
    QCOMPARE(child<QComboBox>(d, QStringLiteral("comboBox"))->currentText(), QStringLiteral("1"));
    QCOMPARE(child<QComboBox>(d, QStringLiteral("comboBox_38"))->currentText(),
             QStringLiteral("3-霍尔错误(反馈异常) (FdbErr)"));
    QCOMPARE(box(d, QStringLiteral("checkBox_30"))->text(), QStringLiteral("DI0------>有效电平"));
    QVERIFY(box(d, QStringLiteral("checkBox_20"))->isChecked()); // EMGS
    // Opening fills the window from the table alone. The title reports the refresh although no
    // request goes to the drive, which the last check confirms.
    QCOMPARE(d->windowTitle(), titled(kDiDoTitle, 58, QStringLiteral("刷新成功")));
    QVERIFY(f->sent().isEmpty());
}

void TestConfigSingle::filterTimeAndStartMode()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // The old number is selected first so that the typed digits replace it rather than add to it;
    // the return key is what hands the value over.
    d->spinBox->selectAll();
    QTest::keyClicks(d->spinBox, QStringLiteral("20"));
    QTest::keyClick(d->spinBox, Qt::Key_Return);
    // The value is decimal in the table and a plain number on the wire: 20 goes out as 0x0014, and
    // the cell reads "20" after the echo.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1132, 20)});
    QCOMPARE(f->cell(QStringLiteral("1132")), QStringLiteral("10")); // the drive's until the echo
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 58, QStringLiteral("DIx滤波响应时间设置成功")));
    QCOMPARE(f->cell(QStringLiteral("1132")), QStringLiteral("20"));

    // Set to the other mode first, so that writing 0 is a change that the cell can show.
    f->setCell(QStringLiteral("1012"), QStringLiteral("10"));
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    // The colour marks the button at the click; title and cell wait for the echo.
    QCOMPARE(d->pushButton->styleSheet(), QStringLiteral("background-color: rgb(61, 245, 0);"));
    QTRY_COMPARE(f->sent().size(), 2);
    QCOMPARE(f->sent().at(1), ConfigFixture::write(0x1012, 0));
    // Checks the ending only, because the filter time's success text may still stand in the title
    // at this moment.
    QVERIFY(!d->windowTitle().endsWith(QStringLiteral("激活外部DIx控制成功"))); // not before the echo
    QCOMPARE(f->cell(QStringLiteral("1012")), QStringLiteral("10"));
    f->echo(1);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 46, QStringLiteral("激活外部DIx控制成功")));
    // Takes the part in front of a colon, so the check holds for a bare "0" as well as for a
    // choice with its description.
    QCOMPARE(f->cell(QStringLiteral("1012")).section(QLatin1Char(':'), 0, 0), QStringLiteral("0"));

    // The hidden run button's slot: 1012 := 10 through the same writer.
    d->on_pushButton_8_clicked();
    // The two buttons exclude each other: marking this one turns the other white again.
    QCOMPARE(d->pushButton_8->styleSheet(), QStringLiteral("background-color: rgb(61, 245, 0);"));
    QCOMPARE(d->pushButton->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    QTRY_COMPARE(f->sent().size(), 3);
    // The number is decimal ten, 0x000A on the wire; the table row is decimal as well and shows
    // "10" after the echo.
    QCOMPARE(f->sent().at(2), ConfigFixture::write(0x1012, 10));
    QCOMPARE(f->cell(QStringLiteral("1012")), QStringLiteral("0"));
    f->echo(2);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 58, QStringLiteral("激活软件命令成功")));
    QCOMPARE(f->cell(QStringLiteral("1012")), QStringLiteral("10"));
    // With the drive lost it tells so and writes nothing.
    QVERIFY(f->loseDrive());
    d->on_pushButton_8_clicked();
    QCOMPARE(f->boxes.texts.value(0), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
    QCoreApplication::processEvents();
    // Still the three frames from before: with the drive gone, the slot stops at the message box.
    QCOMPARE(f->sent().size(), 3);
}

// ---- alarms ----

void TestConfigSingle::alarmActionOpensThisDrivesWindow()
{
    QVERIFY(f->shell->m_alarmAction->isEnabled());
    // Filled before the action is triggered, since the window takes its first state from the
    // table.
    f->setCell(QStringLiteral("1299"), QStringLiteral("2001"));
    f->setCell(QStringLiteral("129B"), QStringLiteral("0080"));
    f->setCell(QStringLiteral("129C"), QStringLiteral("0010"));
    f->shell->m_alarmAction->trigger();
    AlarmMainWindow *a = alarm();
    QTRY_VERIFY(a->isVisible());
    QCOMPARE(a->windowTitle(), kAlarmTitle);
    QCOMPARE(a->size(), QSize(812, 600));
    const QList<QPair<QString, QString>> groups = {
        {"groupBox_7", "故障1显示"}, {"groupBox_8", "故障2显示"}, {"groupBox_9", "故障3显示"},
        {"groupBox", "警告屏蔽"},    {"groupBox_2", "故障屏蔽"},  {"groupBox_3", "故障锁定"}};
    // Below the smallest position inside the window, so the first group passes even at x = 0; from
    // then on each group has to lie further right than the one before.
    int left = -1;
    for (const auto &g : groups) {
        QGroupBox *group = child<QGroupBox>(a, g.first);
        QVERIFY2(group, qPrintable(g.first));
        QCOMPARE(group->title(), g.second);
        QVERIFY(group->x() > left); // left to right in this order
        left = group->x();
    }
    // Bit 0 and bit 13 of fault word 1, bit 7 of word 2, bit 4 of word 3.
    for (int bit = 0; bit < 16; ++bit) {
        // The hex words read as bits: 2001 is bits 13 and 0, 0080 is bit 7, 0010 is bit 4.
        // Checking the sixteen lamps of each group also catches a word shown in a neighbour's
        // group.
        QCOMPARE(lampColour(a->m_faultLampMap.value(bit)), QColor(bit == 0 || bit == 13 ? Qt::red : Qt::gray));
        QCOMPARE(lampColour(a->m_fault2LampMap.value(bit)), QColor(bit == 7 ? Qt::red : Qt::gray));
        QCOMPARE(lampColour(a->m_fault3LampMap.value(bit)), QColor(bit == 4 ? Qt::red : Qt::gray));
        // The third group's lamps are numbered in bit order, from pushButton_37 for bit 0 to
        // pushButton_52 for bit 15.
        QCOMPARE(a->m_fault3LampMap.value(bit)->objectName(), QStringLiteral("pushButton_%1").arg(37 + bit));
    }
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_4), QStringLiteral("2001"));
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_6), QStringLiteral("0010"));
    QCOMPARE(a->m_warningMaskBoxMap.value(13)->text(), QStringLiteral("ABS通讯故障"));
    QCOMPARE(a->m_faultLockBoxMap.value(14)->text(), QStringLiteral("------"));
    QStringList labels;
    for (QLabel *l : child<QGroupBox>(a, QStringLiteral("groupBox_9"))->findChildren<QLabel *>())
        labels << l->text();
    QVERIFY(labels.contains(QStringLiteral(" 过热")));
    QVERIFY(labels.contains(QStringLiteral("完全绝对状态")));
    labels.clear();
    for (QLabel *l : child<QGroupBox>(a, QStringLiteral("groupBox_8"))->findChildren<QLabel *>())
        labels << l->text();
    // Depends on the order in which the labels were created in the group, which is the order
    // findChildren returns them in.
    QCOMPARE(labels.mid(0, 8), (QStringList{"U相校零异常", "W相校零异常", "COS校零异常", "SIN校零异常",
                                            "ADC1异常", "RS485通讯超时", "CAN通讯超时", "CANOPEN通讯超时"}));
}

void TestConfigSingle::alarmWarnsWithoutWarningMask()
{
    QVERIFY(f->boxes.texts.isEmpty());
    dropRow(QStringLiteral("1143"));
    // Built all the same, after the warning; only the warning mask is checked.
    dropRow(QStringLiteral("1144"));
    // A second window, built by the test itself because the shell's own was made while the rows
    // were still there. The unique_ptr deletes it at the end of the test, and Qt then takes it off
    // its parent's list.
    std::unique_ptr<AlarmMainWindow> a(new AlarmMainWindow(f->shell.get()));
    // One message for two missing rows: 1143 is reported, 1144 is passed over in silence.
    QCOMPARE(f->boxes.texts, QStringList{QStringLiteral("初始化UI没有该地址，不符合规则！1143")});
    QCOMPARE(a->windowTitle(), kAlarmTitle);
    QVERIFY(a->lcdNumber_6);
}

void TestConfigSingle::alarmRefreshReadsTheMasks()
{
    for (const char *reg : {"1143", "1144", "1145"})
        f->setCell(QString::fromLatin1(reg), QStringLiteral("FFFF"));
    // The cells hold FFFF at this point, so the zeros found later can only have come from the
    // drive's answer.
    f->shell->m_alarmAction->trigger();
    AlarmMainWindow *a = alarm();
    QTRY_COMPARE(f->sent().size(), 1);
    // The first thirteen characters of a Modbus ASCII read, without the checksum: unit 01,
    // function 03, start 1143, two registers. The lock at 1145 is fetched by a second request for
    // one register, so the refresh is complete after two answers.
    QCOMPARE(f->sent().at(0).left(13), QByteArray(":010311430002"));
    QCOMPARE(a->windowTitle(), kAlarmTitle);
    f->echoEach(2); // the drive holds 0000 in all three
    QTRY_COMPARE(a->windowTitle(), titled(kAlarmTitle, 58, QStringLiteral("刷新成功")));
    QCOMPARE(f->sent().at(1).left(13), QByteArray(":010311450001"));
    for (const char *reg : {"1143", "1144", "1145"})
        QCOMPARE(f->cell(QString::fromLatin1(reg)), QStringLiteral("0000"));
    // What was read is what the window shows: masks clear (boxes ticked), lock clear.
    QVERIFY(a->m_warningMaskBoxMap.value(0)->isChecked());
    // The masks are shown inverted: a clear bit is a ticked box. The lock is shown straight, so
    // the same zero leaves its box unticked.
    QVERIFY(a->m_faultMaskBoxMap.value(15)->isChecked());
    QVERIFY(!a->m_faultLockBoxMap.value(0)->isChecked());
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_3), QStringLiteral("0000"));
}

void TestConfigSingle::maskClickWritesItsRegister_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("after");
    // Unticking sets a bit in the two mask registers, ticking sets it in the lock. The middle row
    // starts from lower-case text: 00a0 with bit 0 added is 00A1, and the echo puts it in the cell
    // in upper case.
    QTest::newRow("warning mask: unticking 锁定 sets bit 15") << "1143" << "0000" << "checkBox_16" << "8000";
    QTest::newRow("fault mask: lower-case text, bit 0") << "1144" << "00a0" << "checkBox_17" << "00A1";
    QTest::newRow("fault lock: ticking sets bit 0") << "1145" << "0000" << "checkBox_33" << "0001";
}

void TestConfigSingle::maskClickWritesItsRegister()
{
    QFETCH(QString, reg);
    QFETCH(QString, before);
    QFETCH(QString, boxName);
    QFETCH(QString, after);
    AlarmMainWindow *a = alarm();
    f->setCell(reg, before);
    // The second to fourth arguments are the warning mask, the fault mask and the fault lock. The
    // boxes must match the table before the click, otherwise the click would toggle the bit the
    // wrong way.
    a->refreshAlarmIndicators(QStringLiteral("0000"), f->cell(QStringLiteral("1143")), f->cell(QStringLiteral("1144")),
                              f->cell(QStringLiteral("1145")), QStringLiteral("0000"), QStringLiteral("0000"));
    f->shell->showSubWindow(1, a);
    QCheckBox *clicked = box(a, boxName);
    clickIndicator(clicked);
    // A ticked mask box is light blue, an unticked one grey.
    QCOMPARE(clicked->styleSheet(), clicked->isChecked() ? kMaskTicked : kMaskUnticked);
    QLCDNumber *lcd = reg == QLatin1String("1143") ? a->lcdNumber
                    : reg == QLatin1String("1144") ? a->lcdNumber_2 : a->lcdNumber_3;
    // Both texts are read as hex, so "8000" is 0x8000. The frame carries the whole register with
    // the bits that were set before, not just the clicked one.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(reg.toInt(nullptr, 16), after.toInt(nullptr, 16))});
    // The drive's word until the echo, in the table and on the mask's number.
    QCOMPARE(f->cell(reg), before);
    // Compared in the case it was given, so the number still reads 00a0 here and turns to 00A1
    // with the echo.
    QCOMPARE(AlarmMainWindow::shownText(lcd), before);
    // One single-register write of the configuration timer, waiting for its echo.
    QCOMPARE(f->table()->link()->awaitedEchoes()->added(8), 1);
    QCOMPARE(f->table()->link()->awaitedEchoes()->pending(8), 1);
    f->echo(0);
    // The count falling to zero is the sign to wait for, because a successful mask write says
    // nothing in the title, which stays plain.
    QTRY_COMPARE(f->table()->link()->awaitedEchoes()->pending(8), 0);
    QCOMPARE(f->cell(reg), after);
    QCOMPARE(AlarmMainWindow::shownText(lcd), after);
    QCOMPARE(a->windowTitle(), kAlarmTitle);
    QVERIFY(f->boxes.texts.isEmpty());
}

void TestConfigSingle::maskWithoutRowWritesNothing()
{
    AlarmMainWindow *a = alarm();
    // Zeros tick the mask boxes, so the click below is an unticking that would set bit 0. The row
    // is dropped only afterwards, which leaves the window filled and the write without its
    // address.
    a->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"),
                              QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"));
    dropRow(QStringLiteral("1144"));
    f->shell->showSubWindow(1, a);
    QCheckBox *b = box(a, QStringLiteral("checkBox_17"));
    QVERIFY(b->isChecked());
    clickIndicator(b);
    QVERIFY(b->isChecked()); // put back
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_2), QStringLiteral("0000"));
    QCOMPARE(f->boxes.texts, QStringList{QStringLiteral("初始化UI没有该地址，不符合规则！1144")});
    // Gives a write that was queued all the same the chance to start before the timer is checked.
    QCoreApplication::processEvents();
    QVERIFY(!LinkProbe::writeTimer(f->table()->link(), 8)->isActive());
    QVERIFY(f->sent().isEmpty());
}

void TestConfigSingle::unansweredMaskWriteShowsFailure()
{
    AlarmMainWindow *a = alarm();
    f->setCell(QStringLiteral("1143"), QStringLiteral("0000"));
    f->shell->showSubWindow(1, a);
    a->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"),
                              QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("0000"));
    QCheckBox *clicked = box(a, QStringLiteral("checkBox"));
    // Remembered rather than assumed; after the failure the box has to return to exactly this
    // state.
    const bool ticked = clicked->isChecked();
    clickIndicator(clicked);
    QTRY_COMPARE(f->sent().size(), 1);
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber), QStringLiteral("0000")); // not before the echo
    QVERIFY(f->loseDrive()); // before the echo came back
    // One poll tick by hand: it finds the drive gone, gives the write up and puts the box back
    // before it returns, so the checks need no waiting.
    f->table()->link()->set_time();
    QCOMPARE(a->windowTitle(), titled(kAlarmTitle, 58, QStringLiteral("屏蔽写入失败")));
    QCOMPARE(clicked->isChecked(), ticked);
    QCOMPARE(f->cell(QStringLiteral("1143")), QStringLiteral("0000"));
}

void TestConfigSingle::thirdFaultWord()
{
    AlarmMainWindow *a = alarm();
    // The group index counts from zero, so 2 is the third fault word. 8001 lights bits 15 and 0.
    a->showFaultWord(QStringLiteral("8001"), 2);
    for (int bit = 0; bit < 16; ++bit)
        QCOMPARE(lampColour(a->m_fault3LampMap.value(bit)), QColor(bit == 0 || bit == 15 ? Qt::red : Qt::gray));
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_6), QStringLiteral("8001"));
    // The same bit of the first group must stay grey, which shows that the index picks the right
    // lamps.
    QCOMPARE(lampColour(a->m_faultLampMap.value(0)), QColor(Qt::gray));
    a->showFaultWord(QStringLiteral("FFFF"), 3); // no such group
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_6), QStringLiteral("8001"));
    // Bit 1 would be red had FFFF been taken for the third group; an index past the last group has
    // to leave lamps and number as they were.
    QCOMPARE(lampColour(a->m_fault3LampMap.value(1)), QColor(Qt::gray));
}

void TestConfigSingle::titleRestoreArmsOneSecond_data()
{
    QTest::addColumn<int>("window"); // 0 work mode, 1 DI/DO, 2 alarm
    QTest::newRow("work mode") << 0;
    QTest::newRow("DI/DO") << 1;
    QTest::newRow("alarm") << 2;
}

// A success in the title stays one second: the window arms its restore timer for 1000 ms.
void TestConfigSingle::titleRestoreArmsOneSecond()
{
    QFETCH(int, window);
    QWidget *w = nullptr;
    if (window == 2) {
        f->shell->m_alarmAction->trigger();
        // Opening the alarm window sends two reads, 1143 with 1144 and then 1145, and the success
        // shows after the second answer. The other two windows send a single write.
        f->echoEach(2);
        w = alarm();
    } else {
        w = configsteps::act(f->shell.get(), window == 0 ? configsteps::Step::ModeApply : configsteps::Step::FilterTime);
        f->echoEach(1);
    }
    QTRY_VERIFY(w->windowTitle().endsWith(QStringLiteral("成功")));
    // Looks at the window's direct children only, so timers inside its child widgets do not count.
    // While the success text stands, the restore timer must be the one that is running.
    QList<QTimer *> armed;
    for (QTimer *t : w->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->isActive())
            armed << t;
    QCOMPARE(armed.size(), 1);
    QCOMPARE(armed.first()->interval(), 1000);
}

void TestConfigSingle::refusedWriteShowsFailure_data()
{
    QTest::addColumn<configsteps::Step>("step");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("title");
    for (const configsteps::Write &w : configsteps::singleAxisWrites())
        QTest::newRow(w.name) << w.step << w.reg << w.failed;
}

// The drive answers every try with a refusal: the write is given up after a few and the
// window's title tells so, as the box does.
void TestConfigSingle::refusedWriteShowsFailure()
{
    QFETCH(configsteps::Step, step);
    QFETCH(QString, reg);
    QFETCH(QString, title);
    // Start mode is the step that writes 0, so its row starts at 10; a start value equal to the
    // written one could not show that the table kept the drive's value.
    const QString before = reg == QLatin1String("1012") ? "10" : "0000";
    QVERIFY(f->table()->parameterTable().setValueText(reg, before));
    QWidget *window = configsteps::act(f->shell.get(), step);
    // Set up after the clicks, so it records the titles that come with the drive's answers.
    // Polling windowTitle() could miss the failure text between two looks.
    QSignalSpy titles(window, &QWidget::windowTitleChanged);
    // The failure shows for a second only: every title the window took counts.
    const auto failed = [&] {
        return std::any_of(titles.cbegin(), titles.cend(),
                           [&](const QList<QVariant> &t) { return t.at(0).toString() == title; });
    };
    // Lists the "#03" requests that have reached the hub so far. The count of those already
    // answered serves as the index of the next one.
    const auto requests = [this] { return f->hub->controls("#03"); };
    int answered = 0;
    // Answers one request per round until the failure title has been seen, without fixing how many
    // tries the link makes. Each wait ends on a new request or on the title; ten seconds without
    // either fails the test.
    while (!failed()) {
        QVERIFY(QTest::qWaitFor([&] { return requests().size() > answered || failed(); }, 10000));
        if (failed())
            break;
        const QByteArray request = requests().at(answered++);
        // Fifteen characters of hub wrapping, then a colon, the unit and the function code, which
        // makes five more: the register's four digits start at position 20.
        QCOMPARE(request.mid(20, 4), reg.toLatin1());
        // The wrapping of the request is sent back around a Modbus exception answer: 86 is
        // function 06 with its top bit set, and 02 is the exception code.
        f->hub->send(ScriptedHub::replyFor(request.left(15) + modbus::finishAsciiFrame(":01860200", 8)));
    }
    // Guards against a failure title that came up without the drive having been asked at all.
    QVERIFY(answered >= 1);
    QVERIFY2(!f->boxes.texts.isEmpty() && f->boxes.texts.last().contains(QStringLiteral("未得到驱动器确认")),
             qPrintable(f->boxes.texts.join(QLatin1String(" | "))));
    // Refused, the table keeps the drive's value, and so does a later save.
    QCOMPARE(f->cell(reg), before);
}

void TestConfigSingle::historyExportReadBack()
{
    AlarmMainWindow *a = alarm();
    for (const char *code : {"0004", "0004", "0008", "0000", "0004"})
        a->checkFaultCodeChange(QString::fromLatin1(code), QString::fromLatin1(code));
    // Five codes make three rows: the repeated 0004 is no change, and 0000 adds no row but ends
    // the fault, so the 0004 after it counts as a new one.
    QCOMPARE(a->m_historyModel->rowCount(), 3);
    // Has to exist before the save button is clicked: the file dialog and the message box are
    // modal and would otherwise hold the test.
    ModalAnswerer answerer;
    const QString path = QDir::currentPath() + QStringLiteral("/single-history.xlsx");
    // A file left by an earlier run could pass for a fresh export if saving failed.
    QFile::remove(path);
    answerer.saveAs = path; // typed into "保存"'s file dialog
    f->shell->showSubWindow(1, a);
    QTest::mouseClick(a->pushButton_20, Qt::LeftButton);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("保存成功"));
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("已成功保存表格数据！"));
    const QJsonArray cells = workbookreadback::readBack(path).value(QStringLiteral("cells")).toArray();
    // The header and the three history rows; each cell is an array whose first element is its
    // text.
    QCOMPARE(cells.size(), 4);
    const QStringList header{"编号", "故障代码", "时间"};
    for (int c = 0; c < 3; ++c)
        QCOMPARE(cells.at(0).toArray().at(c).toArray().at(0).toString(), header.at(c));
    const QStringList codes{"0004", "0008", "0004"};
    for (int r = 0; r < 3; ++r) {
        const QJsonArray row = cells.at(r + 1).toArray();
        // The exported numbering starts at 0. The time is compared with the model's own text, as
        // the moment of recording is not known to the test.
        QCOMPARE(row.at(0).toArray().at(0).toString(), QString::number(r));
        QCOMPARE(row.at(1).toArray().at(0).toString(), codes.at(r));
        QCOMPARE(row.at(2).toArray().at(0).toString(), a->m_historyModel->item(r, 2)->text());
    }
}

void TestConfigSingle::screenshotsShowNoCutText()
{
    // Fills the three windows before the pictures are taken, so that lit lamps, a history row, a
    // selected DI row and ticked command bits are part of what is checked for cut text.
    f->setCell(QStringLiteral("1299"), QStringLiteral("2001"));
    f->setCell(QStringLiteral("129C"), QStringLiteral("0012"));
    f->shell->m_alarmAction->trigger();
    alarm()->checkFaultCodeChange(QStringLiteral("2001"), QString());
    f->monitor()->showSubWindow(1, dido());
    clickIndicator(box(dido(), QStringLiteral("checkBox_30")));
    // 0101 sets bits 8 and 0 of the first word, 8001 sets bits 15 and 0 of the second.
    dido()->showCommandBits(QStringLiteral("01018001"));
    modes()->show();
    checkScreenshots(QStringLiteral("single-"));
}

TEXTFIT_MAIN(TestConfigSingle)
#include "tst_configsingle.moc"
