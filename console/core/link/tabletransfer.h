#pragma once
// Splits the whole-table read into blocks, and checks and encodes the table download's rows.
// Pure functions: the drive link and the tests call them.

#include <QString>
#include <QVector>

namespace tabletransfer {

// The read's range split into blocks.
struct ReadPlan
{
    int start = 0;     // first register
    int count = 0;     // registers to read
    int blockSize = 0; // registers per full block
    int whole = 0;     // full blocks
    int rest = 0;      // registers of the short last block (0: none)
};

// `lastIs32`: the highest row is a 32-bit parameter, whose second register must be read too.
ReadPlan planRead(int start, int max, bool lastIs32, int blockSize);

// What the step for block `index` does.
struct BlockStep
{
    enum Action { Send, Finish, Nothing } action = Nothing;
    int address = 0;    // first register of the block
    int registers = 0;  // registers the frame asks for
    int placed = 0;     // registers the reply handler places
    bool last = false;  // the short last block
};

// `extraForShort`: the short block asks for one register more (direct links).
BlockStep stepFor(const ReadPlan &plan, int index, int extraForShort = 0);

// The registers of a block's reply, as four upper-case hex digits each; empty when the reply
// is not the function-03 answer carrying `registers` words.
QVector<QString> blockWords(const QByteArray &reply, int registers);

// Four upper-case hex digits.
QString hex4(int value);

// One download row as the drive gets it.
struct RowWrite
{
    bool valid = false;
    bool twoRegisters = false;
    int address = 0;
    QString value; // four hex digits, or eight with the low word first
    QString fault; // why not, when not valid
};

// `dataType`, `displayMethod` and `text` as the workbook row holds them. A decimal ("D") text
// is converted by its type; any other display method holds the register's hex digits.
RowWrite encodeRow(const QString &address, const QString &text, const QString &dataType,
                   const QString &displayMethod);

// One workbook row of a download, as its sheet holds it.
struct DownloadRow
{
    int sheetRow = 0;
    QString address;
    QString text;
    QString dataType;
    QString displayMethod;
};

// A row that cannot go out, and why.
struct RowFault
{
    int sheetRow = 0;
    QString address;
    QString reason;
};

// Every row is checked before any is written: the address (four upper-case hex digits, not
// seen before, a 32-bit row's second register neither another row nor past FFFF), the type
// name, the display method and the value its type must hold. Empty: every row can go out.
QVector<RowFault> checkDownloadRows(const QVector<DownloadRow> &rows);

// One message for the rows at fault: the first `shown` of them and how many there are.
QString downloadFaultMessage(const QVector<RowFault> &faults, int shown = 10);

} // namespace tabletransfer
