#pragma once
// What the drive link hands to the monitor and the dialogs the monitor owns: readings, set
// points, limits, the work mode, lamps, the start-up read and the busy guards. The monitor
// implements it; the drive link holds it, null when there is no monitor. Gauge kinds are
// those of gaugescale.h.

#include <QString>

class QWidget;

class MonitorLink
{
public:
    virtual ~MonitorLink() = default;

    // A gauge's reading, its set-point needle as the drive reports it, and one repaint once a
    // reply's values are all in (nothing when unchanged).
    virtual void showGaugeFeedback(int kind, double value, const QString &text) = 0;
    virtual void setGaugeNeedle(int kind, double value) = 0;
    virtual void repaintGauge(int kind) = 0;
    // The set-point needle from a register value, in the gauge's own unit.
    virtual void setGaugeSetpoint(int kind, long long registerValue) = 0;

    // A gauge's set-point field: open to entry or not; the drive's set value shown (left alone
    // when it shows it already); a value put in as the table holds it.
    virtual void setSetpointEnabled(int kind, bool enabled) = 0;
    virtual void showDriveSetpoint(int kind, int value) = 0;
    virtual void setSetpointValue(int kind, int value) = 0;
    // The left position set value's text field.
    virtual void showPositionSetText(const QString &text) = 0;
    // The decimal text last entered for a set-point kind; the echo check stores it.
    virtual QString setpointEntryText(int kind) const = 0;
    // Fields and needles from the table's set values.
    virtual void readSetpoints() = 0;
    // A rewrite field (1 throttle, 2 motor offset) and a limit (current or speed).
    virtual void setRewriteValue(int which, int value) = 0;
    virtual void showLimit(bool current, long long value) = 0;

    // The work mode as shown (a null text when no label shows it) and as the drive names it.
    virtual QString workModeText() const = 0;
    virtual void setWorkModeLabel(const QString &text) = 0;
    virtual int readWorkingModeBit() const = 0;
    virtual void setElectricalAngle(double degrees) = 0;
    virtual void setMechanicalAngle(double degrees) = 0;
    virtual void updateIoLamps() = 0;
    // The DI/DO dialog's DI-control lamp, set or cleared.
    virtual void setDiControlLamp(bool on) = 0;
    virtual void clearDiControlLamp() = 0;
    // The operation-mode dialog: the chosen mode confirmed; no mode current (link lost).
    virtual void showWorkModeApplied() = 0;
    virtual void clearWorkModeHighlight() = 0;

    // Busy guards: 0 free, else the guard's verdict after its box, shown over `asker`.
    virtual int checkTransferBusy(QWidget *asker) = 0;
    virtual int checkTableReadBusy(QWidget *asker) = 0;

    // The start-up table read: its state (2 while it is due or running), its panel shown,
    // its progress, and the panel's last word (closes a second later).
    virtual int startupReadState() const = 0;
    virtual void setStartupReadState(int state) = 0;
    virtual void showStartupReadPanel() = 0;
    virtual void setStartupReadRange(int maximum) = 0;
    virtual void setStartupReadProgress(int value) = 0;
    virtual void endStartupReadPanel(bool complete) = 0;

    // The monitor's notice panel with `text`, its left edge `leftOfCentre` pixels left of the
    // monitor's centre and `below` pixels under its top.
    virtual void showNotice(const QString &text, int leftOfCentre, int below) = 0;
    // USB was pulled: the shell may open it again.
    virtual void rearmUsbOpen() = 0;
};
