// The operation-mode dialog, the DI/DO window and the alarm window as a user drives them on a
// scripted hub: what they show, what they put in the table, what goes out on the wire, and
// that a success shows only when the drive's echo came back.

#include "../support/monitorupdates.h"
#include "drivelink.h"
#include "configfixture.h"
#include "../support/linkprobe.h"

#include "alarmmainwindow.h"
#include "awaitedechoes.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "hubrings.h"
#include "operationmodedialog.h"
#include "osc_main.h"
#include "mainmainwindow.h"
#include "timer5command.h"
#include "../support/stylechanges.h"
#include "../textfit/textfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>

using namespace configtexts;

namespace {

// The fault word and a zero state word as the poll's read brings them.
monitorupdate::Actions statusReply(const QString &fault)
{
    return monitorinput::faultAndState(fault, QStringLiteral("0000"));
}

} // namespace

// Each private slot is a test that Qt Test calls by itself, and a slot whose name ends in _data
// fills the rows for its namesake. The tests share one path: fill a window through the monitor's
// or link's signals, click, wait for the frame in f->sent(), then let f->echo() answer it and
// check title and table cell. Before the echo they check that cell and title still hold the old
// state. Many compare the whole of f->sent(), so they count on an empty list at the start and fail
// on a surplus frame as well as on a missing one.
class TestConfigWindows : public ConfigWindowsTest
{
    Q_OBJECT

private slots:
    void modeReadBackAndApply_data();
    void modeReadBackAndApply();
    void modeFiveShowsItsName();
    void applyWithoutChoiceWritesModeZero();
    void directionActsAsOneChoice();
    void wizardModeCommandThenOk();
    void twoAppliesBothSentInOrder();
    void pendingSaveNotReplacedByMode();
    void unansweredModeWriteShowsFailure();

    void assignmentReadBack_data();
    void assignmentReadBack();
    void writeRowThreeOnly();
    void writeKeepsAFunctionOutsideTheList();
    void nothingTicked_data();
    void nothingTicked();
    void refreshTitle();
    void commandBoxBits_data();
    void commandBoxBits();
    void commandTextsLowerCase();
    void curveTestBoxesFollowEachOther();
    void commandBitsShareOneWriter_data();
    void commandBitsShareOneWriter();
    void refusedCommandClickFlipsBack();
    void startModeEchoAndLamp();
    void filterTimeOnEnter();
    void twoRunsBothSent();
    void hiddenRunButtonStaysHidden();

    void faultWords();
    void repeatedFaultWord();
    void maskDisplay();
    void maskClickWritesWord();
    void twoMaskClicksInTwoColumns();
    void alarmRefreshTitleOnReply();
    void historyFromThePoll();
    void exportThroughButton();
    void exportToUnwritableTarget();
    void titleMessageKeepsItsSecond();
    void screenshotsShowNoCutText();

private:
    // findChild searches the whole widget tree and gives null for an unknown name. The callers use
    // the result unchecked, so renaming a combo box in the dialog crashes a test instead of
    // failing it.
    QComboBox *combo(const QString &name) { return dido()->findChild<QComboBox *>(name); }
};

// ---- operation mode ----

void TestConfigWindows::modeReadBackAndApply_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("cw");
    QTest::addColumn<int>("written");
    // The mode is in bits 0 to 2 and the direction in bit 4. 0x0013 gives mode 3 with CW and is
    // written back unchanged. 0x0008 has only bit 3 set, which belongs to neither field, so it
    // reads as mode 0 with CCW and goes out as 0x0000.
    QTest::newRow("0013 independent, CW") << "0013" << 3 << true << 0x0013;
    QTest::newRow("0008 position loop, CCW") << "0008" << 0 << false << 0x0000;
}

void TestConfigWindows::modeReadBackAndApply()
{
    QFETCH(QString, value);
    QFETCH(int, mode);
    QFETCH(bool, cw);
    QFETCH(int, written);
    const uint word = value.toUInt(nullptr, 16);
    const QString before = f->cell(QStringLiteral("101C"));
    // The signal carries the word already split: for 0x0013, 0x13 & 7 is 3 and (0x13 >> 4) & 1 is
    // 1.
    emit f->monitor()->emitSignal2(int(word & 7), int((word >> 4) & 1), 0);
    operationModeDialog *d = modes();
    QVERIFY(d->m_modeButtons.at(mode)->isChecked());
    QCOMPARE(d->m_modeButtons.at(mode)->styleSheet(), kHighlight);
    QCOMPARE(d->highlightedMode(), mode);
    QCOMPARE(d->checkBox_2->isChecked(), cw);
    QCOMPARE(d->checkBox_3->isChecked(), !cw);

    d->show();
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    QVERIFY(d->isVisible()); // "应用" keeps the dialog open
    // The frame leaves only once the event loop runs, hence the retrying compare. Comparing the
    // whole list also proves that one click sends one frame.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x101C, written)});
    // Queued is not done: the title and the table wait for the drive.
    QCOMPARE(d->windowTitle(), kModeTitle);
    QCOMPARE(f->cell(QStringLiteral("101C")), before);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kModeTitle, 13, QStringLiteral("应用成功")));
    // The cell takes four upper-case hex digits, padded with zeros: 0x13 becomes "0013".
    QCOMPARE(f->cell(QStringLiteral("101C")), QStringLiteral("%1").arg(written, 4, 16, QLatin1Char('0')).toUpper());
    // The success message is temporary; the plain title must return without further input.
    QTRY_COMPARE_WITH_TIMEOUT(d->windowTitle(), kModeTitle, 3000);
}

