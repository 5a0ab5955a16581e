/*
 * Keeps a list of calls in the order they arrive, so a test can compare the whole sequence with
 * the one it expects. Methods that ask the window something return fixed neutral answers and leave
 * no entry. The exception to the fixed answers is the start-up read state, which a test can preset
 * and the code under test can change through its setter.
 */
#pragma once
// Stand-ins for the windows behind the link's interfaces: each call is logged as a short
// text ("feedback 3", "live 10", "workMode", ...), so that a test sees what the reply handlers
// handed over without any window.

#include "monitorlink.h"
#include "wizardlink.h"

#include <QStringList>

class RecordingMonitor : public MonitorLink
{
public:
    QStringList calls;
    int startupState = 0;

    // Only the gauge kind reaches the log here and in the setters below; the value and text are
    // dropped, so `feedback 3` says which gauge was fed but not with what.
    void showGaugeFeedback(int kind, double, const QString &) override { log("feedback", kind); }
    void setGaugeNeedle(int kind, double) override { log("needle", kind); }
    void repaintGauge(int kind) override { log("repaint", kind); }
    void setGaugeSetpoint(int kind, long long) override { log("setpoint", kind); }
    // The flag picks the word: kind 2 gives `enable 2` when on and `disable 2` when off.
    void setSetpointEnabled(int kind, bool on) override { log(on ? "enable" : "disable", kind); }
    void showDriveSetpoint(int kind, int) override { log("driveSetpoint", kind); }
    void setSetpointValue(int kind, int) override { log("setpointValue", kind); }
    void showPositionSetText(const QString &) override { calls << QStringLiteral("positionText"); }
    QString setpointEntryText(int) const override { return QString(); }
    void readSetpoints() override { calls << QStringLiteral("readSetpoints"); }
    void setRewriteValue(int which, int) override { log("rewrite", which); }
    // The number logged is which limit was meant, 1 for the current limit and 0 otherwise, not the
    // limit's value.
    void showLimit(bool current, long long) override { log("limit", current ? 1 : 0); }
    QString workModeText() const override { return QString(); }
    void setWorkModeLabel(const QString &) override { calls << QStringLiteral("workMode"); }
    int readWorkingModeBit() const override { return 0; }
    void setElectricalAngle(double) override { calls << QStringLiteral("electricalAngle"); }
    void setMechanicalAngle(double) override { calls << QStringLiteral("mechanicalAngle"); }
    void updateIoLamps() override { calls << QStringLiteral("ioLamps"); }
    // On and off leave the same entry.
    void setDiControlLamp(bool) override { calls << QStringLiteral("diLamp"); }
    void clearDiControlLamp() override { calls << QStringLiteral("diLampOff"); }
    void showWorkModeApplied() override { calls << QStringLiteral("workModeApplied"); }
    void clearWorkModeHighlight() override { calls << QStringLiteral("workModeCleared"); }
    // Zero from both busy checks, whatever the table or a transfer is doing.
    int checkTransferBusy(QWidget *) override { return 0; }
    int checkTableReadBusy(QWidget *) override { return 0; }
    int startupReadState() const override { return startupState; }
    void setStartupReadState(int state) override
    {
        // Stored as well as logged, so the next startupReadState() returns what was set last.
        startupState = state;
        log("startupState", state);
    }
    void showStartupReadPanel() override { calls << QStringLiteral("startupPanel"); }
    void setStartupReadRange(int) override { calls << QStringLiteral("startupRange"); }
    void setStartupReadProgress(int) override { calls << QStringLiteral("startupProgress"); }
    void endStartupReadPanel(bool) override { calls << QStringLiteral("startupEnd"); }
    void showNotice(const QString &text, int leftOfCentre, int below) override
    {
        // Text first, then the two offsets in parameter order.
        calls << QStringLiteral("notice %1 %2 %3").arg(text).arg(leftOfCentre).arg(below);
    }
    void rearmUsbOpen() override { calls << QStringLiteral("usbRearm"); }

private:
    // The number is always written, so an entry for kind 0 reads `needle 0`.
    void log(const char *what, int n) { calls << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(n); }
};

class RecordingWizard : public WizardLink
{
public:
    QStringList calls;

    void showLiveValue(int kind, const QString &) override { calls << QStringLiteral("live %1").arg(kind); }
    void showSavedNotice() override { calls << QStringLiteral("savedNotice"); }
};
