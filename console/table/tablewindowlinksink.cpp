#include "tablewindowlinksink.h"

#include "mainwindow.h"
#include "tablemessagesink.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

void TableWindowLinkSink::warning(const QString &title, const QString &text)
{
    m_window->messageSink()->warning(title, text);
}

void TableWindowLinkSink::notice(const QString &title, const QString &text)
{
    m_window->messageSink()->notice(title, text);
}

void TableWindowLinkSink::information(const QString &title, const QString &text)
{
    m_window->messageSink()->information(title, text);
}

void TableWindowLinkSink::error(const QString &title, const QString &text)
{
    m_window->messageSink()->error(title, text);
}

bool TableWindowLinkSink::askYesNo(const QString &title, const QString &text)
{
    return m_window->askYesNo(title, text);
}

QString TableWindowLinkSink::chooseDownloadFile()
{
    return QFileDialog::getOpenFileName(m_window, QStringLiteral("下载参数表"), QString(),
                                        QStringLiteral("Excel File(*.xls *.xlsx)"));
}

QWidget *TableWindowLinkSink::askingWindow()
{
    return m_window;
}

int TableWindowLinkSink::checkLinkBusy()
{
    return m_window->checkLinkBusy(m_window);
}

void TableWindowLinkSink::showTransferProgress(const QString &label, const QString &stopText, int maximum)
{
    Ui::MainWindow *ui = m_window->ui;
    ui->label_3->setText(label);
    ui->pushButton_21->setText(stopText);
    ui->label_3->show();
    ui->progressBar->show();
    ui->pushButton_21->show();
    ui->progressBar->setRange(0, maximum);
    ui->progressBar->setValue(0);
}

void TableWindowLinkSink::setTransferProgress(int value)
{
    m_window->ui->progressBar->setValue(value);
}

void TableWindowLinkSink::hideTransferProgress()
{
    Ui::MainWindow *ui = m_window->ui;
    ui->progressBar->hide();
    ui->label_3->hide();
    ui->pushButton_21->hide();
}

QString TableWindowLinkSink::transferStopText() const
{
    return m_window->ui->pushButton_21->text();
}

void TableWindowLinkSink::clearNoteText()
{
    m_window->ui->textEdit_2->setText(QStringLiteral(" "));
}

void TableWindowLinkSink::showLinkState(bool normal, const QString &style)
{
    QLabel *label = m_window->label_5;
    if (!label)
        return;
    label->setText(normal ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
    // Shown on every poll tick: setting a style sheet re-polishes the label even when it is
    // the same one, so only a change is set.
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

void TableWindowLinkSink::showNotice(const QString &text, int leftOfCentre, int below)
{
    m_window->showOwnNotice(text, leftOfCentre, below);
}

void TableWindowLinkSink::checkAddressConflict(int source)
{
    m_window->checkAddressConflict(source);
}

QString TableWindowLinkSink::driveModel() const
{
    return m_window->m_para_type;
}

QString TableWindowLinkSink::initTablePath() const
{
    return m_window->m_initTablePath;
}

bool TableWindowLinkSink::descriptionShown() const
{
    return m_window->m_isShowDescription;
}

bool TableWindowLinkSink::refuseWhileDescriptionShown()
{
    return m_window->refuseWhileDescriptionShown();
}

bool TableWindowLinkSink::holdsEditedCell(const QString &address) const
{
    return m_window->holdsEditedCell(address);
}

void TableWindowLinkSink::setReadOnlyValue(const QString &address, const QString &value)
{
    m_window->setReadOnlyValue(address, value);
}

void TableWindowLinkSink::finishTableWrite(int id, bool confirmed)
{
    m_window->finishTableWrite(id, confirmed);
}