void TestConfigWindows::modeFiveShowsItsName()
{
    operationModeDialog *d = modes();
    d->show();
    clickIndicator(d->m_modeButtons.at(5));
    QCOMPARE(d->m_modeButtons.at(5)->text(), QStringLiteral("专用模式2"));
    QCOMPARE(d->highlightedMode(), 5);
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    // No direction was ticked in this test, and the word goes out with bit 4 clear: plain 5.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x101C, 5)});
    f->echo(0); // the label follows the drive's echo
    // The monitor's label and the dialog's button use different texts for mode 5, so the two
    // expectations here are not meant to match.
    QTRY_COMPARE(f->monitor()->m_workModeLabel->text(), QStringLiteral("自动校对UVW线序"));
}

void TestConfigWindows::applyWithoutChoiceWritesModeZero()
{
    // Nothing was read back and no mode was picked. Apply still writes, with 0 standing for the
    // missing choice, and 0 is the position loop the label then shows.
    operationModeDialog *d = modes();
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x101C, 0)});
    f->echo(0);
    QTRY_COMPARE(f->monitor()->m_workModeLabel->text(), QStringLiteral("位置环"));
}

void TestConfigWindows::directionActsAsOneChoice()
{
    operationModeDialog *d = modes();
    d->show();
    clickIndicator(d->checkBox_2);
    // The second click falls on a box that is already ticked. It must stay ticked, as a radio
    // button would, or the dialog would be left with no direction.
    clickIndicator(d->checkBox_2);
    QVERIFY(d->checkBox_2->isChecked());
    QVERIFY(!d->checkBox_3->isChecked());
    clickIndicator(d->checkBox_3);
    QVERIFY(!d->checkBox_2->isChecked());
    QVERIFY(d->checkBox_3->isChecked());
    QCOMPARE(d->checkBox_3->styleSheet(), kHighlight);
}

void TestConfigWindows::wizardModeCommandThenOk()
{
    operationModeDialog *d = modes();
    // Starts from mode 3 with CW, so that both values have to be replaced by the wizard's command
    // for the frame below to come out right.
    emit f->monitor()->emitSignal2(3, 1, 0);
    d->show();
    // The wizard's mode command ticks CCW; its OK applies and closes.
    f->table()->runWizardCommand(2);
    f->table()->runWizardCommand(3);
    QVERIFY(!d->isVisible());
    // Closing through OK drops the highlight; -1 means that no mode button is highlighted.
    QCOMPARE(d->highlightedMode(), -1);
    // The word is 6: mode 6 with bit 4 clear for CCW. Nothing of the mode 3 and CW filled in above
    // is left, which would have given 0x0013.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x101C, 6)});
}

void TestConfigWindows::twoAppliesBothSentInOrder()
{
    operationModeDialog *d = modes();
    d->show();
    // Mode 1 is applied while mode 3 is still unanswered. The later write must queue behind the
    // earlier one and not overwrite it, though both go to 101C.
    clickIndicator(d->m_modeButtons.at(3));
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    clickIndicator(d->m_modeButtons.at(1));
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    f->echoEach(2);
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the two frames would otherwise split the macro's arguments.
    QCOMPARE(f->sent(), (QList<QByteArray>{ConfigFixture::write(0x101C, 3), ConfigFixture::write(0x101C, 1)}));
    // The cell ends on the last write that was echoed, mode 1.
    QTRY_COMPARE(f->cell(QStringLiteral("101C")), QStringLiteral("0001"));
}

void TestConfigWindows::pendingSaveNotReplacedByMode()
{
    // Queued first and not yet answered when the mode is applied, so the mode write finds another
    // command ahead of it.
    f->table()->link()->saveEeprom(2); // the monitor's save
    QTest::mouseClick(modes()->pushButton_3, Qt::LeftButton);
    f->echoEach(2);
    QCOMPARE(f->sent().size(), 2);
    // Characters 5 to 8 of a frame are the register address in hex. Only the address of the save
    // is checked here, not its value.
    QCOMPARE(f->sent().at(0).mid(5, 4), QByteArray("10C0"));
    QCOMPARE(f->sent().at(1), ConfigFixture::write(0x101C, 0));
}

void TestConfigWindows::unansweredModeWriteShowsFailure()
{
    operationModeDialog *d = modes();
    QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
    // The frame has to be out before the drive is lost. Otherwise the test would cover a refused
    // write instead of one left without an answer.
    QTRY_COMPARE(f->sent().size(), 1);
    // The drive stops answering before any echo came back; the next poll tick sees it.
    QVERIFY(f->loseDrive());
    // Calls the poll tick directly, so the failure must be in the title as soon as the call
    // returns and no waiting compare is needed.
    f->table()->link()->set_time();
    QCOMPARE(d->windowTitle(), titled(kModeTitle, 13, QStringLiteral("应用失败")));
    QVERIFY(!f->boxes.texts.isEmpty());
}

// ---- DI/DO ----

void TestConfigWindows::assignmentReadBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("outside"); // a code the lists lack, as the table marks it
    // Bits 0 to 6 of an assignment word are the function, bit 8 is the level, and the others are
    // ignored. 0x0108 is function 8 with level 1; 0x0020 is function 32 with level 0.
    QTest::newRow("0108") << "0108" << 8 << "1" << "";
    QTest::newRow("0020") << "0020" << 32 << "0" << "";
    QTest::newRow("0000") << "0000" << 0 << "0" << "";
    // 0x00FF & 0x7F is 127, since bit 7 is not part of the function, and bit 8 is clear, so the
    // level is 0. No list entry has this code, so the expected index is -1 and the text is
    // compared instead.
    QTest::newRow("00FF no item") << "00FF" << -1 << "0" << "127：不在选项列表中";
    // The low seven bits of 0x7C give 124. The high byte 0xBB ends in a 1, which is bit 8, so the
    // level is 1.
    QTest::newRow("BB7C no item") << "BB7C" << -1 << "1" << "124：不在选项列表中";
    // 0xFE80 sets just ignored bits: function 0 and level 0 remain.
    QTest::newRow("FE80 ignored bits") << "FE80" << 0 << "0" << "";
}

