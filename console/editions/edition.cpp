#include "edition.h"

#include "configlists.h"
#include "dualaxis_link.h"
#include "dualaxis_monitor.h"
#include "dualaxis_registers.h"
#include "parametersheet.h"

#include <QtGlobal>

namespace {

const Edition *g_current = nullptr;

const QString kEtherCatModel = QStringLiteral("KMR30D60E-2");
const QString kManualsFolder = QStringLiteral("Driver_instruction_manual/");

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
    e.uiRegisterDictionary = dualaxis::uiRegisterDictionary;
    e.tableRegisters = dualaxis::tableRegisters();
    e.link = dualaxis::linkProfile();
    e.config = dualaxis::configLists();
    e.wizardRegisters = wizardreg::dualAxis();
    e.decodeMonitorUpdate = dualaxis::decodeMonitorUpdate;
    e.dialLayout = dualaxis::dialLayout;
    e.gaugeDoubleClick = dualaxis::gaugeDoubleClick;

    e.helpButtons = {
        {QStringLiteral("pushButton_2"), QStringLiteral("打开软件使用手册"), 10},
        {QStringLiteral("pushButton_3"), QStringLiteral("打开控制器使用说明书"), 10},
        {QStringLiteral("pushButton_5"), QStringLiteral("打开自定义CAN通讯手册"), 10},
        {QStringLiteral("pushButton_6"), QStringLiteral("打开CANOPEN通讯手册"), 10},
        {QStringLiteral("pushButton_7"), QStringLiteral("打开EtherCat通讯手册"), 10},
        {QStringLiteral("pushButton_8"), QStringLiteral("打开简易版自定义CAN通讯手册"), 9},
    };
    // The EtherCAT model has its own protocol manual in place of the CAN ones.
    e.helpButtonVisible = [](const QString &button, const QString &model) {
        const bool etherCat = model == kEtherCatModel;
        if (button == QLatin1String("pushButton_7"))
            return etherCat;
        if (button == QLatin1String("pushButton_5") || button == QLatin1String("pushButton_6")
            || button == QLatin1String("pushButton_8"))
            return !etherCat;
        return true;
    };
    e.helpManualFile = [](const QString &button, const QString &model) -> QString {
        const bool etherCat = model == kEtherCatModel;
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
    return e;
}

} // namespace

const Edition &Edition::dualAxis()
{
    static const Edition edition = makeDualAxis();
    return edition;
}

const Edition &Edition::current()
{
    // A window built before its program chose a profile would show another drive's registers.
    if (!g_current)
        qFatal("Edition::current(): no edition profile chosen; the program's main (or the test) "
               "must call Edition::setCurrent() before building windows or reading the profile");
    return *g_current;
}

void Edition::setCurrent(const Edition &edition)
{
    g_current = &edition;
}
