#pragma once
// The RS-485 settings dialog: the drive's station address and the line's baud rate. Applying
// claims the address at the hub and (re)starts polling through it.

#include <QDialog>
#include <QStringList>

#include "serialsettings.h"

class MainWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class settingDialog : public QDialog
{
    Q_OBJECT

public:
    settingDialog(MainWindow *owner, QWidget *parent);

    SerialSettings settings() const { return m_settings; }
    void updateSettings();
    void applyLinkSettings();
    // "01" .. "FA".
    static QStringList stationAddresses();
    // The apply buttons' busy check: the refusal text, or empty when the link is free.
    static QString busyText(bool readingTable, bool downloading, bool readingOscData);

    MainWindow *m_owner = nullptr;
    QComboBox *m_addressBox = nullptr;
    QComboBox *baudRateBox = nullptr;
    QComboBox *dataBitsBox = nullptr;
    QComboBox *parityBox = nullptr;
    QComboBox *stopBitsBox = nullptr;
    QComboBox *flowControlBox = nullptr;
    QComboBox *serialPortInfoListBox = nullptr;
    QCheckBox *localEchoCheckBox = nullptr;
    QPushButton *applyButton = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *pushButton = nullptr;

public slots:
    void on_applyButton_clicked();
    void on_pushButton_clicked();
    void on_Cancel_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // False (after the warning) when a transfer holds the link.
    bool passesBusyCheck();

    SerialSettings m_settings;
};
