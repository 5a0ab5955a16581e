// The two-axis monitor's form: two motors' gauges, the right motor's fault column, the rewrite
// boxes and where the regions sit. Built only into the two-axis console.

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
#include <QSpinBox>

namespace {

using linkprofile::Reg;
using monitorpanel::EntryStyle;
using monitorpanel::PanelStyle;
using monitorpanel::decimalOf;

} // namespace

// Styles and places the designer's widgets and has buildGaugePanel fill the gauge cells. The ui
// members must exist beforehand. It is meant to run once per window: a second call would create
// the gauges again and connect the check boxes twice.
void MainWindow1::layOutEditionForm()
{
    for (QWidget *w : {ui->widget, ui->widget_3, ui->widget_4, ui->widget_7, ui->widget_8, ui->widget_12,
                       ui->widget_13, ui->widget_14})
        w->setStyleSheet(QString::fromLatin1(PanelStyle));
    // The left current cell is missing from the loop above because it has a background of its own.
    ui->widget_2->setStyleSheet(QStringLiteral("background-color: rgb(184, 216, 211);"));

    // The cells paint their style-sheet colour behind the gauges the panel puts in them.
    for (QWidget *cell : {ui->widget, ui->widget_2, ui->widget_3, ui->widget_4, ui->widget_14, ui->widget_13,
                          ui->widget_12})
        cell->setAttribute(Qt::WA_StyledBackground, true);
    buildGaugePanel();

    // The casts give the list one element type. Group boxes and a plain QWidget pointer side by
    // side would leave the loop's list type undeducible.
    for (QWidget *w : {static_cast<QWidget *>(ui->groupBox_6), static_cast<QWidget *>(ui->groupBox_4), ui->widget_30})
        w->setStyleSheet(QStringLiteral("background-color: rgb(117, 186, 255);"));
    ui->groupBox->setStyleSheet(QStringLiteral("background-color: rgb(128, 191, 255);"));
    ui->groupBox_7->setStyleSheet(QStringLiteral("background-color: rgb(128, 191, 255);"));
    for (QWidget *w : {ui->widget_9, ui->widget_10, ui->widget_15})
        w->setStyleSheet(QStringLiteral("background-color: 0;color: rgb(0, 0, 0);"));
    ui->groupBox_3->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 245);color: rgb(255, 255, 255);"));

    // The three boxes at y 378 form one row with gaps of 4 pixels: 2 to 276, 280 to 464 and 468 to
    // 648.
    ui->groupBox_6->setGeometry(280, 378, 184, 61);
    ui->groupBox_4->setGeometry(2, 378, 274, 61);
    ui->groupBox_2->setGeometry(2, 440, 416, 61);
    ui->groupBox_3->setGeometry(468, 378, 180, 61);
    ui->groupBox_5->setGeometry(660, 403, 441, 101);
    // Fills the grid place below the voltage gauge, which the cell table in buildGaugePanel leaves
    // free. Position and size follow that grid: x 2, y 188, 186 pixels square.
    ui->widget_30->setGeometry(2, 188, 186, 186);
    ui->widget_30->setAttribute(Qt::WA_StyledBackground, true);
    // The two fault columns span x 755 to 868 and 870 to 1087, just inside the width of 1088 that
    // finishEditionForm fixes.
    ui->groupBox->setGeometry(755, 0, 113, 375);
    ui->widget_9->setGeometry(0, 15, 111, 341);
    ui->groupBox_7->setGeometry(870, 0, 217, 375);
    ui->widget_10->setGeometry(1, 12, 115, 341);
    ui->widget_15->setGeometry(109, 12, 105, 341);
    ui->groupBox_8->hide();

    // These are the boxes rewriteBox hands out. The range is that of a signed 16-bit register, and
    // the filter lets this window see their events first.
    for (QSpinBox *box : {ui->spinBox, ui->spinBox_2}) {
        box->setRange(-32768, 32767);
        box->installEventFilter(this);
    }
    connect(ui->checkBox, &QCheckBox::clicked, this, &MainWindow1::on_checkBox_clicked);
    connect(ui->checkBox_2, &QCheckBox::clicked, this, &MainWindow1::on_checkBox_2_clicked);
}

