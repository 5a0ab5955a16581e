// Widgets of the RS-485 settings window.
#include "settingserialform.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
// The label belongs to parent, which deletes it, so callers keep a plain pointer. Geometry is
// absolute within the parent, as no layout is used: a longer text is cut off, not given more room.
QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

// Starts with no entries; of the boxes made here, setupUi fills only comboBox.
QComboBox *combo(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(geometry);
    return c;
}

// The object name has to fit the slot meant for it, letter case included: "Cancel" goes with
// on_Cancel_clicked, the pattern QMetaObject::connectSlotsByName looks for.
QPushButton *button(QWidget *parent, const char *name, const QRect &geometry,
                    const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
} // namespace

// Makes every widget as a child of form and stores the pointers; it connects no signals. Call it
// once, before form is shown: a second call would add a second set of children and overwrite the
// pointers, and children added to a visible widget stay hidden until shown. Tab order follows the
// order of creation, as none is set, so moving these lines changes it.
void Ui::SettingSerialForm::setupUi(QWidget *form)
{
    form->setObjectName(QStringLiteral("SettingSerialForm"));
    form->setWindowTitle(QStringLiteral("Form"));
    label_7 = makeLabel(form, "label_7", {20, 27, 54, 12}, QString());
    label_14 = makeLabel(form, "label_14", {78, 20, 220, 21}, QStringLiteral("TextLabel"));
    pushButton_7 = button(form, "pushButton_7", {300, 20, 105, 23}, QString());
    // A copy of the button's font is changed and set back, so family and weight stay and only this
    // button is affected.
    QFont small = pushButton_7->font();
    small.setPointSize(9);
    pushButton_7->setFont(small);
    // Its currentTextChanged signal also comes from changes made in code, such as the first item
    // added to the empty box.
    serialPortInfoListBox = combo(form, "serialPortInfoListBox", {10, 50, 69, 22});
    serialPortInfoListBox->setCursor(Qt::PointingHandCursor);
    pushButton_5 = button(form, "pushButton_5", {80, 50, 75, 23}, QStringLiteral("确定选择"));

    descriptionLabel = makeLabel(form, "descriptionLabel", {10, 80, 41, 16}, QStringLiteral("描述"));
    manufacturerLabel =
        makeLabel(form, "manufacturerLabel", {10, 100, 51, 16}, QStringLiteral("制造商"));
    serialNumberLabel =
        makeLabel(form, "serialNumberLabel", {10, 120, 51, 16}, QStringLiteral("串口号"));
    locationLabel = makeLabel(form, "locationLabel", {10, 140, 41, 16}, QStringLiteral("位置"));
    vidLabel = makeLabel(form, "vidLabel", {10, 160, 61, 16}, QStringLiteral("供应商id"));
    QFont tiny = vidLabel->font();
    tiny.setPointSize(8);
    vidLabel->setFont(tiny);
    pidLabel = makeLabel(form, "pidLabel", {10, 180, 51, 16}, QStringLiteral("产品id"));
    // The value labels share their captions' rows, label_8 at y 80 down to label_13 at y 180, and
    // show the placeholder text until it is replaced.
    label_8 = makeLabel(form, "label_8", {60, 80, 181, 16}, QStringLiteral("TextLabel"));
    label_9 = makeLabel(form, "label_9", {60, 100, 181, 16}, QStringLiteral("TextLabel"));
    label_10 = makeLabel(form, "label_10", {60, 120, 181, 16}, QStringLiteral("TextLabel"));
    label_11 = makeLabel(form, "label_11", {60, 140, 181, 16}, QStringLiteral("TextLabel"));
    label_12 = makeLabel(form, "label_12", {60, 160, 181, 16}, QStringLiteral("TextLabel"));
    label_13 = makeLabel(form, "label_13", {60, 180, 181, 16}, QStringLiteral("TextLabel"));

    label = makeLabel(form, "label", {265, 53, 61, 16}, QString());
    comboBox = combo(form, "comboBox", {330, 50, 71, 22});
    // Two-digit upper-case hex, the form the engine gives its scan addresses: 1 gives "01", 10
    // gives "0A", 11 gives "0B". An entry's index is its number less one.
    for (int i = 1; i <= 11; ++i)
        comboBox->addItem(QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')).toUpper());
    label_2 = makeLabel(form, "label_2", {287, 83, 40, 16}, QStringLiteral("波特率"));
    baudRateBox = combo(form, "baudRateBox", {330, 80, 69, 22});
    baudRateBox->setCursor(Qt::PointingHandCursor);
    label_3 = makeLabel(form, "label_3", {286, 113, 40, 16}, QStringLiteral("数据位"));
    dataBitsBox = combo(form, "dataBitsBox", {330, 110, 69, 22});
    label_4 = makeLabel(form, "label_4", {264, 142, 63, 16}, QStringLiteral("奇偶校验位"));
    parityBox = combo(form, "parityBox", {330, 140, 69, 22});
    label_5 = makeLabel(form, "label_5", {287, 173, 39, 16}, QStringLiteral("停止位"));
    stopBitsBox = combo(form, "stopBitsBox", {330, 170, 69, 22});
    label_6 = makeLabel(form, "label_6", {288, 203, 38, 16}, QStringLiteral("流控制"));
    flowControlBox = combo(form, "flowControlBox", {330, 200, 69, 22});
    // Disabling stops only the user: code can still fill these boxes and change their selection.
    for (QComboBox *box : {dataBitsBox, parityBox, stopBitsBox, flowControlBox}) {
        box->setEnabled(false);
        box->setCursor(Qt::OpenHandCursor);
    }

    pushButton_8 = button(form, "pushButton_8", {12, 202, 117, 26},
                          QStringLiteral("配置MODBUS模式"));
    pushButton_3 = button(form, "pushButton_3", {10, 230, 75, 23}, QStringLiteral("开启寻址"));
    pushButton_4 = button(form, "pushButton_4", {90, 230, 91, 23},
                          QStringLiteral("查看寻址结果"));
    pushButton_6 = button(form, "pushButton_6", {310, 230, 91, 23}, QStringLiteral("调试数据"));
    pushButton_2 = button(form, "pushButton_2", {10, 260, 101, 23},
                          QStringLiteral("重新配置串口"));
    applyButton = button(form, "applyButton", {160, 260, 75, 23}, QStringLiteral("确定"));
    Cancel = button(form, "Cancel", {244, 260, 75, 23}, QStringLiteral("关闭"));
    // The form's size is not set here; the widgets reach x 405 and y 283, so a smaller form would
    // cut them off.
    pushButton = button(form, "pushButton", {330, 260, 75, 23}, QStringLiteral("应用"));
}
