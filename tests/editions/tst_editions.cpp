// The two console profiles as data, row by row per edition, and the stop of a program that
// reads the profile before choosing one.
#include "edition.h"
#include "parametertable.h"

#include <QProcess>
#include <QtTest>

using linkprofile::Reg;
// The role column below stores its values through Qt's meta type system, which needs this
// declaration at global scope, outside linkprofile.
Q_DECLARE_METATYPE(linkprofile::Reg)

namespace {
// Any text other than "single" yields the two-axis profile, so a new row has to spell that word
// exactly. The result refers to the shared profile object and is not a copy.
const Edition &profile(const QString &name)
{
    return name == QLatin1String("single") ? Edition::singleAxis() : Edition::dualAxis();
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data namesake
// runs once per row of it. Only chosenProfileIsCurrent changes the process-wide choice; the tests
// after it fetch a profile by edition and do not go through current(), so rows and tests can be
// added or moved without regard to which profile is set.
class TestEditions : public QObject
{
    Q_OBJECT

private slots:
    void unchosenProfileStops();
    void chosenProfileIsCurrent();
    void startTexts_data();
    void startTexts();
    void modelFromTableFile_data();
    void modelFromTableFile();
    void singleAxisRegistersByRole_data();
    void singleAxisRegistersByRole();
    void singleAxisCalibrationForEveryModel_data();
    void singleAxisCalibrationForEveryModel();
    void singleAxisTakesNoTwoAxisData();
    void windows_data();
    void windows();
    void singleAxisManuals_data();
    void singleAxisManuals();
    void alarmRefreshRegisters_data();
    void alarmRefreshRegisters();
};

// A main that forgot to choose must not run on with another drive's registers.
void TestEditions::unchosenProfileStops()
{
    // The stop ends the process that runs into it, so it is provoked in a separate program, whose
    // path comes from the UNCHOSEN_PROBE macro. A choice made in this process cannot reach that
    // program either.
    QProcess probe;
    probe.start(QStringLiteral(UNCHOSEN_PROBE), QStringList());
    // This is false when the probe cannot be started as well as when it still runs after 30
    // seconds. The exit status and both outputs mean something only once it has passed.
    QVERIFY(probe.waitForFinished(30000));
    // A program that returned an error code would count as NormalExit and fail here: the stop has
    // to be an abnormal end.
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    // The probe prints the program name as soon as it has a profile. Nothing on standard output
    // therefore shows that reading the profile did not return.
    QVERIFY(probe.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("no edition profile chosen")), qPrintable(err));
}

// Addresses are compared, not contents: current() has to hand out the very object that was set.
// The second pair shows that a later choice replaces an earlier one. The two-axis profile is still
// current when the test ends.
void TestEditions::chosenProfileIsCurrent()
{
    Edition::setCurrent(Edition::singleAxis());
    QCOMPARE(&Edition::current(), &Edition::singleAxis());
    Edition::setCurrent(Edition::dualAxis());
    QCOMPARE(&Edition::current(), &Edition::dualAxis());
}

void TestEditions::startTexts_data()
{
    // The values streamed into a row must follow the order and the types of these columns.
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("stationLead");
    QTest::addColumn<QSize>("shellSize");
    QTest::addColumn<int>("dictionarySize");
    QTest::newRow("two-axis") << "dual" << "dual-axis-console" << "TwoMonitorParameter-KMR15D60-2.xls"
                              << "双电机Velmorav1.0.B"
                              << "-----------------------------------当前485通讯地址：" << QSize(1150, 665) << 92;
    QTest::newRow("single-axis") << "single" << "single-axis-console"
                                 << "GeneralServoParameter-KMR15D72-1_7.xls" << "Velmorav1.0.B"
                                 << "--------------------------------当前485通讯地址：" << QSize(915, 700) << 106;
}

void TestEditions::startTexts()
{
    QFETCH(QString, edition);
    const Edition &e = profile(edition);
    // QTEST reads the named column as the type of its first argument, so a field that changes type
    // needs its column changed too.
    QTEST(e.programName, "program");
    QTEST(e.defaultTableFile, "table");
    QTEST(e.shellTitle, "title");
    QTEST(e.stationTitleLead, "stationLead");
    QTEST(e.shellSize, "shellSize");
    // Only the number of entries is pinned. Adding or removing a dictionary entry means changing
    // the row of that edition.
    QTEST(e.uiRegisterDictionary().size(), "dictionarySize");
}

void TestEditions::modelFromTableFile_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("model");
    // The two-axis model itself contains a dash, so the name is kept from the first dash up to the
    // extension: "KMR15D60-2", not "KMR15D60".
    QTest::newRow("two-axis default") << "dual" << "TwoMonitorParameter-KMR15D60-2.xls" << "KMR15D60-2";
    QTest::newRow("two-axis EtherCAT") << "dual" << "TwoMonitorParameter-KMR30D60E-2.xls" << "KMR30D60E-2";
    // Here the model is the second of the sections between dashes. "GeneralServoParameter",
    // "KMR15D72" and "1_7.xls" give "KMR15D72", and the extension goes away with the third
    // section.
    QTest::newRow("single-axis default") << "single" << "GeneralServoParameter-KMR15D72-1_7.xls" << "KMR15D72";
    QTest::newRow("single-axis other model") << "single" << "GeneralServoParameter-KMR30D72-1_7.xls" << "KMR30D72";
    // The section after the model is not part of it, nor is an extension cut off.
    QTest::newRow("single-axis two sections") << "single" << "Table-KMR50D72.xls" << "KMR50D72.xls";
    // Without a dash there is no second section, and the result is empty rather than the whole
    // name.
    QTest::newRow("single-axis no dash") << "single" << "Table.xls" << "";
}

