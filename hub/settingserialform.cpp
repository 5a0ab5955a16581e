/*
 * Lets the user choose serial line parameters and passes them to the TcpServer engine, which owns
 * the port, the address scan and the automatic port search. Choices travel one way: the combo
 * boxes hold Qt values as item data, and updateSettings gathers them into one SerialSettings for
 * the engine. Results come back as engine signals that repaint the status label, button captions,
 * scan window and log. Slots called on_object_signal are bound by object name, so renaming a
 * widget or slot breaks the link. The window has no native frame, so a title strip and mouse
 * handlers stand in for it.
 */
#include "settingserialform.h"

#include "addressingform.h"
#include "debugform.h"
#include "hubsettings.h"
#include "modbusmodedialog.h"
#include "portlist.h"
#include "tcpserver.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QStyle>

// Form coordinates, used both to place the title label and to test mouse presses, so the visible
// strip and the draggable area stay the same. It covers x 0 to 408 and y 0 to 19.
static const QRect kTitleStrip(0, 0, 409, 20);

SettingSerialForm::SettingSerialForm(TcpServer *engine)
    : QWidget(nullptr), m_engine(engine), ui(new Ui::SettingSerialForm)
{
    ui->setupUi(this);
    m_addressBox = new QComboBox(this);
    m_addressBox->setObjectName(QStringLiteral("m_addressBox"));
    m_addressBox->setGeometry(330, 50, 71, 22);
    buildTitleStrip();
    m_dragging = false;
    QMetaObject::connectSlotsByName(this);

    // These windows are created once and reused, and Qt deletes them along with the form. They
    // must exist before the connect calls below, which use them as receivers.
    m_modbusModeDialog = new MODBUSMODEDialog(this);
    m_modbusModeDialog->hide();
    m_addressingForm = new AddressingForm(this);
    m_debugForm = new DebugForm(this);
    // The window shows what the engine reports of its port and its scan.
    connect(m_engine, &TcpServer::portStatus, this, [this](bool opened, const QString &port) {
        showStatus(opened ? 10 : 11, port);
    });
    connect(m_engine, &TcpServer::portOpenFailed, this, [this](const QString &port) {
        QMessageBox::critical(this, QStringLiteral("错误"),
                              port + QStringLiteral(" ") + QStringLiteral("端口打开失败"));
    });
    connect(m_engine, &TcpServer::logged, m_debugForm, &DebugForm::appendLine);
    connect(m_engine, &TcpServer::scanProgress, m_addressingForm, &AddressingForm::setProgress);
    connect(m_engine, &TcpServer::scanFound, m_addressingForm, &AddressingForm::addFoundAddress);
    // A scan that ends by itself leaves the scan window open so the outcome can be read, whereas
    // stopAddressing hides it.
    connect(m_engine, &TcpServer::scanEnded, this, [this](const QString &outcome) {
        m_addressingForm->setScanning(false);
        m_addressingForm->showOutcome(outcome);
        addressingFinished();
    });
    connect(m_engine, &TcpServer::autoPortSearchChanged, this, &SettingSerialForm::showAutoPortSearch);
    connect(m_engine, &TcpServer::lineSettingsWanted, this, &SettingSerialForm::updateSettings);

    showStatus(11, QString());
    ui->label_7->setText(QStringLiteral("串口选择"));
    ui->label->setText(QStringLiteral("驱动器地址"));
    ui->baudRateBox->setEnabled(true);

    // Two-digit upper-case hex, so 10 becomes "0A" and 250 becomes "FA". Address n sits at row n -
    // 1, and driveAddress returns this text, not a number.
    for (int n = 1; n <= 250; ++n) {
        const QString text = QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper();
        m_addressBox->addItem(text);
    }
    m_addressBox->setToolTip(QStringLiteral("485地址为HEX格式"));
    m_addressBox->setCursor(Qt::PointingHandCursor);
    m_addressBox->setCurrentIndex(0);

    ui->serialPortInfoListBox->setToolTip(
        QStringLiteral("当前版本暂时只支持同一个串口，不能选择多串口"));
    ui->baudRateBox->setToolTip(
        QStringLiteral("当前版本暂时只支持同一种波特率，不能选择多个波特率"));

    // The signal connected above reports later changes, so the first caption has to be read from
    // the engine directly.
    showAutoPortSearch(m_engine->autoPortSearch());

    // The lists must be filled before the saved baud row is restored, since the row count is
    // passed along with it, and before updateSettings, which would read 0 from empty boxes.
    fillParameterLists();
    fillPortsInfo();

    // The stored value is a row number, not a rate. The default "0" stands for the first row,
    // 9600.
    const QString baud = hubsettings::readOrInit(hubsettings::kBaudRateKey, QStringLiteral("0"));
    ui->baudRateBox->setCurrentIndex(
        hubsettings::baudIndexFromText(baud, ui->baudRateBox->count()));

    updateSettings();

    ui->pushButton_2->show();
    ui->pushButton_6->setEnabled(false);
    ui->pushButton_6->hide();
    // This caption doubles as the scan state: on_pushButton_3_clicked compares it to decide
    // between start and stop, so the text must match there and in every place that resets it.
    ui->pushButton_3->setText(QStringLiteral("开启寻址"));

    setFixedSize(417, 300);
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    setWindowTitle(QStringLiteral("RS485通信参数配置"));
    setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    setWindowFlags(Qt::CustomizeWindowHint);
    hide();
}

