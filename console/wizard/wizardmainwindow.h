#pragma once
// The setup wizard: leads a technician page by page through the first set-up of the drive's
// motors. It never talks to the drive itself: it reads the parameter table, writes fields as
// table writes and sends commands through the owning MainWindow.

#include <QElapsedTimer>
#include <QAbstractSpinBox>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <functional>

#include "wizard1dialog.h"
#include "wizardlink.h"
#include "wizardregisters.h"
#include "wizardtestdialog.h"

namespace wizardreg {
// The wizard keeps sets of registers by role.
inline uint qHash(Field field, uint seed = 0) noexcept { return ::qHash(int(field), seed); }
} // namespace wizardreg

struct WriteOutcome;
class MainWindow;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class WizardMainWindow;
}

class WizardMainWindow : public QMainWindow, public WizardLink
{
    Q_OBJECT

public:
    explicit WizardMainWindow(MainWindow *owner);
    ~WizardMainWindow() override;

    void showWizardStartPage();
    void resetWizard();
    // 0 narrow layout, 1 wide layout, 2 the saved notice.
    void dockWizardMonitor(int mode);
    void showLiveValue(int kind, const QString &text) override;
    void showSavedNotice() override { dockWizardMonitor(2); }
    // The latest value of `kind` passed while the wizard ran, also of a kind no page shows.
    QString liveValue(int kind) const { return m_liveValues.value(kind).text; }
    // How long a live value counts as the drive's present one: a few poll cycles.
    qint64 m_liveFreshMs = 5000;

    void loadWizardMotorPage();
    void loadAllWizardValues();

    // The change flag of an editable field (comboBox and comboBox_2 share one).
    bool isChanged(const QObject *field) const;

    // Opening reads the wizard's registers from the drive before step 1 takes input; off,
    // the parameter table is taken as the drive's (as for a table read at start-up).
    bool m_readsDriveOnOpen = true;
    // How long the read on opening may take before the fields fall back on the table.
    int m_driveReadGiveUpMs = 20000;
    // The opening read has come in, or none was asked for.
    bool driveValuesRead() const { return m_driveReadsAwaited.isEmpty(); }
    // No enable switch awaits the drive's echo and no step waits for the motor off.
    bool enableSettled() const { return m_awaitedEnable.step < 0 && !m_afterOff; }

    MainWindow *m_owner = nullptr;
    Wizard1Dialog *m_wizard1Dialog = nullptr;
    WizardTestDialog *m_wizardTestDialog = nullptr;
    QMap<QString, QString> m_workModeTexts;
    QMap<QString, QString> m_speedSourceTexts;
    QMap<QString, QString> m_currentSourceTexts;
    QMap<QString, QString> m_positionSourceTexts;
    Ui::WizardMainWindow *ui;

public slots:
    // Start, steps 1 to 3.
    void on_pushButton_11_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_12_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_8_clicked();
    void on_pushButton_7_clicked();
    void on_pushButton_9_clicked();
    // Step 4: current-loop test.
    void on_pushButton_14_clicked();
    void on_pushButton_13_clicked();
    void on_pushButton_15_clicked();
    void on_pushButton_17_clicked();
    void on_pushButton_18_clicked();
    void on_pushButton_19_clicked();
    // Step 5: electrical-angle zeroing.
    void on_pushButton_21_clicked();
    void on_pushButton_20_clicked();
    void on_pushButton_22_clicked();
    void on_pushButton_24_clicked();
    void on_pushButton_26_clicked();
    // Step 6: speed-loop trial.
    void on_pushButton_38_clicked();
    void on_pushButton_37_clicked();
    void on_pushButton_39_clicked();
    void on_pushButton_41_clicked();
    void on_pushButton_49_clicked();
    void on_pushButton_42_clicked();
    // Step 7, application parameters and the loop pages.
    void on_pushButton_72_clicked();
    void on_pushButton_73_clicked();
    void on_pushButton_71_clicked();
    void on_pushButton_54_clicked();
    void on_pushButton_57_clicked();
    void on_pushButton_56_clicked();
    void on_pushButton_55_clicked();
    void on_pushButton_63_clicked();
    void on_pushButton_61_clicked();
    void on_pushButton_62_clicked();
    void on_pushButton_67_clicked();
    void on_pushButton_68_clicked();
    void on_pushButton_70_clicked();
    void on_pushButton_65_clicked();
    void on_pushButton_66_clicked();
    void on_pushButton_69_clicked();
    // Confirmation and save.
    void on_pushButton_52_clicked();
    void on_pushButton_48_clicked();
    void on_pushButton_53_clicked();
    void on_pushButton_30_clicked();
    void on_pushButton_25_clicked();
    void on_pushButton_28_clicked();

