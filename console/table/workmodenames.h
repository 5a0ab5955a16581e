#pragma once
// Names of the drive's work modes (low three bits of the work-mode register) as the monitor's
// work-mode label shows them.

#include <QMap>
#include <QString>

namespace workmode {

// m_workModeNameMap: the names by mode number, as the drive reports them.
QMap<int, QString> buildWorkModeNames();
// The texts shown for a choice key while the description column is shown.
QMap<int, QString> workModeLabelNames();

// The number whose name equals the label text, first match from 0 up; -1 when none.
int currentWorkModeIndex(const QMap<int, QString> &names, const QString &labelText);

// The label text after writing a work-mode value: the name of the mode written, from the key
// of a choice line ("3:...") while the description column is shown, else from the raw
// hexadecimal value's low three bits.
// Returns currentLabel when the value names no mode.
QString labelForWrittenValue(bool descriptionShown, const QString &valueText, const QString &currentLabel,
                             const QMap<int, QString> &names = buildWorkModeNames());

} // namespace workmode