void TestEditions::modelFromTableFile()
{
    QFETCH(QString, edition);
    QFETCH(QString, file);
    QTEST(profile(edition).modelFromTableFile(file), "model");
}

void TestEditions::singleAxisRegistersByRole_data()
{
    QTest::addColumn<Reg>("role");
    // Addresses are hexadecimal text without a prefix and are compared as text, so case and
    // leading zeros count.
    QTest::addColumn<QString>("address"); // empty: this drive has no register for the role
    // The same number means different things on the two drives: these are by meaning.
    QTest::newRow("work mode") << Reg::WorkMode << "1000";
    QTest::newRow("IO input word") << Reg::DiWord << "1297";
    QTest::newRow("IO output word") << Reg::DoWord << "1298";
    QTest::newRow("fault word") << Reg::FaultWord << "1299";
    QTest::newRow("status word") << Reg::StateWord << "129A";
    QTest::newRow("command words") << Reg::CommandWord1 << "12AE";
    QTest::newRow("save register") << Reg::CommandRegister << "1282";
    QTest::newRow("start mode") << Reg::StartMode << "1012";
    QTest::newRow("maximum output current") << Reg::CurrentMaxOutput << "1004";
    QTest::newRow("maximum speed") << Reg::SpeedLimit << "10CB";
    QTest::newRow("station") << Reg::StationAddress << "10B2";
    QTest::newRow("position") << Reg::LeftPosition << "12A0";
    QTest::newRow("position set point") << Reg::LeftPositionSet << "12B2";
    QTest::newRow("speed set point") << Reg::LeftSpeedSet << "12B0";
    QTest::newRow("current set point") << Reg::LeftCurrentSet << "12B1";
    QTest::newRow("DI functions") << Reg::DiAssignFirst << "1133";
    QTest::newRow("DO functions") << Reg::DoRunFirst << "113D";
    QTest::newRow("DO function block") << Reg::DoAssignFirst << "113F";
    QTest::newRow("CAN node") << Reg::CanNodeAddress << "10B5";
    QTest::newRow("CAN time-out") << Reg::CanTimeout << "10BA";
    QTest::newRow("time-out state") << Reg::TimeoutActions << "10BC";
    QTest::newRow("resolver SIN value") << Reg::ResolverSin << "12AC";
    QTest::newRow("calibration") << Reg::CalibrationCurrent << "1281";
    // From here on the roles have no register on this drive. reg() must answer with an empty text,
    // which is what singleAxisTakesNoTwoAxisData tests for when it looks for commands without a
    // register.
    QTest::newRow("no second motor") << Reg::RightSpeed << "";
    QTest::newRow("no second fault word") << Reg::RightFaultWord << "";
    QTest::newRow("no throttle") << Reg::Throttle << "";
    QTest::newRow("no motor offset") << Reg::MotorOffset << "";
    QTest::newRow("no HALL state") << Reg::HallState << "";
    QTest::newRow("no analog input 0") << Reg::AnalogInput0 << "";
    QTest::newRow("no right-motor loop reply") << Reg::LineVoltage << "";
}