    // Change flags.
    void on_spinBox_valueChanged(int);
    void on_spinBox_2_valueChanged(int);
    void on_spinBox_14_valueChanged(const QString &);
    void on_spinBox_15_valueChanged(const QString &);
    void on_spinBox_16_valueChanged(const QString &);
    void on_comboBox_currentIndexChanged(int);
    void on_comboBox_2_currentIndexChanged(int);
    void on_doubleSpinBox_6_valueChanged(double);
    void on_doubleSpinBox_3_valueChanged(double);
    void on_doubleSpinBox_4_valueChanged(double);
    void on_spinBox_17_valueChanged(const QString &);
    void on_spinBox_5_valueChanged(const QString &);
    void on_spinBox_4_valueChanged(const QString &);
    void on_doubleSpinBox_7_valueChanged(double);
    void on_spinBox_9_valueChanged(const QString &);
    void on_comboBox_8_currentTextChanged(const QString &);
    void on_comboBox_7_currentTextChanged(const QString &);
    void on_comboBox_11_currentTextChanged(const QString &);
    void on_spinBox_26_valueChanged(const QString &);
    void on_spinBox_27_editingFinished();
    void on_comboBox_12_currentTextChanged(const QString &);
    void on_spinBox_29_valueChanged(const QString &);
    void on_spinBox_28_valueChanged(const QString &);
    void on_spinBox_30_valueChanged(const QString &);

public:
    // The two-motor form's right-motor widgets, connected beside that form.
    void on_pushButton_27_clicked();
    void on_pushButton_29_clicked();
    void on_pushButton_76_clicked();
    void on_pushButton_75_clicked();
    void on_pushButton_77_clicked();
    void on_spinBox_13_valueChanged(const QString &);
    void on_spinBox_31_valueChanged(const QString &);
    void on_spinBox_32_valueChanged(const QString &);
    void on_spinBox_33_valueChanged(const QString &);
    void on_spinBox_34_valueChanged(const QString &);
    void on_doubleSpinBox_11_valueChanged(const QString &);
    void on_spinBox_12_valueChanged(const QString &);

    // The one-motor form's run pages behind its trial buttons, connected beside that form.
    void on_pushButton_58_clicked();
    void on_pushButton_35_clicked();
    void on_pushButton_36_clicked();
    void on_pushButton_31_clicked();
    void on_pushButton_32_clicked();
    void on_pushButton_33_clicked();
    void on_pushButton_34_clicked();
    void on_doubleSpinBox_8_valueChanged(double);
    void on_pushButton_60_clicked();
    void on_pushButton_47_clicked();
    void on_pushButton_50_clicked();
    void on_pushButton_51_clicked();
    void on_pushButton_43_clicked();
    void on_pushButton_44_clicked();
    void on_pushButton_45_clicked();
    void on_pushButton_46_clicked();
    void on_spinBox_10_valueChanged(const QString &);
    void on_spinBox_11_valueChanged(const QString &);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    using Field = wizardreg::Field;

    // runWizardCommand's codes.
    enum WizardCommand { EnableOff = 0, EnableOn = 1, CurrentLoopTestMode = 2, ApplyWorkMode = 3,
                         AngleZeroingMode = 4, CurrentLoopMode = 5, SpeedLoopMode = 6, PositionLoopMode = 7 };
    // The pages whose enable switch runs the motor.
    enum TestPageId { CurrentTestPage = 4, AngleZeroingPage = 5, SpeedTrialPage = 6, CurrentRunPage,
                      PositionRunPage };
    // The enable switch of a test page, the buttons that leave the page while the motor runs,
    // the check buttons that work only while it runs, the work mode the switch selects first
    // and the set-value sources that mode takes from the host.
    struct TestPage
    {
        QPushButton *toggle = nullptr;
        QList<QPushButton *> navigation;
        QList<QPushButton *> checks;
        WizardCommand workMode = EnableOff;
        QList<Field> hostSources;
    };
    // A motor field of step 1 and its copy on the confirmation page.
    struct MotorField
    {
        QSpinBox *edit;
        QSpinBox *confirm;
        Field field;
    };
    // What the form of the running edition has: its pages, its motors' fields, its live
    // read-outs by kind and the buttons it never shows.
    struct EditionForm
    {
        QList<QGroupBox *> pages;
        QVector<MotorField> motorFields;
        QVector<QPair<QDoubleSpinBox *, Field>> testCurrents;
        QVector<QPair<QSpinBox *, Field>> trialSpeeds;
        QMap<int, QList<QLineEdit *>> readOuts;
        QMap<int, TestPage> testPages; // by TestPageId
        QList<QPushButton *> hiddenButtons;
        QList<QPushButton *> disabledButtons;
        int wideWidth = 0; // the confirmation page's window width
    };
    // Defined by each edition, beside its form; it also connects the widgets only that form has.
    EditionForm buildEditionForm();

