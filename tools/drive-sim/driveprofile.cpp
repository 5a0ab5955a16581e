/*
 * Holds the register maps of the two drives the simulator can be and picks one by its short name.
 * Each call builds a new value, so a caller can change its copy freely.
 */
#include "driveprofile.h"

DriveProfile DriveProfile::dualAxis()
{
    DriveProfile p;
    p.name = QStringLiteral("dual");
    p.defaultTable = QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls");
    p.startMode = 0x105A;
    p.statusWord = 0x1006;
    p.runningBit = 0x0001;
    p.commandRegister = 0x10C0;
    p.faultWord = 0x1005;
    p.workMode = 0x101C;
    p.testFrequency = 0x105B;
    p.ratedCurrent = 0x105E;
    p.driveTemperature = 0x1010;
    p.motorTemperature = 0x1011;
    // Each group follows the field order of DriveMotor: set speed, speed, current, set current. A
    // motor's place in the list is its index everywhere else.
    p.motors = {{0x100D, 0x100C, 0x100E, 0x100F}, {0x10E5, 0x10E4, 0x10E6, 0x10E7}};
    return p;
}

DriveProfile DriveProfile::singleAxis()
{
    DriveProfile p;
    p.name = QStringLiteral("single");
    p.defaultTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");
    p.startMode = 0x1012;
    p.statusWord = 0x129A;
    p.runningBit = 0x0002; // bit 0 is "ready", bit 1 "running"
    p.commandRegister = 0x1282;
    p.faultWord = 0x1299;
    p.workMode = 0x1000;
    p.testFrequency = 0x1280;
    p.ratedCurrent = 0x1005;
    p.driveTemperature = 0x12A3;
    p.motorTemperature = 0x12A4;
    p.motors = {{0x12B0, 0x129E, 0x129F, 0x12B1}};
    return p;
}

// The match is case-sensitive, and *profile keeps its old contents when the name is unknown.
bool DriveProfile::byName(const QString &name, DriveProfile *profile)
{
    if (name == QLatin1String("dual"))
        *profile = dualAxis();
    else if (name == QLatin1String("single"))
        *profile = singleAxis();
    else
        return false;
    return true;
}