void TestConfigWindows::assignmentReadBack()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QString, level);
    QFETCH(QString, outside);
    // DI2 (1038) and DO5 (1045) carry the value; the other rows 0000.
    QString words;
    // Word i belongs to register 0x1036 + i, inputs first and outputs after them: i = 2 is 1038
    // and i = 15 is 1045.
    for (int i = 0; i < 16; ++i)
        words += i == 2 || i == 15 ? value : QStringLiteral("0000");
    // A listed code read after one the lists lack: no trace of the earlier is left.
    QString outsideFirst = words;
    // Each word takes four characters, so word 2 starts at 8 and word 15 at 60. 007E is function
    // 126, which the lists lack.
    outsideFirst.replace(8, 4, QStringLiteral("007E")).replace(60, 4, QStringLiteral("007E"));
    emit f->monitor()->emitSignal_to_dixDoxConfig(outsideFirst, QStringLiteral("00000000"));
    emit f->monitor()->emitSignal_to_dixDoxConfig(words, QStringLiteral("00000000"));
    // comboBox_19 holds the function of DI2 and comboBox_43 that of DO5, the two rows given the
    // value; an input and an output list are both covered.
    for (const char *fn : {"comboBox_19", "comboBox_43"}) {
        QComboBox *functions = combo(QString::fromLatin1(fn));
        if (outside.isEmpty()) {
            QCOMPARE(functions->currentIndex(), index);
            // The entry made for code 126 by the first fill must be gone again. If it stayed, the
            // list would grow with each unknown code and offer functions that the drive no longer
            // reports.
            QCOMPARE(functions->findText(QStringLiteral("126：不在选项列表中")), -1);
        } else {
            QCOMPARE(functions->currentText(), outside);
        }
    }
    QCOMPARE(combo(QStringLiteral("comboBox_3"))->currentText(), level);
    QCOMPARE(combo(QStringLiteral("comboBox_26"))->currentText(), level);
    // DI0 got 0000 and must not pick up the value meant for its neighbours.
    QCOMPARE(combo(QStringLiteral("comboBox_18"))->currentIndex(), 0);
    // Filling changes neither the ticks nor the enabled state.
    QVERIFY(!combo(QStringLiteral("comboBox_19"))->isEnabled());
}

void TestConfigWindows::writeRowThreeOnly()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    box(d, QStringLiteral("checkBox_36"))->click(); // DI3
    // The tick both enables the row's lists and selects the row for writing.
    QVERIFY(combo(QStringLiteral("comboBox_20"))->isEnabled());
    // setCurrentText leaves a non-editable list as it is when no item has that text. If this entry
    // is ever reworded, the failure shows up in the frame below, not here.
    combo(QStringLiteral("comboBox_20"))->setCurrentText(QStringLiteral("5-转矩限制（TRQLM）"));
    combo(QStringLiteral("comboBox_4"))->setCurrentText(QStringLiteral("1"));
    const QString before = f->cell(QStringLiteral("1039"));
    QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    // Level 1 goes to bit 8 and function 5 to the low bits: 0x0100 + 5 = 0x0105. The single frame
    // shows that the unticked rows were left out.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1039, 0x0105)});
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    QCOMPARE(f->cell(QStringLiteral("1039")), before);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 44, QStringLiteral("设置DIx配置成功")));
    QCOMPARE(f->cell(QStringLiteral("1039")), QStringLiteral("0105"));
}

// A function the list lacks is written back as the drive holds it unless another is chosen.
void TestConfigWindows::writeKeepsAFunctionOutsideTheList()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // Sixteen words of four digits. DI3 is word 3, so its digits start at 12.
    QString words(64, QLatin1Char('0'));
    words.replace(12, 4, QStringLiteral("BB7C")); // DI3
    emit f->monitor()->emitSignal_to_dixDoxConfig(words, QStringLiteral("00000000"));
    box(d, QStringLiteral("checkBox_36"))->click();
    QCOMPARE(combo(QStringLiteral("comboBox_20"))->currentText(), QStringLiteral("124：不在选项列表中"));
    QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    // Function 0x7C and level bit 0x0100 are kept, while the other high bits of 0xBB7C are
    // dropped: 0xBB7C & 0x017F = 0x017C.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1039, 0x017C)});
}

void TestConfigWindows::nothingTicked_data()
{
    QTest::addColumn<bool>("di");
    QTest::addColumn<QString>("title");
    QTest::newRow("DI") << true << titled(kDiDoTitle, 58, QStringLiteral("当前未勾选任何DIx配置"));
    QTest::newRow("DO") << false << titled(kDiDoTitle, 40, QStringLiteral("当前未勾选任何DOx配置"));
}

void TestConfigWindows::nothingTicked()
{
    QFETCH(bool, di);
    QFETCH(QString, title);
    DixDoxConfigDialog *d = dido();
    // 1040 lies in the outputs' range, 1045 being DO5. It has to keep its text in both rows.
    const QString before = f->cell(QStringLiteral("1040"));
    QTest::mouseClick(di ? d->pushButton_2 : d->pushButton_5, Qt::LeftButton);
    QCOMPARE(d->windowTitle(), title);
    // Gives a write queued by the click the chance to reach the wire, so that the empty list below
    // means something.
    QCoreApplication::processEvents();
    QVERIFY(f->sent().isEmpty());
    QCOMPARE(f->cell(QStringLiteral("1040")), before);
    QTRY_COMPARE_WITH_TIMEOUT(d->windowTitle(), kDiDoTitle, 3000);
}

