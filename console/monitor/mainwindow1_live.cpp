// MainWindow1: the gauge panel and what the link reports into it: status and fault lamps,
// temperatures, DI/DO lamps, angles, set-points. Values come from the link's signals or
// from the parameter table, which the link has just filled.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "form.h"
#include "gaugegeometry.h"
#include "knobbox.h"
#include "wheelbox.h"
#include "gaugescale.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "monitorstatus.h"
#include "quietwidgets.h"
#include "setpointentry.h"

#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

namespace {

using linkprofile::Reg;

// Look of a temperature field holding a present value; showTemperature puts it back after
// greyReadout or markReadoutsStale has greyed the field.
const char *const EntryStyle = "color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);";
const char *const EnableOnStyle = "background-color: rgb(0,255,0);";
const char *const EnableOffStyle = "background-color: rgb(0,0,255);";
// A lamp whose state the lost link or a late drive no longer brings.
const QColor StaleLamp(215, 215, 215);
// The run clock counts on from the last running state; greyed, it only estimates.
const char *const StaleClockStyle = "color:rgb(120, 120, 120);";
// A poll tick this recent means the poll is asking: a readout missing its refreshes then is
// the drive's lateness, not a held poll (a table read, a command).
constexpr qint64 kPollAskingMs = 1000;

// Value of the hex digit at one character position, counted from the left: in "0402" position 1
// gives 4. A position past the end or a character that is not hex gives 0, so a short or damaged
// word shows those bits as clear.
int hexDigit(const QString &text, int at)
{
    bool ok = false;
    const int v = text.mid(at, 1).toInt(&ok, 16);
    return ok && at < text.size() ? v : 0;
}

// A poll that brings the same value again must not repaint the widget.
void setTextIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void displayIfChanged(QLCDNumber *lcd, const QString &text)
{
    // Done before the text is compared: a reply that brings the same code after the display was
    // greyed must still restore its colours.
    if (!lcd->styleSheet().isEmpty())
        lcd->setStyleSheet(QString()); // live again: the panel's colours
    // QLCDNumber cannot give back the string it shows, so the last text is kept in a property of
    // the widget.
    if (lcd->property("shownText").toString() == text)
        return;
    lcd->setProperty("shownText", text);
    lcd->display(text);
}

// Text that is empty or not a decimal number gives 0, the same as a real zero. A caller that must
// tell the two apart has to test the text first, as readSetpoints does for the speed limit.
long long decimalOf(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

// Null means either a kind without a gauge or a motor this panel lacks, so callers test the
// result. greyReadout also relies on the null for keys that are no gauge kind.
Form *MainWindow1::gauge(int kind) const
{
    switch (kind) {
    case gaugescale::Voltage: return m_form0;
    case gaugescale::LeftCurrent: return m_form1;
    case gaugescale::LeftSpeed: return m_form2;
    case gaugescale::LeftPosition: return m_form3;
    case gaugescale::RightCurrent: return m_form6;
    case gaugescale::RightSpeed: return m_form7;
    case gaugescale::RightPosition: return m_form8;
    default: return nullptr;
    }
}

// Voltage is measured only and has no set-point box, so it ends in the default with the unknown
// kinds.
QSpinBox *MainWindow1::setpointSpinBox(int kind) const
{
    switch (kind) {
    case gaugescale::LeftCurrent: return m_spinBox1;
    case gaugescale::LeftSpeed: return m_spinBox2;
    case gaugescale::LeftPosition: return m_spinBox3;
    case gaugescale::RightCurrent: return m_spinBox4;
    case gaugescale::RightSpeed: return m_spinBox5;
    case gaugescale::RightPosition: return m_spinBox6;
    default: return nullptr;
    }
}

void MainWindow1::setGaugeSetpoint(int kind, long long registerValue)
{
    // Recorded first, in register units and even when there is no gauge or box:
    // showDriveValueInstead prefers this value to the table's when a write fails.
    m_driveSetpoints.insert(kind, registerValue);
    // The box follows the drive only for kinds that showDriveValueInstead has marked. A key typed
    // into the box lifts the mark in eventFilter, so an echo does not overwrite the user's new
    // entry here.
    if (m_setpointsShowingDrive.contains(kind))
        setValueIfChanged(setpointSpinBox(kind), int(registerValue));
    // The gauge of a current takes amps while the box and m_driveSetpoints keep the raw register
    // number; speeds and positions are passed on unscaled.
    if (Form *form = gauge(kind))
        form->setSetpoint(gaugescale::isCurrent(kind) ? gaugescale::currentAmps(registerValue)
                                                      : double(registerValue));
}

void MainWindow1::recSignals(monitorupdate::Actions t_updates)
{
    for (const monitorupdate::Action &action : t_updates)
        applyUpdate(action);
}

// Routes one decoded update to its widgets. The meaning of action.group depends on the type: it
// picks the fault display and lamps, the window whose title changes, or the rewrite box. Updates
// for the alarm window or the configuration dialog are dropped while that window does not exist.
void MainWindow1::applyUpdate(const monitorupdate::Action &action)
{
    using monitorupdate::Action;
    switch (action.type) {
    case Action::StatusWord:
        showStatusWord(action.text);
        break;
    case Action::FaultWord:
        showFaultWord(action.group, action.text);
        break;
    case Action::AlarmFaultWord:
        if (AlarmMainWindow *alarm = alarmWindow())
            alarm->showFaultWord(action.text, action.group);
        break;
    case Action::FaultHistory:
        if (AlarmMainWindow *alarm = alarmWindow())
            alarm->checkFaultCodeChange(action.text, action.data);
        break;
    case Action::DriveTemperature:
        showTemperature(ui->lineEdit_2, m_wheelBox1, action.text, action.value);
        break;
    case Action::MotorTemperature:
        showTemperature(ui->lineEdit, m_wheelBox0, action.text, action.value);
        break;
    case Action::AlarmRefill:
        // Only the values just read: a new read from here would end in this notice again.
        if (m_MainMainWindow)
            m_MainMainWindow->refillAlarmWindow();
        break;
    case Action::ConfigTitle:
        // Each window keeps its own title timer.
        if (action.group == 0) {
            if (AlarmMainWindow *alarm = alarmWindow())
                alarm->showTitle(action.text);
        } else if (m_dixDoxConfigDialog) {
            m_dixDoxConfigDialog->showTitle(action.text);
        }
        break;
    case Action::RewriteValue:
        setValueIfChanged(rewriteBox(action.group), int(action.value));
        break;
    }
}

void MainWindow1::showTemperature(QLineEdit *edit, WheelBox *wheel, const QString &text, double value)
{
    // The field's identity chooses the freshness key, so any edit other than lineEdit_2 counts as
    // the motor temperature.
    noteFresh(edit == ui->lineEdit_2 ? DriveTemperatureReadout : MotorTemperatureReadout);
    setTextIfChanged(edit, text);
    if (wheel)
        wheel->recSignal1(value);
    setStyleIfChanged(edit, QString::fromLatin1(EntryStyle));
}

AlarmMainWindow *MainWindow1::alarmWindow() const
{
    return m_MainMainWindow ? m_MainMainWindow->m_alarmWindow : nullptr;
}

// Spreads a hex word over lamps, four bits for each digit position. With positions 3, 2, 1, 0 the
// word "0402" sets bit 1 from its last digit and bit 10 from its second. A set lamp is red if its
// bit is redBit and green otherwise; a negative redBit makes the set ones all red.
void MainWindow1::setLampsFromDigits(const QString &text, const QVector<int> &digitPositions,
                                     const QVector<QPushButton *> &lamps, int redBit)
{
    // Lamps in bit order; the first position holds bits 0-3.
    int bit = 0;
    for (int at : digitPositions) {
        const int digit = hexDigit(text, at);
        for (int mask : {1, 2, 4, 8}) {
            const bool on = digit & mask;
            QColor colour = Qt::gray;
            if (on)
                colour = redBit < 0 || bit == redBit ? Qt::red : Qt::green;
            setLampColour(lamps.value(bit), colour);
            ++bit;
        }
    }
}

void MainWindow1::showStatusWord(const QString &text)
{
    noteFresh(StatusWordReadout);
    displayIfChanged(ui->stateNumberLcdNumber, text);
    for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
        setStyleIfChanged(l, QString());
    // Status lamps are green when set, except bit 10 (error warning), which is red.
    setLampsFromDigits(text, {3, 2, 1, 0},
                       {ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
                        ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13,
                        ui->pushButton_14, ui->pushButton_15, ui->pushButton_16, ui->pushButton_22,
                        ui->pushButton_17, ui->pushButton_21, ui->pushButton_20, ui->pushButton_19},
                       10);
    // Bit 1 of the status word, found in the last of its four hex digits.
    const bool running = hexDigit(text, 3) & 2;
    if (running) {
        setStyleIfChanged(ui->pushButton_39, QString::fromLatin1(EnableOnStyle));
        // The inactive timer stands for "was not running", so the clock restarts from zero only
        // when the drive starts, not on each status word during a run. After a stop the labels
        // keep the length of the last run.
        if (!m_runTimeTimer->isActive()) {
            m_runTimeTimer->start();
            m_runHours = m_runMinutes = m_runSeconds = m_runTenths = 0;
            for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
                l->setText(QStringLiteral("00"));
        }
    } else {
        setStyleIfChanged(ui->pushButton_39, QString::fromLatin1(EnableOffStyle));
        m_runTimeTimer->stop();
    }
}

void MainWindow1::showFaultWord(int group, const QString &text)
{
    // The group is added to the key, and greyReadout undoes the sum to find the display again. It
    // has cases for groups 0 and 1 only; a further group needs a case there too.
    noteFresh(FaultWordReadout + group);
    if (QLCDNumber *lcd = faultDisplay(group))
        displayIfChanged(lcd, text);
    setLampsFromDigits(text, {3, 2, 1, 0}, faultLamps(group), -1);
}

// Looks the register up by its role, because the address depends on the current edition. Without a
// main window the result is empty, which the number conversions in this class turn into 0.
QString MainWindow1::tableValue(linkprofile::Reg role) const
{
    if (!m_MainWindow)
        return QString();
    return m_MainWindow->parameterTable().valueText(Edition::current().link.reg(role));
}

// Setting a style sheet makes Qt restyle and repaint the widget even when the text is equal, hence
// the comparison. Null is accepted because callers pass map lookups that may find nothing.
void MainWindow1::setStyleIfChanged(QWidget *w, const QString &style)
{
    if (w && w->styleSheet() != style)
        w->setStyleSheet(style);
}

void MainWindow1::updateIoLamps()
{
    noteFresh(IoLampsReadout);
    const uint di = tableValue(Reg::DiWord).toUInt(nullptr, 16);
    const uint dout = tableValue(Reg::DoWord).toUInt(nullptr, 16);
    // Inputs use lamp keys 0 to 9 and outputs 10 to 15, with style 0 for a set bit and 1 for a
    // clear one. An input word of 0005 thus lights lamps 0 and 2.
    for (int k = 0; k < 10; ++k)
        setStyleIfChanged(m_ioLampMap.value(k), m_lampStyleMap.value((di >> k) & 1 ? 0 : 1));
    for (int k = 0; k < 6; ++k)
        setStyleIfChanged(m_ioLampMap.value(10 + k), m_lampStyleMap.value((dout >> k) & 1 ? 0 : 1));
    forwardCommandBits();
}

void MainWindow1::forwardCommandBits()
{
    // The two words are joined as text, the first in front, so the dialog gets one string and
    // finds the bits by their place in it.
    if (m_dixDoxConfigDialog)
        m_dixDoxConfigDialog->showCommandBits(tableValue(Reg::CommandWord1) + tableValue(Reg::CommandWord2));
}

// Judges the work mode from the table's value and, only while the table shows descriptions, from
// the description text of the same row. Without a main window it returns a default choice, whose
// direction readWorkingModeBit then reports.
setpointentry::WorkModeChoice MainWindow1::tableWorkMode() const
{
    if (!m_MainWindow)
        return {};
    const ParameterTable &table = m_MainWindow->parameterTable();
    const QString address = Edition::current().link.reg(Reg::WorkMode);
    QString description;
    if (table.descriptionShown()) {
        QStandardItemModel *model = table.modelOf(address);
        const QStandardItem *item =
            model ? model->item(table.rowOf(address), ParameterTable::DescriptionColumn) : nullptr;
        description = item ? item->text() : QString();
    }
    return setpointentry::workModeFromTable(table.valueText(address), table.descriptionShown(), description);
}

int MainWindow1::readWorkingModeBit() const
{
    return tableWorkMode().direction;
}

void MainWindow1::setElectricalAngle(double degrees)
{
    // The same key serves the freshness record, the label map and the case in greyReadout, so the
    // three have to stay in step.
    noteFresh(gauge::ElectricalAngle);
    if (m_knobBox4)
        m_knobBox4->setValue(degrees);
    showAngle(m_angleValueLabels.value(gauge::ElectricalAngle), degrees);
}

void MainWindow1::setMechanicalAngle(double degrees)
{
    noteFresh(gauge::MechanicalAngle);
    if (m_knobBox5)
        m_knobBox5->setValue(degrees);
    showAngle(m_angleValueLabels.value(gauge::MechanicalAngle), degrees);
}

void MainWindow1::showAngle(QLabel *label, double degrees)
{
    if (!label)
        return;
    // One decimal, rounded; an angle short of a full turn (a pulse before zero) never reads
    // as the full turn.
    QString text = QString::number(degrees, 'f', 1);
    if (degrees < 360.0 && text == QLatin1String("360.0"))
        text = QStringLiteral("359.9");
    label->setText(text);
    setStyleIfChanged(label, QString());
}

// To be called whenever a reply brings a readout's value. Gauge kinds, angles, temperatures, lamps
// and fault words share one set of keys, so a new key must not equal an existing one. Once the
// last late readout is back, the link lamp is drawn again.
void MainWindow1::noteFresh(int key)
{
    m_freshness.refreshed(key, m_freshClock.elapsed());
    armStaleTimer();
    if (m_lateReadouts.remove(key) && m_lateReadouts.isEmpty())
        showLinkLamp();
}

void MainWindow1::armStaleTimer()
{
    if (!m_staleTimer)
        return; // still being built
    const qint64 at = m_freshness.nextStaleAt();
    // A negative time means that no readout has a deadline to wait for.
    if (at < 0) {
        m_staleTimer->stop();
        return;
    }
    // With the next deadline at 5000 ms and the clock at 4200 the wait is 800 ms; a deadline
    // already past gives 0 and fires at the next turn of the event loop.
    const int ms = int(qMax<qint64>(0, at - m_freshClock.elapsed()));
    // A timer that is due sooner is left running. It may then fire early, which does no harm:
    // greyStaleReadouts takes what is stale by then and arms the timer again. This saves a restart
    // on most replies.
    if (!m_staleTimer->isActive() || m_staleTimer->remainingTime() > ms)
        m_staleTimer->start(ms);
}

void MainWindow1::greyStaleReadouts()
{
    // Decides whether missing refreshes count against the drive. Without a recent poll tick the
    // readouts are still greyed, but they are not entered as late.
    const bool pollAsking = m_pollTick.isValid() && m_pollTick.elapsed() <= kPollAskingMs;
    // Taken before the loop adds to m_lateReadouts, so that the lamp is redrawn only when the
    // overall state changes.
    const bool wasLate = driveAnswersLate();
    for (int key : m_freshness.takeStale(m_freshClock.elapsed())) {
        greyReadout(key);
        if (pollAsking)
            m_lateReadouts.insert(key);
    }
    armStaleTimer();
    if (driveAnswersLate() != wasLate)
        showLinkLamp();
}

void MainWindow1::greyReadout(int key)
{
    // Keys without a case of their own are taken as gauge kinds. A new kind of readout that is
    // given to noteFresh needs a case here, or it would expire without being greyed.
    switch (key) {
    case DriveTemperatureReadout:
        setStyleIfChanged(ui->lineEdit_2, Form::staleStyle());
        if (m_wheelBox1)
            m_wheelBox1->markStale();
        return;
    case MotorTemperatureReadout:
        setStyleIfChanged(ui->lineEdit, Form::staleStyle());
        if (m_wheelBox0)
            m_wheelBox0->markStale();
        return;
    case gauge::ElectricalAngle:
    case gauge::MechanicalAngle:
        setStyleIfChanged(m_angleValueLabels.value(key), Form::staleStyle());
        return;
    case StatusWordReadout:
        greyStatusWord();
        return;
    case IoLampsReadout:
        greyIoLamps();
        return;
    case FaultWordReadout:
    case FaultWordReadout + 1:
        greyFaultWord(key - FaultWordReadout);
        return;
    default:
        if (Form *form = gauge(key))
            form->markFeedbackStale();
        return;
    }
}

// The lamps listed here must be the same sixteen that showStatusWord colours, or one left out
// would keep a state no longer confirmed. The code and the run time stay readable in grey until
// the next status word restores their styles.
void MainWindow1::greyStatusWord()
{
    setStyleIfChanged(ui->stateNumberLcdNumber, Form::staleStyle());
    for (QPushButton *lamp : {ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
                              ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13,
                              ui->pushButton_14, ui->pushButton_15, ui->pushButton_16, ui->pushButton_22,
                              ui->pushButton_17, ui->pushButton_21, ui->pushButton_20, ui->pushButton_19})
        setLampColour(lamp, StaleLamp);
    setStyleIfChanged(ui->pushButton_39, Form::staleStyle());
    for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
        setStyleIfChanged(l, QString::fromLatin1(StaleClockStyle));
}

void MainWindow1::greyFaultWord(int group)
{
    if (QLCDNumber *lcd = faultDisplay(group))
        setStyleIfChanged(lcd, Form::staleStyle());
    for (QPushButton *lamp : faultLamps(group))
        setLampColour(lamp, StaleLamp);
}

// Greys the inputs and outputs together, since updateIoLamps refreshes both under a single key.
void MainWindow1::greyIoLamps()
{
    for (QLabel *lamp : qAsConst(m_ioLampMap))
        setStyleIfChanged(lamp, Form::staleStyle());
}

void MainWindow1::showLinkLamp()
{
    // The order matters: without a valid poll tick the link counts as lost, whatever readouts are
    // late. The tooltip explaining the grey values belongs to the late state alone, so the other
    // two clear it.
    if (!m_pollTick.isValid()) {
        setLampColour(ui->pushButton_5, Qt::red);
        ui->label_2->setText(QStringLiteral("通讯超时"));
        ui->label_2->setToolTip(QString());
    } else if (driveAnswersLate()) {
        setLampColour(ui->pushButton_5, QColor(255, 170, 0));
        ui->label_2->setText(QStringLiteral("应答迟缓"));
        ui->label_2->setToolTip(QStringLiteral("驱动器应答迟缓：灰色显示的值已超过刷新时限，不是驱动器当前的值"));
    } else {
        setLampColour(ui->pushButton_5, Qt::green);
        ui->label_2->setText(QStringLiteral("通讯正常"));
        ui->label_2->setToolTip(QString());
    }
}

// Greys the readouts at once when their values can no longer be vouched for, without waiting for
// the deadlines. A later reply restores its own readout and starts a new deadline through
// noteFresh.
void MainWindow1::markReadoutsStale()
{
    // The old deadlines and late marks are dropped first, so that the timer does not go on to
    // count these readouts as late answers of the drive.
    m_freshness.forgetTimes();
    m_lateReadouts.clear();
    if (m_staleTimer)
        m_staleTimer->stop();
    // Until a reply brings each value again, none of them may pass for the drive's present one.
    for (Form *form : {m_form0, m_form1, m_form2, m_form3, m_form6, m_form7, m_form8})
        if (form)
            form->markFeedbackStale();
    for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2})
        setStyleIfChanged(edit, Form::staleStyle());
    for (WheelBox *wheel : {m_wheelBox0, m_wheelBox1})
        if (wheel)
            wheel->markStale();
    // Lamps, codes, angles and the work mode: each keeps its last state, greyed, until the
    // reply that brings it again. The link lamp tells the loss itself. Before the link was
    // ever up they still show their first state, which no reply has claimed.
    if (!m_linkWasUp)
        return;
    for (QPushButton *lamp : paletteLamps())
        if (lamp != ui->pushButton_5)
            setLampColour(lamp, StaleLamp);
    for (QWidget *w : QList<QWidget *>{ui->pushButton_39, m_workModeLabel})
        setStyleIfChanged(w, Form::staleStyle());
    for (QLabel *lamp : qAsConst(m_ioLampMap))
        setStyleIfChanged(lamp, Form::staleStyle());
    for (QLCDNumber *lcd : codeDisplays())
        setStyleIfChanged(lcd, Form::staleStyle());
    for (QLabel *angle : qAsConst(m_angleValueLabels))
        setStyleIfChanged(angle, Form::staleStyle());
    for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
        setStyleIfChanged(l, QString::fromLatin1(StaleClockStyle));
}

