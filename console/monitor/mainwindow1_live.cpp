// MainWindow1: the gauge panel and what the link reports into it: status and fault lamps,
// temperatures, DI/DO lamps, angles, set-points. Values come from the link's signals or
// from the parameter table, which the link has just filled.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "edition.h"
#include "form.h"
#include "gaugescale.h"
#include "mainmainwindow.h"
#include "mainwindow.h"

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

long long decimalOf(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

} // namespace

void MainWindow1::buildGaugePanel()
{
    const struct
    {
        QWidget *cell;
        int kind;
        Form **form;
    } cells[] = {{ui->widget, gaugescale::Voltage, &m_form0},
                 {ui->widget_2, gaugescale::LeftCurrent, &m_form1},
                 {ui->widget_14, gaugescale::RightCurrent, &m_form6},
                 {ui->widget_3, gaugescale::LeftSpeed, &m_form2},
                 {ui->widget_13, gaugescale::RightSpeed, &m_form7},
                 {ui->widget_4, gaugescale::LeftPosition, &m_form3},
                 {ui->widget_12, gaugescale::RightPosition, &m_form8}};
    for (const auto &c : cells) {
        *c.form = new Form(c.cell, c.kind, this);
        (*c.form)->move(-8, 0);
    }
    m_spinBox1 = makeSpinBox(ui->widget_2, 106, 165, 75, 16, -32768, 32767);
    m_spinBox4 = makeSpinBox(ui->widget_14, 106, 165, 75, 16, -32768, 32767);
    m_spinBox2 = makeSpinBox(ui->widget_3, 106, 165, 75, 16, -32768, 32767);
    m_spinBox5 = makeSpinBox(ui->widget_13, 106, 165, 75, 16, -32768, 32767);
    m_spinBox3 = makeSpinBox(ui->widget_4, 90, 165, 90, 18, INT_MIN, INT_MAX);
    m_spinBox6 = makeSpinBox(ui->widget_12, 90, 165, 90, 18, INT_MIN, INT_MAX);
    m_CurrentMaxOutputSpinBox = makeSpinBox(ui->widget_2, 125, 1, 60, 16, -32768, 32767);
    m_SpeedLimitSpinBox = makeSpinBox(ui->widget_3, 125, 1, 60, 16, -32768, 32767);
    m_positionSetLineEdit = new QLineEdit(ui->widget_4);
    m_positionSetLineEdit->hide();

    m_voltageLineEdit = new QLineEdit(QStringLiteral("----"), ui->widget);
    m_voltageLineEdit->setGeometry(80, 170, 75, 16);
    m_voltageLineEdit->setReadOnly(true);
    m_voltageLineEdit->setAlignment(Qt::AlignHCenter);
    m_voltageLineEdit->setStyleSheet(QString::fromLatin1(EntryStyle));
    m_voltageLineEdit->hide();

    // The angle dials' containers stay hidden; their value labels still carry the angles.
    m_angleValueLabels.insert(4, new QLabel(QStringLiteral("-----"), ui->widget_7));
    m_angleValueLabels.insert(5, new QLabel(QStringLiteral("-----"), ui->widget_8));
    m_angleValueLabels.value(4)->setGeometry(74, 145, 70, 20);
    m_angleValueLabels.value(5)->setGeometry(91, 145, 70, 20);

    if (m_MainWindow) {
        const linkprofile::LinkProfile &link = Edition::current().link;
        const ParameterTable &table = m_MainWindow->m_parameterTable;
        m_spinBox1->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftCurrentSet)))));
        m_spinBox2->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftSpeedSet)))));
        m_spinBox3->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftPositionSet)))));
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
    case 2:
        if (t_data.mid(3, 4) != QLatin1String("0306"))
            break;
        ui->lineEdit_2->setText(QString::number(qint16(t_data.mid(7, 4).toUShort(nullptr, 16))));
        ui->lineEdit->setText(QString::number(qint16(t_data.mid(11, 4).toUShort(nullptr, 16))));
        break;
    case 3:
        if (m_MainMainWindow)
            m_MainMainWindow->on_pushButton_5_clicked();
        break;
    case 9:
        ui->stateNumberLcdNumber_3->display(t_data);
        setLampsFromDigits(t_data, {3, 2, 1, 0},
                           {ui->pushButton_52, ui->pushButton_44, ui->pushButton_54, ui->pushButton_57,
                            ui->pushButton_59, ui->pushButton_49, ui->pushButton_48, ui->pushButton_56,
                            ui->pushButton_50, ui->pushButton_53, ui->pushButton_55, ui->pushButton_46,
                            ui->pushButton_45, ui->pushButton_58, ui->pushButton_47, ui->pushButton_51},
                           -1);
        break;
    case 10:
    case 11: {
        bool ok = false;
        const int raw = t_data.left(4).toInt(&ok, 16);
        const int value = qint16(quint16(raw)); // the spin boxes show the register as signed
        if (ok)
            (t_flag2 == 10 ? ui->spinBox : ui->spinBox_2)->setValue(value);
        break;
    }
    default:
        break;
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
    ui->stateNumberLcdNumber_2->display(text.mid(7, 4));
    ui->stateNumberLcdNumber->display(text.mid(11, 4));
    // Status lamps are green when set, except bit 10 (error warning), which is red.
    setLampsFromDigits(text, {14, 13, 12, 11},
                       {ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
                        ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13,
                        ui->pushButton_14, ui->pushButton_15, ui->pushButton_16, ui->pushButton_22,
                        ui->pushButton_17, ui->pushButton_21, ui->pushButton_20, ui->pushButton_19},
                       10);
    const bool running = hexDigit(text, 14) & 2;
    if (running) {
        ui->pushButton_39->setStyleSheet(QString::fromLatin1(EnableOnStyle));
        if (!m_runTimeTimer->isActive()) {
            m_runTimeTimer->start();
            m_runHours = m_runMinutes = m_runSeconds = m_runTenths = 0;
            for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
                l->setText(QStringLiteral("00"));
        }
    } else {
        ui->pushButton_39->setStyleSheet(QString::fromLatin1(EnableOffStyle));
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

void MainWindow1::updateIoLamps()
{
    const uint di = tableValue(Reg::DiWord).toUInt(nullptr, 16);
    const uint dout = tableValue(Reg::DoWord).toUInt(nullptr, 16);
    for (int k = 0; k < 10; ++k)
        if (QLabel *lamp = m_ioLampMap.value(k))
            lamp->setStyleSheet(m_lampStyleMap.value((di >> k) & 1 ? 0 : 1));
    for (int k = 0; k < 6; ++k)
        if (QLabel *lamp = m_ioLampMap.value(10 + k))
            lamp->setStyleSheet(m_lampStyleMap.value((dout >> k) & 1 ? 0 : 1));
}

int MainWindow1::readWorkingModeBit() const
{
    if (m_MainWindow && m_MainWindow->m_parameterTable.descriptionShown()) {
        const linkprofile::LinkProfile &link = Edition::current().link;
        const ParameterTable &table = m_MainWindow->m_parameterTable;
        const QString address = link.reg(Reg::WorkMode);
        QStandardItemModel *model = table.modelOf(address);
        const QStandardItem *item =
            model ? model->item(table.m_addressRowMap.value(address), ParameterTable::DescriptionColumn)
                  : nullptr;
        const QString text = item ? item->text() : QString();
        return int(decimalOf(text.section(QLatin1Char(':'), 0, 0)));
    }
    const uint mode = tableValue(Reg::WorkMode).toUInt(nullptr, 16);
    return (mode >> 4) & 1;
}

void MainWindow1::setElectricalAngle(double degrees)
{
    if (QLabel *label = m_angleValueLabels.value(4))
        label->setText(QString::number(degrees, 'f', 1));
}

void MainWindow1::setMechanicalAngle(double degrees)
{
    if (QLabel *label = m_angleValueLabels.value(5))
        label->setText(QString::number(degrees, 'f', 1));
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
}
