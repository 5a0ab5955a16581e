// MainWindow1: the gauge panel and what the link reports into it: status and fault lamps,
// temperatures, DI/DO lamps, angles, set-points. Values come from the link's signals or
// from the parameter table, which the link has just filled.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "form.h"
#include "gaugegeometry.h"
#include "knobbox.h"
#include "wheelbox.h"
#include "gaugescale.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "monitorstatus.h"
#include "quietwidgets.h"
#include "setpointentry.h"

#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

namespace {

using linkprofile::Reg;

const char *const EntryStyle = "color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);";
const char *const EnableOnStyle = "background-color: rgb(0,255,0);";
const char *const EnableOffStyle = "background-color: rgb(0,0,255);";

int hexDigit(const QString &text, int at)
{
    bool ok = false;
    const int v = text.mid(at, 1).toInt(&ok, 16);
    return ok && at < text.size() ? v : 0;
}

QSpinBox *makeSpinBox(QWidget *parent, int x, int y, int w, int h, int min, int max)
{
    auto *box = new QSpinBox(parent);
    box->setGeometry(x, y, w, h);
    box->setRange(min, max);
    box->setAlignment(Qt::AlignHCenter);
    box->setStyleSheet(QString::fromLatin1(EntryStyle));
    box->hide();
    return box;
}

// A poll that brings the same value again must not repaint the widget.
void setTextIfChanged(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

void displayIfChanged(QLCDNumber *lcd, const QString &text)
{
    if (lcd->property("shownText").toString() == text)
        return;
    lcd->setProperty("shownText", text);
    lcd->display(text);
}

long long decimalOf(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

void MainWindow1::buildGaugePanel()
{
    QFont panelFont;
    panelFont.setPointSize(11);
    panelFont.setWeight(60);
    const QString currentTip = QStringLiteral("粉红色指针代表电流给定值，蓝色指针代表电流反馈值");
    const QString speedTip = QStringLiteral("粉红色指针代表速度设定值，蓝色指针代表速度反馈值");
    const QString positionTip = QStringLiteral("粉红色指针代表位置设定值，蓝色指针代表位置反馈值");
    const QString currentCaption = QStringLiteral("  电流给定值:");
    const QString speedCaption = QStringLiteral("速度设定值:");
    const QString positionCaption = QStringLiteral("位置设定值:");
    struct Entry
    {
        QLabel **caption;
        QString captionText;
        QPoint captionAt;
        QLabel **setOk;
        QPoint setOkAt;
        QSpinBox **box;
        QRect boxRect;
        bool wide;
        QSpinBox **limitBox;
    };
    struct Cell
    {
        QWidget *container;
        QPoint at;
        int kind;
        Form **form;
        KnobBox **knob;
        QSize knobSize;
        QPoint knobAt;
        QString tip;
        bool hasEntry;
        Entry entry;
    };
    const Cell cells[] = {
        {ui->widget, {2, 0}, gaugescale::Voltage, &m_form0, &m_knobBox0, {180, 185}, {1, -11}, QString(), false, {}},
        {ui->widget_2, {190, 0}, gaugescale::LeftCurrent, &m_form1, &m_knobBox1, {180, 185}, {1, -11}, currentTip, true,
         {&m_setpointLabel1, currentCaption, {3, 166}, &m_setOkLabel1, {146, 3}, &m_spinBox1, {106, 165, 75, 16}, false,
          &m_CurrentMaxOutputSpinBox}},
        {ui->widget_14, {190, 188}, gaugescale::RightCurrent, &m_form6, &m_knobBox6, {186, 185}, {1, -11}, currentTip, true,
         {&m_setpointLabel4, currentCaption, {3, 166}, &m_setOkLabel4, {146, 3}, &m_spinBox4, {106, 165, 75, 16}, false,
          nullptr}},
        {ui->widget_3, {378, 0}, gaugescale::LeftSpeed, &m_form2, &m_knobBox2, {186, 185}, {1, -11}, speedTip, true,
         {&m_setpointLabel2, speedCaption, {20, 166}, &m_setOkLabel2, {146, 3}, &m_spinBox2, {106, 165, 75, 16}, false,
          &m_SpeedLimitSpinBox}},
        {ui->widget_13, {378, 188}, gaugescale::RightSpeed, &m_form7, &m_knobBox7, {186, 185}, {1, -11}, speedTip, true,
         {&m_setpointLabel5, speedCaption, {20, 166}, &m_setOkLabel5, {146, 3}, &m_spinBox5, {106, 165, 75, 16}, false,
          nullptr}},
        {ui->widget_4, {566, 0}, gaugescale::LeftPosition, &m_form3, &m_knobBox3, {186, 185}, {10, -11}, positionTip, true,
         {&m_setpointLabel3, positionCaption, {6, 166}, &m_setOkLabel3, {200, 3}, &m_spinBox3, {90, 165, 90, 18}, true,
          nullptr}},
        {ui->widget_12, {566, 188}, gaugescale::RightPosition, &m_form8, &m_knobBox8, {186, 185}, {20, -11}, positionTip,
         true,
         {&m_setpointLabel6, positionCaption, {6, 166}, &m_setOkLabel6, {200, 3}, &m_spinBox6, {90, 165, 90, 18}, true,
          nullptr}},
    };
    m_setOkLabels.clear();
    for (const Cell &c : cells) {
        c.container->setFixedSize(186, 186);
        c.container->move(c.at);
        *c.knob = new KnobBox(c.container, c.kind, this);
        (*c.knob)->setFixedSize(c.knobSize);
        (*c.knob)->move(c.knobAt);
        (*c.knob)->hide();
        Form *form = new Form(c.container, c.kind, this);
        *c.form = form;
        form->move(-8, 0);
        if (!c.tip.isEmpty())
            form->setToolTip(c.tip);
        if (!c.hasEntry)
            continue;
        const Entry &e = c.entry;
        auto *caption = new QLabel(e.captionText, c.container);
        caption->hide();
        caption->setFont(panelFont);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->adjustSize();
        caption->move(e.captionAt);
        *e.caption = caption;
        auto *setOk = new QLabel(QStringLiteral("设定成功"), c.container);
        setOk->adjustSize();
        setOk->move(e.setOkAt);
        setOk->hide();
        *e.setOk = setOk;
        m_setOkLabels.append(setOk);
        const int low = e.wide ? INT_MIN : -32768;
        const int high = e.wide ? INT_MAX : 32767;
        *e.box = makeSpinBox(c.container, e.boxRect.x(), e.boxRect.y(), e.boxRect.width(), e.boxRect.height(),
                             low, high);
        (*e.box)->installEventFilter(this);
        QSpinBox *limit = nullptr;
        if (e.limitBox) {
            limit = makeSpinBox(c.container, 125, 1, 60, 16, -32768, 32767);
            limit->installEventFilter(this);
            *e.limitBox = limit;
        }
        form->setEntryWidgets(caption, *e.box, limit);
    }
    const linkprofile::LinkProfile &link = Edition::current().link;
    m_CurrentMaxOutputSpinBox->setStatusTip(
        QStringLiteral("驱动器电流最大输出(单位：0.1A)(在参数表”基本参数，功能项“类的%1地址)")
            .arg(link.reg(linkprofile::Reg::CurrentMaxOutput)));
    m_SpeedLimitSpinBox->setStatusTip(QStringLiteral("最高转速限制(单位：R)(在参数表”电机参数“类的%1地址)")
                                          .arg(link.reg(linkprofile::Reg::SpeedLimit)));
    m_positionSetLineEdit = new QLineEdit(ui->widget_4);
    m_positionSetLineEdit->hide();

    m_voltageLabel = new QLabel(QStringLiteral("  线电压值:"), ui->widget);
    m_voltageLabel->move(13, 172);
    m_voltageLabel->hide();
    m_voltageLineEdit = new QLineEdit(QStringLiteral("----"), ui->widget);
    m_voltageLineEdit->setGeometry(80, 170, 75, 16);
    m_voltageLineEdit->setReadOnly(true);
    m_voltageLineEdit->setAlignment(Qt::AlignHCenter);
    m_voltageLineEdit->setStyleSheet(QString::fromLatin1(EntryStyle));
    m_voltageLineEdit->hide();

    buildAngleDials();
    buildTemperatureCell();

    if (m_MainWindow) {
        const linkprofile::LinkProfile &link = Edition::current().link;
        const ParameterTable &table = m_MainWindow->m_parameterTable;
        m_spinBox1->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftCurrentSet)))));
        m_spinBox2->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftSpeedSet)))));
        m_spinBox3->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftPositionSet)))));
    }
}