// Places what the edition's layout does not create: m_workModeCaption and m_workModeLabel must
// exist before this is called.
void MainWindow1::finishEditionForm()
{
    m_workModeCaption->setGeometry(664, 378, 119, 21);
    m_workModeLabel->setGeometry(786, 378, 140, 21);
    ui->widget_11->setGeometry(0, 420, 201, 301);
    ui->widget_11->hide();
    ui->label->setFixedSize(140, 130);
    ui->label->setStyleSheet(QStringLiteral("border-image: url(:/images1/log5.png);"));
    // The size is fixed because the regions sit at absolute pixel positions and no layout would
    // move them on a resize.
    setFixedSize(1088, 530);
}

QList<QWidget *> MainWindow1::filteredGroups() const
{
    return {ui->groupBox_7, ui->groupBox_2, ui->groupBox_4, ui->groupBox_6, ui->groupBox};
}

// The 32 lamps after the status group are the same ones faultLamps returns for groups 0 and 1,
// sorted here by their place on the form. The order therefore says nothing about fault bits. A
// lamp added to faultLamps belongs here too.
QList<QPushButton *> MainWindow1::paletteLamps() const
{
    return {
        // status
        ui->pushButton_5, ui->pushButton_6, ui->pushButton_7, ui->pushButton_8, ui->pushButton_9,
        ui->pushButton_10, ui->pushButton_11, ui->pushButton_12, ui->pushButton_13, ui->pushButton_14,
        ui->pushButton_15, ui->pushButton_16, ui->pushButton_22, ui->pushButton_17, ui->pushButton_21,
        ui->pushButton_20, ui->pushButton_19,
        // left motor and drive
        ui->pushButton_18, ui->pushButton_27, ui->pushButton_42, ui->pushButton_32, ui->pushButton_23,
        ui->pushButton_31, ui->pushButton_28, ui->pushButton_29, ui->pushButton_25, ui->pushButton_26,
        ui->pushButton_30, ui->pushButton_33, ui->pushButton_41,
        // right motor and drive
        ui->pushButton_34, ui->pushButton_24, ui->pushButton_44, ui->pushButton_54, ui->pushButton_57,
        ui->pushButton_59, ui->pushButton_48, ui->pushButton_50, ui->pushButton_53, ui->pushButton_55,
        ui->pushButton_46, ui->pushButton_58,
        // below the visible area
        ui->pushButton_52, ui->pushButton_49, ui->pushButton_56, ui->pushButton_45, ui->pushButton_43,
        ui->pushButton_47, ui->pushButton_51};
}

// The second and third displays are the ones faultDisplay returns for groups 0 and 1; the first
// belongs to no fault group.
QList<QLCDNumber *> MainWindow1::codeDisplays() const
{
    return {ui->stateNumberLcdNumber, ui->stateNumberLcdNumber_2, ui->stateNumberLcdNumber_3};
}

// Gives null for a group other than 0 and 1, so a caller has to check before using the display.
QLCDNumber *MainWindow1::faultDisplay(int group) const
{
    return group == 0 ? ui->stateNumberLcdNumber_2 : group == 1 ? ui->stateNumberLcdNumber_3 : nullptr;
}

// Returns sixteen lamps for a known group. Position identifies a lamp, not its button number:
// entry 1 of group 0 is pushButton_32. Lamps below the visible area, such as pushButton_43 at
// entry 15, are listed as well, since leaving one out would shorten the list or shift the entries
// behind it.
QVector<QPushButton *> MainWindow1::faultLamps(int group) const
{
    if (group == 0)
        return {ui->pushButton_18, ui->pushButton_32, ui->pushButton_23, ui->pushButton_31,
                ui->pushButton_28, ui->pushButton_24, ui->pushButton_29, ui->pushButton_27,
                ui->pushButton_25, ui->pushButton_26, ui->pushButton_30, ui->pushButton_33,
                ui->pushButton_34, ui->pushButton_41, ui->pushButton_42, ui->pushButton_43};
    if (group == 1)
        return {ui->pushButton_52, ui->pushButton_44, ui->pushButton_54, ui->pushButton_57,
                ui->pushButton_59, ui->pushButton_49, ui->pushButton_48, ui->pushButton_56,
                ui->pushButton_50, ui->pushButton_53, ui->pushButton_55, ui->pushButton_46,
                ui->pushButton_45, ui->pushButton_58, ui->pushButton_47, ui->pushButton_51};
    // An unknown group yields an empty list, in step with the null from faultDisplay.
    return {};
}

