// The wizard as a technician drives it, on a scripted hub: the page flow, the start question,
// cancels and closing, the live read-outs, what each page writes and in which order, the
// enable switches, the check runs and the save.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/peertransfers.h"
#include "awaitedechoes.h"
#include "gaugescale.h"
#include "hubrings.h"
#include "refusalcount.h"
#include "wizardfixture.h"
#include "wizardtestdialog.h"
#include "ui_wizardtestdialog.h"

#include <QLineEdit>
#include <QSpinBox>

// Each test puts one wizard page up, sets fields and clicks buttons as a user would, then compares
// what the scripted hub received, the table's cells, the page shown and the messages raised. A
// recorded write is eight hex digits, four for the register and four for the value, so 107F0005
// puts 5 into 107F. Pages load their fields from the table on the way in, so a cell has to be set
// before the click that enters its page. Sending goes through the event loop, so an expected write
// is waited for, while an expected silence is compared at once or after settle().
class TestWizardFlow : public WizardFixture
{
    Q_OBJECT

private slots:

    // Qt Test runs a slot once for each row its _data partner adds, so a check added to one of
    // these bodies has to hold for every row.
    void transitions_data();
    void transitions();
    void startQuestion_data();
    void startQuestion();
    void cancelsSendNothing_data();
    void cancelsSendNothing();
    void closing_data();
    void closing();
    void closeWithBrokenLinkTellsUser();
    void reshowingStartsOver();
    void liveValuesOnlyWhileRunning_data();
    void liveValuesOnlyWhileRunning();
    void stepOneWritesChangedFieldsInOrder();
    void feedbackTypeWrite_data();
    void feedbackTypeWrite();
    void codesOutsideTheListsLeaveEmptyItems_data();
    void codesOutsideTheListsLeaveEmptyItems();
    void currentsInTenthsAndTestCurrents();
    void refusedWriteKeepsFlagAndTable();
    void otherWritersFailureLeavesWizardWrite();
    void guardRefusalChangesNothing();
    void stepFourSwitchAndSetpoints();
    void enteringTheTrial_data();
    void enteringTheTrial();
    void trialSetSpeeds();
    void workModeAndLoopPages();
    void currentSourceRoundTrips_data();
    void currentSourceRoundTrips();
    void confirmationAndSave();
    void checkRuns_data();
    void checkRuns();

private:
    // Step 1 with every field written once, and back on it with nothing sent since.
    void stepOneWrittenOnce();
};

// ---- flow ----

void TestWizardFlow::transitions_data()
{
    // Both page columns hold object names from the form, since the test looks the widgets up by
    // name; renaming a page or button there means renaming it here.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("to"); // empty: the window closed
    QTest::addColumn<bool>("active");
    // The rows with active false are those that go to groupBox_config or close the window; a move
    // between working pages keeps the run going. groupBox_12 is the hub of the later pages: it
    // opens groupBox_13, 14 and 15, and both buttons on each of those lead back to it.
    const struct {
        const char *from, *button, *to;
        bool active;
    } rows[] = {
        {"groupBox", "pushButton_2", "groupBox_2", true},       {"groupBox", "pushButton_12", "groupBox_config", false},
        {"groupBox", "pushButton_3", "groupBox_config", false},  {"groupBox_2", "pushButton_5", "groupBox_3", true},
        {"groupBox_2", "pushButton_4", "groupBox", true},        {"groupBox_2", "pushButton_6", "groupBox_config", false},
        {"groupBox_3", "pushButton_8", "groupBox_4", true},      {"groupBox_3", "pushButton_7", "groupBox_2", true},
        {"groupBox_3", "pushButton_9", "groupBox_config", false}, {"groupBox_4", "pushButton_14", "groupBox_5", true},
        {"groupBox_4", "pushButton_13", "groupBox_3", true},     {"groupBox_4", "pushButton_15", "groupBox_config", false},
        {"groupBox_5", "pushButton_21", "groupBox_7", true},     {"groupBox_5", "pushButton_20", "groupBox_4", true},
        {"groupBox_5", "pushButton_22", "groupBox_config", false}, {"groupBox_7", "pushButton_38", "groupBox_16", true},
        {"groupBox_7", "pushButton_37", "groupBox_5", true},     {"groupBox_7", "pushButton_39", "groupBox_config", false},
        {"groupBox_16", "pushButton_72", "groupBox_12", true},   {"groupBox_16", "pushButton_73", "groupBox_7", true},
        {"groupBox_16", "pushButton_71", "groupBox_config", false}, {"groupBox_12", "pushButton_54", "groupBox_9", true},
        {"groupBox_12", "pushButton_57", "groupBox_9", true},    {"groupBox_12", "pushButton_63", "groupBox_13", true},
        {"groupBox_12", "pushButton_61", "groupBox_14", true},   {"groupBox_12", "pushButton_62", "groupBox_15", true},
        {"groupBox_12", "pushButton_56", "groupBox_16", true},   {"groupBox_12", "pushButton_55", "groupBox_config", false},
        {"groupBox_13", "pushButton_67", "groupBox_12", true},   {"groupBox_13", "pushButton_65", "groupBox_12", true},
        {"groupBox_14", "pushButton_68", "groupBox_12", true},   {"groupBox_14", "pushButton_66", "groupBox_12", true},
        {"groupBox_15", "pushButton_70", "groupBox_12", true},   {"groupBox_15", "pushButton_69", "groupBox_12", true},
        {"groupBox_9", "pushButton_52", "groupBox_10", true},    {"groupBox_9", "pushButton_48", "groupBox_12", true},
        {"groupBox_9", "pushButton_53", "groupBox_config", false}, {"groupBox_10", "pushButton_25", "groupBox_9", true},
        {"groupBox_10", "pushButton_28", "", false},
    };
    // The row is named after the page and the button, so a failing row tells at once which click
    // went wrong.
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString("%1 %2").arg(r.from, r.button))) << r.from << r.button << r.to << r.active;
}

