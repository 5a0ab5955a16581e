// The model table in the main window's lists, and the start of a model's console.
#include "mainwindow.h"

#include "addressingform.h"
#include "hubsettings.h"
#include "settingserialform.h"
#include "tcpserver.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTextEdit>

namespace {
const QString kListStyle = QStringLiteral("background-color:rgb(252, 252, 252);color: rgb(0, 0, 0);");

QFont entryFont()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(20);
    f.setWeight(60);
    return f;
}

void styleEntries(QComboBox *list)
{
    for (int i = 0; i < list->count(); ++i) {
        list->setItemData(i, entryFont(), Qt::FontRole);
        list->setItemData(i, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    }
}

// Why a console program cannot be started, or an empty text when it can.
QString unstartable(const QString &program)
{
    const QFileInfo info(program);
    if (!info.exists())
        return QStringLiteral("程序不存在");
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("程序不可执行");
    return {};
}
} // namespace

QLineEdit *MainWindow::centredDisplay(QComboBox *list)
{
    auto *edit = new QLineEdit(list);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    QFont f = edit->font();
    f.setPointSize(15);
    f.setWeight(60);
    edit->setFont(f);
    list->setLineEdit(edit);
    list->setContextMenuPolicy(Qt::NoContextMenu);
    styleEntries(list);
    return edit;
}

void MainWindow::loadModelTable()
{
    m_familyCount = 0;
    ui->comboBox->clear();
    ui->comboBox_2->clear();

    QStringList diagnostics;
    const modeltable::Table table = modeltable::load(m_modelTablePath, &diagnostics);
    for (const QString &line : diagnostics)
        qDebug().noquote() << line;
    for (auto it = table.families.cbegin(); it != table.families.cend(); ++it)
        m_families.insert(it.key(), it.value());
    for (const QString &name : table.familyNames)
        m_familyNames.insert(m_familyCount++, name);
    for (int i = 0; i < m_familyCount; ++i)
        ui->comboBox->addItem(m_familyNames.value(i));

    // The family chosen last time, while the table still lists it; else the first.
    const QString stored = hubsettings::read(hubsettings::kDriveFamilyKey);
    const int storedIndex = ui->comboBox->findText(stored);
    if (storedIndex > 0)
        ui->comboBox->setCurrentIndex(storedIndex);
    const ModelFamily first = m_families.value(storedIndex > 0 ? stored : m_familyNames.value(0));
    for (int i = 0; i < first.modelCount; ++i)
        ui->comboBox_2->addItem(first.modelNames.value(i));
    ui->textEdit->setPlainText(first.helpTexts.value(0));

    // The lists show their current entry centred: a read-only line edit each.
    m_familyLineEdit = centredDisplay(ui->comboBox);
    m_modelLineEdit = centredDisplay(ui->comboBox_2);
    m_linkLineEdit = centredDisplay(ui->comboBox_3);
    ui->comboBox->setStyleSheet(kListStyle);
    ui->comboBox_2->setStyleSheet(kListStyle);
    ui->comboBox_3->setStyleSheet(
        QStringLiteral("background-color:rgb(252, 252, 252);color: rgb(0,0,0);"));

    ui->textEdit->setStyleSheet(QStringLiteral("background-color: rgb(238, 174,238);"));
    ui->textEdit->setReadOnly(true);
}

void MainWindow::fillModelList(const QString &family)
{
    ui->comboBox_2->clear();
    const ModelFamily record = m_families.value(family);
    for (int i = 0; i < record.modelCount; ++i)
        ui->comboBox_2->addItem(record.modelNames.value(i));
    styleEntries(ui->comboBox_2);
    ui->comboBox_2->setCurrentIndex(record.modelCount > 0 ? 0 : -1);
}

void MainWindow::on_comboBox_activated(const QString &family)
{
    fillModelList(family);
    hubsettings::write(hubsettings::kDriveFamilyKey, family);
}

void MainWindow::on_comboBox_2_activated(int index)
{
    // Nothing to keep: the start button reads the chosen model when it is pressed.
    Q_UNUSED(index)
}

void MainWindow::on_pushButton_clicked()
{
    const QString family = ui->comboBox->currentText();
    const int model = ui->comboBox_2->currentIndex();
    const ModelFamily record = m_families.value(family);
    if (model < 0 || model >= record.modelCount) {
        QMessageBox::warning(this, QStringLiteral("错误"),
                             QStringLiteral("型号表中没有可启动的控制器型号"));
        return;
    }

    const modeltable::Launch launch = modeltable::consoleLaunch(
        m_programDir, QDir::currentPath(), record.consolePrograms.value(model),
        m_engine->settingsWindow()->driveAddress(), m_engine->modbusMode(), m_controlName,
        record.tableFiles.value(model));

    const QString failure = unstartable(launch.program);
    if (!failure.isEmpty()) {
        reportStartFailure(launch.program, failure);
        return;
    }
    auto *process = new QProcess;
    process->setProgram(launch.program);
    process->setArguments(launch.arguments);
    process->setWorkingDirectory(launch.workingDirectory);
    // The hub never reads the console's output; passed through, it cannot fill a pipe.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The outcome comes when the process tells it; the hub's windows stay live meanwhile.
    connect(process, &QProcess::started, this, [this, process] {
        m_processes.insert(m_processCount++, process);
        hideHubWindows();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a started console's own end is not the hub's to report
        const QString why = process->errorString();
        process->deleteLater();
        reportStartFailure(process->program(), why);
    });
    process->start();
}

void MainWindow::reportStartFailure(const QString &program, const QString &why)
{
    qWarning().noquote() << "on_pushButton_clicked: cannot start" << program << why;
    QMessageBox::critical(this, QStringLiteral("错误"),
                          program + QStringLiteral(" 启动失败：") + why);
}
