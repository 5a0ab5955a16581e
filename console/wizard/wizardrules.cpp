/*
 * Converts between the wizard's field values and the parameter table's texts, without keeping any
 * state. Reading is lenient: text that does not parse counts as 0, so a caller cannot tell it from
 * a real zero. Writing is stricter where a code may not fit: feedbackTypeText and fieldWordText
 * return an empty string when there is nothing valid to write.
 */
#include "wizardrules.h"

#include "optiontext.h"

#include <cmath>

namespace wizardrules {

QMap<QString, QString> workModeTexts()
{
    return {{QStringLiteral("0"), QStringLiteral("0: 位置环")},
            {QStringLiteral("1"), QStringLiteral("1: 速度环")},
            {QStringLiteral("2"), QStringLiteral("2: 电流环")}};
}

QMap<QString, QString> speedSourceTexts()
{
    return {{QStringLiteral("1"), QStringLiteral("1: 外部模拟给定")},
            {QStringLiteral("4"), QStringLiteral("4: 上位机给定")}};
}

QMap<QString, QString> currentSourceTexts()
{
    return speedSourceTexts();
}

QMap<QString, QString> positionSourceTexts()
{
    return {{QStringLiteral("1"), QStringLiteral("1: 方向+脉冲(增量式位置环)")},
            {QStringLiteral("2"), QStringLiteral("2: 上位机(绝对位置环)给定")}};
}

long long wholeNumber(const QString &text)
{
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

long long leadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    const int colon = t.indexOf(QLatin1Char(':'));
    return wholeNumber(colon < 0 ? t : t.left(colon));
}

static int feedbackValue(const QString &text)
{
    bool ok = false;
    // Parsed as hexadecimal, unlike the decimal texts wholeNumber takes: "0013" is 0x13, which
    // gives encoder index 3 and motor index 1.
    const int v = text.trimmed().toInt(&ok, 16);
    return ok ? v : 0;
}

int encoderIndex(const QString &feedbackText)
{
    const int index = feedbackValue(feedbackText) & 15;
    return index <= 10 ? index : -1;
}

int motorIndex(const QString &feedbackText)
{
    const int index = (feedbackValue(feedbackText) >> 4) & 3;
    return index <= 1 ? index : -1;
}

QString feedbackTypeText(const QString &motorItem, const QString &encoderItem)
{
    const QString motor = itemCode(motorItem);
    const QString encoder = itemCode(encoderItem);
    if (motor.isEmpty() || encoder.isEmpty())
        return QString();
    return QStringLiteral("00") + motor + encoder;
}

QString tenthsText(double amps)
{
    // Rounding instead of truncating keeps a product that lands just under a whole number from
    // losing a tenth.
    return QString::number(std::llround(amps * 10.0));
}

double ampsFromTenths(const QString &text)
{
    return double(wholeNumber(text)) / 10.0;
}

QString codeOf(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return QString();
    // Padding moves a short text's last digit to index 3. A text longer than four characters still
    // gives its fourth, not its last.
    while (t.size() < 4)
        t.prepend(QLatin1Char('0'));
    return t.mid(3, 1);
}

QString itemCode(const QString &item)
{
    return item.left(1).trimmed();
}

QString speedSourceText(const QString &tableText, const QString &code)
{
    QString t = tableText.trimmed();
    while (t.size() < 4)
        t.prepend(QLatin1Char('0'));
    // "0011" with code "4" becomes "0014".
    return t.left(3) + code;
}

int expectedSpeed(int frequency, int polePairs)
{
    // 32-bit arithmetic, the quotient truncated toward zero as in C++.
    return qint32(frequency * 60) / polePairs;
}

QString fieldWordText(quint32 word, const QString &fieldBits, int code)
{
    if (code < 0 || code > 0xFFFF)
        return QString();
    if (fieldBits.isEmpty()) {
        word = quint32(code);
    } else {
        // The field's largest code: a wider one would be cut.
        int largest = 0;
        // The range check runs before putField, so a code that is too wide never reaches the word.
        if (!optiontext::fieldValue(0xFFFF, fieldBits, &largest) || code > largest
            || !optiontext::putField(&word, fieldBits, code))
            return QString();
    }
    return QStringLiteral("%1").arg(word & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace wizardrules