// Each row stands alone: its page is put up directly and the run is marked active by hand, so a
// broken step does not fail the rows of the pages behind it.
void TestWizardFlow::transitions()
{
    QFETCH(QString, from);
    QFETCH(QString, button);
    QFETCH(QString, to);
    QFETCH(bool, active);
    showOnly(wizard()->findChild<QGroupBox *>(from));
    table()->noteWizardRunning(true);
    QTest::mouseClick(wizard()->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(table()->wizardActive(), active);
    // With the window closed there is no page left to compare, so this branch has to return before
    // the page checks. The finishing button also differs from closing the frame during a run,
    // which does send 105A0001, as closing() checks.
    if (to.isEmpty()) {
        QVERIFY(!wizard()->isVisible());
        QVERIFY(!wizardFrame()->isVisible());
        QVERIFY(!writes().contains("105A0001")); // "关闭向导" sends no enable-off
        return;
    }
    QGroupBox *page = shownPage();
    // QVERIFY leaves the test function when it fails, so the name and position checks below never
    // work on a null page.
    QVERIFY(page);
    QCOMPARE(page->objectName(), to);
    QCOMPARE(page->pos(), QPoint(10, 10));
    // Only the confirmation page, groupBox_9, is wide: wizard and frame are both 910 there. On the
    // other pages the wizard is 590 wide inside a frame of 715, and the height stays 405
    // throughout.
    const bool wide = to == "groupBox_9";
    QCOMPARE(wizard()->size(), QSize(wide ? 910 : 590, 405));
    QCOMPARE(wizardFrame()->size(), QSize(wide ? 910 : 715, 405));
}

void TestWizardFlow::startQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("是") << "是";
    QTest::newRow("否") << "否";
}

void TestWizardFlow::startQuestion()
{
    QFETCH(QString, answer);
    // The 7 differs from the 5 the untouched form shows, so spinBox_2 tells whether the answer
    // loaded the table: 7 after a yes, still 5 after a no.
    setCell("107F", "7");
    startWizard(answer);
    const bool yes = answer == "是";
    QCOMPARE(table()->wizardActive(), yes);
    QCOMPARE(shownPage(), yes ? ui()->groupBox : ui()->groupBox_config);
    QCOMPARE(ui()->spinBox_2->value(), yes ? 7 : 5);
    if (yes)
        QTRY_COMPARE(writes(), QStringList{"105A0001"}); // the enable goes off
    else
        QCOMPARE(writes(), QStringList());
}

// The run in these rows has written nothing, so a cancel has no earlier value to put back and the
// line has to stay quiet.
void TestWizardFlow::cancelsSendNothing_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("button");
    QTest::newRow("1") << "groupBox" << "pushButton_3";
    QTest::newRow("4") << "groupBox_4" << "pushButton_15";
    QTest::newRow("5") << "groupBox_5" << "pushButton_22";
    QTest::newRow("6") << "groupBox_7" << "pushButton_39";
    QTest::newRow("confirmation") << "groupBox_9" << "pushButton_53";
}

// The run flag is set by hand, without the start question, so the enable-off that a yes sends is
// not among the writes and the expected list can be empty.
void TestWizardFlow::cancelsSendNothing()
{
    QFETCH(QString, page);
    QFETCH(QString, button);
    showOnly(wizard()->findChild<QGroupBox *>(page));
    table()->noteWizardRunning(true);
    QTest::mouseClick(wizard()->findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY(!table()->wizardActive());
    QCOMPARE(shownPage(), ui()->groupBox_config);
    settle(); // nothing may follow on a later tick
    QCOMPARE(writes(), QStringList());
}

// The sent column is the complete list of writes expected from closing: the enable-off alone if a
// run was active, nothing if the wizard was idle.
void TestWizardFlow::closing_data()
{
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("tableRead");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("running") << true << false << QStringList{"105A0001"};
    // The busy guard would refuse other actions during a table read; the enable still goes off.
    QTest::newRow("running during a table read") << true << true << QStringList{"105A0001"};
    QTest::newRow("idle") << false << false << QStringList();
}

void TestWizardFlow::closing()
{
    QFETCH(bool, active);
    QFETCH(bool, tableRead);
    QFETCH(QStringList, sent);
    showOnly(ui()->groupBox_4);
    table()->noteWizardRunning(active);
    // The table read is held between two blocks, so it is still under way when the window closes
    // and the busy guard is up at that moment.
    if (tableRead)
        QVERIFY(peertransfer::readBetweenBlocks(*hub, table()));
    // The close goes to the frame, as with its own close button; the wizard inside has to hide and
    // end its run along with it.
    wizardFrame()->close();
    QVERIFY(!wizard()->isVisible());
    QVERIFY(!table()->wizardActive());
    // This wait ends as soon as the lists match, which for the idle row is at once. It is the
    // settling and second comparison below that catch a late or repeated 105A0001.
    QTRY_COMPARE(writes(), sent);
    settle();
    QCOMPARE(writes(), sent); // once
    // The held read is wound up before the last check, so the test does not end with a transfer
    // still open; the closing must not have raised a message in any row.
    if (tableRead)
        QVERIFY(peertransfer::readStopped(*hub, table()));
    QCOMPARE(sink.texts, QStringList());
}

void TestWizardFlow::closeWithBrokenLinkTellsUser()
{
    table()->noteWizardRunning(true);
    // The drive stops answering, and the hub says so.
    hub->autoReply = false;
    hub->tellDriveLost();
    // The close has to wait until the link itself counts as broken. Before that the wizard would
    // still have a link to send the enable-off on, and the warning would not be due.
    QTRY_VERIFY_WITH_TIMEOUT(table()->link()->isLinkBroken(), 10000);
    wizard()->close();
    // The message is expected as soon as close() returns, so there is no waiting here. The user
    // has to learn that the motor may still be enabled, because the enable-off could not go out.
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY(sink.texts.first().contains("驱动器可能仍处于使能状态"));
    QCOMPARE(writes(), QStringList());
}

// Reopening resets the page and the sizes but not the fields: the 1234 typed before the close is
// still in spinBox_5 afterwards. Only a wizard that was hidden starts over; showing one that is
// already visible must not throw the user back to the first page.
void TestWizardFlow::reshowingStartsOver()
{
    showOnly(ui()->groupBox_16);
    ui()->spinBox_5->setValue(1234);
    wizard()->close();
    shell->showSubWindow(1, wizard());
    QCOMPARE(shownPage(), ui()->groupBox_config);
    QCOMPARE(wizard()->size(), QSize(590, 405));
    QCOMPARE(wizardFrame()->size(), QSize(715, 405));
    QCOMPARE(ui()->spinBox_5->value(), 1234);
    // Shown while visible: the page stays.
    showOnly(ui()->groupBox_3);
    shell->showSubWindow(1, wizard());
    QCOMPARE(shownPage(), ui()->groupBox_3);
}

void TestWizardFlow::liveValuesOnlyWhileRunning_data()
{
    // Kinds 0 to 2 belong to the left motor and 10 to 12 to the right one. One kind feeds the
    // read-outs of several pages at once, and kinds 3 and 13 feed none, so their lists are empty.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("edits");
    QTest::newRow("0 left current") << 0 << QStringList{"lineEdit", "lineEdit_3", "lineEdit_5"};
    QTest::newRow("1 left speed") << 1 << QStringList{"lineEdit_2", "lineEdit_8"};
    QTest::newRow("2 left fault") << 2 << QStringList{"lineEdit_11", "lineEdit_7", "lineEdit_14"};
    QTest::newRow("3 position") << 3 << QStringList();
    QTest::newRow("10 right fault") << 10 << QStringList{"lineEdit_16", "lineEdit_17", "lineEdit_18"};
    QTest::newRow("11 right current") << 11 << QStringList{"lineEdit_20", "lineEdit_19", "lineEdit_23"};
    QTest::newRow("12 right speed") << 12 << QStringList{"lineEdit_21", "lineEdit_22"};
    QTest::newRow("13 nothing") << 13 << QStringList();
}

void TestWizardFlow::liveValuesOnlyWhileRunning()
{
    QFETCH(int, kind);
    QFETCH(QStringList, edits);
    table()->link()->holdPolling(); // only what the test passes
    // A value that arrives before the run starts must reach no read-out. The two texts differ, so
    // a leftover "idle" could not pass for the later 42.5.
    wizard()->showLiveValue(kind, "idle");
    QCOMPARE(readOutsShowing("idle"), QStringList());
    table()->noteWizardRunning(true);
    wizard()->showLiveValue(kind, "42.5");
    // The lists are compared in order, and sorting is by text: lineEdit_11, lineEdit_7,
    // lineEdit_14 becomes lineEdit_11, lineEdit_14, lineEdit_7.
    edits.sort();
    QCOMPARE(readOutsShowing("42.5"), edits);
}

// ---- motor, current and speed pages ----

void TestWizardFlow::stepOneWritesChangedFieldsInOrder()
{
    // The shipped table differs from the form's initial values in these fields: loaded, they
    // are no change of the user's and nothing is written.
    startWizard();
    // The enable-off of the start is awaited before the record is cleared; if it came later it
    // would show up in the empty comparison below.
    QTRY_COMPARE(writes(), QStringList{"105A0001"});
    clearWrites();
    QCOMPARE(ui()->spinBox_2->value(), 4);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QCOMPARE(shownPage(), ui()->groupBox_2);
    QTest::mouseClick(ui()->pushButton_4, Qt::LeftButton);
    QCOMPARE(writes(), QStringList());
    // Changed by the user, they are written in the page's order.
    ui()->spinBox_31->setValue(3);
    // The fields are changed in the reverse of the order they are sent in: 1103, 1080, 107C, then
    // 107F. The comparison below therefore proves that the page fixes the order and not the user's
    // editing.
    ui()->spinBox_14->setValue(2);
    ui()->spinBox_32->setValue(6);
    ui()->spinBox_2->setValue(5);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QTRY_COMPARE(writes(), (QStringList{"107F0005", "107C0006", "10800002", "11030003"}));
    QCOMPARE(shownPage(), ui()->groupBox_2);
    // Back and forward again: nothing is left to write.
    clearWrites();
    QTest::mouseClick(ui()->pushButton_4, Qt::LeftButton);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    // A write that was accepted clears the change flag of its field, so passing the page a second
    // time has nothing to send.
    QCOMPARE(writes(), QStringList());
    // Only the right motor's pole pairs changed: only 107C.
    QTest::mouseClick(ui()->pushButton_4, Qt::LeftButton);
    ui()->spinBox_32->setValue(8);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList{"107C0008"});
    // The table keeps the plain decimal text, "8", while the wire carries the four-digit word
    // 0008.
    QCOMPARE(cell("107C"), QString("8"));
}

