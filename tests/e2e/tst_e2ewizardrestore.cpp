// The setup wizard leaves the drive as it found it: drive-sim on a pseudo-terminal, the real
// drive-hub on it and the console in this process, shared by every case. Before each case the
// drive holds values the console's table does not show (as after a download the table did not
// follow); every register and the EEPROM image are compared before and after each walk.

#include "drivelink.h"
#include "consoleonhub.h"
#include "hubrings.h"
#include "../support/linkprobe.h"

#include "gaugescale.h"
#include "mainwindow1.h"
#include "wizardmainwindow.h"
#include "ui_wizardmainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

constexpr int kWait = 30000;
using F = wizardreg::Field;

QString field(F f)
{
    return Edition::current().wizardRegisters.value(f);
}

QString startModeText(int value)
{
    return QString::number(value) + QStringLiteral("（") + Edition::current().wizardStartModeNames.value(value)
        + QStringLiteral("）");
}

// What the drive holds and the table does not show: register words the workbook left behind.
const QList<QPair<F, QString>> kDriveOnly = {
    {F::EncoderLinesLeft, QStringLiteral("0A28")}, // 2600 lines
    {F::RatedCurrent, QStringLiteral("0087")},     // 13.5 A
    {F::MaxSpeed, QStringLiteral("0C1C")},         // 3100 r/min
    {F::SpeedSetLeft, QStringLiteral("0000")},
    {F::Acceleration, QStringLiteral("0065")},
    {F::WorkMode, QStringLiteral("0001")},
    {F::StartMode, QStringLiteral("0000")}, // DI control
};

} // namespace

class TstE2eWizardRestore : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase() { stopConsole(); }
    void walkChangingNothingKeepsTheDrive_data();
    void walkChangingNothingKeepsTheDrive();
    void cancelPutsBackEveryWrite_data();
    void cancelPutsBackEveryWrite();
    void leavingDuringTheEnableWaitsForTheMotorOff_data();
    void leavingDuringTheEnableWaitsForTheMotorOff();
    void everyRunShowsTheDrivesWorkMode_data();
    void everyRunShowsTheDrivesWorkMode();
    void theMonitorShowsTheDrivesWorkModeAfterTheWizard_data();
    void theMonitorShowsTheDrivesWorkModeAfterTheWizard();

private:
    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    Ui::WizardMainWindow *ui() const { return wizard()->ui; }
    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Opens the wizard ("开启", "是") and waits for the drive's values on step 1.
    void open();
    // From step 1 to the page a step of the walk reaches: 1..6 the steps, 7 work mode, 8 the
    // application parameters, 9 the confirmation, 10 the save page. With `edit`, a field of
    // each page passed is changed, and `expected` gets what the drive then holds.
    void walkTo(int page, bool edit, QMap<QString, QString> *expected = nullptr);
    void runTestPage(QPushButton *toggle);
    QMap<QString, QString> driveImage();
    // "ADDR=drive (expected)" for each register where the drive differs, `except` left out.
    QStringList driveDiffers(const QMap<QString, QString> &expected, const QStringList &except = {});
    QByteArray eepromFile() const;
    QMap<QString, QString> savedEeprom() const;
    // Answers every question box: the start-mode question with `startModeAnswer`, the rest "是".
    void answerQuestions(const QString &startModeAnswer);
    // No command of the console is unsent or awaits its reply.
    bool commandsIdle();

    QString m_eepromFile;
    QMap<QString, QString> m_baseline;
    // What the drive holds once a case has ended.
    QMap<QString, QString> m_settled;
    // The table's text of each register the drive holds otherwise.
    QMap<QString, QString> m_tableTexts;
    QTimer m_answers;
    QString m_startModeAnswer = QStringLiteral("是");
    QStringList m_questions;
};

void TstE2eWizardRestore::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    m_eepromFile = QDir::currentPath() + QStringLiteral("/eeprom.txt");
    QFile::remove(m_eepromFile);
    start({QStringLiteral("--eeprom"), m_eepromFile}, kWait);
    startConsole(kWait);
    // A drive at rest: its values hold still, so that any change is the wizard's.
    QCOMPARE(sim->command("live off"), QString("ok"));
    for (const auto &held : kDriveOnly) {
        m_tableTexts.insert(field(held.first), table()->parameterTable().valueText(field(held.first)));
        QCOMPARE(sim->command("set " + field(held.first) + QLatin1Char(' ') + held.second), QString("ok"));
    }
    m_baseline = driveImage();
    m_settled = m_baseline;
    connect(&m_answers, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->icon() != QMessageBox::Question)
            return;
        m_questions << box->text();
        const QString answer = box->text().contains(QStringLiteral("启动方式")) ? m_startModeAnswer : QStringLiteral("是");
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer) {
                b->click();
                return;
            }
    });
    m_answers.start(20);
}

