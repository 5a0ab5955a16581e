// The single-axis monitor's form: one motor's gauges with their set-point rows, the two angle
// dials and thermometers, one fault column. Built only into the single-axis console.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "edition.h"
#include "form.h"
#include "gaugegeometry.h"
#include "gaugescale.h"
#include "knobbox.h"
#include "mainwindow.h"
#include "monitorpanel.h"
#include "wheelbox.h"

#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QSpinBox>

namespace {

using linkprofile::Reg;
using monitorpanel::EntryStyle;
using monitorpanel::PanelStyle;
using monitorpanel::decimalOf;
using monitorpanel::entrySpinBox;

// Behind groupBox and groupBox_7; IoPanelStyle below goes to groupBox_4 and groupBox_6.
const char *const LampPanelStyle = "background-color: rgb(128, 191, 255);";
const char *const IoPanelStyle = "background-color: rgb(117, 186, 255);";

} // namespace

// Colours the cells and groups and, through buildGaugePanel(), also creates the angle dials and
// thermometers and fills in the set points. A set point missing from the parameter table opens a
// modal box from inside this call.
void MainWindow1::layOutEditionForm()
{
    for (QWidget *cell : {ui->widget, ui->widget_2, ui->widget_3, ui->widget_4, ui->widget_7, ui->widget_8}) {
        cell->setStyleSheet(QString::fromLatin1(PanelStyle));
        // The cells paint their style-sheet colour behind the gauges the panel puts in them.
        cell->setAttribute(Qt::WA_StyledBackground, true);
    }
    buildGaugePanel();

    for (QWidget *w : {ui->groupBox_4, ui->groupBox_6})
        w->setStyleSheet(QString::fromLatin1(IoPanelStyle));
    for (QWidget *w : {ui->groupBox, ui->groupBox_7})
        w->setStyleSheet(QString::fromLatin1(LampPanelStyle));
    for (QWidget *w : {ui->widget_9, ui->widget_10})
        w->setStyleSheet(QStringLiteral("background-color: 0;color: rgb(0, 0, 0);"));
    ui->groupBox_3->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 245);color: rgb(255, 255, 255);"));
}

// Neither this function nor layOutEditionForm() creates the work-mode caption and label, so both
// pointers must be set before the call.
void MainWindow1::finishEditionForm()
{
    m_workModeCaption->setGeometry(742, 192, 136, 21);
    m_workModeLabel->setGeometry(742, 214, 136, 21);
    ui->label->setScaledContents(true);
    // Both labels end at x = 742 + 136 = 878, two pixels inside this width, so a wider label needs
    // a wider window.
    setFixedSize(880, 580);
}

QList<QWidget *> MainWindow1::filteredGroups() const
{
    return {ui->groupBox, ui->groupBox_2, ui->groupBox_3, ui->groupBox_4, ui->groupBox_6, ui->groupBox_7};
}

// All sixteen lamps of faultLamps(0) are in this list too, so a fault lamp that is exchanged has
// to be changed in both.
QList<QPushButton *> MainWindow1::paletteLamps() const
{
    return {ui->pushButton_5,  ui->pushButton_6,  ui->pushButton_7,  ui->pushButton_8,  ui->pushButton_9,
            ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13, ui->pushButton_14,
            ui->pushButton_15, ui->pushButton_16, ui->pushButton_17, ui->pushButton_18, ui->pushButton_19,
            ui->pushButton_20, ui->pushButton_21, ui->pushButton_22, ui->pushButton_23, ui->pushButton_24,
            ui->pushButton_25, ui->pushButton_26, ui->pushButton_27, ui->pushButton_28, ui->pushButton_29,
            ui->pushButton_30, ui->pushButton_31, ui->pushButton_32, ui->pushButton_33, ui->pushButton_34,
            ui->pushButton_41, ui->pushButton_42, ui->pushButton_43};
}

QList<QLCDNumber *> MainWindow1::codeDisplays() const
{
    return {ui->stateNumberLcdNumber, ui->stateNumberLcdNumber_2};
}

// There is one fault column, group 0. Any other group gives null, which the caller has to test
// for.
QLCDNumber *MainWindow1::faultDisplay(int group) const
{
    return group == 0 ? ui->stateNumberLcdNumber_2 : nullptr;
}

