/*
 * Supplies the two-axis drive's register and table-file data as plain functions without shared
 * state. Each call builds a fresh value, so callers may change what they get. Addresses are
 * hexadecimal text in upper case without a 0x prefix, and new entries should keep that form. The
 * Edition profile takes the dictionary as a function to call later, but the table registers, model
 * names and default file as finished values.
 */
#include "dualaxis_registers.h"

#include "workmodenames.h"

namespace dualaxis {

// Builds the list in three steps: 34 literal entries, 16 generated DI and DO entries, then 42 more
// literals, which makes the 92 the header promises. The order is by topic, not by address, and it
// is the check order, so a new register's place matters as well as its presence. Adding or
// removing one also changes the count stated in the header.
QVector<UiRegisterEntry> uiRegisterDictionary()
{
    QVector<UiRegisterEntry> d = {
        {QStringLiteral("100F"), QStringLiteral("左电机电流给定值")},
        {QStringLiteral("10E7"), QStringLiteral("右电机电流给定值")},
        {QStringLiteral("100D"), QStringLiteral("左电机速度设定值")},
        {QStringLiteral("10E5"), QStringLiteral("右电机速度设定值")},
        {QStringLiteral("100A"), QStringLiteral("左电机位置设定值")},
        {QStringLiteral("10E2"), QStringLiteral("右电机位置设定值")},
        {QStringLiteral("10E9"), QStringLiteral("前进量（油门）")},
        {QStringLiteral("10EA"), QStringLiteral("左右电机偏移量")},
        {QStringLiteral("1083"), QStringLiteral("速度给定选择")},
        {QStringLiteral("101C"), QStringLiteral("工作模式")},
        {QStringLiteral("105D"), QStringLiteral("计算过载最大电流")},
        {QStringLiteral("105E"), QStringLiteral("额定电流值")},
        {QStringLiteral("105F"), QStringLiteral("过载时间")},
        {QStringLiteral("1061"), QStringLiteral("电流环给定")},
        {QStringLiteral("109A"), QStringLiteral("位置环给定")},
        {QStringLiteral("106B"), QStringLiteral("驱动器电流最大输出")},
        {QStringLiteral("109C"), QStringLiteral("电子齿轮分子0")},
        {QStringLiteral("109D"), QStringLiteral("电子齿轮分子1")},
        {QStringLiteral("109E"), QStringLiteral("电子齿轮分子2")},
        {QStringLiteral("109F"), QStringLiteral("电子齿轮分母")},
        {QStringLiteral("1067"), QStringLiteral("电流环限制选择")},
        {QStringLiteral("1087"), QStringLiteral("转速限制")},
        {QStringLiteral("10A8"), QStringLiteral("位置到达误差范围")},
        {QStringLiteral("106E"), QStringLiteral("编码器线数")},
        {QStringLiteral("1070"), QStringLiteral("反馈类型")},
        {QStringLiteral("107F"), QStringLiteral("电机极对数")},
        {QStringLiteral("108E"), QStringLiteral("转速标定值")},
        {QStringLiteral("108F"), QStringLiteral("最高转速限制")},
        {QStringLiteral("1080"), QStringLiteral("旋变极对数")},
        {QStringLiteral("10CC"), QStringLiteral("旋变相位补偿")},
        {QStringLiteral("10FC"), QStringLiteral("旋变SIN增益")},
        {QStringLiteral("10FD"), QStringLiteral("CAN通讯节点id")},
        {QStringLiteral("10FE"), QStringLiteral("自主上报时间")},
        {QStringLiteral("1035"), QStringLiteral("DIx输入滤波响应时间")},
    };
    // The addresses run from 1036 (DI0) to 103F (DI9). QString::number writes hex digits in lower
    // case, so toUpper() is needed to match the literals: i = 4 gives "103a", stored as "103A"
    // with the name DI4.
    for (int i = 0; i <= 9; ++i)
        d.append({QString::number(0x1036 + i, 16).toUpper(), QStringLiteral("DI%1").arg(i)});
    // Follows the DI block without a gap: j = 0 gives 1040 for DO0 and j = 5 gives 1045 for DO5.
    // The next address, 1046, is a literal entry below, so a longer loop would add it twice.
    for (int j = 0; j <= 5; ++j)
        d.append({QString::number(0x1040 + j, 16).toUpper(), QStringLiteral("DO%1").arg(j)});
    // Appended after the loops so that the generated entries keep their place in the check order.
    d += {
        {QStringLiteral("1046"), QStringLiteral("警告屏蔽")},
        {QStringLiteral("1047"), QStringLiteral("故障屏蔽")},
        {QStringLiteral("10CF"), QStringLiteral("故障锁定")},
        {QStringLiteral("105A"), QStringLiteral("启动方式")},
        {QStringLiteral("10D0"), QStringLiteral("曲线类型")},
        {QStringLiteral("10D1"), QStringLiteral("曲线采样时间")},
        {QStringLiteral("1000"), QStringLiteral("IO输入信号")},
        {QStringLiteral("1004"), QStringLiteral("IO输出信号")},
        {QStringLiteral("1005"), QStringLiteral("左电机故障信号")},
        {QStringLiteral("1006"), QStringLiteral("状态信号")},
        {QStringLiteral("1007"), QStringLiteral("保留")},
        {QStringLiteral("100C"), QStringLiteral("左电机速度反馈值")},
        {QStringLiteral("10E4"), QStringLiteral("右电机速度反馈值")},
        {QStringLiteral("100E"), QStringLiteral("左电机实际电流值")},
        {QStringLiteral("10E6"), QStringLiteral("右电机实际电流值")},
        {QStringLiteral("1008"), QStringLiteral("左电机当前位置值")},
        {QStringLiteral("10E0"), QStringLiteral("右电机当前位置值")},
        {QStringLiteral("1010"), QStringLiteral("驱动器温度")},
        {QStringLiteral("1011"), QStringLiteral("电机温度")},
        {QStringLiteral("1012"), QStringLiteral("电角度")},
        {QStringLiteral("1013"), QStringLiteral("HALL状态")},
        {QStringLiteral("1014"), QStringLiteral("母线电压值")},
        {QStringLiteral("1015"), QStringLiteral("模似输入0电压值")},
        {QStringLiteral("1016"), QStringLiteral("模似输入1电压值")},
        {QStringLiteral("1017"), QStringLiteral("模似输入2电压值")},
        {QStringLiteral("1018"), QStringLiteral("模似输入3电压值")},
        {QStringLiteral("101A"), QStringLiteral("软件版本")},
        {QStringLiteral("101B"), QStringLiteral("硬件版本")},
        {QStringLiteral("1021"), QStringLiteral("左电机U相电流值")},
        {QStringLiteral("1024"), QStringLiteral("左电机W相电流值")},
        {QStringLiteral("10CD"), QStringLiteral("旋变SIN")},
        {QStringLiteral("10CE"), QStringLiteral("旋变COS")},
        {QStringLiteral("10DB"), QStringLiteral("右电机U相电流值")},
        {QStringLiteral("10DE"), QStringLiteral("右电机W相电流值")},
        {QStringLiteral("10E8"), QStringLiteral("右电机故障信号")},
        {QStringLiteral("10C0"), QStringLiteral("保存参数")},
        {QStringLiteral("1001"), QStringLiteral("命令1")},
        {QStringLiteral("1002"), QStringLiteral("命令2")},
        {QStringLiteral("1048"), QStringLiteral("Vout0测试选择")},
        {QStringLiteral("104A"), QStringLiteral("Vout1测试选择")},
        {QStringLiteral("104C"), QStringLiteral("Vout2测试选择")},
        {QStringLiteral("104E"), QStringLiteral("Vout3测试选择")},
    };
    return d;
}

// The same name that tableFileForModel() gives for the first entry of modelNames(), but spelled
// out here. A change to the prefix or extension has to be made in both functions.
QString defaultTableFile()
{
    return QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls");
}

// KMR30D60E-2 is also written out in edition.cpp, where the help window compares against it
// exactly. Renaming it here alone would give that model the CAN manuals.
QStringList modelNames()
{
    return {QStringLiteral("KMR15D60-2"), QStringLiteral("KMR30D60E-2")};
}

// Joins the text without checking the model against modelNames() or looking for the file.
// "KMR30D60E-2" gives "TwoMonitorParameter-KMR30D60E-2.xls", and an empty model gives
// "TwoMonitorParameter-.xls".
QString tableFileForModel(const QString &model)
{
    return QStringLiteral("TwoMonitorParameter-") + model + QStringLiteral(".xls");
}

TableRegisters tableRegisters()
{
    TableRegisters r;
    r.workMode = QStringLiteral("101C");
    // The lowest address in the dictionary, although its entry stands well down that list.
    r.firstAddress = QStringLiteral("1000");
    // Waveform word, sampling time, peak, valley; then the contents of Vout0..3.
    r.scopeMirror = QStringList{QStringLiteral("10D0"), QStringLiteral("10D1"), QStringLiteral("10D2"),
                                QStringLiteral("10D3"), QStringLiteral("1048"), QStringLiteral("104A"),
                                QStringLiteral("104C"), QStringLiteral("104E")};
    // The names come from the workmode builder, not from a list kept here. The profile calls
    // tableRegisters() once, so they are built along with it.
    r.workModeNames = workmode::buildWorkModeNames();
    return r;
}

} // namespace dualaxis
