#pragma once

// Alarm window: the drive's fault words as lamps, the warning, fault and fault-lock masks as
// check boxes, and the history of fault codes with its workbook export. A sub-window of the
// shell, fed by the monitor on every poll.

#include <QMainWindow>
#include <QMap>
#include <QPalette>
#include <QString>

#include "configwords.h"

struct WriteOutcome;
class ConfirmedWrites;
class QCheckBox;
class QLCDNumber;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;
class MainMainWindow;
class MainWindow;
class MainWindow1;

class AlarmMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit AlarmMainWindow(QWidget *parent);
    ~AlarmMainWindow() override;

    // The value texts of fault word 1, the three masks and fault words 2 and 3; the third
    // fault word counts only where the drive has one.
    void refreshAlarmIndicators(QString faultWord, QString warningMask, QString faultMask,
                                QString faultLockMask, QString faultWord2, QString faultWord3 = QString());
    // Group 0 fault word 1, group 1 fault word 2, group 2 fault word 3 where the drive has
    // one; other groups change nothing.
    void showFaultWord(const QString &value, int group);
    // The history's entry: a row for every new non-zero fault code.
    void checkFaultCodeChange(const QString &code, const QString &replyText);
    void appendFaultRow(const QString &code);
    // False, with nothing changed or written, for a register the table lacks.
    bool writeMaskBit(bool ticked, int bit, const QString &reg);
    void setMaskBoxStyle(bool ticked, int bit, const QString &reg);
    void writeMaskAll(bool ticked, const QString &reg, int group);
    // Writes a mask word; the table and the boxes follow the drive's answer.
    void writeMask(const QString &reg, quint16 word);
    void showTableMask(const QString &reg);
    // Writes the history to `path` and tells the user how it went ("保存" after its dialog).
    void exportHistory(const QString &path);
    // A result in the title for one second.
    void showTitle(const QString &title);
    // The text a read-out shows.
    static QString shownText(const QLCDNumber *lcd);

    QMap<int, QPushButton *> m_faultLampMap;
    QMap<int, QPushButton *> m_fault2LampMap;
    QMap<int, QPushButton *> m_fault3LampMap; // empty where the drive has no third fault word
    QMap<int, QCheckBox *> m_warningMaskBoxMap;
    QMap<int, QCheckBox *> m_faultMaskBoxMap;
    QMap<int, QCheckBox *> m_faultLockBoxMap;
    QTimer *m_titleTimer = nullptr;
    int m_historyRowCount = 0;
    QPalette m_lampPalette;
    MainMainWindow *m_mainMainWindow = nullptr;
    QStandardItemModel *m_historyModel = nullptr;
    QMap<int, QColor> m_exportRowColorMap;
    QMap<int, QString> m_maskBoxStyleMap;
    ConfirmedWrites *m_confirmed = nullptr;
    configwords::FaultCodeWatch m_faultCodes;

    // The form's widgets that other code reaches by name.
    QLCDNumber *lcdNumber = nullptr;   // warning mask
    QLCDNumber *lcdNumber_2 = nullptr; // fault mask
    QLCDNumber *lcdNumber_3 = nullptr; // fault-lock mask
    QLCDNumber *lcdNumber_4 = nullptr; // fault word 1
    QLCDNumber *lcdNumber_5 = nullptr; // fault word 2
    QLCDNumber *lcdNumber_6 = nullptr; // fault word 3, where the drive has one
    QCheckBox *checkBox_49 = nullptr;  // select-all boxes: hidden
    QCheckBox *checkBox_50 = nullptr;
    QCheckBox *checkBox_51 = nullptr;
    QPushButton *pushButton_17 = nullptr; // 刷新
    QPushButton *pushButton_18 = nullptr; // 关闭
    QPushButton *pushButton_19 = nullptr; // 清空
    QPushButton *pushButton_20 = nullptr; // 保存
    QTableView *tableView = nullptr;

public slots:
    void on_pushButton_17_clicked();
    void set_timer1();
    void on_pushButton_18_clicked();
    void on_pushButton_19_clicked();
    void on_pushButton_20_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow1 *monitor() const;
    MainWindow *tableWindow() const;
    void buildForm();
    void setupHistory();
    void paintLamp(QPushButton *lamp, bool on);
    void showOnLcd(QLCDNumber *lcd, const QString &text);
    void maskBoxClicked(QCheckBox *box, bool ticked, int bit, const QString &reg);
    void selectAllClicked(QCheckBox *box, bool ticked, int group);
    void showWriteFailed(const WriteOutcome &outcome);
    // The table holds the drive's word of a register read back after a lost write.
    void showReadBack(const QString &address);
    void checkWarningMaskInTable();
    // The lamps of fault group 0-2; null for a group the drive lacks.
    const QMap<int, QPushButton *> *lampsOf(int group) const;
    QLCDNumber *faultLcdOf(int group) const;
    configwords::MaskKind kindOf(const QString &reg) const;
    QMap<int, QCheckBox *> *boxMapOf(const QString &reg);
    QLCDNumber *lcdOf(const QString &reg) const;
};
