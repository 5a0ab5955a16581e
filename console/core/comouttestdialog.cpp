/*
 * Edits three time-out times and six action flags that the drive keeps in four registers.
 * loadTimeoutValues fills the form from the link's values, and the confirm button writes it back
 * through the link. The action word is written on each confirmation, while a time is written only
 * if its change flag is set. Loading must therefore leave the flags cleared, and the register,
 * spin box and flag arrays must share one order.
 */
#include "comouttestdialog.h"

#include "mainwindow.h"
#include "drivelink.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using linkprofile::Reg;

namespace {

// Same order as spinBoxes() and m_timeoutChanged; one index i serves all three.
const Reg kTimeoutRegs[3] = {Reg::Rs485Timeout, Reg::CanTimeout, Reg::CanOpenTimeout};

} // namespace

ComOutTestDialog::ComOutTestDialog(MainWindow *owner) : QDialog(owner), m_owner(owner)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("超时检测时间配置为0时，将关闭“超时急停”、“超时关使能”功能；"), this), 0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("超时检测时间(单位:0.1s)"), this), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("超时急停"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("超时关使能"), this), 1, 3);
    QSpinBox **spins[3] = {&spinBox, &spinBox_2, &spinBox_3};
    QCheckBox **stops[3] = {&checkBox, &checkBox_3, &checkBox_5};
    QCheckBox **offs[3] = {&checkBox_2, &checkBox_4, &checkBox_6};
    const char *names[3] = {"RS485通讯", "自定义CAN通讯", "CANOPEN通讯"};
    for (int i = 0; i < 3; ++i) {
        *spins[i] = new QSpinBox(this);
        (*spins[i])->setRange(0, 30000);
        (*spins[i])->setAlignment(Qt::AlignCenter);
        *stops[i] = new QCheckBox(QStringLiteral("开启"), this);
        *offs[i] = new QCheckBox(QStringLiteral("开启"), this);
        grid->addWidget(new QLabel(QString::fromUtf8(names[i]), this), 2 + i, 0);
        grid->addWidget(*spins[i], 2 + i, 1);
        grid->addWidget(*stops[i], 2 + i, 2);
        grid->addWidget(*offs[i], 2 + i, 3);
        // Any change of value marks the row, also one made by setValue() and not by the user.
        connect(*spins[i], QOverload<int>::of(&QSpinBox::valueChanged), this,
                [this, i] { m_timeoutChanged[i] = true; });
    }
    grid->addWidget(new QLabel(QStringLiteral("只有点击“确定配置”后。才将把当前配置参数写到驱动器内部。"), this), 5, 0, 1, 4);
    pushButton = new QPushButton(QStringLiteral("确定配置"), this);
    pushButton_2 = new QPushButton(QStringLiteral("取消"), this);
    grid->addWidget(pushButton, 6, 1);
    grid->addWidget(pushButton_2, 6, 2);
    connect(pushButton, &QPushButton::clicked, this, &ComOutTestDialog::on_pushButton_clicked);
    connect(pushButton_2, &QPushButton::clicked, this, &QDialog::close);
    resize(500, 290);
    setWindowTitle(QStringLiteral("通讯超时状态配置"));
    hide();
}

QVector<QCheckBox *> ComOutTestDialog::boxesInBitOrder() const
{
    // The first column of boxes holds bits 0 to 2 and the second bits 3 to 5, so this is not the
    // numeric order of the names.
    return {checkBox, checkBox_3, checkBox_5, checkBox_2, checkBox_4, checkBox_6};
}

QVector<QSpinBox *> ComOutTestDialog::spinBoxes() const
{
    return {spinBox, spinBox_2, spinBox_3};
}

// Boxes 0 and 4 ticked give 1 + 16 = 17, so "0011"; all six give 63, so "003F". Entries past the
// sixth are ignored.
QString ComOutTestDialog::actionsText(const QVector<bool> &bits)
{
    int word = 0;
    for (int i = 0; i < bits.size() && i < 6; ++i)
        word |= bits.at(i) ? 1 << i : 0;
    return QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

void ComOutTestDialog::loadTimeoutValues(int flag)
{
    if (flag != 0 || !m_owner)
        return;
    for (int i = 0; i < 3; ++i)
        spinBoxes().at(i)->setValue(m_owner->link()->roleValue(kTimeoutRegs[i]).toInt());
    // setValue() above may have raised the flags through valueChanged, so they are cleared after
    // loading; otherwise untouched times would be written too.
    for (bool &changed : m_timeoutChanged)
        changed = false;
    bool ok = false;
    const int word = m_owner->link()->roleValue(Reg::TimeoutActions).toInt(&ok, 16);
    const QVector<QCheckBox *> boxes = boxesInBitOrder();
    // A word that cannot be read as hex clears all boxes. The shift binds before the &, so bit i
    // is tested: 0x0011 ticks checkBox and checkBox_4.
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setChecked(ok && (word >> i & 1));
}

void ComOutTestDialog::on_pushButton_clicked()
{
    if (!m_owner || m_owner->checkLinkBusy(this) != 0)
        return; // the guard has said why; the dialog stays open
    QVector<bool> bits;
    for (QCheckBox *box : boxesInBitOrder())
        bits << box->isChecked();
    // The table holds this register's four hex digits as they are.
    m_owner->link()->writeTableRegister(m_owner->link()->roleAddress(Reg::TimeoutActions), actionsText(bits), true);
    for (int i = 0; i < 3; ++i) {
        // Cleared once the write is handed over, so a second confirmation does not send the same
        // time again.
        if (!m_timeoutChanged[i])
            continue;
        m_owner->link()->writeTableRegister(m_owner->link()->roleAddress(kTimeoutRegs[i]), spinBoxes().at(i)->text());
        m_timeoutChanged[i] = false;
    }
    close();
}
