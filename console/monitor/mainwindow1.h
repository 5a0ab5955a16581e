#pragma once

// The monitor: the console's first window. It builds the table window (which also holds the
// drive link), the dialogs it opens, and offers the busy guards every window asks before it
// touches the drive.

#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QPalette>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

#include "busyguard.h"
#include "linkprofile.h"
#include "monitorlink.h"
#include "readoutfreshness.h"
#include "monitorupdate.h"
#include "monitorwrites.h"
#include "setpointentry.h"
#include "scopelink.h"
#include "scopesamples.h"

struct WriteOutcome;
class QAction;
class QCheckBox;
class QLCDNumber;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class Form;
class KnobBox;
class WheelBox;
class OscSettingsView;
class QTimer;
class QToolButton;
class MainMainWindow;
class MainWindow;
class operationModeDialog;
class DixDoxConfigDialog;
class AlarmMainWindow;
class InitReadTableWindow;
class InformationDialog;

namespace Ui {
class MainWindow1;
}

class MainWindow1 : public QMainWindow, public MonitorLink, public ScopeLink
{
    Q_OBJECT

public:
    MainWindow1(MainMainWindow *shell, QString tableFile);
    ~MainWindow1() override;

    // Busy guards: 0 free, else a BusyCheckResult after the refusal box was closed.
    int checkLinkBusy(QWidget *window);
    int checkTransferBusy(QWidget *window) override;
    int checkTableTransferBusy(QWidget *window);
    int checkTableReadBusy(QWidget *window) override;
    // The link state the guards read, from the table window and this window.
    LinkBusyState busyState() const;

    // Services for other windows.
    void showSubWindow(int mode, QWidget *w);
    void showStationTitle(QString address, int mode);
    void armStartupRead();
    void setWorkModeLabel(const QString &text) override;
    void rearmUsbOpen() override;
    void setRewriteValue(int which, int value) override;
    QRect shellGeometry() const;
    static QString toBinary16(int value);
    void closeLinkWindow();
    void resizeWizardSubWindow(int mode);

    // Readers the link's reply handlers call after they stored values in the table.
    void updateIoLamps() override;
    void forwardCommandBits();
    int readWorkingModeBit() const override;
    void setElectricalAngle(double degrees) override;
    void setMechanicalAngle(double degrees) override;
    void readSetpoints() override;
    // The link is lost: every live readout (gauges, temperatures, lamps, codes, angles, the
    // work mode) is greyed, each until the next reply brings its value.
    void markReadoutsStale();
    // Mirrors one written oscilloscope register (1 10D0, 2 10D1, 3 10D2, 4 10D3, 5..8 the
    // channel contents) into the oscilloscope's settings; updateOSCValue fills them all from
    // the table.
    void changedOSC_DATA(int which, QString value);
    void updateOSCValue() override;
    // Where the oscilloscope settings are shown; none until the oscilloscope window offers it.
    void setOscSettingsView(OscSettingsView *view) { m_oscSettingsView = view; }
    // The gauge of a kind (0 voltage, 1/6 current, 2/7 speed, 3/8 position) and its
    // set-point spin box; null for other kinds.
    Form *gauge(int kind) const;
    QSpinBox *setpointSpinBox(int kind) const;
    // The set-point needle from a register value, in the gauge's own unit.
    void setGaugeSetpoint(int kind, long long registerValue) override;
    // A limit register's value (106B current in 0.1 A, 108F speed) in its spin box and as
    // the scale of both gauges of its kind.
    void showLimit(bool current, long long value) override;
    // The DI/DO dialog's DI-control lamp.
    void setDiControlLamp(bool on) override;