// Counts from 1, unlike the fault groups, which count from 0. Another number gives null.
QSpinBox *MainWindow1::rewriteBox(int which) const
{
    return which == 1 ? ui->spinBox : which == 2 ? ui->spinBox_2 : nullptr;
}

// The title is rebuilt from fixed text each time, so outcomes do not pile up; an empty outcome
// brings back the plain title.
void MainWindow1::showRewriteOutcome(const QString &outcome)
{
    ui->groupBox_2->setTitle(outcome.isEmpty() ? QStringLiteral("参数改写")
                                               : QStringLiteral("参数改写-------------") + outcome);
}

// Creates the gauges and their entry fields from one table, then the angle dials and the
// temperature cell, and finally puts the stored set-points into the left motor's boxes. The table
// holds addresses of member pointers, and the loop stores each new widget through them.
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
        // True for the position set-points, which need the full int range.
        bool wide;
        // Null where the cell has no limit box. In the table only the left current and left speed
        // cells have one.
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
        // When false, entry is empty and its pointers are null, so the loop must leave the cell
        // before reading it. This is the case for the voltage gauge.
        bool hasEntry;
        Entry entry;
    };
    // A grid of 186-pixel cells at a pitch of 188: x is 2, 190, 378 and 566, with the left motor
    // at y 0 and the right motor at y 188. The set-point members are numbered 1 to 3 for the left
    // motor and 4 to 6 for the right. Numbers 4 and 5 are missing among the knob boxes because
    // buildAngleDials fills those.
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
    // Filled in table order, which alternates between the motors: the labels numbered 1, 4, 2, 5,
    // 3, 6. An index into this list is therefore not the number in a member's name.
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
        // dialLayout puts the dial's centre at x 100. Moved 8 pixels to the left it comes to 92,
        // about the middle of the 186-pixel cell.
        form->move(-8, 0);
        if (!c.tip.isEmpty())
            form->setToolTip(c.tip);
        if (!c.hasEntry)
            continue;
        const Entry &e = c.entry;
        // Created after the gauge in the same container, so the caption is stacked above it. It
        // starts hidden and is handed to the gauge at the end of the loop.
        auto *caption = new QLabel(e.captionText, c.container);
        caption->hide();
        caption->setFont(panelFont);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Font, size and position have to be settled in this order before the box is made, because
        // a current box starts where the caption's geometry ends.
        caption->adjustSize();
        caption->move(e.captionAt);
        *e.caption = caption;
        auto *setOk = new QLabel(QStringLiteral("设定成功"), c.container);
        setOk->adjustSize();
        setOk->move(e.setOkAt);
        setOk->hide();
        *e.setOk = setOk;
        m_setOkLabels.append(setOk);
        // The ranges match the commands in the link profile: positions go out as SetValue32,
        // currents and speeds as SetValue16.
        const int low = e.wide ? INT_MIN : -32768;
        const int high = e.wide ? INT_MAX : 32767;
        // For a current cell the table's x and width are replaced and only top and bottom survive.
        // The caption starts at x 3, so with a width of 80 its right() is 82; the box then runs
        // from 83 to 185, the last column of the 186-pixel cell.
        QRect boxRect = e.boxRect;
        // A current box takes the room from its caption to the cell's edge, for its unit.
        if (gauge::dialOf(c.kind) == gauge::Dial::Current)
            boxRect.setCoords(caption->geometry().right() + 1, boxRect.top(), c.container->width() - 1, boxRect.bottom());
        *e.box = monitorpanel::entrySpinBox(c.container, boxRect, low, high);
        (*e.box)->installEventFilter(this);
        // Stays null in the cells without a limit, and setEntryWidgets is called with that null.
        QSpinBox *limit = nullptr;
        if (e.limitBox) {
            // The current limit has room for its unit too.
            const int limitWidth = c.kind == gaugescale::LeftCurrent ? 90 : 60;
            // Right-aligned in the cell's top corner: a width of 90 starts at x 95, a width of 60
            // at x 125, and both end at 184.
            limit = monitorpanel::entrySpinBox(c.container, QRect(185 - limitWidth, 1, limitWidth, 16), -32768, 32767);
            limit->installEventFilter(this);
            *e.limitBox = limit;
        }
        form->setEntryWidgets(caption, *e.box, limit);
    }
    // The limit boxes and the current boxes exist only after the loop, so these calls can't move
    // above it.
    monitorpanel::setLimitTips(m_CurrentMaxOutputSpinBox, m_SpeedLimitSpinBox);
    monitorpanel::showCurrentUnit(m_spinBox1);
    monitorpanel::showCurrentUnit(m_spinBox4);
    m_positionSetLineEdit = new QLineEdit(ui->widget_4);
    m_positionSetLineEdit->hide();

    // The voltage cell skipped the entry part of the loop, so its caption and read-out are made
    // here. The field shows dashes as its first text.
    m_voltageLabel = new QLabel(QStringLiteral("  线电压值:"), ui->widget);
    m_voltageLabel->move(13, 172);
    m_voltageLabel->hide();
    m_voltageLineEdit = monitorpanel::readOutField(ui->widget, QStringLiteral("----"), QRect(80, 170, 75, 16));

    buildAngleDials();
    buildTemperatureCell();

    // Without a main window there is no parameter table, and the boxes keep their initial values.
    // Otherwise roles are turned into addresses, for example LeftCurrentSet into 100F, and the
    // table's text becomes a whole number; setValue limits it to the box's range.
    if (m_MainWindow) {
        const linkprofile::LinkProfile &link = Edition::current().link;
        const ParameterTable &table = m_MainWindow->parameterTable();
        m_spinBox1->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftCurrentSet)))));
        m_spinBox2->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftSpeedSet)))));
        m_spinBox3->setValue(int(decimalOf(table.valueText(link.reg(Reg::LeftPositionSet)))));
    }
}