// "刷新" asks the link for the drive's words; the window shows them when the read is in.
void TestConfigWindows::refreshTitle()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // Waits for the plain title first, so that a message left from opening the window cannot be
    // taken for the one the refresh shows.
    QTRY_COMPARE_WITH_TIMEOUT(d->windowTitle(), kDiDoTitle, 3000);
    f->setCell(QStringLiteral("1037"), QStringLiteral("0103"));
    QTest::mouseClick(d->pushButton_6, Qt::LeftButton);
    // Nothing from the table before the drive answered.
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    // Rules out that the list was at 3 from the start, which would make the check after the
    // refresh pass for nothing.
    QVERIFY(combo(QStringLiteral("comboBox_27"))->currentIndex() != 3);
    // Emitted by hand in place of a finished read. The window then takes its words from the table,
    // where 1037 (DI1) already holds 0103: function 3 with level 1.
    emit f->table()->link()->diDoAssignmentsRead();
    QCOMPARE(d->windowTitle(), titled(kDiDoTitle, 58, QStringLiteral("刷新成功")));
    QCOMPARE(combo(QStringLiteral("comboBox_27"))->currentIndex(), 3);
    QCOMPARE(combo(QStringLiteral("comboBox_2"))->currentText(), QStringLiteral("1"));
    QVERIFY(d->isVisible());
}

void TestConfigWindows::commandBoxBits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("bit");
    // The position in this array is the bit, the entry is the number in the box's object name, and
    // the two do not run in parallel. Positions 0 to 15 belong to 1001 and 16 to 31 to 1002; the
    // last entry, 29, makes checkBox_29 bit 15 of 1002.
    const int order[32] = {1, 2, 3, 4, 8, 7, 5, 6, 12, 11, 9, 10, 16, 15, 13, 14,
                           20, 19, 17, 18, 48, 24, 23, 21, 22, 28, 27, 25, 26, 32, 31, 29};
    for (int i = 0; i < 32; ++i) {
        // The first box has no number in its name, so 1 needs its own case.
        const QString name = order[i] == 1 ? QStringLiteral("checkBox") : QStringLiteral("checkBox_%1").arg(order[i]);
        QTest::newRow(qPrintable(name)) << name << (i < 16 ? 0x1001 : 0x1002) << i % 16;
    }
}

void TestConfigWindows::commandBoxBits()
{
    QFETCH(QString, name);
    QFETCH(int, reg);
    QFETCH(int, bit);
    const QString address = QString::number(reg, 16).toUpper();
    f->setCell(address, QStringLiteral("0000"));
    QCheckBox *b = box(dido()->findChild<QGroupBox *>(QStringLiteral("groupBox")), name);
    QVERIFY(b);
    // The edition's texts are one list over both registers: bit 15 of 1002 is entry (0x1002 -
    // 0x1001) * 16 + 15 = 31.
    QCOMPARE(b->text(), Edition::current().config.commandBitTexts.at((reg - 0x1001) * 16 + bit));
    b->click();
    QCOMPARE(b->styleSheet(), dido()->m_boxOnStyle);
    // The cell was set to 0000 before, so the word written contains the clicked bit and nothing
    // else.
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(reg, 1 << bit)});
    QCOMPARE(f->cell(address), QStringLiteral("0000"));
    f->echo(0);
    QTRY_COMPARE(f->cell(address), QStringLiteral("%1").arg(1u << bit, 4, 16, QLatin1Char('0')));
}

void TestConfigWindows::commandTextsLowerCase()
{
    DixDoxConfigDialog *d = dido();
    f->setCell(QStringLiteral("1001"), QStringLiteral("0005"));
    // checkBox_2 is bit 1: the first click turns 0005 into 0007, the second one back into 0005.
    // The second click must build on the word of the first, not on the table's, which changes only
    // with the echo.
    box(d, QStringLiteral("checkBox_2"))->click();
    box(d, QStringLiteral("checkBox_2"))->click();
    f->echoEach(2);
    QTRY_COMPARE(f->cell(QStringLiteral("1001")), QStringLiteral("0005"));
    f->setCell(QStringLiteral("1001"), QStringLiteral("0000"));
    // Eight digits cover both command words. The boxes have to be cleared along with the cell, or
    // the clicks below would start from ticks that no longer match the table.
    d->showCommandBits(QStringLiteral("00000000"));
    // These are bits 10, 9 and 11 in click order, so the words grow from 0x0400 over 0x0600 to
    // 0x0E00.
    for (const char *name : {"checkBox_9", "checkBox_11", "checkBox_10"})
        box(d, QString::fromLatin1(name))->click();
    // Five clicks, five words on the wire, none replaced by the next; each click joins the
    // word still on its way. Only the three new words are echoed: an echo of one already
    // answered would be the drive refusing the word on its way, which then goes again.
    for (int i = 2; i < 5; ++i) {
        // Frame i must be out before it can be echoed, and the next one may follow only after that
        // echo; hence the wait inside the loop and the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(f->sent().size() > i, 10000);
        f->echo(i);
    }
    // Command words are kept in lower-case hex, unlike the mode and mask words. This value has a
    // letter in it, so the case is really tested.
    QTRY_COMPARE(f->cell(QStringLiteral("1001")), QStringLiteral("0e00"));
    QCOMPARE(f->sent().size(), 5);
    QVERIFY2(f->boxes.texts.isEmpty(), qPrintable(f->boxes.texts.join(QLatin1Char(','))));
    // 5 keeps bits 0 and 2, which were in the table before the clicks; a writer that sent just the
    // clicked bit would lose them.
    QCOMPARE(f->sent().at(1), ConfigFixture::write(0x1001, 5));
    QCOMPARE(f->sent().at(4), ConfigFixture::write(0x1001, 0x0e00));
}