void MainWindow1::buildAngleDials()
{
    QFont angleFont;
    angleFont.setPointSize(12);
    angleFont.setWeight(60);
    const struct
    {
        QWidget *container;
        QPoint at;
        int type;
        KnobBox **knob;
        QLabel **caption;
        QString captionText;
        QPoint captionAt;
        QLabel **value;
        QPoint valueAt;
    } dials[] = {{ui->widget_7, {340, 474}, gauge::ElectricalAngle, &m_knobBox4, &m_electricalAngleLabel,
                  QStringLiteral(" 电角度:"), {7, 145}, &m_electricalAngleValueLabel, {74, 145}},
                 {ui->widget_8, {190, 474}, gauge::MechanicalAngle, &m_knobBox5, &m_mechanicalAngleLabel,
                  QStringLiteral(" 机械角度:"), {9, 145}, &m_mechanicalAngleValueLabel, {91, 145}}};
    for (const auto &d : dials) {
        d.container->setFixedSize(148, 166);
        d.container->move(d.at);
        *d.knob = new KnobBox(d.container, d.type, this);
        (*d.knob)->setFixedSize(150, 150);
        auto *caption = new QLabel(d.captionText, d.container);
        caption->setFont(angleFont);
        caption->adjustSize();
        caption->move(d.captionAt);
        *d.caption = caption;
        auto *value = new QLabel(QStringLiteral("-----"), d.container);
        value->setFont(angleFont);
        value->setFixedWidth(70);
        value->move(d.valueAt);
        *d.value = value;
        m_angleValueLabels.insert(d.type, value);
        d.container->hide();
    }
}