QVector<QPushButton *> MainWindow1::faultLamps(int group) const
{
    if (group != 0)
        return {};
    // The order does not follow the button numbers: index 0 is pushButton_18 and index 1 is
    // pushButton_32. The index is all that tells a caller which lamp is which, so the list must
    // not be sorted.
    return {ui->pushButton_18, ui->pushButton_32, ui->pushButton_23, ui->pushButton_31,
            ui->pushButton_28, ui->pushButton_24, ui->pushButton_29, ui->pushButton_27,
            ui->pushButton_25, ui->pushButton_26, ui->pushButton_30, ui->pushButton_33,
            ui->pushButton_34, ui->pushButton_41, ui->pushButton_42, ui->pushButton_43};
}

// This form has no rewrite box, so every group gives null and showRewriteOutcome() below has
// nothing to show.
QSpinBox *MainWindow1::rewriteBox(int) const
{
    return nullptr;
}

void MainWindow1::showRewriteOutcome(const QString &) {}

// Works from a table: each cell names the members to fill by their addresses, and the loop creates
// the widgets and stores them through those pointers. The widgets are children of their cell, so
// Qt deletes them with it.
void MainWindow1::buildGaugePanel()
{
    QFont rowFont;
    rowFont.setPointSize(10);
    rowFont.setWeight(60);
    // A set-point row under a gauge. The double pointers are addresses of window members that are
    // still unset when the table is written; limit is null where the gauge has no limit box.
    struct Row
    {
        QLabel **caption;
        QString captionText;
        QLineEdit **edit;
        QString rule;
        const char *returnSlot;
        QCheckBox **check;
        QSpinBox **box;
        int low;
        int high;
        QSpinBox **limit;
    };
    struct Cell
    {
        QWidget *container;
        int kind;
        Form **form;
        KnobBox **knob;
        QString tip;
        // When false, row is value-initialised and its pointers are null, so nothing in it may be
        // dereferenced.
        bool hasRow;
        Row row;
    };
    // Current and speed take the signed 16-bit range. The position takes the whole int range, as
    // its set value is read from the drive as two registers.
    const Cell cells[] = {
        {ui->widget, gaugescale::Voltage, &m_form0, &m_knobBox0, QString(), false, {}},
        {ui->widget_2, gaugescale::LeftCurrent, &m_form1, &m_knobBox1,
         QStringLiteral("粉红色指针代表电流给定值，蓝色指针代表电流反馈值"), true,
         {&m_setpointLabel1, QStringLiteral("电流给定值:"), &m_currentSetpointEdit, QStringLiteral("[-][0-9]{1,8}"),
          SLOT(lineEdit1ReturnPressed()), &m_checkBox1, &m_spinBox1, -32768, 32767, &m_CurrentMaxOutputSpinBox}},
        {ui->widget_3, gaugescale::LeftSpeed, &m_form2, &m_knobBox2,
         QStringLiteral("粉红色指针代表速度设定值，蓝色指针代表速度反馈值"), true,
         {&m_setpointLabel2, QStringLiteral("速度设定值:"), &m_speedSetpointEdit, QStringLiteral("[-][0-9]{1,8}"),
          SLOT(lineEdit2ReturnPressed()), &m_checkBox2, &m_spinBox2, -32768, 32767, &m_SpeedLimitSpinBox}},
        {ui->widget_4, gaugescale::LeftPosition, &m_form3, &m_knobBox3,
         QStringLiteral("粉红色指针代表位置设定值，蓝色指针代表位置反馈值"), true,
         {&m_setpointLabel3, QStringLiteral("位置设定值:"), &m_positionSetpointEdit, QStringLiteral("[-][0-9]{1,11}"),
          SLOT(lineEdit3ReturnPressed()), &m_checkBox3, &m_spinBox3, INT_MIN, INT_MAX, nullptr}},
    };
    // The label count serves as the row index below, so it has to start from 0.
    m_setOkLabels.clear();
    // One slot for each cell with hasRow set, in the order of the cells. A fourth such cell needs
    // a fourth entry here, or the index runs past the array.
    QLabel **const setOk[] = {&m_setOkLabel1, &m_setOkLabel2, &m_setOkLabel3};
    for (const Cell &c : cells) {
        *c.knob = new KnobBox(c.container, c.kind, this);
        (*c.knob)->setFixedSize(180, 185);
        (*c.knob)->hide();
        Form *form = new Form(c.container, c.kind, this);
        *c.form = form;
        // The position dial stands further right in its gauge.
        form->move(c.kind == gaugescale::LeftPosition ? -12 : -6, 0);
        if (!c.tip.isEmpty())
            form->setToolTip(c.tip);
        // The voltage cell stops here; its caption and read-out are added after the loop.
        if (!c.hasRow)
            continue;
        const Row &r = c.row;
        // The current box has room for its unit too.
        const int boxWidth = c.kind == gaugescale::LeftPosition ? 110 : c.kind == gaugescale::LeftCurrent ? 96 : 80;
        // Set from the right edge: in a cell 180 wide the current box is 96 wide at x = 78 and
        // ends at 174. The caption then runs from 4 to 76. The line edit and the spin box share
        // this rectangle, so only one of them can be seen at a time.
        const QRect boxRect(c.container->width() - boxWidth - 6, 166, boxWidth, 18);
        auto *caption = new QLabel(r.captionText, c.container);
        caption->setFont(rowFont);
        caption->setGeometry(4, 166, boxRect.x() - 6, 18);
        caption->hide();
        *r.caption = caption;
        auto *edit = new QLineEdit(c.container);
        edit->setGeometry(boxRect);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(r.rule), edit));
        edit->setStyleSheet(QString::fromLatin1(EntryStyle));
        edit->hide();
        // The slot is looked up by its text at run time. Renaming it still compiles, but the
        // connection then fails with only a warning.
        connect(edit, SIGNAL(returnPressed()), this, r.returnSlot);
        *r.edit = edit;
        auto *check = new QCheckBox(c.container);
        // Lies over the right end of the caption and is stacked above it because it is created
        // later.
        check->setGeometry(boxRect.x() - 20, 167, 16, 16);
        // Disabled, so the user cannot tick it; only code changes its state.
        check->setEnabled(false);
        check->hide();
        *r.check = check;
        *r.box = entrySpinBox(c.container, boxRect, r.low, r.high);
        (*r.box)->installEventFilter(this);
        // Taken before the append below: current is 0, speed 1, position 2.
        const int row = int(m_setOkLabels.size());
        auto *ok = new QLabel(QStringLiteral("设定成功"), c.container);
        // The width has to be final before move() uses it to align the label to the right edge.
        ok->adjustSize();
        ok->move(c.container->width() - ok->width() - 4, 150);
        ok->hide();
        *setOk[row] = ok;
        m_setOkLabels.append(ok);
        // Stays null for the position gauge, and setEntryWidgets() is then handed that null.
        QSpinBox *limit = nullptr;
        if (r.limit) {
            const int limitWidth = c.kind == gaugescale::LeftCurrent ? 92 : 62;
            limit = entrySpinBox(c.container, QRect(c.container->width() - limitWidth - 4, 2, limitWidth, 18), -32768, 32767);
            limit->installEventFilter(this);
            *r.limit = limit;
        }
        form->setEntryWidgets(caption, *r.box, limit, edit, check);
    }
    // This and the unit call need the boxes the loop has just created, so they cannot move above
    // it.
    monitorpanel::setLimitTips(m_CurrentMaxOutputSpinBox, m_SpeedLimitSpinBox);
    monitorpanel::showCurrentUnit(m_spinBox1);
    // The drive's position set value, as the link reports it, goes to the row's line edit.
    m_positionSetLineEdit = m_positionSetpointEdit;

    // Takes the height of the set-point rows, y = 166, since this gauge has a read-out in place of
    // a row.
    m_voltageLabel = new QLabel(QStringLiteral("  线电压值:"), ui->widget);
    m_voltageLabel->setGeometry(4, 166, 80, 18);
    m_voltageLabel->hide();
    m_voltageLineEdit = monitorpanel::readOutField(ui->widget, QStringLiteral("----"), QRect(90, 166, 80, 18));

    buildAngleDials();
    buildTemperatureCell();
    // Has to come after the loop, because it copies the pointers of the line edits and spin boxes
    // it fills.
    reportMissingSetpoints();
}