// Bit 15 of 1002 runs the drive's test curve: the oscilloscope's "打开曲线测试" and the DI/DO
// window's box show it alike, whichever is clicked or read back.
void TestConfigWindows::curveTestBoxesFollowEachOther()
{
    OSC_MAIN *scope = f->shell->m_oscWindow;
    QVERIFY(scope);
    QCheckBox *curve = scope->m_cureRecordCheckBox;
    QCheckBox *bit15 = box(dido(), QStringLiteral("checkBox_29"));
    f->setCell(QStringLiteral("1002"), QStringLiteral("0000"));
    bit15->click();
    // The other window's box follows within the click itself, before a frame has left.
    QVERIFY(curve->isChecked());
    QCOMPARE(curve->styleSheet(), dido()->m_boxOnStyle);
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1002, 0x8000)});
    // Read back from the table: the bit is clear, both boxes follow without a write.
    dido()->recSignal_to_dixDoxConfig(QString(64, QLatin1Char('0')), QStringLiteral("00000000"));
    // A read that shows the bit clear overrules the click still waiting for its echo, on both
    // boxes.
    QVERIFY(!curve->isChecked());
    QVERIFY(!bit15->isChecked());
    QCOMPARE(curve->styleSheet(), dido()->m_boxOffStyle);
    // The drive's echo: the table holds the bit, and both boxes show it.
    f->echoEach(1);
    QTRY_VERIFY(curve->isChecked());
    QVERIFY(bit15->isChecked());
    // Clicked on the oscilloscope, the DI/DO box follows at once.
    curve->click();
    QVERIFY(!bit15->isChecked());
    QCOMPARE(bit15->styleSheet(), dido()->m_boxOffStyle);
}

void TestConfigWindows::commandBitsShareOneWriter_data()
{
    QTest::addColumn<bool>("fromScope");
    QTest::newRow("DI/DO box of bit 15") << false;
    QTest::newRow("oscilloscope's curve test") << true;
}

// The DI/DO window's bit boxes and the oscilloscope's curve test write the bit with one
// writer: the table's word with the bit changed, queued for the drive at the click.
void TestConfigWindows::commandBitsShareOneWriter()
{
    QFETCH(bool, fromScope);
    // Other bits are set beforehand to show that they survive: 0x00A5 with bit 15 added is 0x80A5.
    f->setCell(QStringLiteral("1002"), QStringLiteral("00a5"));
    QCheckBox *clicked = fromScope ? f->shell->m_oscWindow->m_cureRecordCheckBox
                                   : box(dido(), QStringLiteral("checkBox_29"));
    clicked->click();
    const HubRings *rings = LinkProbe::hubRings(f->table()->link());
    // Checked before the event loop runs again: the command is then either still in the ring or
    // already sent and waiting for its reply. Both prove that the click itself queued it, with no
    // later timer in between.
    QVERIFY(rings->unsentCommands() > 0 || rings->commandReplyPending());
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1002, 0x80a5)});
    f->echo(0);
    QTRY_COMPARE(f->cell(QStringLiteral("1002")), QStringLiteral("80a5"));
    // Only the oscilloscope window reports success in its title, so the row for the DI/DO box has
    // nothing to wait for.
    if (fromScope)
        QTRY_VERIFY(f->shell->m_oscWindow->windowTitle().endsWith(QStringLiteral("曲线测试打开成功")));
    QVERIFY2(f->boxes.texts.isEmpty(), qPrintable(f->boxes.texts.join('|')));
}

void TestConfigWindows::refusedCommandClickFlipsBack()
{
    // Set up before the click, so that the message box opened by the refusal is caught and
    // recorded.
    ModalAnswerer answerer;
    QVERIFY(f->loseDrive());
    QCheckBox *b = box(dido(), QStringLiteral("checkBox_2"));
    const QString before = f->cell(QStringLiteral("1001"));
    b->click();
    // With no drive to take the write, the tick has to go back at once; otherwise the box would
    // show a bit that neither the table nor the drive has.
    QVERIFY(!b->isChecked());
    QCOMPARE(f->cell(QStringLiteral("1001")), before);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("错误"));
    QCoreApplication::processEvents();
    QVERIFY(f->sent().isEmpty());
}

void TestConfigWindows::startModeEchoAndLamp()
{
    DixDoxConfigDialog *d = dido();
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    // The button's colour changes with the click. The title and the cell, by contrast, wait for
    // the echo checked further down.
    QCOMPARE(d->pushButton->styleSheet(), QStringLiteral("background-color: rgb(61, 245, 0);"));
    const QString before = f->cell(QStringLiteral("105A"));
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x105A, 0)});
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    QCOMPARE(f->cell(QStringLiteral("105A")), before);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 30, QStringLiteral("激活外部DIx控制成功")));
    // This cell holds a plain "0", not the four hex digits used for the mode and command words.
    QCOMPARE(f->cell(QStringLiteral("105A")), QStringLiteral("0"));
}

