/*
 * Assembles the two-axis drive's profile and keeps track of which profile the program runs with.
 * dualAxis() builds the profile on first use from the dualaxis and wizardreg functions plus the
 * texts, sizes and help rules written here. Startup code passes a profile to setCurrent(), after
 * which the rest of the program reads it through current(). The order is strict: reading before
 * choosing ends the program.
 */
#include "edition.h"

#include "configlists.h"
#include "dualaxis_link.h"
#include "dualaxis_monitor.h"
#include "dualaxis_registers.h"
#include "parametersheet.h"

#include <QtGlobal>

namespace {

// Points at the chosen profile without owning it; null until setCurrent() runs. There is no
// locking, so choose the profile before other threads read it.
const Edition *g_current = nullptr;

// Must equal the entry in dualaxis::modelNames() character for character, as the comparisons below
// are case-sensitive.
const QString kEtherCatModel = QStringLiteral("KMR30D60E-2");
// File names are appended directly, so the trailing slash is needed.
const QString kManualsFolder = QStringLiteral("Driver_instruction_manual/");

// Some members receive finished values and others a function to call later. e.link has to be
// filled before the alarm registers near the end, which look up their addresses through it.
Edition makeDualAxis()
{
    Edition e;
    e.programName = QStringLiteral("dual-axis-console");
    e.defaultTableFile = dualaxis::defaultTableFile();
    e.shellTitle = QStringLiteral("双电机Velmorav1.0.B");
    e.helpThanksText = QStringLiteral("感谢使用双电机Velmorav1.0.B 该版本的485通讯上位机只\n能通过控制器连接");
    e.exitActionText = QStringLiteral("退出Velmora");
    e.windowIcon = QStringLiteral("://images1/48x48.ico");
    e.splashImage = QStringLiteral("://images1/load.png");
    e.splashMessage = QStringLiteral("加载中……，请稍后！");
    e.shellSize = QSize(1150, 665);
    e.stationTitleLead = QStringLiteral("-----------------------------------当前485通讯地址：");
    e.modelNames = dualaxis::modelNames();
    e.modelFromTableFile = paramsheet::driveModelFromTableFile;
    // Stored without parentheses: the list is built when someone calls it, while tableRegisters()
    // on the next line runs now.
    e.uiRegisterDictionary = dualaxis::uiRegisterDictionary;
    e.tableRegisters = dualaxis::tableRegisters();
    e.link = dualaxis::linkProfile();
    e.config = dualaxis::configLists();
    e.wizardRegisters = wizardreg::dualAxis();
    e.wizardStartModeNames = wizardreg::dualAxisStartModes();
    e.scope = dualaxis::scopeProfile();
    e.configDoneUpdates = dualaxis::configDoneUpdates;
    e.dialLayout = dualaxis::dialLayout;
    e.gaugeDoubleClick = dualaxis::gaugeDoubleClick;

    // Two columns of buttons below the texts, in form order.
    e.helpButtons = {
        {QStringLiteral("pushButton_2"), QStringLiteral("打开软件使用手册"), 10, QRect(20, 156, 280, 30)},
        {QStringLiteral("pushButton_3"), QStringLiteral("打开控制器使用说明书"), 10, QRect(310, 156, 280, 30)},
        {QStringLiteral("pushButton_5"), QStringLiteral("打开自定义CAN通讯手册"), 10, QRect(20, 192, 280, 30)},
        {QStringLiteral("pushButton_6"), QStringLiteral("打开CANOPEN通讯手册"), 10, QRect(310, 192, 280, 30)},
        {QStringLiteral("pushButton_7"), QStringLiteral("打开EtherCat通讯手册"), 10, QRect(20, 228, 280, 30)},
        {QStringLiteral("pushButton_8"), QStringLiteral("打开简易版自定义CAN通讯手册"), 9, QRect(310, 228, 280, 30)},
    };
    // The EtherCAT model has its own protocol manual in place of the CAN ones.
    e.helpButtonVisible = [](const QString &button, const QString &model) {
        // KMR30D60E-2 shows buttons 2, 3 and 7, while KMR15D60-2 shows 2, 3, 5, 6 and 8. An empty
        // or unknown model counts as a CAN one.
        const bool etherCat = model == kEtherCatModel;
        if (button == QLatin1String("pushButton_7"))
            return etherCat;
        if (button == QLatin1String("pushButton_5") || button == QLatin1String("pushButton_6")
            || button == QLatin1String("pushButton_8"))
            return !etherCat;
        return true;
    };
    // Returns a relative path, or an empty string where there is no manual to open. Keep its cases
    // in step with helpButtons and helpButtonVisible, which use the same button names.
    e.helpManualFile = [](const QString &button, const QString &model) -> QString {
        const bool etherCat = model == kEtherCatModel;
        // This manual's path has no folder in front, unlike the others, which lie under
        // kManualsFolder.
        if (button == QLatin1String("pushButton_2"))
            return QStringLiteral("Tessolinv1.0.A用户手册.pdf");
        if (button == QLatin1String("pushButton_3"))
            return kManualsFolder + QStringLiteral("双路系列控制器使用说明书.pdf");
        if (button == QLatin1String("pushButton_5"))
            return kManualsFolder + QStringLiteral("QJX_CAN通讯协议.pdf");
        if (button == QLatin1String("pushButton_6"))
            return kManualsFolder + (etherCat ? QStringLiteral("双电机伺服驱动器EtherCAT协议说明.pdf")
                                              : QStringLiteral("Zelvaro双电机伺服驱动器CANOPEN说明.pdf"));
        if (button == QLatin1String("pushButton_7"))
            return etherCat ? kManualsFolder + QStringLiteral("双电机伺服驱动器EtherCAT协议说明.pdf")
                            : QString();
        if (button == QLatin1String("pushButton_8"))
            return kManualsFolder + QStringLiteral("双轴简易版自定义CAN协议.pdf");
        return QString();
    };
    e.helpGeometry = {
        {QStringLiteral("label_3"), QRect(20, 10, 570, 44)}, {QStringLiteral("label_2"), QRect(20, 64, 80, 22)},
        {QStringLiteral("label_4"), QRect(110, 64, 250, 22)}, {QStringLiteral("label_5"), QRect(20, 92, 80, 22)},
        {QStringLiteral("label_6"), QRect(110, 92, 250, 22)}, {QStringLiteral("label"), QRect(20, 120, 80, 22)},
        {QStringLiteral("label_7"), QRect(110, 120, 300, 22)}, {QStringLiteral("pushButton"), QRect(500, 60, 80, 30)},
    };
    e.helpContactText = QStringLiteral("400-000-0000");

    // The sizes carry no window name, so position alone tells them apart; insert or reorder with
    // care.
    e.subWindowSizes = {{1103, 578}, {870, 650}, {900, 595}, {820, 640}, {241, 331},
                        {627, 352},  {825, 590}, {760, 675}, {715, 405}, {358, 290}};
    using linkprofile::Reg;
    // The fifth alarm word has no sixth beside it on this drive.
    e.alarmRefreshRegisters = QStringList{e.link.reg(Reg::FaultWord), e.link.reg(Reg::WarningMask),
                               e.link.reg(Reg::FaultMask), e.link.reg(Reg::FaultLockMask),
                               e.link.reg(Reg::FaultWord2), QString()};
    // Widget names are local to a form: label_2 and pushButton also occur in helpGeometry with
    // other rectangles, so the two lists cannot be merged.
    e.exitDialogGeometry = {
        {QStringLiteral("label_2"), QRect(30, 20, 200, 30)}, {QStringLiteral("label"), QRect(20, 60, 370, 70)},
        {QStringLiteral("pushButton"), QRect(70, 160, 100, 34)}, {QStringLiteral("pushButton_2"), QRect(235, 160, 100, 34)},
    };
    return e;
}

} // namespace

// The local static is built on the first call and lives until the program ends, so its address can
// be kept by setCurrent(). Later calls return the same object.
const Edition &Edition::dualAxis()
{
    static const Edition edition = makeDualAxis();
    return edition;
}

// qFatal() does not return, so the dereference below is reached only with a profile set.
const Edition &Edition::current()
{
    // A window built before its program chose a profile would show another drive's registers.
    if (!g_current)
        qFatal("Edition::current(): no edition profile chosen; the program's main (or the test) "
               "must call Edition::setCurrent() before building windows or reading the profile");
    return *g_current;
}

// Keeps the address, not a copy. The profile must outlive all use of current(); a temporary would
// compile but leave a dangling pointer. A later call replaces the earlier choice.
void Edition::setCurrent(const Edition &edition)
{
    g_current = &edition;
}