    void buildCodeTextMaps();
    // Page moves: hide the shown page, show `page` at (10, 10) in its layout.
    void showPage(QGroupBox *page);
    QGroupBox *currentPage() const;
    void cancelWizard();
    bool guardRefuses();
    // `leave` runs at once when no test page drives the motor; otherwise once the drive has
    // confirmed the motor off (switched off here first, also when its enable is on its way).
    void afterMotorOff(std::function<void()> leave);

    // ---- the drive's own values ----
    // The opening read: each register's value before this run, then the enable goes off.
    void takeDriveRead(const QString &address, const QString &hex);
    void finishDriveRead();
    void sendOpeningEnableOff();
    // The drive's value, as far as this run knows it, in the form heldText gives.
    QString driveText(Field field) const { return m_driveValues.value(field, heldText(field)); }
    // Before the run first writes a register: what to put back on a cancel.
    void noteRunOriginal(Field field);

    // Parameter-table access by role. A register missing from the table reads as absent.
    bool hasRegister(Field field) const;
    QString tableText(Field field) const;
    long long tableNumber(Field field) const;
    // The register's word as the drive holds it, from a row shown in hexadecimal.
    quint32 registerWord(Field field) const;
    // Writes `text` to the register as a table write sent at once; false when nothing went
    // out (on USB and USB-SPI: when the drive did not echo it), and then the table keeps its
    // old text. Through the hub the echo comes later: a write refused or lost then gives the
    // table its old text back and sets the change flag of `flagKey` again.
    // A test write first keeps what the register held, to be put back when the wizard ends.
    enum WriteKind { UserWrite, TestWrite, RestoreWrite };
    bool writeRegister(Field field, const QString &text, QObject *flagKey = nullptr,
                       WriteKind kind = UserWrite);
    // The link's outcome of a write: the wizard's own, or the enable command's.
    void takeWriteOutcome(const WriteOutcome &outcome);
    // Writes the field when its flag is set; the flag is cleared only when the write went out,
    // and set again when the drive refuses it or never answers.
    void writeFlagged(QObject *flagKey, Field field, const QString &text, WriteKind kind = UserWrite);
    void writeSpin(QSpinBox *box, Field field);
    // The drive's echo confirmed a write: the monitor shows a set value whoever wrote it, and
    // a value the user set is the one kept when the wizard ends.
    void writeConfirmed(Field field, const QString &text, WriteKind kind);

    // What the drive held before the test pages first wrote a register, in the row's own form.
    void keepHeldValue(Field field);
    QString heldText(Field field) const;
    // The value a register keeps once the wizard ends: the one held before the tests, if any.
    QString keptText(Field field) const { return m_keptValues.value(field, tableText(field)); }
    // Leaving the wizard: the work mode and the set values the tests wrote go back; the EEPROM
    // save, when asked for, follows only once the drive has confirmed them all.
    void restoreTestWrites(bool thenSave);
    // Cancel: every register this run wrote goes back to the drive's value before the run.
    void restoreWholeRun();
    void putBack(const QMap<Field, QString> &values, const QSet<Field> &fromTable, bool thenSave);
    void finishRestore();
    // The enable switch follows the drive's echo of the enable command: on when the drive now
    // holds the enable word; without it, as the table shows the start mode.
    void followEnableEcho();
    void followEnableEcho(bool on);
    // A change by the user; a field that showed a drive value out of its range now holds the
    // user's own.
    void setChanged(QObject *field)
    {
        if (m_loading)
            return;
        m_changed[field] = true;
        if (auto *box = qobject_cast<QAbstractSpinBox *>(field))
            clearOutOfRange(box);
    }
    void showOutOfRange(QAbstractSpinBox *box, const QString &driveText);
    void clearOutOfRange(QAbstractSpinBox *box);

