#pragma once
// The oscilloscope's register writes over the register link: which registers its controls
// write, how the test-waveform word takes a waveform or a period and the value ranges.

#include <QByteArray>
#include <QString>

#include "linkprofile.h"

namespace scopewrites {

// The content register of Vout0..3 (channel 0..3).
int contentRegister(const linkprofile::LinkProfile &link, int channel);
// The test waveform's registers, index 1..4: waveform and periods word, sampling time, peak,
// valley; 0 otherwise.
int curveTestRegister(const linkprofile::LinkProfile &link, int index);
// The same as four upper-case digits; empty for another index.
QString curveTestAddress(const linkprofile::LinkProfile &link, int index);
// What the outcome of the channel-content transfer is reported as: Vout0's content register.
int contentTransfer(const linkprofile::LinkProfile &link);
// Register address as four upper-case hexadecimal digits.
QString addressText(int reg);

// The waveform word's text with the waveform digit (the text before ":" of a waveform item) as its fourth
// digit, or the period 1..10 as one hexadecimal digit in its third. A text shorter than four
// digits is padded with zeros in front first.
QString withWaveform(const QString &word, const QString &waveformItem);
QString withPeriod(const QString &word, int period);

// Whether a typed value may be written to the sampling time (index 2: 1..65534), the peak
// or the valley (3, 4: -32767..32766).
bool curveTestValueInRange(int index, int value);
// A Vout4/Vout5 register address the drive can stream.
bool isStreamAddress(const linkprofile::LinkProfile &link, int address);

} // namespace scopewrites