void MainWindow1::buildTemperatureCell()
{
    ui->label_34->setGeometry(25, -2, 71, 19);
    ui->label_35->setGeometry(105, -2, 91, 19);
    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);");
    ui->widget_6->setGeometry(10, 16, 80, 141);
    ui->widget_6->setStyleSheet(white);
    ui->widget_5->setGeometry(100, 16, 80, 141);
    ui->widget_5->setStyleSheet(white);
    m_wheelBox0 = new WheelBox(Qt::Vertical, 0, ui->widget_6);
    m_wheelBox0->setGeometry(1, 0, 79, 151);
    m_wheelBox1 = new WheelBox(Qt::Vertical, 1, ui->widget_5);
    m_wheelBox1->setGeometry(1, 0, 79, 151);
    ui->lineEdit->setGeometry(10, 159, 80, 25);
    ui->lineEdit_2->setGeometry(100, 159, 80, 25);
    for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2}) {
        edit->setAlignment(Qt::AlignHCenter);
        edit->setStyleSheet(QString::fromLatin1(EntryStyle));
    }
}

Form *MainWindow1::gauge(int kind) const
{
    switch (kind) {
    case gaugescale::Voltage: return m_form0;
    case gaugescale::LeftCurrent: return m_form1;
    case gaugescale::LeftSpeed: return m_form2;
    case gaugescale::LeftPosition: return m_form3;
    case gaugescale::RightCurrent: return m_form6;
    case gaugescale::RightSpeed: return m_form7;
    case gaugescale::RightPosition: return m_form8;
    default: return nullptr;
    }
}

