/*
 * Shows the course and result of an address scan that is run from outside this window. A scan is
 * expected to call clearResults() and setScanning(true), then setProgress() and addFoundAddress()
 * as it goes on, and setScanning(false) at its end. showOutcome() belongs after that last call,
 * because its label covers the same strip as the progress bar. Closing the window stops the scan
 * through the owning form.
 */
#include "addressingform.h"

#include "settingserialform.h"
#include "titlestrip.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// Full scale of the progress bar: setProgress(125) shows 50 percent.
constexpr int kAddressCount = 250;
} // namespace

// The owning form is also the Qt parent, so it outlives this window and m_form stays valid for
// closeEvent().
AddressingForm::AddressingForm(SettingSerialForm *form)
    : QWidget(form, Qt::Window | Qt::FramelessWindowHint), m_form(form)
{
    setObjectName(QStringLiteral("AddressingForm"));
    m_titleStrip = new TitleStrip(this, QStringLiteral("寻址结果"), 300);

    label_2 = new QLabel(QStringLiteral("进度："), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(80, 33, 41, 16);
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(130, 30, 118, 23);
    progressBar->setRange(0, kAddressCount);

    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setGeometry(10, 60, 281, 121);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_model = new QStandardItemModel(0, 2, this);
    tableView->setModel(m_model);
    QFont headerFont = tableView->horizontalHeader()->font();
    headerFont.setPointSize(12);
    headerFont.setBold(true);
    tableView->horizontalHeader()->setFont(headerFont);
    setHeaders();

    pushButton = new QPushButton(QStringLiteral("关闭窗口"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(110, 190, 75, 23);
    pushButton->setCursor(Qt::PointingHandCursor);
    // Connects on_pushButton_clicked() by the button's object name, so the button must exist and
    // be named before this call. Renaming either one breaks the connection.
    QMetaObject::connectSlotsByName(this);

    outcomeLabel = new QLabel(this);
    outcomeLabel->setObjectName(QStringLiteral("outcomeLabel"));
    outcomeLabel->setGeometry(10, 30, 281, 23);
    outcomeLabel->setAlignment(Qt::AlignCenter);
    outcomeLabel->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));

    label_2->hide();
    progressBar->hide();
    outcomeLabel->hide();
    setFixedSize(300, 220);
    setWindowTitle(QStringLiteral("寻址结果"));
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    hide();
}

void AddressingForm::setHeaders()
{
    m_model->setHorizontalHeaderLabels({QStringLiteral("地址"), QStringLiteral("当前是否在线")});
    tableView->setColumnWidth(0, 56);
    tableView->setColumnWidth(1, 200);
}

void AddressingForm::clearResults()
{
    // Mirrors the number of model rows and must change together with them, here and in
    // addFoundAddress().
    m_rowCount = 0;
    m_model->removeRows(0, m_model->rowCount());
    setHeaders();
}

// Starting also clears the last outcome and sets the bar back to 0; stopping only hides the
// progress and leaves the found rows alone.
void AddressingForm::setScanning(bool scanning)
{
    label_2->setVisible(scanning);
    progressBar->setVisible(scanning);
    if (scanning) {
        outcomeLabel->clear();
        outcomeLabel->hide();
        progressBar->setRange(0, kAddressCount);
        progressBar->setValue(0);
    }
}

void AddressingForm::setProgress(int value)
{
    progressBar->setValue(value);
}

void AddressingForm::addFoundAddress(const QString &address)
{
    QFont bold = font();
    bold.setPointSize(11);
    bold.setBold(true);
    QList<QStandardItem *> row;
    for (const QString &text : {address, QStringLiteral("在线")}) {
        auto *item = new QStandardItem(text);
        item->setFont(bold);
        item->setTextAlignment(Qt::AlignCenter);
        // Without the editable flag a result can be selected but not typed over.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row << item;
    }
    m_model->appendRow(row);
    ++m_rowCount;
}

void AddressingForm::showOutcome(const QString &text)
{
    outcomeLabel->setText(text);
    // An empty text hides the label instead of leaving a blank one over the strip.
    outcomeLabel->setVisible(!text.isEmpty());
}

// Runs for the button and for a close by the window system alike. A plain hide() would skip it and
// leave the scan running.
void AddressingForm::closeEvent(QCloseEvent *event)
{
    m_form->stopAddressing();
    event->accept();
}

void AddressingForm::on_pushButton_clicked()
{
    close();
}
