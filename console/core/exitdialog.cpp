/*
 * Asks the user to confirm leaving the program and keeps the answer in m_exitConfirmed for the
 * caller. Both buttons set that flag and then close the dialog. Where the edition allows it, the
 * window can also be dragged by its body: the press stores an offset, moves apply it and the
 * release ends the drag.
 */
#include "exitdialog.h"

#include "edition.h"

#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>

ExitDialog::ExitDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    m_shell = parent;
    m_exitConfirmed = false;
    setStyleSheet(QStringLiteral("border-image: url(:/images1/backgroud1.png);"));
    setWindowTitle(QStringLiteral("警告"));
    setFixedSize(405, 224);
}

void ExitDialog::setupUi()
{
    setObjectName(QStringLiteral("ExitDialog"));
    resize(405, 224);
    // A name missing from the map gives an empty rectangle, and that widget then has no visible
    // area.
    const QMap<QString, QRect> &form = Edition::current().exitDialogGeometry;

    QFont big;
    big.setPointSize(12);
    big.setBold(true);
    label_2 = new QLabel(this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(form.value(QStringLiteral("label_2")));
    label_2->setFont(big);

    QFont body;
    body.setPointSize(10);
    body.setBold(true);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(form.value(QStringLiteral("label")));
    label->setFont(body);

    pushButton = new QPushButton(this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(form.value(QStringLiteral("pushButton")));
    pushButton->setCursor(Qt::PointingHandCursor);

    pushButton_2 = new QPushButton(this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(form.value(QStringLiteral("pushButton_2")));
    pushButton_2->setCursor(Qt::PointingHandCursor);

    retranslateUi();
    // Needs the object names set above to find the two on_pushButton slots.
    QMetaObject::connectSlotsByName(this);
}

void ExitDialog::retranslateUi()
{
    label_2->setText(QStringLiteral("温馨提示："));
    label->setText(QStringLiteral("   在退出之前请核对相应数据是否记录，或是否已保存\n到EEPROM中。"));
    pushButton->setText(QStringLiteral("确定退出"));
    pushButton_2->setText(QStringLiteral("返回"));
}

void ExitDialog::on_pushButton_clicked()
{
    // Set before close(), so the answer is final when the dialog ends.
    m_exitConfirmed = true;
    close();
}

void ExitDialog::on_pushButton_2_clicked()
{
    m_exitConfirmed = false;
    close();
}

void ExitDialog::mousePressEvent(QMouseEvent *event)
{
    if (!Edition::current().smallWindowsDragByBody)
        return QDialog::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Press at (500, 300) with the window at (400, 250) stores (100, 50); moving to (520, 310)
    // then puts the window at (420, 260).
    m_dragOffset = event->globalPos() - pos();
}

void ExitDialog::mouseMoveEvent(QMouseEvent *event)
{
    // m_dragging is set only by a left press in an edition that allows dragging, so otherwise
    // moves do nothing.
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
}

void ExitDialog::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