void TestConfigWindows::filterTimeOnEnter()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // Enter writes only after an edit. This press comes before one and the last press after the
    // edit was already used, so exactly one frame may appear.
    QTest::keyClick(d->spinBox, Qt::Key_Return); // no change yet: nothing
    d->spinBox->selectAll();
    QTest::keyClicks(d->spinBox, QStringLiteral("20"));
    QTest::keyClick(d->spinBox, Qt::Key_Return);
    QTest::keyClick(d->spinBox, Qt::Key_Return); // no new change: nothing
    // The value is decimal: typed as 20, sent as the number 20 and later stored in the cell as
    // "20".
    QTRY_COMPARE(f->sent(), QList<QByteArray>{ConfigFixture::write(0x1035, 20)});
    QVERIFY(f->cell(QStringLiteral("1035")) != QStringLiteral("20")); // not before the echo
    QCOMPARE(d->windowTitle(), kDiDoTitle);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 40, QStringLiteral("DIx滤波响应时间设置成功")));
    // Counted again after the echo, so that a write queued late by the surplus presses would be
    // noticed.
    QCOMPARE(f->sent().size(), 1);
    QCOMPARE(f->cell(QStringLiteral("1035")), QStringLiteral("20"));
}

void TestConfigWindows::twoRunsBothSent()
{
    DixDoxConfigDialog *d = dido();
    box(d, QStringLiteral("checkBox_30"))->click(); // DI0
    combo(QStringLiteral("comboBox_18"))->setCurrentIndex(1);
    box(d, QStringLiteral("checkBox_47"))->click(); // DO5
    combo(QStringLiteral("comboBox_43"))->setCurrentIndex(17);
    // Both buttons are clicked before the event loop runs, so the output run starts while the
    // input run is still unanswered.
    QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    QTest::mouseClick(d->pushButton_5, Qt::LeftButton);
    // The second frame waits for the first one's echo, which is why just one is out here.
    QTRY_COMPARE(f->sent().size(), 1);
    f->echo(0);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 44, QStringLiteral("设置DIx配置成功")));
    // With level 0 a word equals its function: 1 for DI0 at 1036 and 17 for DO5 at 1045.
    QTRY_COMPARE(f->sent(), (QList<QByteArray>{ConfigFixture::write(0x1036, 1), ConfigFixture::write(0x1045, 17)}));
    f->echo(1);
    QTRY_COMPARE(d->windowTitle(), titled(kDiDoTitle, 42, QStringLiteral("设置DOx配置成功")));
}

void TestConfigWindows::hiddenRunButtonStaysHidden()
{
    DixDoxConfigDialog *d = dido();
    f->monitor()->showSubWindow(1, d);
    // From here the test goes through the actions that change the window's widgets: a refresh, all
    // bits set, the lamp, the start button, then hiding and showing again. None of them may bring
    // the button back.
    QTest::mouseClick(d->pushButton_6, Qt::LeftButton);
    d->showCommandBits(QStringLiteral("FFFFFFFF"));
    d->setDiControlLamp(true);
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    f->monitor()->showSubWindow(0, d);
    f->monitor()->showSubWindow(1, d);
    // A child of a hidden window also reports itself as not visible. Without this check the ones
    // below would pass even if the button had been shown.
    QVERIFY(d->isVisible());
    QVERIFY(!d->pushButton_8->isVisible());
    QVERIFY(!d->pushButton_8->isEnabled());
    QVERIFY(!d->checkBox_49->isVisible());
}

// ---- alarms ----

void TestConfigWindows::faultWords()
{
    AlarmMainWindow *a = alarm();
    // The second argument picks the fault word: 0 drives the first set of lamps and 1 the second.
    // 0x8001 lights bits 0 and 15.
    a->showFaultWord(QStringLiteral("8001"), 0);
    for (int bit = 0; bit < 16; ++bit)
        QCOMPARE(lampColour(a->m_faultLampMap.value(bit)), QColor(bit == 0 || bit == 15 ? Qt::red : Qt::gray));
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_4), QStringLiteral("8001"));
    a->showFaultWord(QStringLiteral("F000"), 1);
    for (int bit = 0; bit < 16; ++bit)
        QCOMPARE(lampColour(a->m_fault2LampMap.value(bit)), QColor(bit >= 12 ? Qt::red : Qt::gray));
    // There are no lamps for index 2. The call must change nothing, so the display stays at 8001
    // and lamp 1 stays grey.
    a->showFaultWord(QStringLiteral("FFFF"), 2);
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_4), QStringLiteral("8001"));
    QCOMPARE(lampColour(a->m_faultLampMap.value(1)), QColor(Qt::gray));
    // The poll's status reply reaches the lamps through the monitor.
    emit f->table()->link()->emitSignals(statusReply(QStringLiteral("0002")));
    QCOMPARE(lampColour(a->m_faultLampMap.value(1)), QColor(Qt::red));
}

// Each poll brings the fault words again: the same word leaves the display unpainted, and a
// changed one still shows on the lamps and the display, as does the old one coming back.
void TestConfigWindows::repeatedFaultWord()
{
    AlarmMainWindow *a = alarm();
    f->shell->showSubWindow(1, a);
    // Paint events are delivered only to an exposed window. Without this wait the count of zero
    // below would prove nothing.
    QVERIFY(QTest::qWaitForWindowExposed(a->window()));
    DriveLink *link = f->table()->link();
    QPushButton *lamp = a->m_faultLampMap.value(15);
    emit link->emitSignals(statusReply(QStringLiteral("8001")));
    QCOMPARE(lampColour(lamp), QColor(Qt::red));
    // Lets the repaint for the first 8001 happen before counting starts.
    QCoreApplication::processEvents();
    StyleChanges painted(a->lcdNumber_4, QEvent::Paint);
    for (int i = 0; i < 3; ++i)
        emit link->emitSignals(statusReply(QStringLiteral("8001")));
    QCoreApplication::processEvents();
    QCOMPARE(painted.count, 0);
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_4), QStringLiteral("8001"));

    // A changed word, the same word again, then the old one back. Bit 0 is set in all of them, so
    // lamp 0 stays red while lamp 15 goes grey and red again.
    for (const QString &word : {QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("8001")}) {
        const int before = painted.count;
        // Has to be worked out before the signal, because afterwards the display shows the new
        // word in either case.
        const bool changed = word != AlarmMainWindow::shownText(a->lcdNumber_4);
        emit link->emitSignals(statusReply(word));
        QCOMPARE(lampColour(lamp), QColor(word.startsWith(QLatin1Char('8')) ? Qt::red : Qt::gray));
        QCOMPARE(lampColour(a->m_faultLampMap.value(0)), QColor(Qt::red));
        QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_4), word);
        if (changed)
            QTRY_VERIFY(painted.count > before);
    }
}