void TstE2eWizardRestore::init()
{
    // The drive as the case before found it, and a table that does not show it.
    for (auto it = m_baseline.cbegin(); it != m_baseline.cend(); ++it)
        if (reg(it.key()) != it.value())
            QCOMPARE(sim->command("set " + it.key() + QLatin1Char(' ') + it.value()), QString("ok"));
    for (auto it = m_tableTexts.cbegin(); it != m_tableTexts.cend(); ++it)
        table()->parameterTable().setValueText(it.key(), it.value());
    m_startModeAnswer = QStringLiteral("是");
    m_questions.clear();
    boxes.clear();
    shell->showSubWindow(1, wizard());
    QVERIFY(wizard()->isVisible());
    QVERIFY(ui()->groupBox_config->isVisible());
}

void TstE2eWizardRestore::cleanup()
{
    // A case that failed half-way leaves no wizard running for the next.
    if (table()->wizardActive())
        shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8)->close();
    QTRY_VERIFY_WITH_TIMEOUT(!table()->wizardActive(), kWait);
    wizard()->m_wizard1Dialog->hide();
    // Whatever the wizard still puts back lands before the next case sets the drive up, and no
    // write of it is on its way any more.
    if (!QTest::qWaitFor([this] { return commandsIdle(); }, kWait))
        qWarning("the console's commands did not settle after the case");
    const bool settled = QTest::qWaitFor([this] { return driveDiffers(m_settled, {field(F::StartMode)}).isEmpty(); }, kWait);
    if (!settled)
        qWarning("the drive did not settle after the case");
    m_settled = m_baseline;
}

bool TstE2eWizardRestore::commandsIdle()
{
    const HubRings *rings = LinkProbe::hubRings(table()->link());
    return !rings || (rings->unsentCommands() == 0 && !rings->commandReplyPending());
}

void TstE2eWizardRestore::answerQuestions(const QString &startModeAnswer)
{
    m_startModeAnswer = startModeAnswer;
}

void TstE2eWizardRestore::open()
{
    click(ui()->pushButton_11);
    QVERIFY(table()->wizardActive());
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kWait);
    QVERIFY(ui()->groupBox->isEnabled());
    // Step 1 shows the drive's encoder lines, not the table's.
    QCOMPARE(ui()->spinBox->value(), 2600);
    QTRY_COMPARE_WITH_TIMEOUT(reg(field(F::StartMode)), QString("0001"), kWait);
}

void TstE2eWizardRestore::runTestPage(QPushButton *toggle)
{
    click(toggle);
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("关使能"), kWait);
    click(toggle);
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("开使能"), kWait);
}