    void setSpin(Field field, class QSpinBox *box);
    void setTenths(Field field, class QDoubleSpinBox *box);
    void selectCode(QComboBox *box, const QMap<QString, QString> &texts, const QString &code);
    void loadFeedbackType(QComboBox *encoder, QComboBox *motor);

    // The monitor's enable commands and the operation-mode dialog's work modes, each sent at once.
    void sendWorkMode(int wizardCommand);
    void sendEnable(bool on);
    void sendStoredCommand();
    TestPage testPage(int step) const { return m_form.testPages.value(step); }
    void prepareTestPage(int step);
    void toggleTestPage(int step);
    // Puts the set value of `source` (current, speed or position) on the host's reference.
    bool takeFromHost(Field source);
    void setTestRunning(const TestPage &page, bool running);

    // The check-run frame: false when the enable is off (the dialog then shows only that).
    bool beginCheckRun();
    void endCheckRun();
    void checkCurrentLoop(QLineEdit *fault, QLineEdit *speed, QLineEdit *current, Field poles,
                          Field setCurrent);
    void checkAngleZeroing(QLineEdit *fault, QLineEdit *current);
    void checkSpeedTrial(QLineEdit *fault, class QSpinBox *setSpeed, QLineEdit *speed);
    // Whether the read-out holds a value the poll gave within the last moments; when not, the
    // check run says so and judges nothing.
    bool freshReadOut(const QLineEdit *edit) const;
    bool readOutsFresh(const QList<const QLineEdit *> &edits);
    void applySetpoint(QObject *field, Field register_, const QString &text);

    QMap<const QObject *, bool> m_changed;
    // Writes handed to the hub whose echo has not come yet, oldest first.
    struct AwaitedWrite
    {
        int id = 0; // the write ledger's record of it
        QString address;
        QByteArray frame;
        QObject *flagKey = nullptr;
        QString before;  // the table text before the write
        QString written; // the table text the write put in
        Field field = Field::FeedbackType;
        WriteKind kind = UserWrite;
    };
    QList<AwaitedWrite> m_awaitedWrites;
    // The drive kept its value of `write`: refused at the limit, lost or of unknown fate.
    void takeBackWrite(const AwaitedWrite &write);
    EditionForm m_form;
    struct LiveValue
    {
        QString text;
        QElapsedTimer received;
    };
    QMap<int, LiveValue> m_liveValues;

    QSet<const QAbstractSpinBox *> m_typingWatched;
    QMap<Field, QString> m_keptValues;
    int m_restoresAwaited = 0;
    bool m_restoredAny = false;
    bool m_saveAfterRestore = false;
    QStringList m_restoreFailures;
    // The test page whose enable command waits for the drive's echo, and the state it asked for.
    struct AwaitedEnable
    {
        int step = -1;
        bool on = false;
    };
    AwaitedEnable m_awaitedEnable;
    // The test page whose motor the drive has confirmed on.
    int m_runningStep = -1;
    // What leaves the test page once the drive has confirmed the motor off.
    std::function<void()> m_afterOff;
    // The enable command was refused or lost: the switch shows what the table holds.
    void giveUpEnable();

    // Fields are being loaded: not the user's changes.
    bool m_loading = false;
    QSet<QString> m_driveReadsAwaited;
    class QTimer *m_driveReadGiveUp = nullptr;
    QMap<Field, QString> m_driveValues;
    // Registers the opening read did not get: what the run knows of them is the table's.
    QSet<Field> m_unreadFields;
    QMap<Field, QString> m_runOriginals;
    // The originals and kept values taken from the table, not from the drive; and of a
    // put-back under way, the registers written back so.
    QSet<Field> m_runOriginalsFromTable;
    QSet<Field> m_keptFromTable;
    QStringList m_restoredFromTable;
    // Whether a put-back under way is a cancel's, which also covers the pages' fields.
    bool m_wholeRunRestore = false;
    bool m_pageFieldsInRestore = false;
    QStringList m_restoredPageFields;
    // The start mode (a number) the drive had when the wizard opened, before it stopped the
    // motor with 1; empty when unknown. Asked about before the EEPROM save.
    QString m_startModeBefore;
    // The sentence of the start mode the drive keeps, told with the put-back's result.
    QString m_startModeNote;
    bool m_saveAsked = false;
};
