#pragma once
// Shared between the reader and the updater; not for callers outside the workbook layer.

#include <QString>

namespace workbook {
namespace detail {

// A number cell's stored value as the reader gives it back: "1" for "1.0", "0.5".
QString storedNumberText(const QString &raw);

} // namespace detail
} // namespace workbook