    // The rest of what the drive link hands over (mainwindow1_link.cpp).
    void showGaugeFeedback(int kind, double value, const QString &text) override;
    void setGaugeNeedle(int kind, double value) override;
    void repaintGauge(int kind) override;
    void setSetpointEnabled(int kind, bool enabled) override;
    void showDriveSetpoint(int kind, int value) override;
    void setSetpointValue(int kind, int value) override;
    void showPositionSetText(const QString &text) override;
    QString setpointEntryText(int kind) const override;
    QString workModeText() const override;
    void clearDiControlLamp() override;
    void showWorkModeApplied() override;
    void clearWorkModeHighlight() override;
    int startupReadState() const override;
    void setStartupReadState(int state) override;
    void showStartupReadPanel() override;
    void setStartupReadRange(int maximum) override;
    void setStartupReadProgress(int value) override;
    void endStartupReadPanel(bool complete) override;
    void showNotice(const QString &text, int leftOfCentre, int below) override;
    ScopeSamples &scopeSampleBuffers() override;

    // Colours a status or fault lamp through its own palette.
    void setLampColour(QPushButton *lamp, const QColor &colour);

    Ui::MainWindow1 *ui = nullptr;
    MainMainWindow *m_MainMainWindow = nullptr;
    MainWindow *m_MainWindow = nullptr;
    operationModeDialog *m_operationModeDialog = nullptr;
    DixDoxConfigDialog *m_dixDoxConfigDialog = nullptr;
    InitReadTableWindow *m_initReadTableWindow = nullptr;
    InformationDialog *m_informationDialog = nullptr;
    // 2 from construction until the start-up table read has ended, stopped or failed to start.
    int m_startupReadState = 0;

    QTimer *m_runTimeTimer = nullptr;
    QTimer *m_setOkTimer = nullptr;
    QTimer *m_rewriteTitleTimer = nullptr;
    QTimer *m_titleRestoreTimer = nullptr;
    int m_runHours = 0;
    int m_runMinutes = 0;
    int m_runSeconds = 0;
    int m_runTenths = 0;

    QMap<int, QString> m_lampStyleMap;
    QMap<int, QLabel *> m_ioLampMap;
    QMap<QString, QString> m_OSC_ComBoxStringMap;
    QMap<QPushButton *, QPalette> m_lampPalettes;
    QLabel *m_workModeCaption = nullptr;
    QLabel *m_workModeLabel = nullptr;
    QString m_workModeLiveStyle;
    bool m_linkWasUp = false; // a good link was reported since construction
    QLabel *m_statusLabel = nullptr;
    // Set-point confirmations of the gauge panel; hidden by set_time2.
    QVector<QLabel *> m_setOkLabels;

    QAction *m_openMainAction = nullptr;
    QAction *m_openParaTableAction = nullptr;
    QAction *m_openReadOnlyParaTableAction = nullptr;
    QAction *m_openOscAction = nullptr;
    QAction *m_openAlarmAction = nullptr;
    QAction *m_openTongxinAction = nullptr;
    QAction *m_exitApplicationAction = nullptr;

    // Drawn title strip: built, then hidden; the MDI sub-window frames the monitor.
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_minButton = nullptr;
    QToolButton *m_maxButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QIcon m_restoreIcon;
    QIcon m_maximizeIcon;
    bool m_isMaximized = false;