QSpinBox *MainWindow1::setpointSpinBox(int kind) const
{
    switch (kind) {
    case gaugescale::LeftCurrent: return m_spinBox1;
    case gaugescale::LeftSpeed: return m_spinBox2;
    case gaugescale::LeftPosition: return m_spinBox3;
    case gaugescale::RightCurrent: return m_spinBox4;
    case gaugescale::RightSpeed: return m_spinBox5;
    case gaugescale::RightPosition: return m_spinBox6;
    default: return nullptr;
    }
}

void MainWindow1::setGaugeSetpoint(int kind, long long registerValue)
{
    if (Form *form = gauge(kind))
        form->setSetpoint(gaugescale::isCurrent(kind) ? gaugescale::currentAmps(registerValue)
                                                      : double(registerValue));
}

void MainWindow1::recSignals(QString t_data, int t_flag2)
{
    switch (t_flag2) {
    case 1:
        showFaultAndState(t_data);
        break;
    case 2: {
        if (t_data.mid(3, 4) != QLatin1String("0306"))
            break;
        const int drive = qint16(t_data.mid(7, 4).toUShort(nullptr, 16));
        const int motor = qint16(t_data.mid(11, 4).toUShort(nullptr, 16));
        setTextIfChanged(ui->lineEdit_2, QString::number(drive));
        m_wheelBox1->recSignal1(drive);
        setTextIfChanged(ui->lineEdit, QString::number(motor));
        m_wheelBox0->recSignal1(motor);
        for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2})
            setStyleIfChanged(edit, QString::fromLatin1(EntryStyle));
        break;
    }
    case 3:
        if (m_MainMainWindow)
            m_MainMainWindow->on_pushButton_5_clicked();
        flashConfigTitle(t_flag2);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        flashConfigTitle(t_flag2);
        break;
    case 9:
        displayIfChanged(ui->stateNumberLcdNumber_3, t_data);
        setLampsFromDigits(t_data, {3, 2, 1, 0},
                           {ui->pushButton_52, ui->pushButton_44, ui->pushButton_54, ui->pushButton_57,
                            ui->pushButton_59, ui->pushButton_49, ui->pushButton_48, ui->pushButton_56,
                            ui->pushButton_50, ui->pushButton_53, ui->pushButton_55, ui->pushButton_46,
                            ui->pushButton_45, ui->pushButton_58, ui->pushButton_47, ui->pushButton_51},
                           -1);
        break;
    case 15:
        if (AlarmMainWindow *alarm = alarmWindow())
            alarm->showFaultWord(t_data, 1);
        break;
    case 10:
    case 11: {
        bool ok = false;
        const int raw = t_data.left(4).toInt(&ok, 16);
        const int value = qint16(quint16(raw)); // the spin boxes show the register as signed
        if (ok)
            setValueIfChanged(t_flag2 == 10 ? ui->spinBox : ui->spinBox_2, value);
        break;
    }
    default:
        break;
    }
}

AlarmMainWindow *MainWindow1::alarmWindow() const
{
    return m_MainMainWindow ? m_MainMainWindow->m_alarmWindow : nullptr;
}

void MainWindow1::flashConfigTitle(int kind)
{
    // Each window keeps its own title timer.
    const QString title = monitorstatus::configSuccessTitle(kind);
    if (monitorstatus::isAlarmTitle(kind)) {
        if (AlarmMainWindow *alarm = alarmWindow())
            alarm->showTitle(title);
    } else if (m_dixDoxConfigDialog) {
        m_dixDoxConfigDialog->showTitle(title);
    }
}