void TstE2eWizardRestore::walkTo(int page, bool edit, QMap<QString, QString> *expected)
{
    auto expect = [&](F f, const QString &word) {
        if (expected)
            (*expected)[field(f)] = word;
    };
    if (page <= 1)
        return;
    if (edit) {
        ui()->spinBox->setValue(3000);
        expect(F::EncoderLinesLeft, QStringLiteral("0BB8"));
    }
    click(ui()->pushButton_2);
    // Step 2 shows the drive's rated current.
    QCOMPARE(ui()->doubleSpinBox_6->value(), 13.5);
    if (page <= 2)
        return;
    if (edit) {
        ui()->doubleSpinBox_6->setValue(14.0);
        expect(F::RatedCurrent, QStringLiteral("008C"));
    }
    click(ui()->pushButton_5);
    QCOMPARE(ui()->spinBox_4->value(), 3100);
    if (page <= 3)
        return;
    if (edit) {
        ui()->spinBox_4->setValue(2800);
        expect(F::MaxSpeed, QStringLiteral("0AF0"));
    }
    click(ui()->pushButton_8);
    QVERIFY(ui()->groupBox_4->isVisible());
    if (page <= 4)
        return;
    if (edit)
        runTestPage(ui()->pushButton_17);
    click(ui()->pushButton_14);
    QVERIFY(ui()->groupBox_5->isVisible());
    if (page <= 5)
        return;
    if (edit)
        runTestPage(ui()->pushButton_24);
    click(ui()->pushButton_21);
    QVERIFY(ui()->groupBox_7->isVisible());
    if (page <= 6)
        return;
    if (edit)
        runTestPage(ui()->pushButton_41);
    click(ui()->pushButton_38);
    QVERIFY(ui()->groupBox_16->isVisible());
    QCOMPARE(ui()->comboBox_8->currentText(), QString("1: 速度环"));
    if (page <= 7)
        return;
    if (edit) {
        ui()->comboBox_8->setCurrentText("2: 电流环");
        expect(F::WorkMode, QStringLiteral("0002"));
    }
    click(ui()->pushButton_72);
    QVERIFY(ui()->groupBox_12->isVisible());
    if (page <= 8)
        return;
    click(ui()->pushButton_61);
    QCOMPARE(ui()->spinBox_26->value(), 101);
    if (edit) {
        ui()->spinBox_26->setValue(1234);
        expect(F::Acceleration, QStringLiteral("04D2"));
    }
    click(ui()->pushButton_68);
    click(ui()->pushButton_63);
    click(ui()->pushButton_67);
    click(ui()->pushButton_62);
    click(ui()->pushButton_70);
    click(ui()->pushButton_54);
    QVERIFY(ui()->groupBox_9->isVisible());
    if (page <= 9)
        return;
    click(ui()->pushButton_52);
    QVERIFY(ui()->groupBox_10->isVisible());
}

QMap<QString, QString> TstE2eWizardRestore::driveImage()
{
    QMap<QString, QString> image;
    for (const QString &address : table()->parameterTable().addresses())
        image.insert(address, reg(address));
    return image;
}

QStringList TstE2eWizardRestore::driveDiffers(const QMap<QString, QString> &expected, const QStringList &except)
{
    QStringList out;
    const QMap<QString, QString> now = driveImage();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (!except.contains(it.key()) && now.value(it.key()) != it.value())
            out << it.key() + QLatin1Char('=') + now.value(it.key()) + QStringLiteral(" (") + it.value() + QLatin1Char(')');
    return out;
}

QByteArray TstE2eWizardRestore::eepromFile() const
{
    QFile file(m_eepromFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QMap<QString, QString> TstE2eWizardRestore::savedEeprom() const
{
    QMap<QString, QString> saved;
    for (const QString &line : QString::fromLatin1(eepromFile()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        saved.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1, 1));
    return saved;
}

void TstE2eWizardRestore::walkChangingNothingKeepsTheDrive_data()
{
    QTest::addColumn<bool>("putStartModeBack");
    QTest::newRow("start mode put back") << true;
    QTest::newRow("stop kept") << false;
}

// A walk through every page and test, changing nothing, saved: the drive and its EEPROM hold
// what they held, but for the start mode the technician chose.
void TstE2eWizardRestore::walkChangingNothingKeepsTheDrive()
{
    QFETCH(bool, putStartModeBack);
    answerQuestions(putStartModeBack ? QStringLiteral("是") : QStringLiteral("否"));
    open();
    walkTo(4, false);
    runTestPage(ui()->pushButton_17);
    click(ui()->pushButton_14);
    runTestPage(ui()->pushButton_24);
    click(ui()->pushButton_21);
    runTestPage(ui()->pushButton_41);
    click(ui()->pushButton_38);
    click(ui()->pushButton_72);
    click(ui()->pushButton_61);
    click(ui()->pushButton_68);
    click(ui()->pushButton_63);
    click(ui()->pushButton_67);
    click(ui()->pushButton_62);
    click(ui()->pushButton_70);
    click(ui()->pushButton_54);
    click(ui()->pushButton_52);
    click(ui()->pushButton_30);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->m_wizard1Dialog->isVisible(), kWait);
    click(ui()->pushButton_28);

    // The save asked about the start mode the wizard had stopped, warning of DI control.
    QCOMPARE(m_questions.size(), 3);
    QVERIFY2(m_questions.at(2).contains("DI"), qPrintable(m_questions.at(2)));
    QMap<QString, QString> expected = m_baseline;
    const QString kept = putStartModeBack ? QStringLiteral("0000") : QStringLiteral("0001");
    expected[field(F::StartMode)] = kept;
    QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(expected), QStringList(), kWait);
    const QMap<QString, QString> eeprom = savedEeprom();
    expected.remove(Edition::current().link.reg(linkprofile::Reg::CommandRegister)); // not kept by a save
    QStringList eepromDiffers;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (eeprom.value(it.key()) != it.value())
            eepromDiffers << it.key() + QLatin1Char('=') + eeprom.value(it.key()) + " (" + it.value() + ")";
    QCOMPARE(eepromDiffers, QStringList());
    // The drive's values were put back, and the box says which start mode the drive keeps.
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith("测试时改写的工作模式和给定值已恢复为测试前驱动器中的值。"),
             qPrintable(boxes.texts.first()));
    QVERIFY2(boxes.texts.first().endsWith(QStringLiteral("驱动器保存的启动方式为%1。").arg(startModeText(putStartModeBack ? 0 : 1))),
             qPrintable(boxes.texts.first()));
}