    // Gauge panel.
    Form *m_form0 = nullptr;
    Form *m_form1 = nullptr;
    Form *m_form2 = nullptr;
    Form *m_form3 = nullptr;
    Form *m_form6 = nullptr;
    Form *m_form7 = nullptr;
    Form *m_form8 = nullptr;
    QSpinBox *m_spinBox1 = nullptr; // left current set-point
    QSpinBox *m_spinBox2 = nullptr; // left speed
    QSpinBox *m_spinBox3 = nullptr; // left position
    QSpinBox *m_spinBox4 = nullptr; // right current
    QSpinBox *m_spinBox5 = nullptr; // right speed
    QSpinBox *m_spinBox6 = nullptr; // right position
    QSpinBox *m_CurrentMaxOutputSpinBox = nullptr;
    QSpinBox *m_SpeedLimitSpinBox = nullptr;
    QLineEdit *m_positionSetLineEdit = nullptr;
    QLineEdit *m_voltageLineEdit = nullptr;
    QMap<int, QLabel *> m_angleValueLabels;
    KnobBox *m_knobBox0 = nullptr;
    KnobBox *m_knobBox1 = nullptr;
    KnobBox *m_knobBox2 = nullptr;
    KnobBox *m_knobBox3 = nullptr;
    KnobBox *m_knobBox4 = nullptr; // electrical angle
    KnobBox *m_knobBox5 = nullptr; // mechanical angle
    KnobBox *m_knobBox6 = nullptr;
    KnobBox *m_knobBox7 = nullptr;
    KnobBox *m_knobBox8 = nullptr;
    WheelBox *m_wheelBox0 = nullptr; // motor temperature
    WheelBox *m_wheelBox1 = nullptr; // drive temperature
    QLabel *m_setpointLabel1 = nullptr;
    QLabel *m_setpointLabel2 = nullptr;
    QLabel *m_setpointLabel3 = nullptr;
    QLabel *m_setpointLabel4 = nullptr;
    QLabel *m_setpointLabel5 = nullptr;
    QLabel *m_setpointLabel6 = nullptr;
    QLabel *m_setOkLabel1 = nullptr;
    QLabel *m_setOkLabel2 = nullptr;
    QLabel *m_setOkLabel3 = nullptr;
    QLabel *m_setOkLabel4 = nullptr;
    QLabel *m_setOkLabel5 = nullptr;
    QLabel *m_setOkLabel6 = nullptr;
    QLabel *m_voltageLabel = nullptr;
    QLabel *m_electricalAngleLabel = nullptr;
    QLabel *m_electricalAngleValueLabel = nullptr;
    QLabel *m_mechanicalAngleLabel = nullptr;
    QLabel *m_mechanicalAngleValueLabel = nullptr;
    // Set-point rows of the one-motor panel: a line edit each (hidden, taken on Enter after a
    // range check) and a disabled check box; null where the form has none.
    QLineEdit *m_currentSetpointEdit = nullptr;
    QLineEdit *m_speedSetpointEdit = nullptr;
    QLineEdit *m_positionSetpointEdit = nullptr;
    QCheckBox *m_checkBox1 = nullptr;
    QCheckBox *m_checkBox2 = nullptr;
    QCheckBox *m_checkBox3 = nullptr;
    // The decimal text last entered for each set-point (by gauge kind), from which the write
    // was built; the set-point echo checks copy it into the table.
    QMap<int, QString> m_setpointEntryText;

    // Set-point entry (mainwindow1_entry.cpp).
    QString decimalToHexByType(QString type, QString text);
    // Each entry box's range from its register's type; again after a table is read or opened.
    void applyEntryRanges();
    // The write of set-point kind 1 to 6 with the entered decimal text, as a pending command of
    // the table window's command timer; the caller has passed the busy guard.
    void requestSetpointWrite(int kind, const QString &text);
    // Entry writes handed to the link whose outcome the write ledger has not told yet, by
    // their ledger id.
    QMap<int, monitorwrites::Write> m_awaitedWrites;