void TestWizardFlow::feedbackTypeWrite_data()
{
    QTest::addColumn<int>("encoder");
    QTest::addColumn<int>("motor");
    QTest::addColumn<QString>("sent");
    // Register 1070 packs both choices: the encoder code in the lowest hex digit, the motor code
    // in the digit above. Encoder 10 is A and motor 1 adds 10 hex, giving 001A; encoder 3 with
    // motor 0 gives 0003.
    QTest::newRow("SSI, DC") << 10 << 1 << "1070001A";
    QTest::newRow("resolver, PMSM") << 3 << 0 << "10700003";
}

void TestWizardFlow::feedbackTypeWrite()
{
    QFETCH(int, encoder);
    QFETCH(int, motor);
    QFETCH(QString, sent);
    showOnly(ui()->groupBox);
    table()->noteWizardRunning(true);
    ui()->comboBox->setCurrentIndex(encoder);
    ui()->comboBox_2->setCurrentIndex(motor);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QTRY_VERIFY(!writes().isEmpty());
    // Only the first write is compared, so 1070 has to lead the page's writes, whatever other
    // fields follow it.
    QCOMPARE(writes().first(), sent);
}

void TestWizardFlow::codesOutsideTheListsLeaveEmptyItems_data()
{
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<int>("encoder");
    QTest::addColumn<int>("motor");
    // The expected -1 is Qt's index for no current item. In 000B the encoder digit 11 has no entry
    // while motor 0 does; in 0035 the encoder digit 5 is known and motor code 3 is not.
    QTest::newRow("encoder 11") << "000B" << -1 << 0;
    QTest::newRow("encoder 15") << "001F" << -1 << 1;
    QTest::newRow("motor 2") << "0021" << 1 << -1;
    QTest::newRow("motor 3") << "0035" << 5 << -1;
}

