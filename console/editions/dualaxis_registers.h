#pragma once
// Data of the two-axis edition that the parameter table needs: the registers its windows use,
// its drive models and its default table. The Edition profile points at these.

#include <QString>
#include <QStringList>
#include <QVector>

#include "parametertable.h"

namespace dualaxis {

// The 92 registers every loaded table must hold, in check order.
QVector<UiRegisterEntry> uiRegisterDictionary();

// The work-mode register, the table's first address and the registers the oscilloscope's
// fields mirror (the one list of the scope registers; the link profile names them from it).
TableRegisters tableRegisters();

QString defaultTableFile();   // "TwoMonitorParameter-KMR15D60-2.xls"
QStringList modelNames();     // drive models with a shipped table
QString tableFileForModel(const QString &model);

} // namespace dualaxis