// Fills the set-point boxes and gauges from the parameter table. The ranges come first because a
// spin box clips a value to the range it has at that moment: a wide position set into a 16-bit
// range would be cut.
void MainWindow1::readSetpoints()
{
    applyEntryRanges(); // the table just read or opened may type its rows otherwise
    const bool wholeAmps = Edition::current().currentSetpointWholeAmps;
    for (const gaugescale::SetpointGauge &s : gaugescale::setpointGauges) {
        QSpinBox *box = setpointSpinBox(s.kind);
        if (!box)
            continue; // a motor this panel does not have
        const long long value = decimalOf(tableValue(s.reg));
        box->setValue(int(value));
        // In whole amps the gauge drops the tenths, so a register value of 157 draws 15, while the
        // box still shows 157.
        if (wholeAmps && gaugescale::isCurrent(s.kind)) {
            if (Form *form = gauge(s.kind))
                form->setSetpoint(double(value / 10));
        } else {
            setGaugeSetpoint(s.kind, value);
        }
    }
    if (Edition::current().setpointsTakeSpeedLimit) {
        const QString limit = tableValue(Reg::SpeedLimit);
        // Reached only with a value in the table: an empty text would pass through decimalOf as 0
        // and show a speed limit of zero.
        if (!limit.isEmpty())
            showLimit(false, decimalOf(limit));
    }
    // Only the first character counts: "0001" lights the lamp, "1000" or an empty value puts it
    // out.
    setDiControlLamp(tableValue(Reg::StartMode).left(1) == QLatin1String("0"));
}

