/*
 * Builds the two-axis edition's configuration texts and alarm window measures as one ConfigLists
 * value. Position carries the meaning in these lists: an index is a function number less one, a
 * bit number or a mode number, so dropping or moving an entry renames those behind it. The
 * command-bit texts are cut from the DI functions, which therefore have to be filled first.
 * Nothing is kept between calls.
 */
#include "configlists.h"

namespace dualaxis {

ConfigLists configLists()
{
    ConfigLists l;
    // The number before the hyphen has to stay one above the index: function 7 sits at index 6.
    // The loop further down turns these 32 entries into the 32 command-bit texts.
    l.diFunctions = QStringList{
        QStringLiteral("1-伺服启动（SON）"), QStringLiteral("2-位置环脉冲误差清除（CCLR）"),
        QStringLiteral("3-零速箝位（ZCLAMP）"), QStringLiteral("4-位置命令触发（CTRG）"),
        QStringLiteral("5-转矩限制（TRQLM）"), QStringLiteral("6-速度限制（SPDLM）"),
        QStringLiteral("7-位置命令0（POS0）"), QStringLiteral("8-位置命令1（POS1）"),
        QStringLiteral("9-位置命令2（POS2）"), QStringLiteral("10-速度命令0（SPD0）"),
        QStringLiteral("11-速度命令1（SPD1）"), QStringLiteral("12-转矩命令0（TCM0）"),
        QStringLiteral("13-转矩命令1（TCM1）"), QStringLiteral("14-模式切换命令（S_P）"),
        QStringLiteral("15-模式切换命令（S_T）"), QStringLiteral("16-模式切换命令（T_P）"),
        QStringLiteral("17-急停（EMGS）"), QStringLiteral("18-反转禁止极限（CWL）"),
        QStringLiteral("19-正向禁止极限（CCWL）"), QStringLiteral("20-正向点动（JOGD）"),
        QStringLiteral("21-反向点动（JOGU）"), QStringLiteral("22-复归原点（ORGP）"),
        QStringLiteral("23-原点搜寻指令（SHOM）"), QStringLiteral("24-脉冲输入禁止（INHP）"),
        QStringLiteral("25-异常重置（ARST）"), QStringLiteral("26-速度环增益切换（SPEEDKP1）"),
        QStringLiteral("27-位置环增益切换（POSKP1）"), QStringLiteral("28-输入反向命令（CMDINV）"),
        QStringLiteral("29-电子齿轮分子0（GNUM0）"), QStringLiteral("30-电子齿轮分子1（GNUM1）"),
        QStringLiteral("31-通讯协议（X14）"), QStringLiteral("32-曲线记录（GRAPH）")};
    // The reserved functions 14 and 15 hold their places so that function 16 still falls on index
    // 15.
    l.doFunctions = QStringList{
        QStringLiteral("1-电源欠压(PwrLow)"), QStringLiteral("2-位置异常(PosErr)"),
        QStringLiteral("3-霍尔错误(反馈异常) (FdbErr)"), QStringLiteral("4-过流(CurOvr)"),
        QStringLiteral("5-超载(DrvOvr)"), QStringLiteral("6-EEPROM故障(EromRrr)"),
        QStringLiteral("7-IGBT故障(IGBTErr)"), QStringLiteral("8-驱动器过热(DrvHot)"),
        QStringLiteral("9-电机缺相(MotErr)"), QStringLiteral("10-电流超差(CurErr)"),
        QStringLiteral("11-速度超差(SpdErr)"), QStringLiteral("12-电机过热(MotHot)"),
        QStringLiteral("13-电源过压(PwrHig)"), QStringLiteral("14-保留"),
        QStringLiteral("15-保留"), QStringLiteral("16-锁定故障（Lacth）"),
        QStringLiteral("17-伺服就绪(SRDY)"), QStringLiteral("18-伺服运行(SON)"),
        QStringLiteral("19-零速到达(ZSPD)"), QStringLiteral("20-目标速度到达(TSPD)"),
        QStringLiteral("21-目标位置到达(TPOS)"), QStringLiteral("22-转矩限制中(TQL)"),
        QStringLiteral("23-警告(ALRM)"), QStringLiteral("24-制动输出(BRKR)"),
        QStringLiteral("25-原点回复完成(HOME)"), QStringLiteral("26-超过载门槛(OLW)"),
        QStringLiteral("27-错误报警(WARN)"), QStringLiteral("28-命令完成(CMDOK)"),
        QStringLiteral("29-反向堵转(CWLOCK)"), QStringLiteral("30-正向堵转(CCWLOCK)"),
        QStringLiteral("31-反向指示(NP)"), QStringLiteral("32-Z脉冲输出(软输出)(Zpulse)")};
    // Sixteen names for a 16-bit word: 0x0008 has bit 3 set and reads 过流. The DO list can't stand
    // in for this one, as bits 13 and 14 have names here while DO functions 14 and 15 are
    // reserved.
    l.alarmBitNames = QStringList{
        QStringLiteral("电源欠压"), QStringLiteral("位置异常"), QStringLiteral("反馈错误"),
        QStringLiteral("过流"), QStringLiteral("超载"), QStringLiteral("EEPROM故障"),
        QStringLiteral("IGBT故障"), QStringLiteral("驱动器过热停机"), QStringLiteral("电机缺相"),
        QStringLiteral("电流超差"), QStringLiteral("速度超差"), QStringLiteral("电机过热"),
        QStringLiteral("电源过压"), QStringLiteral("飞车故障"), QStringLiteral("驱动器过热报警"),
        QStringLiteral("锁定")};
    // Bits 12 to 15 are reserved but stay listed, so the list covers the whole 16-bit word.
    l.faultLampNames = QStringList{
        QStringLiteral("左路U相校零异常"), QStringLiteral("左路W相校零异常"),
        QStringLiteral("左路COS校零异常"), QStringLiteral("左路SIN校零异常"),
        QStringLiteral("左路ADC1异常"), QStringLiteral("RS485通讯超时"),
        QStringLiteral("CAN通讯超时"), QStringLiteral("CANOPEN通讯超时"),
        QStringLiteral("右路COS校零异常"), QStringLiteral("右路SIN校零异常"),
        QStringLiteral("右路U相校零异常"), QStringLiteral("右路W相校零异常"),
        QStringLiteral("保留"), QStringLiteral("保留"), QStringLiteral("保留"), QStringLiteral("保留")};
    l.modeRadioTexts = QStringList{
        QStringLiteral("位置环"), QStringLiteral("速度环"), QStringLiteral("电流环"),
        QStringLiteral("独立模式"), QStringLiteral("混合模式"), QStringLiteral("专用模式2"),
        QStringLiteral("测试模式电流环"), QStringLiteral("电角度对零")};
    // The command bits carry the DI functions' names; the first one's text is the drive's own.
    for (const QString &entry : qAsConst(l.diFunctions))
        l.commandBitTexts << entry.section(QLatin1Char('-'), 1);
    // The loop keeps what follows the first hyphen, so "4-位置命令触发（CTRG）" becomes "位置命令触发（CTRG）".
    // Index 0 exists only once the loop has run, so this overwrite has to come after it.
    l.commandBitTexts[0] = QStringLiteral("伺服启动（SON)");
    l.faultWord1GroupTitle = QStringLiteral("故障显示");
    // Pitch less width leaves a gap of 4 pixels between neighbouring groups.
    l.alarmGroupPitch = 138;
    l.alarmGroupWidth = 134;
    l.alarmWindowSize = QSize(860, 560);
    // Filled by position, in the order NoticeBlanks declares its fields: alarmRefresh gets 34 and
    // filterTime 40. Reordering the fields would silently shift the numbers.
    l.noticeBlanks = {34, 30, 44, 43, 42, 40};
    // faultLamp3Names stays empty and alarmChecksWarningMask stays false, the defaults for a drive
    // without a third fault word and a window that does not check the mask.
    return l;
}

} // namespace dualaxis