void TestWizardFlow::codesOutsideTheListsLeaveEmptyItems()
{
    QFETCH(QString, feedback);
    QFETCH(int, encoder);
    QFETCH(int, motor);
    setCell("1070", feedback);
    startWizard();
    QCOMPARE(ui()->comboBox->currentIndex(), encoder);
    QCOMPARE(ui()->comboBox_2->currentIndex(), motor);
    // Loaded from the drive, the fields are no change of the user's; the user then picks the
    // other box and leaves this one empty.
    QVERIFY(!wizard()->isChanged(ui()->comboBox));
    // The change goes to whichever box did load, leaving the other empty. Each choice is a real
    // change: the motor flips between 0 and 1, and the encoder goes to 0 from the 1 or 5 of its
    // rows.
    if (encoder < 0)
        ui()->comboBox_2->setCurrentIndex(motor == 0 ? 1 : 0);
    else
        ui()->comboBox->setCurrentIndex(0);
    // Both boxes make up one register, so the change is asked for at comboBox even when it was
    // comboBox_2 that the user touched.
    QVERIFY(wizard()->isChanged(ui()->comboBox));
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    // The start has its own write, 105A0001, so the list cannot be expected empty; what matters is
    // that no write addresses 1070. Half a feedback type would otherwise overwrite a code the
    // drive knows and the wizard does not.
    for (const QString &w : writes())
        QVERIFY2(!w.startsWith("1070"), qPrintable(w));
    QCOMPARE(cell("1070"), feedback);
    // Not written, and the user is told so; the page moves on with the other fields.
    QCOMPARE(sink.texts, QStringList{"编码器类型或电机类型未选择，反馈类型未写入驱动器！"});
    QCOMPARE(shownPage(), ui()->groupBox_2);
    // The flag stays up because the choice never went out, so a later pass through the page still
    // counts it as unsaved.
    QVERIFY(wizard()->isChanged(ui()->comboBox));
}

void TestWizardFlow::currentsInTenthsAndTestCurrents()
{
    // Currents are held in tenths of an ampere, so 30 loads as 3.0. The text "x1" in the next cell
    // is no number and has to load as 0.0 rather than as the digit it contains.
    setCell("105E", "30");
    setCell("106B", "x1");
    showOnly(ui()->groupBox);
    table()->noteWizardRunning(true);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QCOMPARE(ui()->doubleSpinBox_6->value(), 3.0);
    QCOMPARE(ui()->doubleSpinBox_3->value(), 0.0); // not a whole number: 0
    QCOMPARE(ui()->spinBox_17->value(), 1); // the shipped overload time, in seconds
    clearWrites();
    // 2.36 A is 23.6 tenths and ends as 24, which is 0018 on the wire and "24" in the table;
    // cutting off the fraction would give 23.
    ui()->doubleSpinBox_4->setValue(2.36);
    QTest::mouseClick(ui()->pushButton_5, Qt::LeftButton);
    // Only the changed field: the loaded ones hold the drive's values already.
    QTRY_COMPARE(writes(), (QStringList{"105D0018"}));
    QCOMPARE(cell("105D"), QString("24"));
    // The step 3 field comes from register 108E, which still holds its shipped value here; further
    // down the cell is changed to show that re-entering the page reads it again.
    QCOMPARE(ui()->spinBox_5->value(), 3000);
    clearWrites();
    QTest::mouseClick(ui()->pushButton_8, Qt::LeftButton);
    // The current-loop test mode (6) is applied through the operation-mode dialog.
    QTRY_COMPARE(writes(), (QStringList{"101C0006", "100F000F", "10E7000F"}));
    // Both test currents show 1.5 A, matching the words just sent: 000F is 15 tenths, for 100F and
    // for 10E7.
    QCOMPARE(ui()->doubleSpinBox_7->value(), 1.5);
    QCOMPARE(ui()->doubleSpinBox_11->value(), 1.5);
    QCOMPARE(ui()->pushButton_17->text(), QString("开使能"));
    // With the enable off the user can move on but not run the checks, which need a turning motor.
    QVERIFY(ui()->pushButton_14->isEnabled() && !ui()->pushButton_19->isEnabled() && !ui()->pushButton_29->isEnabled());
    // Back to step 2 and on again reloads step 3 from the table.
    QTest::mouseClick(ui()->pushButton_13, Qt::LeftButton);
    QTest::mouseClick(ui()->pushButton_7, Qt::LeftButton);
    // The cell is changed while step 2 is showing, so the 1500 can only reach spinBox_5 if
    // entering step 3 loads it afresh instead of keeping the 3000 from before.
    setCell("108E", "1500");
    QTest::mouseClick(ui()->pushButton_5, Qt::LeftButton);
    QCOMPARE(ui()->spinBox_5->value(), 1500);
}

// The helper leaves the wizard on step 1 with known values in the table, 4 in 107C among them, and
// an empty write record. Its checks return only from the helper itself, so a caller has to ask
// currentTestFailed() before it goes on.
void TestWizardFlow::stepOneWrittenOnce()
{
    showOnly(ui()->groupBox);
    table()->noteWizardRunning(true);
    ui()->spinBox_32->setValue(4);
    ui()->spinBox_2->setValue(4);
    ui()->spinBox_14->setValue(1);
    ui()->spinBox_31->setValue(0);
    ui()->spinBox_16->setValue(1);
    ui()->spinBox_33->setValue(1);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton); // everything written once
    // Six fields are set but four writes are expected. Waiting for all four before going back also
    // keeps a late one out of the record cleared below.
    QTRY_COMPARE(writes().size(), 4); // the resolver phase has no register
    QTest::mouseClick(ui()->pushButton_4, Qt::LeftButton);
    clearWrites();
}

void TestWizardFlow::refusedWriteKeepsFlagAndTable()
{
    stepOneWrittenOnce();
    if (QTest::currentTestFailed())
        return;
    // The hub link is down: the write cannot be queued and is refused with a box.
    hub->send("@FCN" + table()->link()->station().toLatin1()); // the hub refuses the station
    // The station's refusal has to reach the link first; a click before that would still find a
    // usable connection and queue the write.
    QTRY_VERIFY(!LinkProbe::hubRings(table()->link())->isConnectCalvenor());
    ui()->spinBox_32->setValue(9);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    QCOMPARE(writes(), QStringList());
    QVERIFY2(sink.texts == QStringList{"参数写入未得到驱动器确认，操作失败，请重试！"}, qPrintable(sink.texts.join('|')));
    // The value 9 stays in the field with its flag up while the table keeps 4. That pair is what
    // lets the next pass send it again; clearing the flag here would lose the user's change
    // without a trace.
    QVERIFY(wizard()->isChanged(ui()->spinBox_32));
    QCOMPARE(cell("107C"), QString("4")); // the table does not hold what the drive never got
    // Later, with the link back, "下一步" sends it.
    hub->send("@FCY" + table()->link()->station().toLatin1());
    QTRY_VERIFY(LinkProbe::hubRings(table()->link())->isConnectCalvenor());
    QTest::mouseClick(ui()->pushButton_4, Qt::LeftButton);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    // Only the refused field goes out on the second pass: the other three were confirmed earlier
    // and are no longer flagged.
    QTRY_COMPARE(writes(), QStringList{"107C0009"});
    QVERIFY(!wizard()->isChanged(ui()->spinBox_32));
}