void TestEditions::singleAxisRegistersByRole()
{
    QFETCH(Reg, role);
    QTEST(Edition::singleAxis().link.reg(role), "address");
}

void TestEditions::singleAxisCalibrationForEveryModel_data()
{
    QTest::addColumn<QString>("model");
    // The list also holds a two-axis model and an empty one, since the answer must not depend on
    // the model. The empty model gets the row name "none" so that it can be recognised in the test
    // log.
    for (const char *m : {"KMR15D72", "KMR30D72", "KMR90D72", "KMR30D60E-2", ""})
        QTest::newRow(*m ? m : "none") << QString::fromLatin1(m);
}

void TestEditions::singleAxisCalibrationForEveryModel()
{
    QFETCH(QString, model);
    // This is the address that the CalibrationCurrent role gives in the table above; the two have
    // to change together.
    QCOMPARE(Edition::singleAxis().link.calibrationReg(model), QStringLiteral("1281"));
}

// No reply of this drive is taken for a two-axis one: its status reads start at registers of
// its own, its work modes carry its own names, and its configuration windows write and confirm
// its own registers.
void TestEditions::singleAxisTakesNoTwoAxisData()
{
    const Edition &e = Edition::singleAxis();
    // The loop below would pass on an empty list without checking anything, so the list has to be
    // filled first.
    QVERIFY(!e.link.statusReads.isEmpty());
    for (const linkprofile::StatusRead &read : e.link.statusReads)
        QVERIFY(!e.link.reg(read.first).isEmpty() && !e.link.reg(read.firstDirect).isEmpty());
    QVERIFY(e.link.statusDecoders);
    // Being set is not enough: the decoders must also differ from the two-axis ones, or replies of
    // this drive would be read by the other drive's layout.
    QVERIFY(e.link.statusDecoders != Edition::dualAxis().link.statusDecoders);
    QCOMPARE(e.link.statusRead(requestkind::AlarmMask)->first, linkprofile::Reg::WarningMask);
    QCOMPARE(e.link.pendingCommand(requestkind::WorkModeWrite)->target, linkprofile::Reg::WorkMode);
    QCOMPARE(e.link.pendingCommand(requestkind::DiFilterTime)->target, linkprofile::Reg::DiFilterTime);
    QCOMPARE(e.link.workModeNames.value(3), QStringLiteral("自动校对UVW线序"));
    QCOMPARE(e.link.workModeNames.value(4), QStringLiteral("专用模式1"));
    QCOMPARE(e.config.commandBitTexts.value(0), QStringLiteral("伺服启动(SON)"));
    // Its commands are its own: none for a second motor, none without a register.
    for (const linkprofile::PendingCommand &command : e.link.pendingCommands)
        QVERIFY(!e.link.reg(command.target).isEmpty());
    // The look-up by code has to come back with nothing for these three codes, which tests false.
    for (int code : {12, 13, 14})
        QVERIFY(!e.link.pendingCommandByCode(code));
    QVERIFY(!Edition::dualAxis().link.statusReads.isEmpty());
}

void TestEditions::windows_data()
{
    QTest::addColumn<QString>("edition");
    // Despite its name the flag does not say which windows exist, as both editions must have all
    // those tested. It selects the two-axis expectations: pole pairs at 107F instead of 10C8, a
    // second pole pair field, an empty tip and no model choice dialog.
    QTest::addColumn<bool>("built");
    QTest::newRow("two-axis") << "dual" << true;
    QTest::newRow("single-axis") << "single" << false;
}

