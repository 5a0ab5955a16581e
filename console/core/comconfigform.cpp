/*
 * Offers three communication topics as radio buttons and passes the number of the chosen one to
 * the main window, which opens the matching dialog and also handles the closing of this window.
 */
#include "comconfigform.h"

#include "mainwindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ComConfigForm::ComConfigForm(MainWindow *owner) : QWidget(owner), m_owner(owner)
{
    auto *layout = new QVBoxLayout(this);
    radioButton = new QRadioButton(QStringLiteral("设置连接驱动器RS485地址"), this);
    radioButton_2 = new QRadioButton(QStringLiteral("CAN接口功能配置"), this);
    radioButton_3 = new QRadioButton(QStringLiteral("通讯超时状态配置"), this);
    for (QRadioButton *choice : {radioButton, radioButton_2, radioButton_3}) {
        QFont font = choice->font();
        font.setPointSize(11);
        choice->setFont(font);
        layout->addWidget(choice);
    }
    pushButton = new QPushButton(QStringLiteral("确定"), this);
    pushButton_2 = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pushButton);
    buttons->addWidget(pushButton_2);
    layout->addLayout(buttons);
    // Connected by hand: the buttons get no object names, so wiring by name would not find them.
    connect(pushButton, &QPushButton::clicked, this, &ComConfigForm::on_pushButton_clicked);
    connect(pushButton_2, &QPushButton::clicked, this, &QWidget::close);
    radioButton->setChecked(true);
    setWindowTitle(QStringLiteral("通讯配置"));
    setFixedSize(350, 260);
    hide();
}

// Any value but 0 is ignored. The call only disables the two buttons; it does not move the current
// selection.
void ComConfigForm::disableExtraOptions(int keep)
{
    if (keep != 0)
        return;
    radioButton_2->setEnabled(false);
    radioButton_3->setEnabled(false);
}

void ComConfigForm::on_pushButton_clicked()
{
    // The position in this array is the number handed to the owner: the CAN choice gives 1.
    const QRadioButton *choices[] = {radioButton, radioButton_2, radioButton_3};
    for (int i = 0; i < 3; ++i) {
        if (choices[i]->isChecked()) {
            if (m_owner)
                m_owner->openComConfigDialog(i);
            return;
        }
    }
}

void ComConfigForm::closeEvent(QCloseEvent *event)
{
    // The close is refused and left to the owner, which receives this window through
    // showSubWindow().
    event->ignore();
    if (m_owner)
        m_owner->showSubWindow(0, this);
}
