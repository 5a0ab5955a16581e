/*
 * Shows the line's mode as two radio buttons and writes the choice back to the settings form,
 * which holds the mode; the dialog keeps no copy. Confirming applies the choice and both buttons
 * only hide the dialog, so syncModeButtons() is needed to drop a selection that was cancelled.
 */
#include "modbusmodedialog.h"

#include "settingserialform.h"

#include <QPushButton>
#include <QRadioButton>

MODBUSMODEDialog::MODBUSMODEDialog(SettingSerialForm *form) : QDialog(form), m_form(form)
{
    setObjectName(QStringLiteral("MODBUSMODEDialog"));
    QFont modeFont = font();
    modeFont.setPointSize(11);
    modeFont.setUnderline(true);
    radioButton = new QRadioButton(QStringLiteral("ASCII模式"), this);
    radioButton->setObjectName(QStringLiteral("radioButton"));
    radioButton->setGeometry(90, 10, 106, 31);
    radioButton_2 = new QRadioButton(QStringLiteral("RTU模式"), this);
    radioButton_2->setObjectName(QStringLiteral("radioButton_2"));
    radioButton_2->setGeometry(90, 50, 99, 31);
    for (QRadioButton *r : {radioButton, radioButton_2}) {
        r->setFont(modeFont);
        r->setCursor(Qt::PointingHandCursor);
    }
    QFont bold = font();
    bold.setBold(true);
    pushButton = new QPushButton(QStringLiteral("确定配置"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(40, 115, 92, 26);
    pushButton_2 = new QPushButton(QStringLiteral("取消"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(140, 115, 84, 26);
    pushButton->setFont(bold);
    pushButton_2->setFont(bold);
    // Must follow the setObjectName() calls, since the slots are matched by name.
    QMetaObject::connectSlotsByName(this);

    setFixedSize(260, 158);
    setWindowTitle(QStringLiteral("MODBUS模式切换"));
    syncModeButtons();
}

void MODBUSMODEDialog::syncModeButtons()
{
    // 0 is ASCII and 1 is RTU; any other value leaves the buttons as they are.
    const int mode = m_form->modbusMode();
    if (mode == 0) {
        radioButton->setChecked(true);
    } else if (mode == 1) {
        radioButton_2->setChecked(true);
    }
}

// With neither button checked, the form's mode is left unchanged.
void MODBUSMODEDialog::on_pushButton_clicked()
{
    if (radioButton->isChecked())
        m_form->setModbusMode(0);
    else if (radioButton_2->isChecked())
        m_form->setModbusMode(1);
    hide();
}

void MODBUSMODEDialog::on_pushButton_2_clicked()
{
    hide();
}