    // Oscilloscope sample buffers (console/monitor/mainwindow1_scope.cpp): the CAN stream's
    // vectors, factors, recording length and pause flag, and the test-data read's points.
    ScopeSamples m_scopeSamples;
    int m_oscSignalCount = 0;
    QVector<QPointF> m_oscPoints1, m_oscPoints2, m_oscPoints3, m_oscPoints4, m_oscPoints5, m_oscPoints6;
    QVector<QPointF> m_oscLastPoints1, m_oscLastPoints2, m_oscLastPoints3, m_oscLastPoints4;
    void forwardScopeSamples(int channel, QVector<QPointF> points);
    bool isScopeChannelSet(int channel) override;
    // Replots at once, or once when 20 ms have passed since the last replot.
    void replotScope();
    // Hands the six channels to the oscilloscope; at most once per 20 ms unless the buffers
    // are about to be emptied.
    void handScopeSamplesOver(bool beforeClear) override;
    void clearScopeSamples() override;
    void setScopeReadButtonText(int which) override;
    void updateScopeReadProgress(int step) override;
    void syncCurveTestCheckBox(int state);
    // Hand-overs and replots done (for the benchmarks and tests).
    int m_scopeHandOvers = 0;
    int m_scopeReplots = 0;

signals:
    void emitSignal(int t_flag);
    void emitSignal_to_wheelBox(double value);
    void emitSignal2(int t_flag1, int t_flag2, int t_flag3);
    void emitSignal_to_dixDoxConfig(QString t_str1, QString t_str2);

public slots:
    void recSignal(int t_flag);
    void recSignals(monitorupdate::Actions t_updates);
    void recSignal2(int t_flag);
    void recSignal_DI_DO(int t_flag1, QString t_data, QString t_strFlag);

    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_36_clicked();
    void on_pushButton_37_clicked();
    void on_pushButton_38_clicked();
    // Enter in a set-point row's line edit: a number inside the row's range goes to its dial.
    void lineEdit1ReturnPressed();
    void lineEdit2ReturnPressed();
    void lineEdit3ReturnPressed();

    void m_exitApplicationClicked();
    void m_openMainClicked();
    void m_openParaTableClicked();
    void m_openAlarmMainWindowClicked();
    void m_openTongxinMainWindowClicked();
    void m_openOsc_mainClicked();
    void m_openReadOnlyParaTableMainWindowClicked();

public:
    // The rewrite boxes' check boxes, where the form has them (connected by that edition, so
    // that the other form's auto-connection finds no slot without its widget): ticked, the box
    // takes entries and the poll no longer overwrites it.
    void on_checkBox_clicked(bool checked);
    void on_checkBox_2_clicked(bool checked);

public slots:
    void showSmall();
    void showMaxRestore();
    void set_time1();
    void set_time2();
    void set_time3();
    void set_time4();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Defined by each edition, beside its form.
    // Regions, styles and the gauge panel, early in construction; the work-mode labels, the
    // maker's panel and the window size at its end.
    void layOutEditionForm();
    void finishEditionForm();
    void buildGaugePanel();
    void buildAngleDials();
    void buildTemperatureCell();
    // Group boxes whose left-button presses are swallowed.
    QList<QWidget *> filteredGroups() const;
    // Lamps coloured through their palette, and the code displays.
    QList<QPushButton *> paletteLamps() const;
    QList<QLCDNumber *> codeDisplays() const;
    // A fault group's display and lamps in bit order (group 0 the first motor or the drive).
    QLCDNumber *faultDisplay(int group) const;
    QVector<QPushButton *> faultLamps(int group) const;
    // A rewrite box (1 or 2), null where the form has none, and the outcome of its write.
    QSpinBox *rewriteBox(int which) const;
    void showRewriteOutcome(const QString &outcome);

    // Applies one update of recSignals.
    void applyUpdate(const monitorupdate::Action &action);
    void showStatusWord(const QString &text);
    void showFaultWord(int group, const QString &text);
    void showTemperature(QLineEdit *edit, WheelBox *wheel, const QString &text, double value);
    void showAngle(QLabel *label, double degrees);
    // Greys the command buttons whose command the drive link does not carry.
    void greyUncarriedCommands();
    // A set-point row's Enter: refuses a value outside [low, high] with `message`.
    void enterSetpointText(QLineEdit *edit, long long low, long long high, const QString &message, int kind);
    // Shows a message for each set-point register the table lacks.
    void reportMissingSetpoints();
    AlarmMainWindow *alarmWindow() const;
    // Sets a style sheet only when it differs, so an unchanged poll repaints nothing.
    static void setStyleIfChanged(QWidget *w, const QString &style);
    void setLampsFromDigits(const QString &text, const QVector<int> &digitPositions,
                            const QVector<QPushButton *> &lamps, int redBit);
    QString tableValue(linkprofile::Reg role) const;
    void buildTitleBar();
    void createMenuActions();
    void initMonitorTimers();
    void connectMainWindowSignals();
    void styleCommandArea();
    void createStatusBar();
    int refuse(const BusyVerdict &verdict, QWidget *window);
    // Starts the command timer for a pending command, after stopping the poll.
    void startCommandTimer(int command);

