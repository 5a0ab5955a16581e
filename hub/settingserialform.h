#pragma once
// The hub's RS-485 settings window: shows and changes the line engine's port settings, drive
// address, baud rate and automatic port search switch, and the values kept between runs.

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class TcpServer;
class MODBUSMODEDialog;
class AddressingForm;
class DebugForm;

namespace Ui {
struct SettingSerialForm
{
    QLabel *label_7, *label_14, *label, *label_2, *label_3, *label_4, *label_5, *label_6;
    QLabel *descriptionLabel, *manufacturerLabel, *serialNumberLabel, *locationLabel,
        *vidLabel, *pidLabel;
    QLabel *label_8, *label_9, *label_10, *label_11, *label_12, *label_13;
    QComboBox *serialPortInfoListBox, *baudRateBox, *dataBitsBox, *parityBox, *stopBitsBox,
        *flowControlBox, *comboBox;
    QPushButton *pushButton_7, *pushButton_5, *pushButton_8, *pushButton_3, *pushButton_4,
        *pushButton_6, *pushButton_2, *applyButton, *Cancel, *pushButton;
    void setupUi(QWidget *form);
};
} // namespace Ui

class SettingSerialForm : public QWidget
{
    Q_OBJECT
public:
    explicit SettingSerialForm(TcpServer *engine);
    ~SettingSerialForm() override;

    // Hands the port and framing the window shows over to the engine.
    void updateSettings();
    void fillPortsInfo();
    void showPortInfo(const QString &portName);
    void showStatus(int code, const QString &portName);
    QString driveAddress() const;
    int modbusMode() const;
    void setModbusMode(int mode);
    // The scan has passed the last address.
    void addressingFinished();
    // Stops a running address scan and hides its result window.
    void stopAddressing();

    TcpServer *m_engine = nullptr;
    QComboBox *m_addressBox = nullptr;
    AddressingForm *m_addressingForm = nullptr;
    DebugForm *m_debugForm = nullptr;
    MODBUSMODEDialog *m_modbusModeDialog = nullptr;
    Ui::SettingSerialForm *ui = nullptr;
    int m_dragOffset[2] = {0, 0};
    bool m_dragging = false;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_applyButton_clicked();
    void on_Cancel_clicked();
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_5_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_6_clicked();
    void on_serialPortInfoListBox_currentTextChanged(const QString &text);
    void on_pushButton_7_clicked();
    void on_pushButton_8_clicked();
    void on_baudRateBox_activated(int index);

private:
    void buildTitleStrip();
    void showAutoPortSearch(bool on);
    void fillParameterLists();
};