// Another writer's write of a register is refused to the limit while the wizard's write of it
// waits behind: that failure is the other writer's, and the wizard's write, which the drive
// then takes, stays written, neither taken back nor flagged to go again.
void TestWizardFlow::otherWritersFailureLeavesWizardWrite()
{
    // The preparation writes 107C=4 and clears the flags, so the 7 of the other writer and the 9
    // of the wizard can both be told apart from what was there.
    stepOneWrittenOnce();
    if (QTest::currentTestFailed())
        return;

    // The drive refuses the other writer's 107C=7 every time; its last try waits on the line.
    const QByteArray other = modbus::buildWriteSingleFrame("01", 0x107C, 7);
    // The lambda below holds these locals by reference. The context object is declared after them
    // and so is destroyed first, which cuts the connection before the locals go.
    QList<QByteArray> lastTry;
    int refused = 0;
    // Automatic replies are off so that the handler below alone decides each answer; otherwise the
    // refused write would also get a normal reply.
    hub->autoReply = false;
    QObject answering;
    connect(hub.get(), &ScriptedHub::messageReceived, &answering, [&](const QByteArray &m) {
        if (!m.startsWith('#'))
            return;
        // The frame starts after the first 15 characters of the message. A frame other than the
        // other writer's is answered normally, so polling goes on. The other writer's is refused
        // at once until the count reaches the limit; that last try is kept without an answer.
        if (m.mid(15) != other)
            hub->send(ScriptedHub::replyFor(m));
        else if (++refused < RefusalCount::kLimit)
            hub->send(ScriptedHub::refusalFor(m));
        else
            lastTry << m;
    });
    QVERIFY(table()->link()->writeTableRegister(QStringLiteral("107C"), QStringLiteral("7")));
    // Once the last try is in hand the other writer's command is still open on the line, so the
    // wizard's write of the same register has to queue behind it.
    QTRY_COMPARE_WITH_TIMEOUT(lastTry.size(), 1, 10000);
    ui()->spinBox_32->setValue(9);
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    // This refusal uses up the other writer's tries while the wizard's write is already waiting,
    // the moment at which the failure could be put down to the wrong writer.
    hub->send(ScriptedHub::refusalFor(lastTry.first()));

    QTRY_VERIFY_WITH_TIMEOUT(writes().contains("107C0009"), 10000);
    // Seeing the write on the line is not enough: its answer also has to be back before the flag
    // and the cell say anything about the outcome.
    QTRY_VERIFY_WITH_TIMEOUT(commandsIdle(), 10000);
    QVERIFY(!wizard()->isChanged(ui()->spinBox_32));
    QCOMPARE(cell("107C"), QString("9"));
    QCOMPARE(refused, RefusalCount::kLimit);
    // Exactly one 107C0009 shows that the wizard's write was neither lost with the other's failure
    // nor sent again because of it.
    QCOMPARE(writes().count("107C0009"), 1);
}

void TestWizardFlow::guardRefusalChangesNothing()
{
    showOnly(ui()->groupBox);
    table()->noteWizardRunning(true);
    ui()->spinBox_32->setValue(9);
    QVERIFY(peertransfer::readBetweenBlocks(*hub, table()));
    // The closer is set up before the click, so it is in place when the guard's box comes up
    // during the click.
    BoxCloser box("OK");
    QTest::mouseClick(ui()->pushButton_2, Qt::LeftButton);
    // The read is ended before the comparisons, since a failed comparison returns at once and
    // would leave it open. The refusal has to come before anything happens: same page, flag still
    // up, nothing sent.
    QVERIFY(peertransfer::readStopped(*hub, table()));
    QCOMPARE(box.asked(), QStringList{"警告|当前正在读取参数表,请稍后重试！"});
    QCOMPARE(shownPage(), ui()->groupBox);
    QVERIFY(wizard()->isChanged(ui()->spinBox_32));
    QCOMPARE(writes(), QStringList());
}

// ---- test pages ----

void TestWizardFlow::stepFourSwitchAndSetpoints()
{
    showOnly(ui()->groupBox_4);
    table()->noteWizardRunning(true);
    // The current source starts at 1, so switching on has something to change: the source goes to
    // 4 first, then the test mode 6, and the enable (000A, decimal 10) last, so that the motor
    // does not start under the old settings.
    setCell("1061", "1");
    QTest::mouseClick(ui()->pushButton_17, Qt::LeftButton);
    QTRY_COMPARE(writes(), (QStringList{"10610004", "101C0006", "105A000A"}));
    QCOMPARE(cell("1061"), QString("4"));
    QTRY_COMPARE(ui()->pushButton_17->text(), QString("关使能"));
    // While the motor is enabled the page's back, next and cancel buttons are locked; the user has
    // to switch the enable off before leaving.
    for (QPushButton *b : {ui()->pushButton_13, ui()->pushButton_14, ui()->pushButton_15})
        QVERIFY(!b->isEnabled());
    QVERIFY(ui()->pushButton_19->isEnabled() && ui()->pushButton_29->isEnabled());
    QTRY_COMPARE(cell("105A"), QString("10")); // the drive's echo confirmed the enable

    // "确定" without a change sends nothing and leaves the monitor alone.
    clearWrites();
    // The monitor's own set value is read before the click to show that an unchanged confirmation
    // leaves it alone. After the real change it follows in tenths: 2.3 A is 23, or 0017 on the
    // wire.
    QSpinBox *rightSet = monitor()->setpointSpinBox(gaugescale::RightCurrent);
    const int before = rightSet->value();
    QTest::mouseClick(ui()->pushButton_27, Qt::LeftButton);
    QCOMPARE(writes(), QStringList());
    QCOMPARE(rightSet->value(), before);
    ui()->doubleSpinBox_11->setValue(2.3);
    QTest::mouseClick(ui()->pushButton_27, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList{"10E70017"});
    QTRY_COMPARE(rightSet->value(), 23);

    clearWrites();
    QTest::mouseClick(ui()->pushButton_17, Qt::LeftButton);
    // Switching off sends the enable word alone; source and mode stay as they were.
    QTRY_COMPARE(writes(), QStringList{"105A0001"});
    QTRY_COMPARE(ui()->pushButton_17->text(), QString("开使能"));
    QVERIFY(ui()->pushButton_14->isEnabled() && !ui()->pushButton_19->isEnabled());

    // Into step 5: its switch starts off, navigation on, checks off.
    QTest::mouseClick(ui()->pushButton_14, Qt::LeftButton);
    QCOMPARE(ui()->pushButton_24->text(), QString("开使能"));
    QVERIFY(ui()->pushButton_21->isEnabled() && !ui()->pushButton_26->isEnabled() && !ui()->pushButton_76->isEnabled());
    clearWrites();
    QTest::mouseClick(ui()->pushButton_24, Qt::LeftButton);
    // The angle-zeroing mode (7) first, through the operation-mode dialog.
    QTRY_COMPARE(writes(), (QStringList{"101C0007", "105A000A"}));
    // The buttons swap roles with the drive's state: moving on is barred and the left check opens
    // once the enable is on.
    QTRY_VERIFY(!ui()->pushButton_21->isEnabled() && ui()->pushButton_26->isEnabled());
}