    // Entry boxes and their writes (mainwindow1_entry.cpp).
    void initEntryWrites();
    // The box's monitorwrites field (set-point kinds 1 to 6, then limits and rewrites); 0 none.
    int entryField(QSpinBox *box) const;
    // Enter in an entry box; true when the key is consumed.
    bool enterValue(QSpinBox *box);
    // A limit or rewrite value, checked already, as a prepared single write.
    void enterSingleWrite(int field, long long value);
    void warnEntry(const QString &message);
    // The register a box writes, and the data type its entries are checked against: the
    // table's, where it has the box's width, else the box's own.
    QString entryAddress(int field) const;
    QString entryDataType(int field) const;
    void sendSingleWrite(int field, const QString &address, long long value, const QString &cell);
    QString tableCellText(const QString &address, long long value) const;
    void awaitWrite(int field, const QByteArray &frame, const QString &address, const QString &tableText,
                    long long value);
    // A register the link read back after losing its write: its box and gauge show it.
    void showReadBack(const QString &address, const QString &hex);
    // The ledger told how an entry write ended: confirmed, or refused at its limit, lost or
    // of unknown fate.
    void takeWriteOutcome(const WriteOutcome &outcome);
    void failAwaitedWrites();
    void finishWrite(const monitorwrites::Write &write, bool confirmed);
    // A set-point the monitor refused or the drive did not take: its box shows the drive's set
    // value, now and as the drive reports it, until the user types into it again.
    void showDriveValueInstead(int gaugeKind);
    // The drive's set values by gauge kind, as last read or confirmed.
    QMap<int, long long> m_driveSetpoints;
    QSet<int> m_setpointsShowingDrive;
    // Entry boxes the user has typed into and not yet entered or left: a value read back from
    // the drive does not overwrite what they are typing.
    QSet<const QSpinBox *> m_entriesBeingTyped;
    void setGaugeLimit(bool current, long long value);
    // Register 101C's work mode and direction as the table shows them.
    setpointentry::WorkModeChoice tableWorkMode() const;

    OscSettingsView *m_oscSettingsView = nullptr;
    class OSC_MAIN *scopeWindow() const;
    void doScopeHandOver();
    void doScopeReplot();
    QElapsedTimer m_scopeHandOverClock;
    QElapsedTimer m_scopeReplotClock;
    QTimer *m_scopeHandOverTimer = nullptr;
    QTimer *m_scopeReplotTimer = nullptr;

public:
    // Live readouts the poll refreshes, by key: the gauges' kinds, the angle labels' kinds,
    // the two temperatures, the status word (its code, lamps, run bar and clock), each fault
    // word (code and lamps, by group) and the DI/DO lamps.
    enum ReadoutKey {
        DriveTemperatureReadout = 100,
        MotorTemperatureReadout = 101,
        StatusWordReadout = 102,
        IoLampsReadout = 103,
        FaultWordReadout = 110, // + group
    };
    // Fires when the next live readout misses its refreshes; it is greyed then.
    QTimer *m_staleTimer = nullptr;
    ReadoutFreshness m_freshness;
    // Whether the link lamp says the drive answers late: a readout missed its refreshes while
    // the poll kept asking.
    bool driveAnswersLate() const { return !m_lateReadouts.isEmpty(); }

private:
    void noteFresh(int key);
    void armStaleTimer();
    void greyStaleReadouts();
    void greyReadout(int key);
    void greyStatusWord();
    void greyFaultWord(int group);
    void greyIoLamps();
    // The link lamp and its text: lost, up, or up with a drive that answers late.
    void showLinkLamp();
    QElapsedTimer m_freshClock;
    // Since the poll last ticked with the link up; invalid while it is lost.
    QElapsedTimer m_pollTick;
    QSet<int> m_lateReadouts;
};
