#pragma once
// Pieces both monitor forms build their gauge panels from: the entry boxes' look and the
// decimal reading of a table value.

#include <QRect>
#include <QString>

class QLineEdit;
class QSpinBox;
class QWidget;

namespace monitorpanel {

// White on blue: the entry boxes and read-outs of the gauge panel.
extern const char *const EntryStyle;
// An entry box the work mode leaves to the drive.
extern const char *const LockedEntryStyle;
// The gauge cells' background.
extern const char *const PanelStyle;

// A hidden, centred entry box over [min, max] in the panel's entry style.
QSpinBox *entrySpinBox(QWidget *parent, const QRect &rect, int min, int max);

// A hidden, read-only, centred field in the entry style showing `text`.
QLineEdit *readOutField(QWidget *parent, const QString &text, const QRect &rect);

// The limit boxes' status tips, naming the registers they write.
void setLimitTips(QSpinBox *currentLimit, QSpinBox *speedLimit);
// A current box (set point or limit, in 0.1 A) shows its unit beside its number.
void showCurrentUnit(QSpinBox *box);

// A table value text as a decimal number; 0 when it is none.
long long decimalOf(const QString &text);

} // namespace monitorpanel