void TestWizardFlow::enteringTheTrial_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("written");
    // Only the last digit of 1083 is replaced by 4 and the digits before it are kept, so 0011
    // becomes 0014. A bare "1" is first padded to 0001, which gives the same word as the first
    // row.
    QTest::newRow("0001") << "0001" << "10830004";
    QTest::newRow("0011") << "0011" << "10830014";
    QTest::newRow("short text 1 padded") << "1" << "10830004";
}

void TestWizardFlow::enteringTheTrial()
{
    QFETCH(QString, source);
    QFETCH(QString, written);
    setCell("1083", source);
    showOnly(ui()->groupBox_5);
    table()->noteWizardRunning(true);
    ui()->spinBox_9->setValue(50); // already 50: still written
    QTest::mouseClick(ui()->pushButton_21, Qt::LeftButton);
    // Speed mode (1) first, through the operation-mode dialog.
    QTRY_COMPARE(writes(), (QStringList{"101C0001", written, "100D0032", "10E50032"}));
    QCOMPARE(shownPage(), ui()->groupBox_7);
    QCOMPARE(ui()->spinBox_9->value(), 50);
    QCOMPARE(ui()->spinBox_12->value(), 50);
    // The monitor's set speeds follow the drive's echo of the trial's writes.
    QTRY_COMPARE(monitor()->setpointSpinBox(gaugescale::LeftSpeed)->value(), 50);
    QTRY_COMPARE(monitor()->setpointSpinBox(gaugescale::RightSpeed)->value(), 50);
    QCOMPARE(ui()->pushButton_41->text(), QString("开使能"));
    QVERIFY(!ui()->pushButton_42->isEnabled() && !ui()->pushButton_77->isEnabled());
    QVERIFY(ui()->pushButton_38->isEnabled());
}

void TestWizardFlow::trialSetSpeeds()
{
    showOnly(ui()->groupBox_7);
    table()->noteWizardRunning(true);
    QSpinBox *leftSet = monitor()->setpointSpinBox(gaugescale::LeftSpeed);
    QSpinBox *rightSet = monitor()->setpointSpinBox(gaugescale::RightSpeed);
    const int leftBefore = leftSet->value();
    ui()->spinBox_12->setValue(-200);
    QTest::mouseClick(ui()->pushButton_75, Qt::LeftButton);
    // A negative speed goes out as a 16-bit two's complement word: 65536 - 200 = 65336, which is
    // FF38.
    QTRY_COMPARE(writes(), QStringList{"10E5FF38"});
    QTRY_COMPARE(rightSet->value(), -200);
    QCOMPARE(leftSet->value(), leftBefore);
    QTest::mouseClick(ui()->pushButton_75, Qt::LeftButton);
    settle();
    // The record was not cleared after the first click, so a size of 1 means the second click
    // added nothing.
    QCOMPARE(writes().size(), 1); // the flag was cleared
}

// ---- work mode, loop pages, confirmation, save ----

void TestWizardFlow::workModeAndLoopPages()
{
    setCell("101C", "0001");
    showOnly(ui()->groupBox_7);
    table()->noteWizardRunning(true);
    QTest::mouseClick(ui()->pushButton_38, Qt::LeftButton);
    QCOMPARE(ui()->comboBox_8->currentText(), QString("1: 速度环"));
    // The empty item: nothing written, the page stays.
    ui()->comboBox_8->setCurrentIndex(0);
    // The empty item stands for no mode, so the page holds the user back rather than send a word
    // that was never chosen.
    QTest::mouseClick(ui()->pushButton_72, Qt::LeftButton);
    QCOMPARE(shownPage(), ui()->groupBox_16);
    QCOMPARE(writes(), QStringList());
    ui()->comboBox_8->setCurrentText("2: 电流环");
    QTest::mouseClick(ui()->pushButton_72, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList{"101C0002"});
    QCOMPARE(shownPage(), ui()->groupBox_12);

    // Speed loop: 1083 keeps its first digits; 11C8 only after an edit finished.
    clearWrites();
    setCell("1083", "0004");
    QTest::mouseClick(ui()->pushButton_61, Qt::LeftButton);
    QCOMPARE(ui()->comboBox_11->currentText(), QString("4: 上位机给定"));
    QCOMPARE(ui()->spinBox_26->value(), 1000);
    ui()->comboBox_11->setCurrentText("1: 外部模拟给定");
    ui()->spinBox_26->setValue(1200);
    // Setting the value from code raises no editing-finished signal, so the 900 is not sent along
    // with 108404B0 (1200 decimal) below.
    ui()->spinBox_27->setValue(900);
    QTest::mouseClick(ui()->pushButton_68, Qt::LeftButton);
    QTRY_COMPARE(writes(), (QStringList{"10830001", "108404B0"}));
    QTest::mouseClick(ui()->pushButton_61, Qt::LeftButton);
    // Real key strokes ending in Return finish the edit the way a user does, and only then does
    // 11C8 go out, with 800 as 0320.
    ui()->spinBox_27->setFocus();
    ui()->spinBox_27->selectAll();
    QTest::keyClicks(ui()->spinBox_27, "800");
    QTest::keyClick(ui()->spinBox_27, Qt::Key_Return);
    clearWrites();
    QTest::mouseClick(ui()->pushButton_68, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList{"11C80320"});

    // Position loop: in order 109A, 109C, 109F, 10A8.
    clearWrites();
    setCell("109A", "2");
    QTest::mouseClick(ui()->pushButton_62, Qt::LeftButton);
    QCOMPARE(ui()->comboBox_12->currentText(), QString("2: 上位机(绝对位置环)给定"));
    ui()->comboBox_12->setCurrentIndex(1);
    ui()->spinBox_29->setValue(3);
    ui()->spinBox_28->setValue(2);
    ui()->spinBox_30->setValue(20);
    QTest::mouseClick(ui()->pushButton_70, Qt::LeftButton);
    // Each changed field goes to its own register in the page's fixed order; the last word, 0014,
    // is the 20 from spinBox_30.
    QTRY_COMPARE(writes(), (QStringList{"109A0001", "109C0003", "109F0002", "10A80014"}));
    // Cancel of a loop page writes nothing and keeps the flags.
    clearWrites();
    QTest::mouseClick(ui()->pushButton_62, Qt::LeftButton);
    ui()->spinBox_30->setValue(30);
    QTest::mouseClick(ui()->pushButton_69, Qt::LeftButton);
    QCOMPARE(writes(), QStringList());
    // Leaving a loop page by its cancel button is only a step back within the run, so the edit
    // stays flagged and the wizard stays active, unlike the cancels of the numbered steps.
    QVERIFY(wizard()->isChanged(ui()->spinBox_30));
    QVERIFY(table()->wizardActive());
}