void TestEditions::windows()
{
    QFETCH(QString, edition);
    QFETCH(bool, built);
    const Edition &e = profile(edition);
    // Both consoles have their monitor and its dialogs, and their communication settings.
    for (ConsoleWindow w : {ConsoleWindow::Monitor, ConsoleWindow::DiDo, ConsoleWindow::OperationMode,
                            ConsoleWindow::ComConfig})
        QVERIFY(e.hasWindow(w));
    // The alarm window and the oscilloscope are built for both drives.
    QVERIFY(e.hasWindow(ConsoleWindow::Alarm));
    QVERIFY(e.hasWindow(ConsoleWindow::Scope));
    // Both consoles have their setup wizard, each with its own drive's registers.
    QVERIFY(e.hasWindow(ConsoleWindow::Wizard));
    QCOMPARE(e.wizardRegisters.value(wizardreg::Field::PolePairsLeft),
             built ? QStringLiteral("107F") : QStringLiteral("10C8"));
    // Only the two-axis drive has a right motor, so the single-axis map must not hold this key at
    // all; an entry with an empty address would fail too.
    QCOMPARE(e.wizardRegisters.contains(wizardreg::Field::PolePairsRight), built);
    QCOMPARE(e.unbuiltTip.isEmpty(), built);
    QCOMPARE(bool(e.createModelChoiceDialog), !built);
}

void TestEditions::singleAxisManuals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("file");
    const QString folder = QStringLiteral("Driver_instruction_manual/");
    QTest::newRow("software") << "pushButton_2" << "KMR15D72" << "Tessolinv1.0.A用户手册.pdf";
    // The file name for KMR15D72 has an extra word after the model that the KMR60D96 name lacks,
    // so one pattern does not cover both rows.
    QTest::newRow("default model") << "pushButton_3" << "KMR15D72" << folder + "KMR15D72系列控制器使用说明书.pdf";
    QTest::newRow("other model") << "pushButton_3" << "KMR60D96" << folder + "KMR60D96控制器使用说明书.pdf";
    // A model that belongs to the other drive gives no file, just like an empty model.
    QTest::newRow("unknown model") << "pushButton_3" << "KMR15D60-2" << "";
    QTest::newRow("no model") << "pushButton_3" << "" << "";
    QTest::newRow("CAN") << "pushButton_5" << "KMR15D72" << folder + "QJX_CAN通讯协议.pdf";
    QTest::newRow("CANopen") << "pushButton_6" << "KMR15D72" << folder + "Zelvaro伺服驱动器CANOPEN说明.pdf";
    QTest::newRow("simple CAN") << "pushButton_7" << "KMR30D72" << folder + "单轴简易版自定义CAN协议.pdf";
    QTest::newRow("no EtherCAT button") << "pushButton_8" << "KMR15D72" << "";
}

void TestEditions::singleAxisManuals()
{
    QFETCH(QString, button);
    QFETCH(QString, model);
    const Edition &e = Edition::singleAxis();
    QTEST(e.helpManualFile(button, model), "file");
    // The answer must be true in each row, also where the file is empty. That pushButton_8 does
    // not belong to this edition shows only in the helpButtons list checked below.
    QVERIFY(e.helpButtonVisible(button, model));
    QStringList names;
    for (const HelpManualButton &b : e.helpButtons)
        names << b.objectName;
    QCOMPARE(names.size(), 5);
    QVERIFY(!names.contains(QStringLiteral("pushButton_8")));
}

void TestEditions::alarmRefreshRegisters_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QStringList>("registers");
    // Fault word 1, the warning, fault and fault-lock masks, fault words 2 and 3; the two-axis
    // drive has no third word and passes "0000" for it.
    QTest::newRow("two-axis") << false << QStringList{"1005", "1046", "1047", "10CF", "1007", ""};
    // The order is part of the contract, as lists are compared element by element. The addresses
    // cannot be had by counting up: 129A, between fault words 1 and 2, is the status word.
    QTest::newRow("single-axis") << true << QStringList{"1299", "1143", "1144", "1145", "129B", "129C"};
}

void TestEditions::alarmRefreshRegisters()
{
    QFETCH(bool, single);
    const Edition &e = single ? Edition::singleAxis() : Edition::dualAxis();
    QTEST(e.alarmRefreshRegisters, "registers");
}

// The class is defined in this source file, so its moc output has to be included after it, and the
// build must generate that file.
QTEST_MAIN(TestEditions)
#include "tst_editions.moc"