void MainWindow1::setLampsFromDigits(const QString &text, const QVector<int> &digitPositions,
                                     const QVector<QPushButton *> &lamps, int redBit)
{
    // Lamps in bit order; the first position holds bits 0-3.
    int bit = 0;
    for (int at : digitPositions) {
        const int digit = hexDigit(text, at);
        for (int mask : {1, 2, 4, 8}) {
            const bool on = digit & mask;
            QColor colour = Qt::gray;
            if (on)
                colour = redBit < 0 || bit == redBit ? Qt::red : Qt::green;
            setLampColour(lamps.value(bit), colour);
            ++bit;
        }
    }
}

void MainWindow1::showFaultAndState(const QString &text)
{
    if (text.mid(3, 4) != QLatin1String("0304"))
        return;
    displayIfChanged(ui->stateNumberLcdNumber_2, text.mid(7, 4));
    if (AlarmMainWindow *alarm = alarmWindow()) {
        alarm->showFaultWord(text.mid(7, 4), 0);
        alarm->checkFaultCodeChange(text.mid(7, 4), text);
    }
    displayIfChanged(ui->stateNumberLcdNumber, text.mid(11, 4));
    // Status lamps are green when set, except bit 10 (error warning), which is red.
    setLampsFromDigits(text, {14, 13, 12, 11},
                       {ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
                        ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13,
                        ui->pushButton_14, ui->pushButton_15, ui->pushButton_16, ui->pushButton_22,
                        ui->pushButton_17, ui->pushButton_21, ui->pushButton_20, ui->pushButton_19},
                       10);
    const bool running = hexDigit(text, 14) & 2;
    if (running) {
        setStyleIfChanged(ui->pushButton_39, QString::fromLatin1(EnableOnStyle));
        if (!m_runTimeTimer->isActive()) {
            m_runTimeTimer->start();
            m_runHours = m_runMinutes = m_runSeconds = m_runTenths = 0;
            for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
                l->setText(QStringLiteral("00"));
        }
    } else {
        setStyleIfChanged(ui->pushButton_39, QString::fromLatin1(EnableOffStyle));
        m_runTimeTimer->stop();
    }
    setLampsFromDigits(text, {10, 9, 8, 7},
                       {ui->pushButton_18, ui->pushButton_32, ui->pushButton_23, ui->pushButton_31,
                        ui->pushButton_28, ui->pushButton_24, ui->pushButton_29, ui->pushButton_27,
                        ui->pushButton_25, ui->pushButton_26, ui->pushButton_30, ui->pushButton_33,
                        ui->pushButton_34, ui->pushButton_41, ui->pushButton_42, ui->pushButton_43},
                       -1);
}

QString MainWindow1::tableValue(linkprofile::Reg role) const
{
    if (!m_MainWindow)
        return QString();
    return m_MainWindow->m_parameterTable.valueText(Edition::current().link.reg(role));
}

void MainWindow1::setStyleIfChanged(QWidget *w, const QString &style)
{
    if (w && w->styleSheet() != style)
        w->setStyleSheet(style);
}

void MainWindow1::updateIoLamps()
{
    const uint di = tableValue(Reg::DiWord).toUInt(nullptr, 16);
    const uint dout = tableValue(Reg::DoWord).toUInt(nullptr, 16);
    for (int k = 0; k < 10; ++k)
        setStyleIfChanged(m_ioLampMap.value(k), m_lampStyleMap.value((di >> k) & 1 ? 0 : 1));
    for (int k = 0; k < 6; ++k)
        setStyleIfChanged(m_ioLampMap.value(10 + k), m_lampStyleMap.value((dout >> k) & 1 ? 0 : 1));
    forwardCommandBits();
}

void MainWindow1::forwardCommandBits()
{
    if (m_dixDoxConfigDialog)
        m_dixDoxConfigDialog->showCommandBits(tableValue(Reg::CommandWord1) + tableValue(Reg::CommandWord2));
}

