/*
 * Converts hex register text to signed decimal text: short input may be zero-padded first, then
 * one routine accumulates the digits and takes the sign from the leading one.
 */
#include "hextext.h"

namespace {

int hexDigit(QChar c)
{
    const char ch = c.toLatin1();
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

} // namespace

QString hexToSigned16Text(const QString &hex)
{
    if (hex.size() >= 1 && hex.size() < 4)
        return hexToSigned32Text(QString(4 - hex.size(), QLatin1Char('0')) + hex);
    return hexToSigned32Text(hex);
}

QString hexToSigned32Text(const QString &hex)
{
    const int digits = hex.size();
    // Fifteen digits fill 60 bits, so both the value and the shift below fit a qint64.
    if (digits == 0 || digits > 15)
        return QStringLiteral("0");
    qint64 value = 0;
    for (const QChar c : hex) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return QStringLiteral("0");
        value = value * 16 + digit;
    }
    if (hexDigit(hex.at(0)) < 8)
        return QString::number(value);
    // "FFFE" gives 65536 - 65534 = 2, hence "-2".
    const qint64 magnitude = (qint64(1) << (4 * digits)) - value;
    return QLatin1Char('-') + QString::number(magnitude);
}