// Does more than report: it also loads the three set points from the parameter table into their
// line edits and spin boxes. Without a main window it leaves them as they are.
void MainWindow1::reportMissingSetpoints()
{
    if (!m_MainWindow)
        return;
    const linkprofile::LinkProfile &link = Edition::current().link;
    const ParameterTable &table = m_MainWindow->parameterTable();
    // Without any table the load has already been reported; naming each set point would
    // only stack boxes on that report.
    if (table.registerCount() == 0)
        return;
    const struct
    {
        Reg reg;
        QLineEdit *edit;
        QSpinBox *box;
    } rows[] = {{Reg::LeftCurrentSet, m_currentSetpointEdit, m_spinBox1},
                {Reg::LeftSpeedSet, m_speedSetpointEdit, m_spinBox2},
                {Reg::LeftPositionSet, m_positionSetpointEdit, m_spinBox3}};
    for (const auto &r : rows) {
        // The link profile turns the role into this drive's address, for example LeftCurrentSet
        // into 12B1.
        const QString address = link.reg(r.reg);
        // A register the table lacks is told once and its row stays empty; it is never read
        // through a model the table does not have.
        if (!table.modelOf(address) || table.rowOf(address) < 0) {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("参数表"),
                            QStringLiteral("初始化UI没有该地址，不符合规则！") + address, QMessageBox::Ok, this);
            // Blocks until the user closes it, so with several registers missing the boxes come
            // one after another.
            box.exec();
            continue;
        }
        const QString value = table.valueText(address);
        r.edit->setText(value);
        // QSpinBox clamps to its range, so a current or speed above 32767 shows as 32767 here
        // while the line edit keeps the table's text.
        r.box->setValue(int(decimalOf(value)));
    }
}

