/*
 * Builds the single-axis configuration lists by taking the two-axis lists whole and overwriting
 * the fields where this drive differs. A field not assigned here keeps its two-axis value, so an
 * edit to dualaxis::configLists() also reaches this console. The result is returned by value and
 * becomes Edition::config when the profile is built.
 */
#include "configlists.h"

namespace singleaxis {

ConfigLists configLists()
{
    // The DI and DO functions are the two-axis drive's, word for word.
    ConfigLists l = dualaxis::configLists();
    // Position carries the meaning: sixteen texts, with 过流 at index 3 and 锁定 at index 15. The
    // "------" at index 14 holds its place, since dropping it would move 锁定 down by one.
    l.alarmBitNames = QStringList{
        QStringLiteral("电源欠压"), QStringLiteral("位置异常"), QStringLiteral("反馈错误"),
        QStringLiteral("过流"), QStringLiteral("超载"), QStringLiteral("EEPROM故障"),
        QStringLiteral("IGBT故障"), QStringLiteral("驱动器过热"), QStringLiteral("电机缺相"),
        QStringLiteral("电流超差"), QStringLiteral("速度超差"), QStringLiteral("电机过热"),
        QStringLiteral("电源过压"), QStringLiteral("ABS通讯故障"), QStringLiteral("------"),
        QStringLiteral("锁定")};
    l.faultLampNames = QStringList{
        QStringLiteral("U相校零异常"), QStringLiteral("W相校零异常"), QStringLiteral("COS校零异常"),
        QStringLiteral("SIN校零异常"), QStringLiteral("ADC1异常"), QStringLiteral("RS485通讯超时"),
        QStringLiteral("CAN通讯超时"), QStringLiteral("CANOPEN通讯超时")};
    l.faultLamp3Names = QStringList{
        QStringLiteral("超速"), QStringLiteral("完全绝对状态"), QStringLiteral("计数错误"),
        QStringLiteral("计数溢出"), QStringLiteral(" 过热"), QStringLiteral("多圈错误"),
        QStringLiteral("电池错误"), QStringLiteral("电池报警")};
    // Each of the two lists holds eight names at this point, and eight rounds bring both to
    // sixteen, with 保留 at indices 8 to 15. The loop appends, so it has to come after the
    // assignments above, which would otherwise throw the padding away.
    for (int bit = 8; bit < 16; ++bit) {
        l.faultLampNames << QStringLiteral("保留");
        l.faultLamp3Names << QStringLiteral("保留");
    }
    l.modeRadioTexts = QStringList{
        QStringLiteral("位置环"), QStringLiteral("速度环"), QStringLiteral("电流环"),
        QStringLiteral("自动校对UVW线序"), QStringLiteral("专用模式1"), QStringLiteral("专用模式2"),
        QStringLiteral("测试模式电流环"), QStringLiteral("电角度对零")};
    // The drive's own texts: ASCII parentheses, and bit 8 of the first word lacks its ")".
    l.commandBitTexts = QStringList{
        QStringLiteral("伺服启动(SON)"), QStringLiteral("位置环脉冲误差清除(CCLR)"),
        QStringLiteral("零速箝位(ZCLAMP)"), QStringLiteral("位置命令触发(CTRG)"),
        QStringLiteral("转矩限制(TRQLM)"), QStringLiteral("速度限制(SPDLM)"),
        QStringLiteral("位置命令0(POS0)"), QStringLiteral("位置命令1(POS1)"),
        QStringLiteral("位置命令2(POS2"), QStringLiteral("速度命令0(SPD0)"),
        QStringLiteral("速度命令1(SPD1)"), QStringLiteral("转矩命令0(TCM0)"),
        QStringLiteral("转矩命令1(TCM1)"), QStringLiteral("模式切换命令(S_P)"),
        QStringLiteral("模式切换命令(S_T)"), QStringLiteral("模式切换命令(T_P)"),
        QStringLiteral("急停(EMGS)"), QStringLiteral("反转禁止极限(CWL)"),
        QStringLiteral("正向禁止极限(CCWL)"), QStringLiteral("正向点动(JOGD)"),
        QStringLiteral("反向点动(JOGU)"), QStringLiteral("复归原点(ORGP)"),
        QStringLiteral("原点搜寻指令(SHOM)"), QStringLiteral("脉冲输入禁止(INHP)"),
        QStringLiteral("异常重置(ARST)"), QStringLiteral("速度环增益切换(SPEEDKP1)"),
        QStringLiteral("位置环增益切换(POSKP1)"), QStringLiteral("输入反向命令(CMDINV)"),
        QStringLiteral("电子齿轮分子0(GNUM0)"), QStringLiteral("电子齿轮分子1(GNUM1)"),
        QStringLiteral("通讯协议(X14)"), QStringLiteral("曲线记录(GRAPH)")};
    l.faultWord1GroupTitle = QStringLiteral("故障1显示");
    // The pitch exceeds the width by 133 - 129 = 4, which is the gap left between neighbouring
    // groups.
    l.alarmGroupPitch = 133;
    l.alarmGroupWidth = 129;
    l.alarmWindowSize = QSize(812, 600);
    l.alarmChecksWarningMask = true;
    l.noticeBlanks = {58, 46, 45, 58, 58, 58};
    return l;
}

} // namespace singleaxis
