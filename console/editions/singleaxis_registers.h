#pragma once
// Data of the single-axis edition that the parameter table needs: the registers its windows
// use, the registers by role, its drive models and its default table. The same address can
// mean something else on the two-axis drive (1000 is the work mode here, the IO input word
// there), so nothing is carried over between the editions by number.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include "parametertable.h"

namespace singleaxis {

// The 106 registers every loaded table must hold, in check order.
QVector<UiRegisterEntry> uiRegisterDictionary();

// What a register means on the single-axis drive.
enum class Role {
    CurrentSet, SpeedSet, PositionSet,          // set points; the position is 32-bit
    WorkMode, StartMode,                        // enable commands are written to the start mode
    CommandWord1, CommandWord2,                 // the software command bits
    SaveRegister,                               // EEPROM save and under-voltage command words
    SpeedSource, CurrentSource, PositionSource, // reference selects
    CurrentMaxOutput, OverloadCurrent, RatedCurrent, OverloadTime,
    CurrentLimitSelect, SpeedLimit, MaxSpeed, SpeedCalibration,
    CalibrationCurrent,                         // compared before a table download
    Acceleration, Deceleration,                 // of the speed loop
    GearNumerator0, GearNumerator1, GearNumerator2, GearDenominator,
    PositionWindow, PositionWaitTime,
    EncoderLines, FeedbackType, PolePairs, ResolverPolePairs,
    ResolverPhaseCompensation, ResolverSinGain, ResolverPhase,
    StationAddress,
    CanNodeId, CanMode, CanBitRate, CanReportTime,
    Rs485Timeout, CanTimeout, CanOpenTimeout, TimeoutState,
    DiFilterTime, DiFunctionFirst, DoFunctionFirst, // DI0-DI9 and DO0-DO5 follow the first
    WarningMask, FaultMask, FaultLock,
    CurveType, CurveSampleTime, CurveAmplitude, CurveValley,
    Vout0Select, Vout1Select, Vout2Select, Vout3Select,
    IoInputWord, IoOutputWord,
    FaultWord1, FaultWord2, FaultWord3, StatusWord1, StatusWord2,
    SpeedFeedback, ActualCurrent, Position,     // the position is 32-bit
    AccelerationValue, DriveTemperature, MotorTemperature,
    ElectricalAngle, BusVoltage, AnalogInput1,
    PhaseCurrentU, PhaseCurrentW, ResolverSin, ResolverCos,
    StatusIndication, AbsoluteEncoderFault,
    SoftwareVersion, HardwareVersion,
    WizardTestValue,                            // the current-loop test frequency
};

// Every role with its register (four upper-case hexadecimal digits).
QMap<Role, QString> registersByRole();
QString registerOf(Role role);

// Status words that no window names, polled with the blocks around them.
QStringList reservedWords();

// The work-mode register, first address and scope registers of the parameter table.
TableRegisters tableRegisters();

QString defaultTableFile();   // "GeneralServoParameter-KMR15D72-1_7.xls"
QStringList modelNames();     // drive models with a shipped table
QString tableFileForModel(const QString &model);

} // namespace singleaxis