void TestWizardFlow::currentSourceRoundTrips_data()
{
    QTest::addColumn<QString>("text");
    // The cell's text depends on how it got there: a read leaves four digits, a write the bare
    // code. Both forms have to find the same item, or a page would show a wrong source after its
    // own write.
    QTest::newRow("four digits from the drive") << "0004";
    QTest::newRow("the code alone a write left") << "4";
}

void TestWizardFlow::currentSourceRoundTrips()
{
    QFETCH(QString, text);
    setCell("1061", "1");
    showOnly(ui()->groupBox_12);
    table()->noteWizardRunning(true);
    QTest::mouseClick(ui()->pushButton_63, Qt::LeftButton);
    QCOMPARE(ui()->comboBox_7->currentText(), QString("1: 外部模拟给定"));
    ui()->comboBox_7->setCurrentText("4: 上位机给定");
    QTest::mouseClick(ui()->pushButton_67, Qt::LeftButton);
    QTRY_COMPARE(writes(), QStringList{"10610004"});
    QCOMPARE(cell("1061"), QString("4"));
    setCell("1061", text);
    QTest::mouseClick(ui()->pushButton_63, Qt::LeftButton);
    QCOMPARE(ui()->comboBox_7->currentText(), QString("4: 上位机给定"));
    QTest::mouseClick(ui()->pushButton_54, Qt::LeftButton);
    // The confirmation page shows the same register in a box of its own, comboBox_6, so the two
    // text forms are checked there as well.
    QCOMPARE(ui()->comboBox_6->currentText(), QString("4: 上位机给定"));
}

void TestWizardFlow::confirmationAndSave()
{
    // The cells are chosen so that each confirmation field shows something distinct: 55 tenths is
    // 5.5 A, and 0019 splits into encoder 9 and motor 1.
    setCell("105E", "55");
    setCell("1070", "0019");
    setCell("101C", "0006"); // a test mode: no item
    setCell("11FA", "4000");
    showOnly(ui()->groupBox_12);
    table()->noteWizardRunning(true);
    QTest::mouseClick(ui()->pushButton_57, Qt::LeftButton);
    QCOMPARE(shownPage(), ui()->groupBox_9);
    QCOMPARE(ui()->doubleSpinBox_9->value(), 5.5);
    QCOMPARE(ui()->comboBox_4->currentText(), QString("9: AB+UVW编码器"));
    QCOMPARE(ui()->comboBox_3->currentText(), QString("1: 直流电机"));
    QCOMPARE(ui()->comboBox_5->currentText(), QString("6: 驱动器中的值")); // shown as the drive holds it
    QCOMPARE(ui()->spinBox_38->value(), 4000);
    QCOMPARE(ui()->spinBox_21->value(), 1000);
    QCOMPARE(wizard()->size(), QSize(910, 405));
    QTest::mouseClick(ui()->pushButton_52, Qt::LeftButton);
    QCOMPARE(shownPage(), ui()->groupBox_10);
    // Back from the save page: the confirmation is not reloaded.
    setCell("105E", "70");
    QTest::mouseClick(ui()->pushButton_25, Qt::LeftButton);
    // Had the page been loaded again it would show 7.0 from the changed cell; the 5.5 shows that
    // coming back keeps what the user has already looked through.
    QCOMPARE(ui()->doubleSpinBox_9->value(), 5.5);
    QTest::mouseClick(ui()->pushButton_52, Qt::LeftButton);

    // "否" saves nothing.
    {
        // The block ends this closer's life before the loop below sets up one that answers yes.
        BoxCloser box("否");
        QTest::mouseClick(ui()->pushButton_30, Qt::LeftButton);
        QCOMPARE(box.asked(), QStringList{"提示|是否保存EEPROM数据？"});
    }
    // Queueing is synchronous: nothing queued and nothing waiting means nothing was sent.
    QVERIFY(commandsIdle());
    QCOMPARE(writes(), QStringList());
    // Saving twice shows that the first save leaves nothing behind that would block a second one
    // or its notice.
    for (int round = 0; round < 2; ++round) {
        clearWrites();
        BoxCloser box("是");
        QTest::mouseClick(ui()->pushButton_30, Qt::LeftButton);
        QCOMPARE(LinkProbe::eepromSaveSource(table()->link()), 3);
        QTRY_VERIFY(!writes().isEmpty());
        QVERIFY(writes().first().startsWith("10C0"));
        // The notice shows when the drive's echo confirms the save.
        QTRY_VERIFY(wizard()->m_wizard1Dialog->isVisible());
        QCOMPARE(shownPage(), ui()->groupBox_10);
        // The notice is hidden so that the next round's visibility check can only pass on a newly
        // shown one.
        wizard()->m_wizard1Dialog->hide();
    }
}

