/*
 * Maps the oscilloscope's controls to register addresses through the link profile and edits the
 * waveform word as hexadecimal text, one digit at a time. Nothing is sent or stored here.
 */
#include "scopewrites.h"


namespace scopewrites {

QString addressText(int reg)
{
    // For example, 42 gives "002A".
    return QStringLiteral("%1").arg(reg, 4, 16, QLatin1Char('0')).toUpper();
}

using linkprofile::LinkProfile;

// The oscilloscope's fields 1-4 are the test waveform's registers, 5-8 the channel contents.
int contentRegister(const LinkProfile &link, int channel)
{
    return channel >= 0 && channel < 4 ? link.address(LinkProfile::scopeMirrorRoles[4 + channel]) : 0;
}

int curveTestRegister(const LinkProfile &link, int index)
{
    return index >= 1 && index <= 4 ? link.address(LinkProfile::scopeMirrorRoles[index - 1]) : 0;
}

QString curveTestAddress(const LinkProfile &link, int index)
{
    if (index < 1 || index > 4)
        return QString();
    return addressText(curveTestRegister(link, index));
}

int contentTransfer(const LinkProfile &link)
{
    return contentRegister(link, 0);
}

static QString padded(const QString &word)
{
    // The last argument also cuts a longer text to its first four characters.
    return word.rightJustified(4, QLatin1Char('0'), true);
}

QString withWaveform(const QString &word, const QString &waveformItem)
{
    const QString digit = waveformItem.section(QLatin1Char(':'), 0, 0);
    // "0120" with an item "3:x" gives "0123".
    return padded(word).left(3) + digit;
}

QString withPeriod(const QString &word, int period)
{
    const QString w = padded(word);
    // Period 10 in "12" gives "00A2". The caller keeps the period within range, as 16 would take
    // two digits.
    return w.left(2) + QString::number(period, 16).toUpper() + w.mid(3, 1);
}

bool curveTestValueInRange(int index, int value)
{
    if (index == 2)
        return value >= 1 && value <= 65534;
    if (index == 3 || index == 4)
        return value >= -32767 && value <= 32766;
    // Index 1 is refused too: its word is composed by withWaveform and withPeriod.
    return false;
}

bool isStreamAddress(const LinkProfile &link, int address)
{
    return address >= link.scopeStreamFirst && address <= link.scopeStreamLast;
}

} // namespace scopewrites