setpointentry::WorkModeChoice MainWindow1::tableWorkMode() const
{
    if (!m_MainWindow)
        return {};
    const ParameterTable &table = m_MainWindow->m_parameterTable;
    const QString address = Edition::current().link.reg(Reg::WorkMode);
    QString description;
    if (table.descriptionShown()) {
        QStandardItemModel *model = table.modelOf(address);
        const QStandardItem *item =
            model ? model->item(table.m_addressRowMap.value(address), ParameterTable::DescriptionColumn) : nullptr;
        description = item ? item->text() : QString();
    }
    return setpointentry::workModeFromTable(table.valueText(address), table.descriptionShown(), description);
}

int MainWindow1::readWorkingModeBit() const
{
    return tableWorkMode().direction;
}

void MainWindow1::setElectricalAngle(double degrees)
{
    if (m_knobBox4)
        m_knobBox4->setValue(degrees);
    if (QLabel *label = m_angleValueLabels.value(gauge::ElectricalAngle))
        label->setText(QString::number(degrees, 'f', 1));
}

void MainWindow1::setMechanicalAngle(double degrees)
{
    if (m_knobBox5)
        m_knobBox5->setValue(degrees);
    if (QLabel *label = m_angleValueLabels.value(gauge::MechanicalAngle))
        label->setText(QString::number(degrees, 'f', 1));
}

void MainWindow1::markReadoutsStale()
{
    // Until a reply brings each value again, none of them may pass for the drive's present one.
    for (Form *form : {m_form0, m_form1, m_form2, m_form3, m_form6, m_form7, m_form8})
        if (form)
            form->markFeedbackStale();
    for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2})
        setStyleIfChanged(edit, Form::staleStyle());
    for (WheelBox *wheel : {m_wheelBox0, m_wheelBox1})
        if (wheel)
            wheel->markStale();
}

void MainWindow1::readSetpoints()
{
    const struct
    {
        Reg reg;
        int kind;
    } setpoints[] = {{Reg::LeftCurrentSet, gaugescale::LeftCurrent},
                     {Reg::RightCurrentSet, gaugescale::RightCurrent},
                     {Reg::LeftSpeedSet, gaugescale::LeftSpeed},
                     {Reg::RightSpeedSet, gaugescale::RightSpeed},
                     {Reg::LeftPositionSet, gaugescale::LeftPosition},
                     {Reg::RightPositionSet, gaugescale::RightPosition}};
    for (const auto &s : setpoints) {
        const long long value = decimalOf(tableValue(s.reg));
        if (QSpinBox *box = setpointSpinBox(s.kind))
            box->setValue(int(value));
        setGaugeSetpoint(s.kind, value);
    }
    setDiControlLamp(tableValue(Reg::StartMode).left(1) == QLatin1String("0"));
}

void MainWindow1::setDiControlLamp(bool on)
{
    if (m_dixDoxConfigDialog)
        m_dixDoxConfigDialog->setDiControlLamp(on);
}

void MainWindow1::changedOSC_DATA(int which, QString value)
{
    if (!m_oscSettingsView)
        return;
    for (const monitorstatus::OscSetting &setting :
         monitorstatus::oscSettings(which, value, m_OSC_ComBoxStringMap, true))
        m_oscSettingsView->showOscSetting(setting);
}

void MainWindow1::updateOSCValue()
{
    if (!m_oscSettingsView || !m_MainWindow)
        return;
    const ParameterTable &table = m_MainWindow->m_parameterTable;
    // The oscilloscope registers mirrored into the oscilloscope's settings, by `which`.
    const QStringList &registers = table.tableRegisters().scopeMirror;
    for (int which = 1; which <= registers.size(); ++which) {
        const QString value = table.valueText(registers.at(which - 1));
        for (const monitorstatus::OscSetting &setting :
             monitorstatus::oscSettings(which, value, m_OSC_ComBoxStringMap, false))
            m_oscSettingsView->showOscSetting(setting);
    }
}
