#pragma once
// One table row turned into the register write that sends it: which register, one word or
// a pair, the value, and what the table and the oscilloscope fields show of it afterwards.
// No widgets and no link: the table window hands the result to its write timer.

#include <QString>
#include <QStringList>

class ParameterTable;

namespace paramwrite {

enum class Outcome {
    Send,
    NoChoice, // a choice, bit-choice or unit cell without ":": nothing to send
    Invalid,  // the text is no value of the row's type: never written as 0
    NoRow,
};

struct ParameterWrite
{
    Outcome outcome = Outcome::NoRow;
    QString address;      // four upper-case digits
    bool twoRegisters = false;
    QString word;         // 16-bit write: four upper-case digits
    QString data;         // 32-bit write: eight upper-case digits, low word first
    // The cell that gets the converted text back (-1: none).
    int rewriteColumn = -1;
    QString rewriteText;
    // The oscilloscope field that mirrors the register (0: none) and the text it gets.
    int oscKind = 0;
    QString oscValue;
    // What the value cell shows once the drive has echoed the write: the word written, as
    // the row displays it (empty for choice rows, whose cells show their lines).
    QString shown;
    // Invalid: why, naming the range the row takes.
    QString refusal;
};

// The write of row `row` of category `category`, from the cell in `column` (16-bit rows of
// the plain layout) or the value, description and unit cells, by the table's current layout.
ParameterWrite planWrite(const ParameterTable &table, int category, int row, int column);

// The oscilloscope field a register feeds (1 waveform, 2-4 period, peak, valley, 5-8 the
// channel contents) by the table's `TableRegisters::scopeMirror`; 0 for any other register.
int oscMirrorKind(const QStringList &scopeMirror, const QString &address);

} // namespace paramwrite
