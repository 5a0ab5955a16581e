/*
 * Lets the user pick one of the initialisation tables named in an index workbook and passes its
 * path to the main window. The constructor reads the index into the entry under m_motorEntryKey
 * but makes no radio buttons; buildMotorChoices() has to run for them to appear. Each button's key
 * is its position in the entry's labels and fileNames, and on_pushButton_clicked() turns the
 * checked key back into a path.
 */
#include "initpataconfigmotordialog.h"
#include "ui_initpataconfigmotordialog.h"

#include "mainwindow.h"
#include "workbookreader.h"

#include <QDir>
#include <QRadioButton>

namespace {

const QString MotorIndexFile = QStringLiteral("Init_Parameter_Config_Motor.xlsx");

QString fileFolder()
{
    return QDir::currentPath() + QStringLiteral("/file/");
}

} // namespace

InitPataConfigMotorDialog::InitPataConfigMotorDialog(MainWindow *owner)
    : QDialog(owner), m_mainWindow(owner), ui(new Ui::InitPataConfigMotorDialog)
{
    ui->setupUi(this);
    m_motorEntryKey = 0;
    m_confirmed = false;
    paramsheet::MotorChoiceEntry entry;
    entry.modelName = owner ? owner->driveModel() : QString();
    m_motorEntries.insert(m_motorEntryKey, entry);
    loadMotorTables();
    ui->pushButton->setStyleSheet(QStringLiteral("background-color: rgb(0,255,0);"));
    setWindowTitle(QStringLiteral("选择初始化参数表"));
    hide();
}

InitPataConfigMotorDialog::~InitPataConfigMotorDialog()
{
    delete ui;
    m_motorEntries.clear();
    m_radioButtons.clear();
}

void InitPataConfigMotorDialog::loadMotorTables()
{
    paramsheet::MotorChoiceEntry &entry = m_motorEntries[m_motorEntryKey];
    workbook::Reader reader;
    if (!reader.open(fileFolder() + MotorIndexFile)) {
        // No index: no choice is offered and the default initialisation table stays.
        entry.count = 0;
        return;
    }
    // File names that are not plain names in file/ are left out by the index reader.
    entry = paramsheet::readMotorIndex(reader, entry.modelName);
}

void InitPataConfigMotorDialog::buildMotorChoices()
{
    const paramsheet::MotorChoiceEntry &entry = m_motorEntries.value(m_motorEntryKey);
    // Old buttons are deleted so that repeated calls do not pile them up; the map is emptied right
    // after, as it still holds their addresses.
    for (QRadioButton *old : qAsConst(m_radioButtons)) {
        old->hide();
        delete old;
    }
    m_radioButtons.clear();

    QFont font;
    font.setPointSize(11);
    font.setWeight(70);
    for (int i = 0; i < entry.count; ++i) {
        auto *button = new QRadioButton(entry.labels.value(i), this);
        button->setFont(font);
        button->setFixedWidth(330);
        button->move(20, 30 * i + 20);
        button->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);"));
        button->show();
        m_radioButtons.insert(i, button);
        connect(button, SIGNAL(clicked(bool)), this, SLOT(_radioButton_clicked_(bool)));
    }
    if (entry.count > 0)
        m_radioButtons.value(0)->setChecked(true);

    // Three choices stand at y = 20, 50 and 80, the two push buttons at 120, and the dialog is 170
    // high.
    const int y = 30 * entry.count + 30;
    ui->pushButton->move(ui->pushButton->x(), y);
    ui->pushButton_2->move(ui->pushButton_2->x(), y);
    setFixedHeight(y + 50);
}

void InitPataConfigMotorDialog::on_pushButton_clicked()
{
    // The window's current table is the fallback, passed back when no radio button exists or none
    // is checked.
    QString path = m_mainWindow ? m_mainWindow->initTablePath() : QString();
    m_confirmed = true;
    const paramsheet::MotorChoiceEntry &entry = m_motorEntries.value(m_motorEntryKey);
    for (auto it = m_radioButtons.cbegin(); it != m_radioButtons.cend(); ++it) {
        if (!it.value()->isChecked())
            continue;
        path = fileFolder() + entry.fileNames.value(it.key());
        break;
    }
    if (m_mainWindow)
        m_mainWindow->chooseInitTable(path);
    hide();
}

void InitPataConfigMotorDialog::on_pushButton_2_clicked()
{
    hide();
}

// A lone radio button has no partner to make it exclusive, so a second click would uncheck it;
// checking it again keeps the one choice selected.
void InitPataConfigMotorDialog::_radioButton_clicked_(bool t_flag)
{
    Q_UNUSED(t_flag)
    if (m_motorEntries.value(m_motorEntryKey).count == 1)
        m_radioButtons.value(0)->setChecked(true);
}
