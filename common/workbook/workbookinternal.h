#pragma once
// Shared between the reader and the updater; not for callers outside the workbook layer.

#include <QString>

#include <string_view>

namespace workbook {
namespace detail {

// A number cell's stored value as the reader gives it back: "1" for "1.0", "0.5".
QString storedNumberText(const QString &raw);
// "AB12" -> column 28, row 12, letters of either case; false for anything else.
bool parseReference(std::string_view ref, int &row, int &column);

} // namespace detail
} // namespace workbook
