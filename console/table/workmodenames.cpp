/*
 * Turns work-mode numbers into label texts and a label text back into its number. A written value
 * finds its name by the key of a choice line or by the low three bits of a raw word. Nothing is
 * stored between calls, so the caller's map decides which names apply.
 */
#include "workmodenames.h"

#include "optiontext.h"
#include "valueconversion.h"

namespace workmode {

QMap<int, QString> buildWorkModeNames()
{
    return {
        {0, QStringLiteral("位置环")},
        {1, QStringLiteral("速度环")},
        {2, QStringLiteral("电流环")},
        {3, QStringLiteral("独立模式")},
        {4, QStringLiteral("混合模式")},
        {5, QStringLiteral("自动校对UVW线序")},
        {6, QStringLiteral("测试模式电流环")},
        {7, QStringLiteral("电角度对零")},
    };
}

// Keys 3 to 5 differ from buildWorkModeNames, so the maps cannot be swapped: "自动校对UVW线序" is 3 here
// and 5 there.
QMap<int, QString> workModeLabelNames()
{
    return {
        {0, QStringLiteral("位置环")},
        {1, QStringLiteral("速度环")},
        {2, QStringLiteral("电流环")},
        {3, QStringLiteral("自动校对UVW线序")},
        {4, QStringLiteral("专用模式1")},
        {5, QStringLiteral("专用模式2")},
        {6, QStringLiteral("测试模式电流环")},
        {7, QStringLiteral("电角度对零")},
    };
}

int currentWorkModeIndex(const QMap<int, QString> &names, const QString &labelText)
{
    // The contains() test keeps an empty label from matching a missing number, whose value() is
    // empty too.
    for (int i = 0; i <= 7; ++i)
        if (names.contains(i) && names.value(i) == labelText)
            return i;
    return -1;
}

QString labelForWrittenValue(bool descriptionShown, const QString &valueText, const QString &currentLabel,
                             const QMap<int, QString> &names)
{
    if (descriptionShown) {
        bool ok = false;
        const int key = optiontext::choiceKey(valueText).toInt(&ok, 10);
        if (!ok || key < 0 || key > 7)
            return currentLabel;
        // The key is the mode written: the label names that mode as the drive will report it.
        return names.value(key, currentLabel);
    }
    // "1A" is 26, and 26 & 7 names mode 2; unreadable text parses as 0 and names mode 0.
    const int value = paramvalue::parseInt32(valueText, 16);
    return names.value(value & 7, currentLabel);
}

} // namespace workmode
