#pragma once

// The console's main window: builds every console window once, holds ten of them in its MDI
// area, opens them from its tool bar and runs the exit path.

#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QVector>

#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QTimer;
class QToolBar;
class MainWindow1;
class AlarmMainWindow;
class HelpMainWindow;
class OSC_MAIN;
class TongxinMainWindow;
class ExitDialog;
class DriveLink;
class CanStream;
class ParameterTable;

class MainMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainMainWindow(QWidget *parent, QString linkMode, QString station, QString marker,
                   QString serverName, QString tableFile);
    ~MainMainWindow() override;

    // Mode 1 shows (placing the window on its first show), mode 0 hides.
    void showSubWindow(int mode, QWidget *w);
    // Shrinks a resizable sub-window that would reach below the work area to fit it.
    void fitIntoWorkArea(QMdiSubWindow *sub, QWidget *w);
    // Moves the sub-window that holds w back inside the area where it reaches past the
    // area's right or lower edge (placed there, or grown) and the area has room for it.
    void keepInsideArea(QWidget *w);
    // The MDI sub-window that holds w, or w itself.
    QWidget *findSubWindow(QWidget *w);
    // False for a window the edition has not built yet: it never shows.
    bool isBuilt(QWidget *w) const;

    void forwardScopeSamples(int channel, QVector<QPointF> samples);
    bool isScopeChannelSet(int channel);
    void replotScope();
    // The alarm window shown and filled from the table's fault words and masks, without
    // reading them from the drive again (the alarm action also reads them).
    void refillAlarmWindow();

    // The table's data core, the drive link on it and the oscilloscope's CAN stream, made
    // here and handed to the windows.
    ParameterTable &parameterTable() const { return *m_parameterTable; }
    DriveLink *link() const { return m_link; }
    CanStream *canStream() const { return m_canStream; }

    std::unique_ptr<ParameterTable> m_parameterTable;
    DriveLink *m_link = nullptr;
    CanStream *m_canStream = nullptr;
    QMdiArea *m_mdiArea = nullptr;
    MainWindow1 *m_monitor = nullptr;
    AlarmMainWindow *m_alarmWindow = nullptr;
    HelpMainWindow *m_helpWindow = nullptr;
    OSC_MAIN *m_oscWindow = nullptr;
    TongxinMainWindow *m_linkWindow = nullptr;
    ExitDialog *m_exitDialog = nullptr;
    QStatusBar *m_statusBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_monitorAction = nullptr;
    QAction *m_parameterAction = nullptr;
    QAction *m_alarmAction = nullptr;
    QAction *m_scopeAction = nullptr;
    QAction *m_comConfigAction = nullptr;
    QAction *m_wizardAction = nullptr;
    QAction *m_helpAction = nullptr;
    QAction *m_exitAction = nullptr;
    // Kept for the manual and instruction entries; they sit on no bar and do nothing yet.
    QAction *m_manualAction = nullptr;
    QAction *m_instructionAction = nullptr;
    QTimer *m_startTimer = nullptr;
    bool m_areaFitted = false;

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_6_clicked();
    void set_timer1();
    void helpActionTrigger();
    void newWizardActionTrigger();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createMdiArea();
    void createToolBar();
    void createStartTimer();
    // Actions of windows the edition has not built yet are greyed with a short tip.
    void greyUnbuiltWindows();
    QAction *addToolAction(const QString &text, const QString &toolTip, const QString &statusTip);
    QString tableValue(const QString &address) const;
};