SettingSerialForm::~SettingSerialForm()
{
    delete ui;
}

void SettingSerialForm::buildTitleStrip()
{
    m_titleLabel = new QLabel(QStringLiteral("   RS485通信参数配置"), this);
    m_titleLabel->setObjectName(QStringLiteral("m_titleLabel"));
    m_titleLabel->setGeometry(kTitleStrip);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(12);
    titleFont.setWeight(62);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    m_titleLabel->setAutoFillBackground(true);
    // Presses on the strip reach the form, which moves the window.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_iconLabel = new QLabel(this);
    m_iconLabel->setGeometry(1, 0, 24, 20);
    m_iconLabel->setFixedSize(24, 20);
    m_iconLabel->setStyleSheet(QStringLiteral("border-image: url(:/images1/48x48.ico);"));
    m_iconLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_iconLabel->raise();

    m_closeButton = new QPushButton(this);
    m_closeButton->setGeometry(376, 0, 37, 20);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setFlat(true);
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setMinimumHeight(20);
    m_closeButton->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    m_closeButton->setMouseTracking(false);
    m_closeButton->raise();
    // Connected by hand because the button has no object name for the by-name binding to find.
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(on_Cancel_clicked()));
}

// Each item carries the number or QSerialPort enum value that updateSettings reads back. The first
// row is the starting choice, giving 7 data bits, even parity and 1 stop bit. Baud rows are saved
// by position, so inserting or reordering rates would change the meaning of a stored setting.
void SettingSerialForm::fillParameterLists()
{
    for (int rate : {9600, 4800, 14400, 19200, 38400, 57600, 115200, 230400, 460800})
        ui->baudRateBox->addItem(QString::number(rate), rate);
    ui->dataBitsBox->addItem(QStringLiteral("7"), QSerialPort::Data7);
    ui->dataBitsBox->addItem(QStringLiteral("5"), QSerialPort::Data5);
    ui->dataBitsBox->addItem(QStringLiteral("6"), QSerialPort::Data6);
    ui->dataBitsBox->addItem(QStringLiteral("8"), QSerialPort::Data8);
    ui->dataBitsBox->setCurrentIndex(0);
    ui->parityBox->addItem(QStringLiteral("Even"), QSerialPort::EvenParity);
    ui->parityBox->addItem(QStringLiteral("None"), QSerialPort::NoParity);
    ui->parityBox->addItem(QStringLiteral("Odd"), QSerialPort::OddParity);
    ui->parityBox->addItem(QStringLiteral("Mark"), QSerialPort::MarkParity);
    ui->parityBox->addItem(QStringLiteral("Space"), QSerialPort::SpaceParity);
    ui->stopBitsBox->addItem(QStringLiteral("1"), QSerialPort::OneStop);
    ui->stopBitsBox->addItem(QStringLiteral("1.5"), QSerialPort::OneAndHalfStop);
    ui->stopBitsBox->addItem(QStringLiteral("2"), QSerialPort::TwoStop);
    ui->flowControlBox->addItem(QStringLiteral("None"), QSerialPort::NoFlowControl);
    ui->flowControlBox->addItem(QStringLiteral("RTS/CTS"), QSerialPort::HardwareControl);
    ui->flowControlBox->addItem(QStringLiteral("XON/XOFF"), QSerialPort::SoftwareControl);
}