// Creates a dial with a caption and a value below it, once for the electrical and once for the
// mechanical angle. The value shows dashes until something writes to it.
void MainWindow1::buildAngleDials()
{
    QFont angleFont;
    angleFont.setPointSize(12);
    angleFont.setWeight(60);
    const struct
    {
        QWidget *container;
        int type;
        KnobBox **knob;
        QLabel **caption;
        QString captionText;
        QLabel **value;
    } dials[] = {{ui->widget_7, gauge::ElectricalAngle, &m_knobBox4, &m_electricalAngleLabel,
                  QStringLiteral("电角度:"), &m_electricalAngleValueLabel},
                 {ui->widget_8, gauge::MechanicalAngle, &m_knobBox5, &m_mechanicalAngleLabel,
                  QStringLiteral("机械角度:"), &m_mechanicalAngleValueLabel}};
    for (const auto &d : dials) {
        *d.knob = new KnobBox(d.container, d.type, this);
        (*d.knob)->setGeometry(0, 0, 148, 146);
        auto *caption = new QLabel(d.captionText, d.container);
        caption->setFont(angleFont);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Right-aligned up to x = 80, with the value starting at 84, so the two read as one line
        // under the 146-pixel dial.
        caption->setGeometry(0, 146, 80, 20);
        *d.caption = caption;
        auto *value = new QLabel(QStringLiteral("-----"), d.container);
        value->setFont(angleFont);
        value->setGeometry(84, 146, 62, 20);
        *d.value = value;
        // Keyed by dial type, so a new angle can be written to its label without knowing which
        // member holds it.
        m_angleValueLabels.insert(d.type, value);
    }
}

void MainWindow1::buildTemperatureCell()
{
    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);");
    ui->widget_6->setStyleSheet(white);
    ui->widget_5->setStyleSheet(white);
    // The numbering is crossed: wheel 0 stands in widget_6 and wheel 1 in widget_5. Each takes its
    // container's size once, with no layout to follow a later resize.
    m_wheelBox0 = new WheelBox(Qt::Vertical, 0, ui->widget_6);
    m_wheelBox0->setGeometry(0, 0, ui->widget_6->width(), ui->widget_6->height());
    m_wheelBox1 = new WheelBox(Qt::Vertical, 1, ui->widget_5);
    m_wheelBox1->setGeometry(0, 0, ui->widget_5->width(), ui->widget_5->height());
    for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2})
        edit->setStyleSheet(QString::fromLatin1(EntryStyle));
}