void TstE2eWizardRestore::cancelPutsBackEveryWrite_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("step 1") << 1 << "pushButton_3";
    QTest::newRow("step 2") << 2 << "pushButton_6";
    QTest::newRow("step 3") << 3 << "pushButton_9";
    QTest::newRow("step 4") << 4 << "pushButton_15";
    QTest::newRow("step 5") << 5 << "pushButton_22";
    QTest::newRow("step 6") << 6 << "pushButton_39";
    QTest::newRow("work mode") << 7 << "pushButton_71";
    QTest::newRow("application parameters") << 8 << "pushButton_55";
    QTest::newRow("confirmation") << 9 << "pushButton_53";
}

// A field edited on each page before, the tests run, then "取消": the drive holds again what it
// held, but for the stop the wizard set at opening, which the box names; the EEPROM is untouched.
void TstE2eWizardRestore::cancelPutsBackEveryWrite()
{
    QFETCH(int, page);
    QFETCH(QString, cancel);
    const QByteArray eepromBefore = eepromFile();
    open();
    QMap<QString, QString> edited = m_baseline;
    walkTo(page, true, &edited);
    // The edits reached the drive before the cancel.
    const QString startMode = field(F::StartMode);
    edited[startMode] = QStringLiteral("0001");
    QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(edited, {field(F::WorkMode), field(F::CurrentSource), field(F::SpeedSource),
                                                    field(F::TestCurrentLeft), field(F::TestCurrentRight),
                                                    field(F::SpeedSetLeft), field(F::SpeedSetRight)}),
                              QStringList(), kWait);
    click(wizard()->findChild<QPushButton *>(cancel));
    QVERIFY(ui()->groupBox_config->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(m_baseline, {startMode}), QStringList(), kWait);
    QCOMPARE(reg(startMode), QString("0001"));
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kWait);
    // What went back and what stays, told plainly.
    const QString told = boxes.texts.first();
    QVERIFY2(told.endsWith(QStringLiteral("启动方式保持为%1，未恢复为向导开始前的%2。").arg(startModeText(1), startModeText(0))),
             qPrintable(told));
    if (page >= 2)
        QVERIFY2(told.startsWith(QStringLiteral("本次向导写入的参数已恢复为向导开始前驱动器中的值：")), qPrintable(told));
    if (page >= 3)
        QVERIFY2(told.contains(field(F::RatedCurrent)), qPrintable(told));
    QCOMPARE(eepromFile(), eepromBefore);
}

void TstE2eWizardRestore::leavingDuringTheEnableWaitsForTheMotorOff_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QString>("leave"); // a button, or "close"
    QTest::addColumn<QString>("shownAfter"); // the page then shown, empty when the wizard is closed
    const struct
    {
        int page;
        const char *toggle, *cancel, *next, *nextPage;
    } pages[] = {{4, "pushButton_17", "pushButton_15", "pushButton_14", "groupBox_5"},
                 {5, "pushButton_24", "pushButton_22", "pushButton_21", "groupBox_7"},
                 {6, "pushButton_41", "pushButton_39", "pushButton_38", "groupBox_16"}};
    for (const auto &p : pages) {
        const QByteArray step = "step " + QByteArray::number(p.page);
        QTest::newRow(step + " 取消") << p.page << p.toggle << p.cancel << "groupBox_config";
        QTest::newRow(step + " 下一步") << p.page << p.toggle << p.next << p.nextPage;
        QTest::newRow(step + " close") << p.page << p.toggle << "close" << "";
    }
}

