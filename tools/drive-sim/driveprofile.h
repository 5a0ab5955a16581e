#pragma once
// What the simulated drive acts on, for each drive it can be: the registers of its command
// and status words and of the values it keeps moving. The two drives put the same roles at
// different addresses, and the same address can mean another thing on the other drive.

#include <QString>
#include <QVector>

struct DriveMotor
{
    quint16 speedSet;
    quint16 speed;
    quint16 current;
    quint16 currentSet;
};

struct DriveProfile
{
    QString name;             // as --edition takes it
    QString defaultTable;     // under file/, when no table is given
    quint16 startMode;        // the enable commands are written here
    quint16 statusWord;       // its running bit follows the enable
    quint16 runningBit;
    quint16 commandRegister;  // EEPROM save and under-voltage command words
    quint16 faultWord;        // bit 0: under-voltage
    quint16 workMode;         // bits 0-2
    quint16 testFrequency;    // the current-loop test's electrical frequency
    quint16 ratedCurrent;     // held at standstill while the angle is zeroed
    quint16 driveTemperature;
    quint16 motorTemperature;
    QVector<DriveMotor> motors;

    static DriveProfile dualAxis();
    static DriveProfile singleAxis();
    // The profile `name` names ("dual" or "single"); false for any other name.
    static bool byName(const QString &name, DriveProfile *profile);
};
