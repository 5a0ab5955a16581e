#pragma once

// DI/DO window: the function and active level of each digital input and output, the software
// command bits, the start mode and the DI filter time. A sub-window of the shell, owned by the
// monitor; every write goes through the table window's link timers.

#include <QDialog>
#include <QMap>
#include <QString>

struct WriteOutcome;
class ConfirmedWrites;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class MainWindow;
class MainWindow1;
class MainMainWindow;

class DixDoxConfigDialog : public QDialog
{
    Q_OBJECT

public:
    DixDoxConfigDialog(MainWindow1 *monitor, QWidget *parent);
    ~DixDoxConfigDialog() override;

    // Sets or clears one bit of a command word (register key as four upper-case digits) and
    // writes the whole word; the table takes it on the drive's echo: the one bit writer, of
    // the 32 boxes and of the oscilloscope's curve test. Callers ask the busy guard first.
    // False, with nothing written, for a word the table lacks.
    bool handleCommand(bool value, int bit, const QString &address);
    // The two command words as eight hexadecimal digits, onto the 32 boxes.
    void showCommandBits(const QString &text);
    // Start mode text of the table: 0 DI control, 1 run.
    void writeDiControlMode(int mode);
    void setDiControlLamp(bool on);
    void clearDiControlLamp();
    // A result in the title for one second.
    void showTitle(const QString &title);

    MainWindow1 *m_monitor = nullptr;
    QString m_rowOnStyle;
    QString m_boxOffStyle;
    QString m_boxOnStyle;
    QTimer *m_titleTimer = nullptr;
    QMap<QString, QCheckBox *> m_rowCheckBoxMap;
    QMap<QString, QComboBox *> m_levelComboMap;
    QMap<QString, QComboBox *> m_functionComboMap;
    QMap<int, QCheckBox *> m_commandWord1Boxes;
    QMap<int, QCheckBox *> m_commandWord2Boxes;
    bool m_filterEdited = false;

    // The form's widgets that other code reaches by name.
    QPushButton *pushButton = nullptr;   // 激活外部控制使能, also the DI-control lamp
    QPushButton *pushButton_2 = nullptr; // 设置DIx配置
    QPushButton *pushButton_5 = nullptr; // 设置DOx配置
    QPushButton *pushButton_6 = nullptr; // 刷新
    QPushButton *pushButton_7 = nullptr; // 关闭窗口
    QPushButton *pushButton_8 = nullptr; // start mode run: hidden
    QCheckBox *checkBox_49 = nullptr;    // select all: hidden
    QSpinBox *spinBox = nullptr;         // DI filter time, ms

signals:
    void emitSignal_DI_DO(int t_flag1, QString t_data, QString t_strFlag);

public slots:
    void recSignal_to_dixDoxConfig(QString t_str1, QString t_str2);
    void set_timer1();
    void on_pushButton_7_clicked();
    void on_pushButton_6_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_clicked();
    void on_pushButton_8_clicked();
    void on_checkBox_49_clicked(bool checked);
    void on_spinBox_valueChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *tableWindow() const;
    void buildForm();
    void buildRegisterWidgetMaps();
    QString rowKey(int row) const; // rows 0-9 DI, 10-15 DO
    void rowToggled(const QString &key, bool ticked);
    void commandBoxClicked(QCheckBox *box, bool checked, int bit, const QString &address);
    void writeRows(bool di);
    void sendFilterTime();
    void writeStartMode(bool run);
    void storeText(const QString &address, const QString &text);
    QString tableText(const QString &address) const;
    // A row's function code on its list; a code the list lacks as the table marks it.
    static void showFunction(QComboBox *functions, int function);
    // The function code a row shows.
    static int shownFunction(const QComboBox *functions);
    // What the table holds, shown again after a write the drive did not confirm.
    void showAssignments(const QString &words);
    void showTableAssignments();
    void showTableCommandBits();
    void showTableStartMode();
    void showFilterTime();
    void showWriteFailed(const WriteOutcome &outcome);
    // The table holds the drive's word of a register read back after a lost write.
    void showReadBack(const QString &address);
    // Which of the window's controls show a register.
    enum class Part { None, DiAssignments, DoAssignments, CommandBits, StartMode, FilterTime };
    Part partOf(const QString &address) const;
    // The assignment block read from the drive, shown with "刷新成功".
    void showDriveValues();

    QMap<int, QCheckBox *> m_rowBoxes;      // by row, 0-15
    QMap<int, QComboBox *> m_rowLevels;
    QMap<int, QComboBox *> m_rowFunctions;
    QMap<QString, QCheckBox *> m_commandBoxByName;
    ConfirmedWrites *m_confirmed = nullptr;
};