void TestConfigWindows::maskDisplay()
{
    AlarmMainWindow *a = alarm();
    // A ticked mask box stands for a clear bit, a ticked lock box for a set one. Mask word 0003
    // therefore leaves warning boxes 0 and 1 unticked, fault mask 0000 ticks its whole column, and
    // lock word 0003 ticks only lock boxes 0 and 1.
    a->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0003"), QStringLiteral("0000"),
                              QStringLiteral("0003"), QStringLiteral("0000"), QStringLiteral("0000"));
    for (int bit = 0; bit < 16; ++bit) {
        QCOMPARE(a->m_warningMaskBoxMap.value(bit)->isChecked(), bit >= 2);
        QCOMPARE(a->m_faultMaskBoxMap.value(bit)->isChecked(), true);
        QCOMPARE(a->m_faultLockBoxMap.value(bit)->isChecked(), bit < 2);
        // Style 0 belongs to a ticked mask box and style 1 to an unticked one.
        QCOMPARE(a->m_warningMaskBoxMap.value(bit)->styleSheet(), a->m_maskBoxStyleMap.value(bit >= 2 ? 0 : 1));
    }
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber_3), QStringLiteral("0003"));
    QCoreApplication::processEvents();
    QVERIFY(f->sent().isEmpty()); // showing writes nothing
}

void TestConfigWindows::maskClickWritesWord()
{
    AlarmMainWindow *a = alarm();
    // The table and the boxes are given matching words, because a click changes one bit of a whole
    // word and the rest of that word has to be known.
    f->setCell(QStringLiteral("1046"), QStringLiteral("0000"));
    f->setCell(QStringLiteral("10CF"), QStringLiteral("0000"));
    a->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("FFFF"),
                              QStringLiteral("0000"), QStringLiteral("0000"));
    box(a, QStringLiteral("checkBox_3"))->click(); // unticked: bit 2 set
    QCOMPARE(f->cell(QStringLiteral("1046")), QStringLiteral("0000")); // until the echo
    // The number display waits for the echo like the table does, while the clicked box changes its
    // colour at once.
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber), QStringLiteral("0000"));
    QCOMPARE(box(a, QStringLiteral("checkBox_3"))->styleSheet(),
             QStringLiteral("background-color: rgb(224, 224, 224);"));
    // Bits 1 and 3 join bit 2 before an echo has arrived, so the words sent are 4, 6 and 0xE.
    // Starting again from the table's 0000 would lose the earlier clicks.
    box(a, QStringLiteral("checkBox_2"))->click();
    box(a, QStringLiteral("checkBox_4"))->click();
    box(a, QStringLiteral("checkBox_33"))->click(); // ticked: bit 0 of the lock set
    QCOMPARE(box(a, QStringLiteral("checkBox_33"))->styleSheet(),
             QStringLiteral("background-color: rgb(122, 222, 255);"));
    f->echoEach(4);
    // The lock word was clicked last, so once its cell has changed the earlier mask writes are
    // settled and can be compared without waiting.
    QTRY_COMPARE(f->cell(QStringLiteral("10CF")), QStringLiteral("0001"));
    QCOMPARE(f->cell(QStringLiteral("1046")), QStringLiteral("000E"));
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber), QStringLiteral("000E"));
    QCOMPARE(f->sent().at(0), ConfigFixture::write(0x1046, 4));
    QCOMPARE(f->sent().at(2), ConfigFixture::write(0x1046, 0xE));
    QCOMPARE(f->sent().at(3), ConfigFixture::write(0x10CF, 1));
}

void TestConfigWindows::twoMaskClicksInTwoColumns()
{
    AlarmMainWindow *a = alarm();
    f->setCell(QStringLiteral("1046"), QStringLiteral("0000"));
    // All bits set means all boxes of this column unticked. The click on checkBox_17 ticks bit 0
    // and so clears it: 0xFFFF becomes 0xFFFE.
    f->setCell(QStringLiteral("1047"), QStringLiteral("FFFF"));
    a->refreshAlarmIndicators(QStringLiteral("0000"), QStringLiteral("0000"), QStringLiteral("FFFF"),
                              QStringLiteral("0000"), QStringLiteral("0000"));
    // Both before the write timer's tick.
    box(a, QStringLiteral("checkBox_2"))->click();
    box(a, QStringLiteral("checkBox_17"))->click();
    f->echoEach(2);
    // Each column has its own register, so the second click must neither replace the first write
    // nor mix its bit into it.
    QCOMPARE(f->sent(), (QList<QByteArray>{ConfigFixture::write(0x1046, 2), ConfigFixture::write(0x1047, 0xFFFE)}));
    // Both echoes must be matched to their writes; one left waiting would later count as
    // unanswered.
    QTRY_COMPARE(f->table()->link()->awaitedEchoes()->pending(8), 0);
    QVERIFY(f->boxes.texts.isEmpty());
}

