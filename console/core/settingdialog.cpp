/*
 * Lets the operator choose the drive's station address and the baud rate, and hands both to the
 * owner's drive link. The confirm and apply buttons take the same path: passesBusyCheck refuses
 * while the link is busy, then applyLinkSettings copies the boxes into m_settings, stores the
 * address in g_485Address and passes address and baud rate on. The same global selects the address
 * again at each show, so the dialog opens on the station in use. A close, unlike a plain hide,
 * also tells the owner to close the link window.
 */
#include "settingdialog.h"

#include "edition.h"
#include "escclose.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "tcpclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Each entry carries its number as item data beside the shown text, so updateSettings reads the
// value with currentData() and need not parse the text.
QComboBox *choiceBox(QWidget *parent, const char *name,
                     const QList<QPair<QString, int>> &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const auto &item : items)
        box->addItem(item.first, item.second);
    return box;
}

} // namespace

settingDialog::settingDialog(MainWindow *owner, QWidget *parent) : QDialog(parent), m_owner(owner)
{
    auto *grid = new QGridLayout(this);
    auto *portLabel = new QLabel(QStringLiteral("端口选择"), this);
    serialPortInfoListBox = new QComboBox(this);
    serialPortInfoListBox->setObjectName(QStringLiteral("serialPortInfoListBox"));
    localEchoCheckBox = new QCheckBox(this);
    localEchoCheckBox->setObjectName(QStringLiteral("localEchoCheckBox"));
    // The hub owns the serial port: the port choice and its description stay hidden.
    portLabel->hide();
    serialPortInfoListBox->hide();
    localEchoCheckBox->hide();
    for (const char *text : {"描述", "制造商", "串口号", "位置", "供应商id", "产品id"}) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        label->hide();
    }

    // The first entry added to an empty box becomes the current one, so the dialog starts at 9600.
    baudRateBox = choiceBox(this, "baudRateBox",
                            {{QStringLiteral("9600"), 9600}, {QStringLiteral("19200"), 19200},
                             {QStringLiteral("38400"), 38400}, {QStringLiteral("115200"), 115200}});
    baudRateBox->setInsertPolicy(QComboBox::NoInsert);
    // Values are the serial port's own codes of data bits, parity, stop bits and flow control.
    dataBitsBox = choiceBox(this, "dataBitsBox",
                            {{QStringLiteral("7"), 7}, {QStringLiteral("5"), 5},
                             {QStringLiteral("6"), 6}, {QStringLiteral("8"), 8}});
    parityBox = choiceBox(this, "parityBox",
                          {{QStringLiteral("Even"), 2},
                           {QStringLiteral("None"), 0},
                           {QStringLiteral("Odd"), 3},
                           {QStringLiteral("Mark"), 5},
                           {QStringLiteral("Space"), 4}});
    stopBitsBox = choiceBox(this, "stopBitsBox",
                            {{QStringLiteral("1"), 1},
                             {QStringLiteral("1.5"), 3},
                             {QStringLiteral("2"), 2}});
    flowControlBox = choiceBox(this, "flowControlBox",
                               {{QStringLiteral("None"), 0},
                                {QStringLiteral("RTS/CTS"), 1},
                                {QStringLiteral("XON/XOFF"), 2}});
    // Only the baud rate is the console's to choose; the hub sets the rest of the line.
    for (QComboBox *box : {dataBitsBox, parityBox, stopBitsBox, flowControlBox})
        box->setEnabled(false);

    m_addressBox = new QComboBox(this);
    m_addressBox->setObjectName(QStringLiteral("m_addressBox"));
    m_addressBox->addItems(stationAddresses());
    m_addressBox->setToolTip(QStringLiteral("485地址为HEX格式"));
    m_addressBox->setCursor(Qt::PointingHandCursor);

    grid->addWidget(new QLabel(QStringLiteral("驱动器地址"), this), 0, 0);
    grid->addWidget(m_addressBox, 0, 1);
    const QList<QPair<const char *, QComboBox *>> rows = {
        {"波特率", baudRateBox}, {"数据位", dataBitsBox}, {"奇偶校验位", parityBox},
        {"停止位", stopBitsBox}, {"流控制", flowControlBox}};
    int row = 1;
    for (const auto &r : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(r.first), this), row, 0);
        grid->addWidget(r.second, row, 1);
        ++row;
    }
    applyButton = new QPushButton(QStringLiteral("确定"), this);
    applyButton->setObjectName(QStringLiteral("applyButton"));
    Cancel = new QPushButton(QStringLiteral("关闭"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    pushButton = new QPushButton(QStringLiteral("应用"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(applyButton);
    buttons->addWidget(Cancel);
    buttons->addWidget(pushButton);
    grid->addLayout(buttons, row, 0, 1, 2);
    // Push buttons in a QDialog are auto-default unless told otherwise; with that off, Enter
    // pressed in one of the boxes does not set off a button.
    for (QPushButton *b : {applyButton, Cancel, pushButton})
        b->setAutoDefault(false);
    connect(applyButton, &QPushButton::clicked, this, &settingDialog::on_applyButton_clicked);
    connect(pushButton, &QPushButton::clicked, this, &settingDialog::on_pushButton_clicked);
    connect(Cancel, &QPushButton::clicked, this, &settingDialog::on_Cancel_clicked);

    // The dialog filters its own events, so eventFilter sees a key before keyPressEvent does.
    installEventFilter(this);
    // Reads every box, so it has to come after all of them are built and filled; m_settings then
    // matches the form before anything is applied.
    updateSettings();
    setFixedSize(418, 308);
    setWindowTitle(Edition::current().tableWindow.linkSettingsTitle);
    hide();
}

// Addresses 1 to 250 as two upper-case hex digits, padded with a zero: 1 gives "01", 10 gives "0A"
// and 250 gives "FA". showEvent looks g_485Address up among these texts, so an address written in
// another form would not be found.
QStringList settingDialog::stationAddresses()
{
    QStringList addresses;
    for (int a = 1; a <= 250; ++a)
        addresses << QStringLiteral("%1").arg(a, 2, 16, QLatin1Char('0')).toUpper();
    return addresses;
}

// The first busy state in this order decides the message: with a table read and a download both
// flagged, the text is about the read. An empty string means the link is free, and passesBusyCheck
// relies on that.
QString settingDialog::busyText(bool readingTable, bool downloading, bool readingOscData)
{
    if (readingTable)
        return QStringLiteral("当前正在读取参数表,请稍后重试！");
    if (downloading)
        return QStringLiteral("当前正在下载参数表,请稍后重试！");
    if (readingOscData)
        return QStringLiteral("当前正在读取示波器测试数据,请测试完成后重试！");
    return QString();
}

void settingDialog::updateSettings()
{
    m_settings.portName = serialPortInfoListBox->currentText();
    m_settings.baudRate = baudRateBox->currentData().toInt();
    // The text is made from the number, not taken from the box, so the two baud rate fields agree.
    m_settings.baudRateText = QString::number(m_settings.baudRate);
    m_settings.dataBits = dataBitsBox->currentData().toInt();
    m_settings.dataBitsText = dataBitsBox->currentText();
    m_settings.parity = parityBox->currentData().toInt();
    m_settings.parityText = parityBox->currentText();
    m_settings.stopBits = stopBitsBox->currentData().toInt();
    m_settings.stopBitsText = stopBitsBox->currentText();
    m_settings.flowControl = flowControlBox->currentData().toInt();
    m_settings.flowControlText = flowControlBox->currentText();
    m_settings.localEchoEnabled = localEchoCheckBox->isChecked();
}

// True only when there is an owner and its link is idle. Without an owner it refuses silently;
// when busy it shows the reason and returns after the message is dismissed, so the caller must
// then leave the link alone.
bool settingDialog::passesBusyCheck()
{
    if (!m_owner)
        return false;
    const DriveLink *link = m_owner->link();
    const QString text = busyText(link->isReadingTable(), link->isDownloading(), link->isReadingOscData());
    if (text.isEmpty())
        return true;
    QMessageBox::warning(this, QStringLiteral("警告"), text, QMessageBox::Ok);
    return false;
}

// Callers run passesBusyCheck first, as nothing here looks at the link's state. The address goes
// into the global even without an owner; the link gets the station before the baud rate. The other
// line settings stay in m_settings and are not passed on.
void settingDialog::applyLinkSettings()
{
    updateSettings();
    g_485Address = m_addressBox->currentText();
    if (!m_owner)
        return;
    m_owner->link()->setStation(g_485Address);
    m_owner->link()->useHubLink(m_settings.baudRate);
}

// A refused check leaves the dialog open with its choices, so the operator can try again once the
// link is idle.
void settingDialog::on_applyButton_clicked()
{
    if (!passesBusyCheck())
        return;
    applyLinkSettings();
    // Hidden, the dialog's close handling does not run and the link window stays open.
    if (Edition::current().tableWindow.linkSettingsApplyHides)
        hide();
    else
        close();
}

// Applies like the confirm button but keeps the dialog open.
void settingDialog::on_pushButton_clicked()
{
    if (passesBusyCheck())
        applyLinkSettings();
}

void settingDialog::on_Cancel_clicked()
{
    close();
}

void settingDialog::showEvent(QShowEvent *event)
{
    // The address shown is the one the console serves: applying only a new baud rate must
    // not move the console to another drive.
    const int index = m_addressBox->findText(g_485Address);
    // findText gives -1 for an address that is not in the list; the box then keeps its present
    // entry, as setting -1 would blank it.
    if (index >= 0)
        m_addressBox->setCurrentIndex(index);
    QDialog::showEvent(event);
}

bool settingDialog::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QDialog::eventFilter(watched, event);
}

// QDialog's own handler answers Esc by rejecting the dialog, so it gets only the keys that
// acceptEscape has not taken.
void settingDialog::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QDialog::keyPressEvent(event);
}

// Runs for the close button and for a confirm that closes, so the link window goes together with
// the dialog.
void settingDialog::closeEvent(QCloseEvent *event)
{
    if (m_owner)
        m_owner->closeLinkWindow();
    QDialog::closeEvent(event);
}

// An accepted mouse event stops here; left to QWidget's default it would be ignored and travel on
// to the parent widget. The release and move handlers below do the same, so the parent gets no
// part of a click or drag.
void settingDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void settingDialog::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void settingDialog::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}
