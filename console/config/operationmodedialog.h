#pragma once

// Work mode and torque direction of the drive (the work-mode register). A modal dialog of the
// monitor; the wizard sets modes through it without showing it.

#include <QDialog>
#include <QMap>
#include <QVector>

struct WriteOutcome;
class ConfirmedWrites;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class MainWindow1;

class operationModeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit operationModeDialog(MainWindow1 *owner);
    ~operationModeDialog() override;

    // Busy guard's result: 0 when the write was queued; the table takes the mode on its echo.
    int applyWorkingMode();
    // No mode shown as the current one (the link is down).
    void clearModeHighlight();
    void buildModeNames();
    // The drive echoed the work-mode write.
    void showApplied();
    // The mode whose button carries the highlight; -1 none.
    int highlightedMode() const;

    MainWindow1 *m_monitor = nullptr;
    QMap<int, QString> m_modeStyleMap;
    QMap<int, QString> m_modeNameMap;
    QTimer *m_titleTimer = nullptr;

    // The form.
    QVector<QRadioButton *> m_modeButtons; // radioButton .. radioButton_8, mode 0 first
    QCheckBox *checkBox = nullptr;         // disabled, does nothing
    QCheckBox *checkBox_2 = nullptr;       // CW
    QCheckBox *checkBox_3 = nullptr;       // CCW
    QPushButton *pushButton = nullptr;     // 确定
    QPushButton *pushButton_2 = nullptr;   // 关闭
    QPushButton *pushButton_3 = nullptr;   // 应用

signals:
    void emitSignal2(int t_flag);

public slots:
    void recSignal2(int t_flag1, int t_flag2, int t_flag3);
    void set_timer1();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_checkBox_2_clicked(bool checked);
    void on_checkBox_3_clicked(bool checked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void highlightMode(int mode);
    void chooseDirection(bool cw);
    void showWriteFailed(const WriteOutcome &outcome);
    // The drive's word of a register read back after a lost write.
    void showReadBack(const QString &address, const QString &hex);
    // The drive confirmed `value`: the monitor's label and the table show it.
    void showConfirmedMode(quint16 value);

    ConfirmedWrites *m_confirmed = nullptr;
};