void SettingSerialForm::fillPortsInfo()
{
    // A visible form keeps its list, so the chosen port is not reset to the first row. The
    // constructor's call passes because the form has not been shown yet.
    if (isVisible())
        return;
    ui->serialPortInfoListBox->clear();
    for (const QString &name : portlist::availablePortNames())
        ui->serialPortInfoListBox->addItem(name);
    if (ui->serialPortInfoListBox->count() > 0)
        ui->serialPortInfoListBox->setCurrentIndex(0);
}

// Sends a full snapshot of the boxes each time, numbers for the port and texts for display. With
// no port in the list, portName is empty.
void SettingSerialForm::updateSettings()
{
    SerialSettings settings;
    settings.portName = ui->serialPortInfoListBox->currentText();
    settings.baudRate = ui->baudRateBox->currentData().toInt();
    settings.baudRateText = QString::number(settings.baudRate);
    settings.dataBits = ui->dataBitsBox->currentData().toInt();
    settings.dataBitsText = ui->dataBitsBox->currentText();
    settings.parity = ui->parityBox->currentData().toInt();
    settings.parityText = ui->parityBox->currentText();
    settings.stopBits = ui->stopBitsBox->currentData().toInt();
    settings.stopBitsText = ui->stopBitsBox->currentText();
    settings.flowControl = ui->flowControlBox->currentData().toInt();
    settings.flowControlText = ui->flowControlBox->currentText();
    m_engine->setLineSettings(settings);
    showPortInfo(settings.portName);
}

void SettingSerialForm::showPortInfo(const QString &portName)
{
    QLabel *labels[] = {ui->label_8, ui->label_9, ui->label_10,
                        ui->label_11, ui->label_12, ui->label_13};
    // Cleared first so that a port with no match, or with missing ids, doesn't show the previous
    // port's details.
    for (QLabel *l : labels)
        l->clear();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.portName() != portName)
            continue;
        ui->label_8->setText(info.description());
        ui->label_9->setText(info.manufacturer());
        ui->label_10->setText(info.portName());
        ui->label_11->setText(info.systemLocation());
        // Ids are printed in decimal, so 0x0403 appears as 1027. Without an id the label stays
        // empty instead of showing 0.
        ui->label_12->setText(info.hasVendorIdentifier()
                                  ? QString::number(info.vendorIdentifier()) : QString());
        ui->label_13->setText(info.hasProductIdentifier()
                                  ? QString::number(info.productIdentifier()) : QString());
        return;
    }
    // Extra ports that Qt does not enumerate have no description or ids, so the name fills both
    // the name and the location label.
    if (portlist::extraPorts().contains(portName)) {
        ui->label_10->setText(portName);
        ui->label_11->setText(portName);
    }
}

// Code 10 paints the label green for an open port and 11 paints it red; any other code leaves it
// unchanged.
void SettingSerialForm::showStatus(int code, const QString &portName)
{
    if (code == 10) {
        ui->label_14->setText(QStringLiteral("当前已连接的串口为：") + portName
                              + QStringLiteral("！"));
        ui->label_14->setStyleSheet(QStringLiteral("background-color:rgb(0, 255, 0);"));
    } else if (code == 11) {
        ui->label_14->setText(QStringLiteral("打开串口：") + portName
                              + QStringLiteral("失败，请重试！"));
        ui->label_14->setStyleSheet(QStringLiteral("background-color:rgb(255, 0, 0);"));
    }
}

QString SettingSerialForm::driveAddress() const
{
    return m_addressBox->currentText();
}

int SettingSerialForm::modbusMode() const
{
    return m_engine->modbusMode();
}

void SettingSerialForm::setModbusMode(int mode)
{
    // Just 0 and 1 are saved as the stored mode, while the engine receives whatever value is
    // passed.
    if (mode == 0 || mode == 1)
        hubsettings::write(hubsettings::kModbusModeKey, QString::number(mode));
    m_engine->setModbusMode(mode);
}

void SettingSerialForm::on_serialPortInfoListBox_currentTextChanged(const QString &text)
{
    showPortInfo(text);
}

// The activated signal fires on user choice alone, so restoring the row in the constructor does
// not write it back. Picking 19200 stores "3". The other line parameters are not saved and reach
// the engine at the next updateSettings.
void SettingSerialForm::on_baudRateBox_activated(int index)
{
    hubsettings::write(hubsettings::kBaudRateKey, QString::number(index));
    updateSettings();
}

