// The single-axis console's profile: one motor, its own register set, tables and texts.
#include "edition.h"

#include "initparadialog.h"
#include "singleaxis_link.h"
#include "singleaxis_monitor.h"
#include "singleaxis_registers.h"

namespace {

// The slash at the end is needed because file names are appended to this text directly.
const QString kManualsFolder = QStringLiteral("Driver_instruction_manual/");

// Gives the bare file name of a model's manual, without the folder. The match is exact and
// case-sensitive, and a model outside the table gives an empty string, which the caller has to
// test before adding the folder.
QString controllerManual(const QString &model)
{
    static const QMap<QString, QString> manuals = {
        {QStringLiteral("KMR15D72"), QStringLiteral("KMR15D72系列控制器使用说明书.pdf")},
        {QStringLiteral("KMR30D72"), QStringLiteral("KMR30D72控制器使用说明书.pdf")},
        {QStringLiteral("KMR50D72"), QStringLiteral("KMR50D72控制器使用说明书.pdf")},
        {QStringLiteral("KMR60D96"), QStringLiteral("KMR60D96控制器使用说明书.pdf")},
        {QStringLiteral("KMR90D72"), QStringLiteral("KMR90D72控制器使用说明书.pdf")},
    };
    return manuals.value(model);
}

// Starts from a default-constructed Edition, so a field not set here keeps its default from the
// class. One of these is unbuiltWindows: it stays empty, hasWindow() is therefore true for every
// window, and unbuiltTip is left to the buttons of commands the link profile lacks.
Edition makeSingleAxis()
{
    Edition e;
    e.programName = QStringLiteral("single-axis-console");
    e.defaultTableFile = singleaxis::defaultTableFile();
    e.shellTitle = QStringLiteral("Velmorav1.0.B");
    e.helpThanksText =
        QStringLiteral("感谢使用Velmorav1.0.B 这是最新单路调试版本，\n该版本的485通讯上位机只能通过控制器连接。");
    e.exitActionText = QStringLiteral("退出Velmora");
    e.windowIcon = QStringLiteral("://images1/48x48.ico");
    e.splashImage = QStringLiteral("://images1/load.png");
    e.splashMessage = QStringLiteral("加载中……，请稍后！");
    e.shellSize = QSize(915, 700);
    e.stationTitleLead = QStringLiteral("--------------------------------当前485通讯地址：");
    e.modelNames = singleaxis::modelNames();
    // The model is the name's second "-" section alone: "...-KMR15D72-1_7.xls" -> "KMR15D72".
    e.modelFromTableFile = [](const QString &tableFile) {
        // Sections count from 0, so index 1 is the text between the first and second dash. A name
        // without a dash gives an empty model, and an extra dash ahead of the model would shift
        // the result.
        return tableFile.section(QLatin1Char('-'), 1, 1);
    };
    e.createModelChoiceDialog = [](QWidget *tableWindow) -> QDialog * {
        // The table window is passed on as the QDialog's parent, so Qt deletes the dialog together
        // with it and the caller must not depend on it longer than that.
        return new InitParaDialog(tableWindow);
    };
    // The function itself is stored here and runs when the dictionary is asked for, whereas the
    // table registers, link, lists and scope below are computed once, while the profile is built.
    e.uiRegisterDictionary = singleaxis::uiRegisterDictionary;
    e.tableRegisters = singleaxis::tableRegisters();
    e.link = singleaxis::linkProfile();
    e.config = singleaxis::configLists();
    e.scope = singleaxis::scopeProfile();
    e.tableWindow.pollsSpareEditedCell = true;
    e.tableWindow.descriptionWaitsForWizard = true;
    e.tableWindow.failedLoginRestartsPolling = false;
    e.tableWindow.loginAccountHint = QStringLiteral("请输入账号！");
    e.tableWindow.loginPasswordHint = QStringLiteral("请输入密码！");
    e.tableWindow.loginHidesOnSuccess = true;
    e.tableWindow.linkSettingsTitle = QStringLiteral("485通信参数配置");
    e.tableWindow.linkSettingsApplyHides = true;
    e.tableWindow.hiddenRadixAction = true;
    e.tableWindow.openTableRefreshesMonitor = false;
    e.wizardRegisters = wizardreg::singleAxis();
    e.wizardStartModeNames = wizardreg::singleAxisStartModes();
    e.unbuiltTip = QStringLiteral("单轴版尚未提供此功能");
    e.configDoneUpdates = singleaxis::configDoneUpdates;
    e.dialLayout = singleaxis::dialLayout;
    e.gaugeDoubleClick = singleaxis::gaugeDoubleClick;
    e.knobTogglesSetpointRow = true;
    // A table value of 57, which is 5.7 A, puts the needle at 5.
    e.currentSetpointWholeAmps = true;
    e.setpointsTakeSpeedLimit = true;
    e.currentEntryAsksTransferGuard = true;
    e.speedEntryKeepsSignOnly = true;
    e.enableOffStopsRunClock = true;

    // In form order: the software manual and the controller manual on the left, the three
    // protocol manuals on the right.
    e.helpButtons = {
        {QStringLiteral("pushButton_2"), QStringLiteral("打开软件使用手册"), 10, QRect(30, 160, 165, 33)},
        {QStringLiteral("pushButton_5"), QStringLiteral("打开自定义CAN通讯手册"), 10, QRect(220, 160, 191, 33)},
        {QStringLiteral("pushButton_3"), QStringLiteral("打开控制器使用说明书"), 10, QRect(30, 200, 165, 33)},
        {QStringLiteral("pushButton_6"), QStringLiteral("打开CANOPEN通讯手册"), 10, QRect(220, 200, 191, 33)},
        {QStringLiteral("pushButton_7"), QStringLiteral("打开简易自定义CAN通讯手册"), 10, QRect(220, 240, 191, 33)},
    };
    // No button depends on the model for being shown; the model matters only to the file that
    // pushButton_3 opens.
    e.helpButtonVisible = [](const QString &, const QString &) { return true; };
    // The software manual lies directly in the file/ folder, while the other manuals are in the
    // manuals folder below it.
    e.helpManualFile = [](const QString &button, const QString &model) -> QString {
        if (button == QLatin1String("pushButton_2"))
            return QStringLiteral("Tessolinv1.0.A用户手册.pdf");
        if (button == QLatin1String("pushButton_3")) {
            const QString manual = controllerManual(model);
            // Without this test an unknown model would give the folder name alone, which is not
            // empty and so would no longer mean "no file". For KMR30D72 the result is
            // Driver_instruction_manual/KMR30D72控制器使用说明书.pdf.
            return manual.isEmpty() ? QString() : kManualsFolder + manual;
        }
        if (button == QLatin1String("pushButton_5"))
            return kManualsFolder + QStringLiteral("QJX_CAN通讯协议.pdf");
        if (button == QLatin1String("pushButton_6"))
            return kManualsFolder + QStringLiteral("Zelvaro伺服驱动器CANOPEN说明.pdf");
        if (button == QLatin1String("pushButton_7"))
            return kManualsFolder + QStringLiteral("单轴简易版自定义CAN协议.pdf");
        return QString();
    };
    // Keys must equal the object names in the help form. The close button, pushButton, is placed
    // here and has no entry in helpButtons.
    e.helpGeometry = {
        {QStringLiteral("label"), QRect(30, 120, 71, 21)},    {QStringLiteral("label_2"), QRect(30, 60, 71, 21)},
        {QStringLiteral("label_3"), QRect(30, 0, 540, 54)},   {QStringLiteral("label_4"), QRect(120, 60, 201, 21)},
        {QStringLiteral("label_5"), QRect(30, 87, 85, 21)},   {QStringLiteral("label_6"), QRect(120, 87, 101, 21)},
        {QStringLiteral("label_7"), QRect(120, 120, 231, 21)}, {QStringLiteral("pushButton"), QRect(440, 220, 91, 41)},
    };
    e.helpContactText = QStringLiteral("请联系供应商");
    e.helpClosePointSize = 13;
    e.helpTellsMissingManual = true;

    // Ten sizes matched to the sub-windows by position alone, so inserting or removing one shifts
    // the size of each window after it.
    e.subWindowSizes = {{900, 620}, {870, 650}, {820, 630}, {820, 640}, {241, 331},
                        {627, 352}, {825, 590}, {675, 760}, {715, 405}, {358, 290}};
    e.placeMonitorAtStart = true;
    using singleaxis::Role;
    // The alarm window receives these values by position, the third fault word last; swapping two
    // entries would show one register's value as another's.
    e.alarmRefreshRegisters = QStringList{singleaxis::registerOf(Role::FaultWord1), singleaxis::registerOf(Role::WarningMask),
                               singleaxis::registerOf(Role::FaultMask),  singleaxis::registerOf(Role::FaultLock),
                               singleaxis::registerOf(Role::FaultWord2), singleaxis::registerOf(Role::FaultWord3)};
    e.exitDialogGeometry = {
        {QStringLiteral("label"), QRect(20, 60, 351, 41)}, {QStringLiteral("label_2"), QRect(20, 30, 81, 31)},
        {QStringLiteral("pushButton"), QRect(120, 160, 101, 31)}, {QStringLiteral("pushButton_2"), QRect(250, 160, 91, 31)},
    };
    // Both switches default to true, so dropping these two lines would bring back body dragging
    // and the styled panel.
    e.smallWindowsDragByBody = false;
    e.readProgressPanelStyled = false;

    e.printValueColumnWidth = 110;
    e.printFirstPageReserve = 169;
    // Later pages leave as much free as the first, 50 more than the default of 119, so fewer rows
    // fit on them.
    e.printLaterPageReserve = 169;

    e.tableLoadedWithRuleMessagesText = QStringLiteral("参数表已导入，但有不符合规则之处，请按提示检查！");
    e.initialisationReadsFirstSheetOnly = true;
    return e;
}

} // namespace

const Edition &Edition::singleAxis()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever holds it, and later calls return the same object.
    static const Edition edition = makeSingleAxis();
    return edition;
}
