#pragma once
// "寻址结果": progress of the drive-address scan and the addresses that answered.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class SettingSerialForm;
class TitleStrip;

class AddressingForm : public QWidget
{
    Q_OBJECT
public:
    explicit AddressingForm(SettingSerialForm *form);

    void clearResults();
    void setScanning(bool scanning);
    void setProgress(int value);
    void addFoundAddress(const QString &address);
    // Why a scan found nothing: shown where the progress was, until the next scan starts.
    void showOutcome(const QString &text);

    QLabel *label_2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QTableView *tableView = nullptr;
    QPushButton *pushButton = nullptr;
    QLabel *outcomeLabel = nullptr;
    QStandardItemModel *m_model = nullptr;
    int m_rowCount = 0;
    TitleStrip *m_titleStrip = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_pushButton_clicked();

private:
    void setHeaders();
    SettingSerialForm *m_form;
};
