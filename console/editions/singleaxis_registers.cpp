/*
 * Holds the single-axis drive's register map in two forms: address to display label for the user
 * interface, and role to address for the code. The link profile and tableRegisters() take their
 * addresses from the role map through registerOf(), so an address changed there reaches both. The
 * labelled dictionary is written out separately and has to be changed by hand alongside it.
 * Addresses are text, four upper-case hexadecimal digits without a prefix. The rest names the
 * parameter table files and describes how the table is laid out.
 */
#include "singleaxis_registers.h"

namespace singleaxis {

namespace {
// Adds no leading zeros: 0x1133 gives "1133", but 0xFFF would give "FFF". The callers here start
// at 0x1133 or above, so four digits come out. QString::number() writes lower-case letters, and
// without toUpper() "12ba" would not match the spelling "12BA" used in the literals.
QString hex4(int address)
{
    return QString::number(address, 16).toUpper();
}
} // namespace

// The entries are not in address order, so a lookup cannot rely on sorting. Addresses are unique
// but labels are not: the reserved words all share one, so a label cannot serve as a key. Three
// registers of registersByRole() have no entry here: 10CE, 1161 and 1280.
QVector<UiRegisterEntry> uiRegisterDictionary()
{
    QVector<UiRegisterEntry> d = {
        {QStringLiteral("12B1"), QStringLiteral("电流给定值")},
        {QStringLiteral("12B0"), QStringLiteral("速度设定值")},
        {QStringLiteral("12B2"), QStringLiteral("位置设定值")},
        {QStringLiteral("1044"), QStringLiteral("速度给定选择")},
        {QStringLiteral("1000"), QStringLiteral("工作模式")},
        {QStringLiteral("1003"), QStringLiteral("计算过载最大电流")},
        {QStringLiteral("1005"), QStringLiteral("额定电流值")},
        {QStringLiteral("1006"), QStringLiteral("过载时间")},
        {QStringLiteral("1027"), QStringLiteral("电流环给定")},
        {QStringLiteral("1070"), QStringLiteral("位置环给定")},
        {QStringLiteral("1004"), QStringLiteral("驱动器电流最大输出")},
        {QStringLiteral("1071"), QStringLiteral("电子齿轮分子0")},
        {QStringLiteral("1072"), QStringLiteral("电子齿轮分子1")},
        {QStringLiteral("1073"), QStringLiteral("电子齿轮分子2")},
        {QStringLiteral("1074"), QStringLiteral("电子齿轮分母")},
        {QStringLiteral("102B"), QStringLiteral("电流环限制选择")},
        {QStringLiteral("1051"), QStringLiteral("转速限制")},
        {QStringLiteral("1076"), QStringLiteral("位置到达误差范围")},
        {QStringLiteral("1094"), QStringLiteral("位置到达误差等待时间")},
        {QStringLiteral("10C6"), QStringLiteral("编码器线数")},
        {QStringLiteral("10C5"), QStringLiteral("反馈类型")},
        {QStringLiteral("10C8"), QStringLiteral("电机极对数")},
        {QStringLiteral("10CA"), QStringLiteral("转速标定值")},
        {QStringLiteral("10CB"), QStringLiteral("最高转速限制")},
        {QStringLiteral("10C9"), QStringLiteral("旋变极对数")},
        {QStringLiteral("10CC"), QStringLiteral("旋变相位补偿")},
        {QStringLiteral("10CD"), QStringLiteral("旋变SIN增益")},
        {QStringLiteral("10B5"), QStringLiteral("CAN通讯节点id")},
        {QStringLiteral("10B8"), QStringLiteral("自主上报时间")},
        {QStringLiteral("1132"), QStringLiteral("DIx输入滤波响应时间")},
    };
    // DI0 is at 1133 and DI9 at 113C. The base is the address of Role::DiFunctionFirst and has to
    // move with it.
    for (int i = 0; i <= 9; ++i)
        d.append({hex4(0x1133 + i), QStringLiteral("DI%1").arg(i)});
    // DO0 is at 113D, right after DI9, and DO5 at 1142. The link's polls rely on this run without
    // gaps: sixteen registers from 1133 reach 1142 in one read, or twelve up to 113E and then four
    // from 113F.
    for (int j = 0; j <= 5; ++j)
        d.append({hex4(0x113D + j), QStringLiteral("DO%1").arg(j)});
    // 12A1 is left out after the position at 12A0, just as 12B3 is after the position set value at
    // 12B2, which the link reads as two registers.
    d += {
        {QStringLiteral("1143"), QStringLiteral("警告屏蔽")},
        {QStringLiteral("1144"), QStringLiteral("故障屏蔽")},
        {QStringLiteral("1145"), QStringLiteral("故障锁定")},
        {QStringLiteral("1012"), QStringLiteral("启动方式")},
        {QStringLiteral("1152"), QStringLiteral("曲线类型")},
        {QStringLiteral("1153"), QStringLiteral("曲线采样时间")},
        {QStringLiteral("1154"), QStringLiteral("曲线幅值")},
        {QStringLiteral("1297"), QStringLiteral("IO输入信号")},
        {QStringLiteral("1298"), QStringLiteral("IO输出信号")},
        {QStringLiteral("1299"), QStringLiteral("故障信号1")},
        {QStringLiteral("129A"), QStringLiteral("状态信号1")},
        {QStringLiteral("129C"), QStringLiteral("驱动器故障信号3")},
        {QStringLiteral("129B"), QStringLiteral("驱动器故障信号2")},
        {QStringLiteral("129D"), QStringLiteral("状态信号2")},
        {QStringLiteral("129E"), QStringLiteral("电机速度反馈值")},
        {QStringLiteral("129F"), QStringLiteral("电机实际电流值")},
        {QStringLiteral("12A0"), QStringLiteral("电机当前位置值")},
        {QStringLiteral("12A2"), QStringLiteral("Acceleration")},
        {QStringLiteral("12A3"), QStringLiteral("驱动器温度")},
        {QStringLiteral("12A4"), QStringLiteral("电机温度")},
        {QStringLiteral("12A5"), QStringLiteral("电角度")},
        {QStringLiteral("12A6"), QStringLiteral("母线电压值")},
        {QStringLiteral("12A7"), QStringLiteral("模似输入1电压值")},
        {QStringLiteral("12A8"), QStringLiteral("保留")},
        {QStringLiteral("12A9"), QStringLiteral("保留")},
        {QStringLiteral("12AA"), QStringLiteral("U相电流值")},
        {QStringLiteral("12AB"), QStringLiteral("W相电流值")},
        {QStringLiteral("12AC"), QStringLiteral("旋变SIN")},
        {QStringLiteral("12AD"), QStringLiteral("旋变COS")},
        {QStringLiteral("12B4"), QStringLiteral("Status_Indicate")},
        {QStringLiteral("12B5"), QStringLiteral("绝对值编码器故障信号")},
    };
    // Both ends are included, which makes ten entries, the same ten words the link polls from
    // 12B6.
    for (int a = 0x12B6; a <= 0x12BF; ++a)
        d.append({hex4(a), QStringLiteral("保留")});
    d += {
        {QStringLiteral("12C0"), QStringLiteral("软件版本")},
        {QStringLiteral("12C1"), QStringLiteral("硬件版本")},
        {QStringLiteral("1282"), QStringLiteral("保存参数")},
        {QStringLiteral("12AE"), QStringLiteral("命令1")},
        {QStringLiteral("12AF"), QStringLiteral("命令2")},
        {QStringLiteral("1146"), QStringLiteral("Vout0测试选择")},
        {QStringLiteral("1148"), QStringLiteral("Vout1测试选择")},
        {QStringLiteral("114A"), QStringLiteral("Vout2测试选择")},
        {QStringLiteral("114C"), QStringLiteral("Vout3测试选择")},
        {QStringLiteral("1048"), QStringLiteral("速度环控制加速度")},
        {QStringLiteral("104A"), QStringLiteral("速度环控制减速度")},
        {QStringLiteral("10B2"), QStringLiteral("RS485地址")},
        {QStringLiteral("10B6"), QStringLiteral("CAN通讯方式选择")},
        {QStringLiteral("10B7"), QStringLiteral("CAN通讯波特率")},
        {QStringLiteral("10B9"), QStringLiteral("485通讯超时检测时间")},
        {QStringLiteral("10BA"), QStringLiteral("CAN通讯超时检测时间")},
        {QStringLiteral("10BB"), QStringLiteral("CANOPEN通讯超时检测时间")},
        {QStringLiteral("10BC"), QStringLiteral("通讯超时状态设置")},
        {QStringLiteral("1281"), QStringLiteral("电流标定值")},
    };
    return d;
}

// Near-equal names can be different registers: Role::SpeedLimit is 1051 and Role::MaxSpeed is
// 10CB, and the link's Reg::SpeedLimit is tied to the latter. The fault words are not consecutive
// either: status word 1 at 129A lies between fault word 1 at 1299 and fault word 2 at 129B, so a
// read of two registers from 1299 brings a fault word and a status word. The map is built anew on
// each call.
QMap<Role, QString> registersByRole()
{
    return {
        {Role::CurrentSet, QStringLiteral("12B1")},
        {Role::SpeedSet, QStringLiteral("12B0")},
        {Role::PositionSet, QStringLiteral("12B2")},
        {Role::WorkMode, QStringLiteral("1000")},
        {Role::StartMode, QStringLiteral("1012")},
        {Role::CommandWord1, QStringLiteral("12AE")},
        {Role::CommandWord2, QStringLiteral("12AF")},
        {Role::SaveRegister, QStringLiteral("1282")},
        {Role::SpeedSource, QStringLiteral("1044")},
        {Role::CurrentSource, QStringLiteral("1027")},
        {Role::PositionSource, QStringLiteral("1070")},
        {Role::CurrentMaxOutput, QStringLiteral("1004")},
        {Role::OverloadCurrent, QStringLiteral("1003")},
        {Role::RatedCurrent, QStringLiteral("1005")},
        {Role::OverloadTime, QStringLiteral("1006")},
        {Role::CurrentLimitSelect, QStringLiteral("102B")},
        {Role::SpeedLimit, QStringLiteral("1051")},
        {Role::MaxSpeed, QStringLiteral("10CB")},
        {Role::SpeedCalibration, QStringLiteral("10CA")},
        {Role::CalibrationCurrent, QStringLiteral("1281")},
        {Role::Acceleration, QStringLiteral("1048")},
        {Role::Deceleration, QStringLiteral("104A")},
        {Role::GearNumerator0, QStringLiteral("1071")},
        {Role::GearNumerator1, QStringLiteral("1072")},
        {Role::GearNumerator2, QStringLiteral("1073")},
        {Role::GearDenominator, QStringLiteral("1074")},
        {Role::PositionWindow, QStringLiteral("1076")},
        {Role::PositionWaitTime, QStringLiteral("1094")},
        {Role::EncoderLines, QStringLiteral("10C6")},
        {Role::FeedbackType, QStringLiteral("10C5")},
        {Role::PolePairs, QStringLiteral("10C8")},
        {Role::ResolverPolePairs, QStringLiteral("10C9")},
        {Role::ResolverPhaseCompensation, QStringLiteral("10CC")},
        {Role::ResolverSinGain, QStringLiteral("10CD")},
        {Role::ResolverPhase, QStringLiteral("10CE")},
        {Role::StationAddress, QStringLiteral("10B2")},
        {Role::CanNodeId, QStringLiteral("10B5")},
        {Role::CanMode, QStringLiteral("10B6")},
        {Role::CanBitRate, QStringLiteral("10B7")},
        {Role::CanReportTime, QStringLiteral("10B8")},
        {Role::Rs485Timeout, QStringLiteral("10B9")},
        {Role::CanTimeout, QStringLiteral("10BA")},
        {Role::CanOpenTimeout, QStringLiteral("10BB")},
        {Role::TimeoutState, QStringLiteral("10BC")},
        {Role::DiFilterTime, QStringLiteral("1132")},
        {Role::DiFunctionFirst, QStringLiteral("1133")},
        {Role::DoFunctionFirst, QStringLiteral("113D")},
        {Role::WarningMask, QStringLiteral("1143")},
        {Role::FaultMask, QStringLiteral("1144")},
        {Role::FaultLock, QStringLiteral("1145")},
        {Role::CurveType, QStringLiteral("1152")},
        {Role::CurveSampleTime, QStringLiteral("1153")},
        {Role::CurveAmplitude, QStringLiteral("1154")},
        {Role::CurveValley, QStringLiteral("1161")},
        {Role::Vout0Select, QStringLiteral("1146")},
        {Role::Vout1Select, QStringLiteral("1148")},
        {Role::Vout2Select, QStringLiteral("114A")},
        {Role::Vout3Select, QStringLiteral("114C")},
        {Role::IoInputWord, QStringLiteral("1297")},
        {Role::IoOutputWord, QStringLiteral("1298")},
        {Role::FaultWord1, QStringLiteral("1299")},
        {Role::FaultWord2, QStringLiteral("129B")},
        {Role::FaultWord3, QStringLiteral("129C")},
        {Role::StatusWord1, QStringLiteral("129A")},
        {Role::StatusWord2, QStringLiteral("129D")},
        {Role::SpeedFeedback, QStringLiteral("129E")},
        {Role::ActualCurrent, QStringLiteral("129F")},
        {Role::Position, QStringLiteral("12A0")},
        {Role::AccelerationValue, QStringLiteral("12A2")},
        {Role::DriveTemperature, QStringLiteral("12A3")},
        {Role::MotorTemperature, QStringLiteral("12A4")},
        {Role::ElectricalAngle, QStringLiteral("12A5")},
        {Role::BusVoltage, QStringLiteral("12A6")},
        {Role::AnalogInput1, QStringLiteral("12A7")},
        {Role::PhaseCurrentU, QStringLiteral("12AA")},
        {Role::PhaseCurrentW, QStringLiteral("12AB")},
        {Role::ResolverSin, QStringLiteral("12AC")},
        {Role::ResolverCos, QStringLiteral("12AD")},
        {Role::StatusIndication, QStringLiteral("12B4")},
        {Role::AbsoluteEncoderFault, QStringLiteral("12B5")},
        {Role::SoftwareVersion, QStringLiteral("12C0")},
        {Role::HardwareVersion, QStringLiteral("12C1")},
        {Role::WizardTestValue, QStringLiteral("1280")},
    };
}

// A role without an entry gives an empty string and no error, so a forgotten role shows up only
// where the address is used. Each call builds the whole map for one lookup; code that needs many
// roles does better to fetch registersByRole() once.
QString registerOf(Role role)
{
    return registersByRole().value(role);
}

// Twelve addresses in two separate runs: 12A8 and 12A9, then 12B6 to 12BF. They are the ones the
// dictionary labels as reserved, so a word that gains a meaning has to leave both lists.
QStringList reservedWords()
{
    QStringList words = {QStringLiteral("12A8"), QStringLiteral("12A9")};
    for (int a = 0x12B6; a <= 0x12BF; ++a)
        words << hex4(a);
    return words;
}

// The same name that tableFileForModel() builds for the one entry of modelNames(). It is spelled
// out here, so a change to the prefix or suffix has to be made in both places.
QString defaultTableFile()
{
    return QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");
}

// A model added here also needs a table file named by the pattern in tableFileForModel().
QStringList modelNames()
{
    return {QStringLiteral("KMR15D72")};
}

// Only joins the text: it checks neither that the model is in modelNames() nor that the file
// exists.
QString tableFileForModel(const QString &model)
{
    return QStringLiteral("GeneralServoParameter-") + model + QStringLiteral("-1_7.xls");
}

// The order of scopeMirror is binding: linkProfile() pairs entry i with
// LinkProfile::scopeMirrorRoles[i], so swapping two entries gives both roles the wrong address,
// and an added entry needs a role at the same index. The list comes out as 1152, 1153, 1154, 1161,
// 1146, 1148, 114A, 114C. The work mode names cover the values 0 to 7.
TableRegisters tableRegisters()
{
    TableRegisters r;
    r.workMode = registerOf(Role::WorkMode);
    // The same register as the work mode, but written as a literal, so it does not follow a change
    // in the role map.
    r.firstAddress = QStringLiteral("1000");
    // Waveform word, sampling time, peak, valley; then the contents of Vout0..3.
    r.scopeMirror = QStringList{registerOf(Role::CurveType), registerOf(Role::CurveSampleTime),
                                registerOf(Role::CurveAmplitude), registerOf(Role::CurveValley),
                                registerOf(Role::Vout0Select), registerOf(Role::Vout1Select),
                                registerOf(Role::Vout2Select), registerOf(Role::Vout3Select)};
    // One list for the register and the choice form: this drive has no independent or mixed mode.
    r.workModeNames = {
        {0, QStringLiteral("位置环")},          {1, QStringLiteral("速度环")},
        {2, QStringLiteral("电流环")},          {3, QStringLiteral("自动校对UVW线序")},
        {4, QStringLiteral("专用模式1")},       {5, QStringLiteral("专用模式2")},
        {6, QStringLiteral("测试模式电流环")},  {7, QStringLiteral("电角度对零")},
    };
    // Its field lines are numbered in hexadecimal ("A:SSI编码器").
    r.firstBitFieldRadix = 16;
    r.bitRowHexUpperCase = true;
    return r;
}

} // namespace singleaxis
