/*
 * Picks the one CAN function the drive is to run and leads on to its settings. Confirming closes
 * this dialog, stores the function code in the settings dialog and then asks the link to load the
 * values for a given layout. The two activation buttons bypass that path: they call the link
 * directly and leave this dialog open. Without an owner no button reaches the link.
 */
#include "wizard_can2dialog.h"

#include "mainwindow.h"
#include "drivelink.h"
#include "wizard_candialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

void setPointSize(QWidget *widget, int size)
{
    // font() gives a read-only reference, so a copy is changed and set back; family and weight
    // stay as they were.
    QFont font = widget->font();
    font.setPointSize(size);
    widget->setFont(font);
}

} // namespace

Wizard_can2Dialog::Wizard_can2Dialog(MainWindow *owner) : QDialog(owner), m_owner(owner)
{
    auto *grid = new QGridLayout(this);
    label = new QLabel(QStringLiteral("CAN只能配置其中一个功能，当配置一个后，其他2个功能就无效了；"), this);
    label->setWordWrap(true);
    radioButton = new QRadioButton(QStringLiteral("CANOPEN功能选择"), this);
    radioButton_2 = new QRadioButton(QStringLiteral("自定义CAN功能选择"), this);
    radioButton_3 = new QRadioButton(QStringLiteral("示波器功能选择"), this);
    pushButton = new QPushButton(QStringLiteral("确定选择"), this);
    label_2 = new QLabel(QStringLiteral("在点击“确定选择”后，如果需要使用CANOPEN，必须点击“激活\nCANOPEN功能”；"), this);
    pushButton_2 = new QPushButton(QStringLiteral("激活CANOPEN功能"), this);
    label_3 = new QLabel(QStringLiteral("在点击“确定选择”后，如果需要使用自定义CAN功能，必须点击\n“激活自定义CAN功能”。"), this);
    pushButton_3 = new QPushButton(QStringLiteral("激活自定义CAN功能"), this);
    // The list type is spelled out because label and radio button pointers have no common type to
    // deduce.
    for (QWidget *w : std::initializer_list<QWidget *>{label, radioButton, radioButton_2, radioButton_3})
        setPointSize(w, 9);
    setPointSize(pushButton, 12);
    grid->addWidget(label, 0, 0, 1, 2);
    grid->addWidget(radioButton, 1, 0);
    grid->addWidget(radioButton_2, 2, 0);
    grid->addWidget(radioButton_3, 3, 0);
    grid->addWidget(pushButton, 1, 1, 3, 1);
    grid->addWidget(label_2, 4, 0, 1, 2);
    grid->addWidget(pushButton_2, 5, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(label_3, 6, 0, 1, 2);
    grid->addWidget(pushButton_3, 7, 0, 1, 2, Qt::AlignLeft);
    connect(pushButton, &QPushButton::clicked, this, &Wizard_can2Dialog::on_pushButton_clicked);
    // The activations write at once, whatever function is chosen; a busy link says so itself.
    connect(pushButton_2, &QPushButton::clicked, this, [this] {
        // This argument is not the function code: CANopen passes 0 here but is function 1 in
        // on_pushButton_clicked.
        if (m_owner)
            m_owner->link()->applyCanFunctionChoice(0);
    });
    connect(pushButton_3, &QPushButton::clicked, this, [this] {
        if (m_owner)
            m_owner->link()->applyCanFunctionChoice(1);
    });
    setWindowTitle(QStringLiteral("CAN接口功能选择"));
    setFixedSize(382, 222);
    // Radio buttons under one parent exclude each other, so with this default one stays checked
    // and on_pushButton_clicked finds a choice.
    radioButton->setChecked(true);
}

void Wizard_can2Dialog::on_pushButton_clicked()
{
    // CANopen shows node address and bit rate, custom CAN all three, the oscilloscope no node.
    struct Choice
    {
        const QRadioButton *button;
        int function;
        int layout;
    };
    // Function and layout are separate codes: custom CAN is function 0 with layout 1, CANopen the
    // reverse. Only the oscilloscope has the same number, 2, for both, so a swap would go
    // unnoticed there.
    const Choice choices[] = {{radioButton, 1, 0}, {radioButton_2, 0, 1}, {radioButton_3, 2, 2}};
    for (const Choice &choice : choices) {
        if (!choice.button->isChecked())
            continue;
        // This class sets no delete-on-close, so close() only hides the dialog and its members
        // stay usable below.
        close();
        if (!m_owner)
            return;
        // The function is stored before the values are loaded, because the settings dialog needs
        // it when the user confirms. If the cast fails, the load is still requested.
        if (auto *settings = qobject_cast<Wizard_CAN_Dialog *>(m_owner->wizardCanDialog()))
            settings->m_canFunction = choice.function;
        m_owner->link()->loadCanDialogValues(choice.layout);
        return;
    }
}