void TestConfigWindows::alarmRefreshTitleOnReply()
{
    AlarmMainWindow *a = alarm();
    f->shell->showSubWindow(1, a);
    QTest::mouseClick(a->pushButton_17, Qt::LeftButton);
    QTRY_COMPARE(f->sent().size(), 1);
    // The first read is out but not answered, so no success may show yet.
    QCOMPARE(a->windowTitle(), kAlarmTitle);
    f->echoEach(2); // the two reads
    QTRY_COMPARE(a->windowTitle(), titled(kAlarmTitle, 34, QStringLiteral("刷新成功")));
    QCOMPARE(f->cell(QStringLiteral("10CF")), QStringLiteral("0000"));
    // One refresh, one read: the read the refresh asked for from the reply is cancelled.
    QVERIFY(!LinkProbe::writeTimer(f->table()->link(), 9)->isActive());
}

void TestConfigWindows::historyFromThePoll()
{
    AlarmMainWindow *a = alarm();
    // A row is added when the word changes to something other than 0000. The repeated 0004 adds
    // none, and the 0000 in between makes the next 0004 a new fault: three rows in all.
    for (const char *code : {"0000", "0004", "0004", "0000", "0004", "0010"})
        emit f->table()->link()->emitSignals(statusReply(QString::fromLatin1(code)));
    QStandardItemModel *m = a->m_historyModel;
    QCOMPARE(m->rowCount(), 3);
    const QStringList codes{"0004", "0004", "0010"};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(m->item(r, 0)->text(), QString::number(r));
        QCOMPARE(m->item(r, 1)->text(), codes.at(r));
        QVERIFY(!m->item(r, 2)->text().isEmpty());
        QVERIFY(!(m->item(r, 1)->flags() & Qt::ItemIsEditable));
    }
    QTest::mouseClick(a->pushButton_19, Qt::LeftButton); // 清空
    QCOMPARE(m->rowCount(), 0);
    // QStandardItemModel::clear() would take the headers away too, so they have to be present
    // after the history is emptied.
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("故障代码"));
    // 0010 was also the last word before clearing. It must be listed again, so clearing also
    // forgets the last code, and the numbering restarts at 0.
    emit f->table()->link()->emitSignals(statusReply(QStringLiteral("0010")));
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->item(0, 0)->text(), QStringLiteral("0"));
}

void TestConfigWindows::exportThroughButton()
{
    AlarmMainWindow *a = alarm();
    // Puts one fault into the history, so that there is a row to export.
    emit f->table()->link()->emitSignals(statusReply(QStringLiteral("0004")));
    ModalAnswerer answerer;
    const QString path = QDir::currentPath() + QStringLiteral("/history.xlsx");
    // A file left by an earlier run would satisfy the size check below even if nothing had been
    // saved.
    QFile::remove(path);
    a->exportHistory(path); // what "保存" does with the name its dialog gave
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("保存成功"));
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("已成功保存表格数据！"));
    QVERIFY(QFileInfo(path).size() > 0);
    // A cancelled dialog does nothing.
    QTest::mouseClick(a->pushButton_20, Qt::LeftButton);
    // The file dialog did open and was dismissed; the count of message boxes stays at the one from
    // the first export.
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(answerer.boxes.size(), 1);
}

void TestConfigWindows::exportToUnwritableTarget()
{
    AlarmMainWindow *a = alarm();
    ModalAnswerer answerer;
    // A folder's name: no file can take its place.
    const QString path = QDir::currentPath() + QStringLiteral("/taken.xlsx");
    // The subfolder keeps the target from being empty, so it cannot simply be removed or replaced
    // by a file of the same name.
    QDir().mkpath(path + QStringLiteral("/inside"));
    a->exportHistory(path);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("保存失败"));
    QVERIFY(answerer.boxes.first().text != QStringLiteral("已成功保存表格数据！"));
    // The failed export must leave what was at the target untouched.
    QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
}

void TestConfigWindows::titleMessageKeepsItsSecond()
{
    DixDoxConfigDialog *d = dido();
    d->showTitle(QStringLiteral("first"));
    // Lets more than half of the first message's time pass, so that a timer that was not restarted
    // can be told from one that was.
    QTRY_VERIFY(d->m_titleTimer->remainingTime() < 500);
    d->showTitle(QStringLiteral("second"));
    QCOMPARE(d->windowTitle(), QStringLiteral("second"));
    // The second message gets its full second.
    QVERIFY(d->m_titleTimer->remainingTime() > 900);
    AlarmMainWindow *a = alarm();
    // The alarm window is tested through the link's signal, as its message comes with a finished
    // refresh. The same message twice must restart the time as well, although the text does not
    // change.
    emit f->table()->link()->emitSignals(monitorinput::configDone(monitorupdate::ConfigDone::AlarmRefreshed));
    QTRY_VERIFY(a->m_titleTimer->remainingTime() < 500);
    emit f->table()->link()->emitSignals(monitorinput::configDone(monitorupdate::ConfigDone::AlarmRefreshed));
    QVERIFY(a->m_titleTimer->remainingTime() > 900);
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), kAlarmTitle, 3000);
}

void TestConfigWindows::screenshotsShowNoCutText()
{
    f->shell->on_pushButton_5_clicked();
    // Fills the windows before the pictures are taken: 0x8005 lights lamps 0, 2 and 15 of the
    // first fault word, and 0x0021 below lights 0 and 5 of the second.
    emit f->table()->link()->emitSignals(statusReply(QStringLiteral("8005")));
    emit f->table()->link()->emitSignals(monitorinput::alarmFaultWord(1, QStringLiteral("0021")));
    f->monitor()->showSubWindow(1, dido());
    // Ticks DI0, so that the pictures show an enabled row next to disabled ones.
    box(dido(), QStringLiteral("checkBox_30"))->click();
    modes()->show();
    checkScreenshots(QString());
}

TEXTFIT_MAIN(TestConfigWindows)
#include "tst_configwindows.moc"
