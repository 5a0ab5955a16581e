#pragma once
// The fault history as a workbook: a header row and one row per fault code, all cells text,
// written to a temporary file beside the target and renamed over it, so that a failed save
// never leaves a half-written or stale file under the chosen name.

#include <QString>
#include <QStringList>
#include <QVector>

namespace faulthistory {

// False with `error` set when the file could not be written.
bool exportWorkbook(const QString &path, const QStringList &headers,
                    const QVector<QStringList> &rows, QString *error);

} // namespace faulthistory