// "开使能" and at once a step away: the step waits for the drive's echo, the motor goes off and
// the drive confirms it before the step is taken; the drive ends disabled, as the screen says.
void TstE2eWizardRestore::leavingDuringTheEnableWaitsForTheMotorOff()
{
    QFETCH(int, page);
    QFETCH(QString, toggle);
    QFETCH(QString, leave);
    QFETCH(QString, shownAfter);
    open();
    walkTo(page, false);
    QPushButton *enable = wizard()->findChild<QPushButton *>(toggle);
    QCOMPARE(enable->text(), QStringLiteral("开使能"));
    const QString startMode = field(F::StartMode);
    // The cells of what the tests write: a write or put-back changes its cell when it goes out.
    const auto testCells = [this] {
        QStringList cells;
        // (The work mode's cell follows the echo of the mode the enable switch sets.)
        for (F f : {F::CurrentSource, F::SpeedSource, F::TestCurrentLeft, F::SpeedSetLeft})
            cells << field(f) + QLatin1Char('=') + table()->parameterTable().valueText(field(f));
        return cells;
    };
    click(enable);
    const QStringList cellsOn = testCells();
    if (leave == QLatin1String("close"))
        shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8)->close();
    else
        click(wizard()->findChild<QPushButton *>(leave));
    // Nothing is put back, nor any mode set, before the drive has confirmed the motor off.
    QCOMPARE(testCells(), cellsOn);
    if (shownAfter.isEmpty()) {
        QVERIFY(!wizard()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!table()->wizardActive(), kWait);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(wizard()->findChild<QGroupBox *>(shownAfter)->isVisible(), kWait);
    }
    // The enable and the off that follows it have had their echoes, and nothing is left to send.
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->enableSettled(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(commandsIdle(), kWait);
    // Left or closed, the drive holds its values again: put back only after the motor off.
    if (shownAfter == QLatin1String("groupBox_config") || shownAfter.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(m_baseline, {startMode}), QStringList(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(table()->parameterTable().valueText(startMode), QStringLiteral("1"), kWait);
    QCOMPARE(reg(startMode), QString("0001"));
    // The screen agrees: the next test page offers "开使能", and no switch shows the motor on.
    for (const char *name : {"pushButton_17", "pushButton_24", "pushButton_41"})
        QCOMPARE(wizard()->findChild<QPushButton *>(name)->text(), QStringLiteral("开使能"));
    // The drive never ran its motor after the step: still off a moment of polls later.
    const int polls = sim->command("stats").section("requests=", 1).section(' ', 0, 0).toInt();
    QTRY_VERIFY_WITH_TIMEOUT(sim->command("stats").section("requests=", 1).section(' ', 0, 0).toInt() > polls + 5, kWait);
    QCOMPARE(reg(startMode), QString("0001"));
}

void TstE2eWizardRestore::everyRunShowsTheDrivesWorkMode_data()
{
    QTest::addColumn<QString>("secondMode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a mode the list lacks") << "0003" << "3: 驱动器中的值";
    QTest::newRow("a mode of the list") << "0002" << "2: 电流环";
}

// Run 1 chooses "0: 位置环" and is cancelled; run 2, the drive in another mode, shows the
// drive's, and "下一步" writes no mode.
void TstE2eWizardRestore::everyRunShowsTheDrivesWorkMode()
{
    QFETCH(QString, secondMode);
    QFETCH(QString, shown);
    const QString workMode = field(F::WorkMode);
    open();
    walkTo(7, false);
    ui()->comboBox_8->setCurrentText("0: 位置环");
    click(ui()->pushButton_71);
    QTRY_COMPARE_WITH_TIMEOUT(reg(workMode), m_baseline.value(workMode), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kWait);
    boxes.clear();

    QCOMPARE(sim->command("set " + workMode + QLatin1Char(' ') + secondMode), QString("ok"));
    QMap<QString, QString> expected = m_baseline;
    expected[workMode] = secondMode;
    m_settled = expected;
    open();
    walkTo(6, false);
    click(ui()->pushButton_38);
    QVERIFY(ui()->groupBox_16->isVisible());
    QCOMPARE(ui()->comboBox_8->currentText(), shown);
    if (secondMode == QLatin1String("0003")) {
        const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        QVERIFY(wizard()->grab().save(dir + QStringLiteral("/workmode-outside-list.png")));
    }
    QVERIFY(!wizard()->isChanged(ui()->comboBox_8));
    click(ui()->pushButton_72);
    QVERIFY(ui()->groupBox_12->isVisible());
    click(ui()->pushButton_55);
    QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(expected, {field(F::StartMode)}), QStringList(), kWait);
}

void TstE2eWizardRestore::theMonitorShowsTheDrivesWorkModeAfterTheWizard_data()
{
    QTest::addColumn<QString>("exit");
    QTest::addColumn<QString>("driveMode");
    QTest::addColumn<QString>("shown");
    QTest::newRow("取消 after the current-loop test") << "cancel" << "0000" << "位置环";
    QTest::newRow("closed after 开使能") << "close" << "0002" << "电流环";
    QTest::newRow("finished after the speed-loop trial") << "finish" << "0000" << "位置环";
}

// The tests set their modes and the wizard puts the drive's back: however the wizard is left,
// the monitor then names the mode the drive holds and opens or locks the set-point boxes by it,
// and still does after a while of polls.
void TstE2eWizardRestore::theMonitorShowsTheDrivesWorkModeAfterTheWizard()
{
    QFETCH(QString, exit);
    QFETCH(QString, driveMode);
    QFETCH(QString, shown);
    const QString workMode = field(F::WorkMode);
    QCOMPARE(sim->command("set " + workMode + QLatin1Char(' ') + driveMode), QString("ok"));
    m_settled[workMode] = driveMode;
    MainWindow1 *monitor = shell.monitor();
    QSpinBox *speed = monitor->setpointSpinBox(gaugescale::LeftSpeed);
    QSpinBox *current = monitor->setpointSpinBox(gaugescale::LeftCurrent);
    QVERIFY(speed && current);
    open();
    walkTo(4, false);
    if (exit == QLatin1String("close")) {
        click(ui()->pushButton_17);
        QTRY_COMPARE_WITH_TIMEOUT(monitor->workModeText(), QStringLiteral("测试模式电流环"), kWait);
        shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8)->close();
    } else {
        runTestPage(ui()->pushButton_17);
        QCOMPARE(monitor->workModeText(), QStringLiteral("测试模式电流环"));
        if (exit == QLatin1String("cancel")) {
            click(ui()->pushButton_15);
        } else {
            click(ui()->pushButton_14);
            click(ui()->pushButton_21);
            runTestPage(ui()->pushButton_41);
            QCOMPARE(monitor->workModeText(), QStringLiteral("速度环"));
            click(ui()->pushButton_38);
            click(ui()->pushButton_72);
            click(ui()->pushButton_61);
            for (QPushButton *b : {ui()->pushButton_68, ui()->pushButton_63, ui()->pushButton_67, ui()->pushButton_62,
                                   ui()->pushButton_70, ui()->pushButton_54, ui()->pushButton_52, ui()->pushButton_30})
                click(b);
            QTRY_VERIFY_WITH_TIMEOUT(wizard()->m_wizard1Dialog->isVisible(), kWait);
            click(ui()->pushButton_28);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(!table()->wizardActive(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(reg(workMode), driveMode, kWait);
    const int mode = driveMode.toInt(nullptr, 16);
    // 速度环 and 电流环 let the user set the speed, 电流环 the current.
    const bool speedOpen = mode == 1 || mode == 2;
    const bool currentOpen = mode == 2;
    QTRY_COMPARE_WITH_TIMEOUT(monitor->workModeText(), shown, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(speed->isReadOnly(), !speedOpen, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(current->isReadOnly(), !currentOpen, kWait);
    // A while of polls later the monitor still says what the drive holds.
    const int polls = sim->command("stats").section("requests=", 1).section(' ', 0, 0).toInt();
    QTRY_VERIFY_WITH_TIMEOUT(sim->command("stats").section("requests=", 1).section(' ', 0, 0).toInt() > polls + 20, kWait);
    QCOMPARE(monitor->workModeText(), shown);
    QCOMPARE(speed->isReadOnly(), !speedOpen);
    QCOMPARE(current->isReadOnly(), !currentOpen);
}

QTEST_MAIN(TstE2eWizardRestore)
#include "tst_e2ewizardrestore.moc"
