#pragma once
// Pure frame building for the two frame tools: typed field texts in, frame text out.

#include <QByteArray>
#include <QString>

namespace frametool {

// The typed texts of the window's fields.
struct Fields
{
    QString address;    // lineEdit, hex
    QString reg;        // lineEdit_2, hex
    QString readCount;  // lineEdit_3, decimal
    QString data;       // lineEdit_5, hex value or data text
    QString writeCount; // lineEdit_6, decimal
};

// A field parsed whole in the given base; text that does not parse gives 0 and a negative
// number its low 16 bits (two's complement).
quint64 parseField(const QString &text, int base);

// MODBUS ASCII frames of the ASCII tool (function "03", "06", "10", "01" or "02").
QByteArray asciiFrame(const QString &function, const Fields &f);

// Largest register count a function-10 RTU frame can carry in the tool's 80-byte buffer.
constexpr int kRtuMaxWriteCount = 35;

// MODBUS RTU frames of the RTU tool (function "03", "06" or "10") as raw bytes with CRC.
QByteArray rtuFrame(const QString &function, const Fields &f);

} // namespace frametool
