/*
 * Builds a small fixed-size notice with one text and an OK button, and closes it on a click or
 * when a timer fires. The constructor lays out the widgets, prepares the timer and leaves the
 * panel hidden. showOver places it, sets the text and hands over to showNotice, which starts the
 * timer unless it is running.
 */
#include "informationdialog.h"

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

InformationDialog::InformationDialog(QWidget *parent)
    : QDialog(parent)
{
    setupUi();
    setWindowTitle(QStringLiteral("   "));
    // No window type: the panel sits inside its owner, without frame or title bar.
    setWindowFlags(Qt::CustomizeWindowHint);
    m_closeTimer = new QTimer(this);
    m_closeTimer->setInterval(1000);
    connect(m_closeTimer, &QTimer::timeout, this, &InformationDialog::setTimer1);
    // Must follow setupUi, which creates the label; earlier, a null pointer would be stored and
    // showOver would leave the text unchanged.
    m_labelMap.insert(0, label);
    setFixedSize(266, 110);
    setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    hide();
}

void InformationDialog::setupUi()
{
    setObjectName(QStringLiteral("InformationDialog"));
    resize(266, 110);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 10, 246, 50);
    label->setAlignment(Qt::AlignCenter);
    QFont f;
    f.setPointSize(13);
    label->setFont(f);
    label->setText(QStringLiteral("TextLabel"));

    pushButton = new QPushButton(this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(93, 68, 80, 32);
    QFont b;
    b.setPointSize(12);
    pushButton->setFont(b);
    pushButton->setCursor(Qt::PointingHandCursor);
    pushButton->setText(QStringLiteral("OK"));
    // Finds children by object name, so it has to come after the names are set; it connects the OK
    // button to on_pushButton_clicked.
    QMetaObject::connectSlotsByName(this);
}

void InformationDialog::showNotice()
{
    show();
    // A second notice while one shows keeps the first deadline.
    if (!m_closeTimer->isActive())
        m_closeTimer->start();
}

void InformationDialog::showOver(const QRect &frame, const QString &text, int leftOfCentre, int below)
{
    // Adding 1 rounds an odd width up: a frame at x 100 with width 801 has its centre at 501, and
    // a leftOfCentre of 133, half the panel's width, puts the panel at x 368.
    move(frame.x() + (frame.width() + 1) / 2 - leftOfCentre, frame.y() + below);
    if (QLabel *l = m_labelMap.value(0))
        l->setText(text);
    showNotice();
}

// The timer repeats, so it is stopped here; left active, it would make showNotice skip the start
// of a new deadline.
void InformationDialog::setTimer1()
{
    if (m_closeTimer->isActive())
        m_closeTimer->stop();
    close();
}

void InformationDialog::on_pushButton_clicked()
{
    close();
}
