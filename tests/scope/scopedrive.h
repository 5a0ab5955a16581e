#pragma once
// What the oscilloscope tests expect of the drive their program is built for. The same tests
// run as the two-axis and as the single-axis console; the expectations are written out here
// for each drive, not read from the console's own profile.

#include "edition.h"

#include <QString>
#include <QStringList>

struct ScopeDrive
{
    QString simEdition;   // drive-sim's --edition
    QString curveWord;    // waveform and cycles
    QString samplingTime;
    QString peak;
    QString valley;
    QStringList contents; // Vout0..Vout3
    QString commandWord;  // bit 15 switches the curve test
    int yMin;
    int yMax;
    QString vout4Start;
    QString vout5Start;
    QString lastStreamed; // the highest address Vout4/Vout5 take
    QString pastLast;     // the next one, refused
    bool valleyEditable;
    bool ownTitleStrip;
    // A content read back from the table names its channel too (blank without a name).
    bool readBackNamesChannel;
    // The monitor's sample counter once the console has started.
    int sampleCountAtStart;

    // Register `reg` and a 16-bit value as a function-06 frame carries them: "10480003".
    static QByteArray regAndValue(const QString &reg, int value)
    {
        return (reg + QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0')).toUpper()).toLatin1();
    }
    bool single() const { return simEdition == QLatin1String("single"); }
};

inline const ScopeDrive &scopeDrive()
{
    static const ScopeDrive dual{QStringLiteral("dual"),
                                 QStringLiteral("10D0"),
                                 QStringLiteral("10D1"),
                                 QStringLiteral("10D2"),
                                 QStringLiteral("10D3"),
                                 {QStringLiteral("1048"), QStringLiteral("104A"), QStringLiteral("104C"),
                                  QStringLiteral("104E")},
                                 QStringLiteral("1002"),
                                 -20000,
                                 20000,
                                 QStringLiteral("100C"),
                                 QStringLiteral("10E4"),
                                 QStringLiteral("119C"),
                                 QStringLiteral("119D"),
                                 true,
                                 true,
                                 false,
                                 0};
    static const ScopeDrive single{QStringLiteral("single"),
                                   QStringLiteral("1152"),
                                   QStringLiteral("1153"),
                                   QStringLiteral("1154"),
                                   QStringLiteral("1161"),
                                   {QStringLiteral("1146"), QStringLiteral("1148"), QStringLiteral("114A"),
                                    QStringLiteral("114C")},
                                   QStringLiteral("12AF"),
                                   -3000,
                                   3000,
                                   QStringLiteral("1000"),
                                   QStringLiteral("1000"),
                                   QStringLiteral("12C1"),
                                   QStringLiteral("12C2"),
                                   false,
                                   false,
                                   true,
                                   1};
    return &Edition::current() == &Edition::singleAxis() ? single : dual;
}