// Builds the electrical and mechanical angle dials from a table in the same way as the gauges.
// Both containers are hidden at the end, so the dials stay out of sight until something shows
// them.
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
        // Has to follow setFont, or the label would be measured with the smaller default font and
        // could cut its text.
        caption->adjustSize();
        caption->move(d.captionAt);
        *d.caption = caption;
        auto *value = new QLabel(QStringLiteral("-----"), d.container);
        value->setFont(angleFont);
        // The width is fixed instead of fitted to the dashes, so it does not depend on the
        // placeholder; text wider than 70 pixels is cut.
        value->setFixedWidth(70);
        value->move(d.valueAt);
        *d.value = value;
        // Files the label under its dial type as well, so it can be found by type without knowing
        // the member.
        m_angleValueLabels.insert(d.type, value);
        d.container->hide();
    }
}

// Arranges two equal columns, 80 pixels wide, at x 10 and x 100: heading, wheel box and value
// field. The panels and fields come from the designer form; only the wheel boxes are created here.
void MainWindow1::buildTemperatureCell()
{
    ui->label_34->setGeometry(25, -2, 71, 19);
    ui->label_35->setGeometry(105, -2, 91, 19);
    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);");
    ui->widget_6->setGeometry(10, 16, 80, 141);
    ui->widget_6->setStyleSheet(white);
    ui->widget_5->setGeometry(100, 16, 80, 141);
    ui->widget_5->setStyleSheet(white);
    // Owned by its panel through the parent. The box is 151 high in a panel of 141, so its lowest
    // 10 pixels are clipped.
    m_wheelBox0 = new WheelBox(Qt::Vertical, 0, ui->widget_6);
    m_wheelBox0->setGeometry(1, 0, 79, 151);
    m_wheelBox1 = new WheelBox(Qt::Vertical, 1, ui->widget_5);
    m_wheelBox1->setGeometry(1, 0, 79, 151);
    // The panels end at y 157, so the value fields start 2 pixels below them.
    ui->lineEdit->setGeometry(10, 159, 80, 25);
    ui->lineEdit_2->setGeometry(100, 159, 80, 25);
    for (QLineEdit *edit : {ui->lineEdit, ui->lineEdit_2}) {
        edit->setAlignment(Qt::AlignHCenter);
        edit->setStyleSheet(QString::fromLatin1(EntryStyle));
    }
}