void MainWindow1::setDiControlLamp(bool on)
{
    if (m_dixDoxConfigDialog)
        m_dixDoxConfigDialog->setDiControlLamp(on);
}

void MainWindow1::changedOSC_DATA(int which, QString value)
{
    if (!m_oscSettingsView)
        return;
    // One register can carry several oscilloscope settings, so a single value may update more than
    // one control.
    for (const monitorstatus::OscSetting &setting :
         monitorstatus::oscSettings(which, value, m_OSC_ComBoxStringMap, true))
        m_oscSettingsView->showOscSetting(setting);
}

void MainWindow1::updateOSCValue()
{
    if (!m_oscSettingsView || !m_MainWindow)
        return;
    const ParameterTable &table = m_MainWindow->parameterTable();
    // The oscilloscope registers mirrored into the oscilloscope's settings, by `which`; a short
    // waveform word is padded as a written one is, so its digits keep their places.
    const QStringList &registers = table.tableRegisters().scopeMirror;
    // The count starts at 1 because `which` does, while the list starts at 0. The order of
    // scopeMirror therefore decides how each value is decoded, and moving an entry would send its
    // value to other settings.
    for (int which = 1; which <= registers.size(); ++which) {
        const QString value = table.valueText(registers.at(which - 1));
        for (const monitorstatus::OscSetting &setting :
             monitorstatus::oscSettings(which, value, m_OSC_ComBoxStringMap, true))
            m_oscSettingsView->showOscSetting(setting);
    }
}
