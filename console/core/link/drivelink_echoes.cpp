// Write echoes of set values and commands, and the work mode shown from the table.

#include "drivelink.h"
#include "linksink.h"

#include "commandwords.h"
#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "scopelink.h"
#include "replydecode.h"

#include <QDebug>

using linkprofile::Reg;

// Matches write echoes to the registers they answer and enters the result in the table. A setpoint
// echo is known by its register address alone, and the value stored is the monitor's entry text,
// not the word in the reply; the six wrappers only pair a register with its dial. Under-voltage
// echoes must match in address and word, and enable echoes store a fixed start-mode value.
// showWorkMode() goes the other way, from the table to the monitor and scope.
bool DriveLink::checkSetpointEcho(const QByteArray &reply, Reg role, int dialKind)
{
    const QString address = roleAddress(role);
    // Characters 5 to 8 hold the register address: after the colon come two digits of station and
    // two of function, so ":01060064000A" gives "0064".
    if (QString::fromLatin1(reply.mid(5, 4)) != address)
        return false;
    // With no monitor the text is a null string; it is still passed to storeValue() and the echo
    // still counts as matched.
    const QString text = m_monitorLink ? m_monitorLink->setpointEntryText(dialKind) : QString();
    storeValue(address, text);
    return true;
}

bool DriveLink::checkCurrentSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftCurrentSet, gaugescale::LeftCurrent);
}

bool DriveLink::checkSpeedSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftSpeedSet, gaugescale::LeftSpeed);
}

bool DriveLink::checkPositionSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftPositionSet, gaugescale::LeftPosition);
}

bool DriveLink::checkRightCurrentSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightCurrentSet, gaugescale::RightCurrent);
}

bool DriveLink::checkRightSpeedSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightSpeedSet, gaugescale::RightSpeed);
}

bool DriveLink::checkRightPositionSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightPositionSet, gaugescale::RightPosition);
}

bool DriveLink::isUnderVoltageEcho(const QByteArray &reply)
{
    const QString address = roleAddress(Reg::CommandRegister);
    // Eight characters take in address and data word, so an echo of some other word to the command
    // register returns false and stores nothing.
    const QString echo = QString::fromLatin1(reply.mid(5, 8)).toUpper();
    for (quint16 word : {commandword::UnderVoltageCancel, commandword::UnderVoltageRestore}) {
        if (echo == address + commandword::text(word)) {
            storeValue(address, commandword::text(word));
            return true;
        }
    }
    return false;
}

void DriveLink::applyEnableEcho(int which)
{
    // Without this check any other number would fall into the second branch below and be stored as
    // "1".
    if (which != 1 && which != 2)
        return;
    // The start-mode register's decimal value after enable on (000A) or off (0001).
    storeValue(roleAddress(Reg::StartMode), which == 1 ? QStringLiteral("10") : QStringLiteral("1"));
    // Neither enable value is DI control.
    if (m_monitorLink)
        m_monitorLink->clearDiControlLamp();
}

void DriveLink::showWorkMode()
{
    const QString address = roleAddress(Reg::WorkMode);
    if (m_parameterTable.valueItem(address) && m_monitorLink) {
        const QString text = m_parameterTable.valueText(address);
        bool ok = false;
        // The fourth character is read as a hex digit and its low three bits are the mode: "0003"
        // gives 3, "000A" gives 10 & 7 = 2. A shorter text such as "12" has no fourth character
        // and gives 0.
        const int digit = text.mid(3, 1).toInt(&ok, 16);
        const int mode = (ok && text.size() > 3 ? digit : 0) & 7;
        m_monitorLink->setWorkModeLabel(Edition::current().link.workModeNames.value(mode));
    }
    // Setpoints and scope are refreshed even when the table has no work mode entry.
    if (m_monitorLink)
        m_monitorLink->readSetpoints();
    if (m_scopeLink)
        m_scopeLink->updateOSCValue();
}