void SettingSerialForm::on_pushButton_5_clicked()
{
    // Pushed first so the port opens with what the boxes show now, including parity or data bits
    // changed since the last push.
    updateSettings();
    m_engine->openSerialPort();
}

void SettingSerialForm::on_pushButton_2_clicked()
{
    m_engine->allowReopen();
}

void SettingSerialForm::on_pushButton_clicked()
{
    fillPortsInfo();
    updateSettings();
}

void SettingSerialForm::on_applyButton_clicked()
{
    // Must run before close. Once the form is hidden, fillPortsInfo would rebuild the list and
    // select its first row, and that port would be sent in place of the user's choice.
    on_pushButton_clicked();
    m_addressingForm->hide();
    close();
}

void SettingSerialForm::on_Cancel_clicked()
{
    m_addressingForm->hide();
    close();
}

// Both the apply and cancel paths end here through close, so a running scan does not outlive the
// window.
void SettingSerialForm::closeEvent(QCloseEvent *event)
{
    stopAddressing();
    event->accept();
}

void SettingSerialForm::on_pushButton_7_clicked()
{
    // The caption is not touched here; it follows when the engine emits autoPortSearchChanged.
    m_engine->setAutoPortSearch(!m_engine->autoPortSearch());
}

void SettingSerialForm::showAutoPortSearch(bool on)
{
    ui->pushButton_7->setText(on ? QStringLiteral("关闭自动寻找串口")
                                 : QStringLiteral("开启自动寻找串口"));
}

// Toggles the scan. Both refusals return before anything changes, so the caption still offers to
// start.
void SettingSerialForm::on_pushButton_3_clicked()
{
    if (ui->pushButton_3->text() != QStringLiteral("开启寻址")) {
        stopAddressing();
        return;
    }
    if (!m_engine->linePortUsable()) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("串口未打开或已断开，无法寻址"));
        return;
    }
    // Both would write their probes on the one line.
    if (m_engine->portSearchRunning()) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("正在自动寻找串口，请先关闭自动寻找串口再寻址"));
        return;
    }
    ui->pushButton_3->setText(QStringLiteral("关闭寻址"));
    m_engine->startAddressScan();
    m_addressingForm->clearResults();
    m_addressingForm->setScanning(true);
    on_pushButton_4_clicked();
    m_debugForm->clearLog();
}

void SettingSerialForm::on_pushButton_4_clicked()
{
    // Positioned only when hidden, so a window the user has moved stays put. With the form at
    // (200, 100) it opens at (260, 140).
    if (m_addressingForm->isHidden())
        m_addressingForm->move(x() + 60, y() + 40);
    m_addressingForm->show();
}

void SettingSerialForm::on_pushButton_6_clicked()
{
    m_debugForm->show();
}

void SettingSerialForm::addressingFinished()
{
    ui->pushButton_3->setText(QStringLiteral("开启寻址"));
}

// Does nothing when no scan is running, which lets closeEvent call it unconditionally.
void SettingSerialForm::stopAddressing()
{
    if (!m_engine->addressScanRunning())
        return;
    ui->pushButton_3->setText(QStringLiteral("开启寻址"));
    m_engine->stopAddressScan();
    m_addressingForm->setScanning(false);
    m_addressingForm->hide();
}

void SettingSerialForm::on_pushButton_8_clicked()
{
    // The dialog is reused, so its buttons are matched to the current mode before exec blocks
    // until it closes.
    m_modbusModeDialog->syncModeButtons();
    m_modbusModeDialog->exec();
}

void SettingSerialForm::mousePressEvent(QMouseEvent *event)
{
    if (!kTitleStrip.contains(event->pos()))
        return;
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Keeps the distance from the window corner to the cursor. With the window at (300, 200) and a
    // press at (340, 210) the offset is (40, 10); moving the cursor to (400, 260) then puts the
    // window at (360, 250).
    const QPoint offset = event->globalPos() - pos();
    m_dragOffset[0] = offset.x();
    m_dragOffset[1] = offset.y();
}

void SettingSerialForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (kTitleStrip.contains(event->pos()))
        m_dragging = false;
}

void SettingSerialForm::mouseMoveEvent(QMouseEvent *event)
{
    // The flag keeps drags that began outside the title strip from moving the window.
    if (m_dragging)
        move(event->globalPos() - QPoint(m_dragOffset[0], m_dragOffset[1]));
}
