/*
 * Edits the node address, bit rate and report time for a CAN function chosen beforehand and hands
 * them to the link for writing. Callers prepare it through setCanDialogMode, where codes 0 to 2
 * fill a field and 10 to 12 choose the visible ones. Confirming combines the fields with
 * m_canFunction, which must be 0, 1 or 2 by then; otherwise the click does nothing. Hiding a field
 * does not clear it, so its value still takes part in the write unless it is replaced there.
 */
#include "wizard_candialog.h"

#include "mainwindow.h"
#include "drivelink.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

Wizard_CAN_Dialog::Wizard_CAN_Dialog(MainWindow *owner) : QDialog(owner), m_owner(owner)
{
    auto *grid = new QGridLayout(this);
    label = new QLabel(QStringLiteral("节点地址"), this);
    spinBox = new QSpinBox(this);
    label_2 = new QLabel(QStringLiteral("波特率"), this);
    comboBox = new QComboBox(this);
    // Each entry's leading digit must equal its position: setCanDialogMode uses the code as an
    // index, while on_pushButton_clicked reads it back from the first character. An eleventh entry
    // would need two digits and break that.
    comboBox->addItems({QStringLiteral("0: 1Mbps"), QStringLiteral("1: 500Kbps"), QStringLiteral("2: 250Kbps"),
                        QStringLiteral("3: 125Kbps"), QStringLiteral("4: 100Kbps"), QStringLiteral("5: 50Kbps")});
    label_3 = new QLabel(QStringLiteral("上报时间"), this);
    spinBox_2 = new QSpinBox(this);
    label_4 = new QLabel(QStringLiteral("ms"), this);
    for (QSpinBox *box : {spinBox, spinBox_2}) {
        // setValue clamps to this range, so a loaded value of 300 would appear as 255.
        box->setRange(0, 255);
        box->setAlignment(Qt::AlignCenter);
    }
    grid->addWidget(label, 0, 0);
    grid->addWidget(spinBox, 0, 1);
    grid->addWidget(label_2, 1, 0);
    grid->addWidget(comboBox, 1, 1);
    grid->addWidget(label_3, 2, 0);
    grid->addWidget(spinBox_2, 2, 1);
    grid->addWidget(label_4, 2, 2);
    pushButton = new QPushButton(QStringLiteral("确定设置"), this);
    pushButton_2 = new QPushButton(QStringLiteral("取消设置"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pushButton);
    buttons->addWidget(pushButton_2);
    grid->addLayout(buttons, 3, 0, 1, 3);
    connect(pushButton, &QPushButton::clicked, this, &Wizard_CAN_Dialog::on_pushButton_clicked);
    // Cancelling only hides the dialog; edited values stay in the fields until they are set again.
    connect(pushButton_2, &QPushButton::clicked, this, &QWidget::hide);
    // A code the table holds outside 0..5 leaves no entry chosen: nothing to write then.
    connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { pushButton->setEnabled(index >= 0); });
    setWindowTitle(QStringLiteral("CAN配置"));
    setFixedSize(322, 164);
}

void Wizard_CAN_Dialog::showNodeAddress(bool shown)
{
    label->setVisible(shown);
    spinBox->setVisible(shown);
}

void Wizard_CAN_Dialog::showReportTime(bool shown)
{
    label_3->setVisible(shown);
    spinBox_2->setVisible(shown);
    label_4->setVisible(shown);
}

void Wizard_CAN_Dialog::setCanDialogMode(int what, int value)
{
    switch (what) {
    case 0:
        spinBox->setValue(value);
        break;
    case 1:
        // A value of 3 selects "3: 125Kbps". A value of 6 equals count() and becomes -1, which
        // clears the choice and so disables the confirm button.
        comboBox->setCurrentIndex(value >= 0 && value < comboBox->count() ? value : -1);
        break;
    case 2:
        spinBox_2->setValue(value);
        break;
    // Mode 10 leaves out the report time, 11 shows everything and 12 leaves out the node address;
    // the bit rate stays visible in all three.
    case 10:
        showNodeAddress(true);
        showReportTime(false);
        break;
    case 11:
        showNodeAddress(true);
        showReportTime(true);
        break;
    case 12:
        showNodeAddress(false);
        showReportTime(true);
        break;
    default:
        break;
    }
}

void Wizard_CAN_Dialog::on_pushButton_clicked()
{
    if (!m_owner || m_canFunction < 0 || m_canFunction > 2)
        return;
    // The code is the entry's first character, so "4: 100Kbps" yields "4".
    const QString code = comboBox->currentText().left(1);
    // Function 1 sends a fixed "1", whatever the report time box holds; functions 0 and 2 send the
    // box's text.
    const QString reportTime = m_canFunction == 1 ? QStringLiteral("1") : spinBox_2->text();
    // A busy link's guard has said why nothing was written; the dialog closes either way.
    m_owner->link()->writeCanSettings(m_canFunction, spinBox->text(), code, reportTime);
    hide();
}