void TestWizardFlow::checkRuns_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("startMode");
    QTest::addColumn<QStringList>("readOuts"); // name=value
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QStringList>("lines");
    const QString enable = "当前未开启使能，请开启使能之后重试！";
    const QString speed = "转速波动很大，请检查输入的电机极对数是否与电机参数匹配";
    const QString negative = "当前转速为负转，请检查电机动力线U与驱动器的接口是否相符";
    const QString ripple = "反馈电流波动幅度较大，请检查电机动力线是否接触良好";
    // With these cells the speed rows fit 60 * 105B / pole pairs: 60 * 20 / 4 = 300 for the left
    // motor, and with 107C=6 it is 200 for the right. 100F=25 sets 2.5 A, against which a reading
    // of 2.4 passes.
    const QStringList step4 = {"105B=20", "107F=4", "100F=25"};
    // The start mode 1 means not enabled, and then that one line is all the dialog says, although
    // speed and current are missing too: the enable is judged before the rest.
    QTest::newRow("enable off") << "pushButton_19" << "1" << QStringList{"lineEdit_11=0001"} << step4
                                << QStringList{enable};
    QTest::newRow("left step 4 normal") << "pushButton_19" << "10"
                                        << QStringList{"lineEdit_11=0000", "lineEdit_2=300", "lineEdit=2.4"} << step4
                                        << QStringList();
    // A cell may hold a description after the code, and it is the leading number that counts as
    // enabled.
    QTest::newRow("description view 10: 运行") << "pushButton_19" << "10: 运行"
                                                << QStringList{"lineEdit_11=0000", "lineEdit_2=300", "lineEdit=2.4"}
                                                << step4 << QStringList();
    // A reversed motor gives two lines, the direction first and then the speed, since -300 also
    // misses the expected 300.
    QTest::newRow("left step 4 reversed") << "pushButton_19" << "10"
                                          << QStringList{"lineEdit_11=0000", "lineEdit_2=-300", "lineEdit=2.4"}
                                          << step4 << QStringList{negative, speed};
    // Pole pairs of 0 cannot give an expected speed, so the check names that instead of judging
    // the reading.
    QTest::newRow("left pole pairs 0") << "pushButton_19" << "10"
                                       << QStringList{"lineEdit_11=0000", "lineEdit_2=300", "lineEdit=2.4"}
                                       << QStringList{"105B=20", "107F=0", "100F=25"}
                                       << QStringList{"电机极对数为0，请检查输入的电机极对数是否正确"};
    QTest::newRow("right step 4 by 107C and 10E7") << "pushButton_29" << "10"
                                                   << QStringList{"lineEdit_16=0000", "lineEdit_21=200", "lineEdit_20=1.0"}
                                                   << QStringList{"105B=20", "107C=6", "10E7=15"}
                                                   << QStringList{ripple};
    // This row and the next pin the current limit: 3.9 of 5.0 is 78 percent and is reported, 4.0
    // of 5.0 is 80 percent and passes.
    QTest::newRow("step 5 left 3.9 of 5.0") << "pushButton_26" << "10" << QStringList{"lineEdit_7=0000", "lineEdit_3=3.9"}
                                            << QStringList{"105E=50"} << QStringList{ripple};
    QTest::newRow("step 5 right 4.0 of 5.0") << "pushButton_76" << "10"
                                             << QStringList{"lineEdit_17=0000", "lineEdit_19=4.0"}
                                             << QStringList{"105E=50"} << QStringList();
    // A speed 8 below its set value passes, and 11 below is reported in the next row. The margin
    // is no plain percentage: the right motor's -195 against -200 is off by 2.5 percent and
    // passes, while 489 against 500 is off by 2.2 and fails.
    QTest::newRow("step 6 left 492 of 500") << "pushButton_42" << "10"
                                            << QStringList{"lineEdit_14=0000", "lineEdit_8=492", "spinBox_9=500"}
                                            << QStringList() << QStringList();
    QTest::newRow("step 6 left 489 of 500") << "pushButton_42" << "10"
                                            << QStringList{"lineEdit_14=0000", "lineEdit_8=489", "spinBox_9=500"}
                                            << QStringList() << QStringList{speed};
    // Nothing from the poll yet: nothing is judged, the dialog says why.
    QTest::newRow("no live speed") << "pushButton_19" << "10" << QStringList{"lineEdit_11=0000", "lineEdit=2.4"}
                                   << step4 << QStringList{"未收到驱动器的实时数据，无法检测，请检查通讯后重试！"};
    // The set speed here is negative as well, so a negative reading is the right direction and
    // must not be reported as reversed.
    QTest::newRow("step 6 right") << "pushButton_77" << "10"
                                  << QStringList{"lineEdit_18=0000", "lineEdit_22=-195", "spinBox_12=-200"}
                                  << QStringList() << QStringList();
}

void TestWizardFlow::checkRuns()
{
    QFETCH(QString, button);
    QFETCH(QString, startMode);
    QFETCH(QStringList, readOuts);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, lines);
    // Polling is held so that no live value from the link overwrites the read-outs the row
    // prescribes.
    table()->link()->holdPolling();
    table()->noteWizardRunning(true);
    setCell("105A", startMode);
    // The text is split at the first equals sign, register to the left and cell text to the right.
    for (const QString &c : cells)
        setCell(c.section('=', 0, 0), c.section('=', 1));
    // The kinds of live value the poll hands to each read-out.
    const QMap<QString, int> kinds = {
        {"lineEdit", 0},     {"lineEdit_3", 0},   {"lineEdit_5", 0},   {"lineEdit_2", 1},
        {"lineEdit_8", 1},   {"lineEdit_11", 2},  {"lineEdit_7", 2},   {"lineEdit_14", 2},
        {"lineEdit_16", 10}, {"lineEdit_17", 10}, {"lineEdit_18", 10}, {"lineEdit_20", 11},
        {"lineEdit_19", 11}, {"lineEdit_23", 11}, {"lineEdit_21", 12}, {"lineEdit_22", 12}};
    for (const QString &r : readOuts) {
        QObject *w = wizard()->findChild<QObject *>(r.section('=', 0, 0));
        // Read-outs are filled through the same entry the poll uses, which takes values only
        // during a run, so the run has to be marked active before this loop. The set speeds are
        // plain spin boxes and are set directly.
        if (qobject_cast<QLineEdit *>(w))
            wizard()->showLiveValue(kinds.value(w->objectName(), -1), r.section('=', 1));
        else
            qobject_cast<QSpinBox *>(w)->setValue(r.section('=', 1).toInt());
    }
    auto *b = wizard()->findChild<QPushButton *>(button);
    // The check buttons are off until the page's enable switch has been used; turning the button
    // on by hand spares each row that sequence.
    b->setEnabled(true);
    clearWrites();
    QTest::mouseClick(b, Qt::LeftButton);
    WizardTestDialog *d = wizard()->m_wizardTestDialog;
    QVERIFY(d->isVisible());
    QCOMPARE(checkLines(), lines);
    // The all-is-well label and the list of findings exclude each other: label_6 shows exactly
    // when there is no line to report.
    QCOMPARE(!d->ui->label_6->isHidden(), lines.isEmpty() || false);
    QCOMPARE(writes(), QStringList()); // checks send nothing
}

QTEST_MAIN(TestWizardFlow)
#include "tst_wizardflow.moc"
