// MainWindow: drawn title bar, tool bar, window-switch actions, widget arrangement and the
// status label.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "edition.h"
#include "mainwindow1.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

// Builds the window's own controls and gives other code narrow access to them. The title bar is
// made from plain widgets that start hidden, while the tool bar and the window-switch actions come
// from tables whose rows name the member to fill, the text and the slot. createToolBar has to run
// before greyUncarriedCommands, which reads m_eepAction to disable what the edition's link cannot
// carry. The window-switch slots pass to m_owner and do nothing without one. The remaining methods
// drive the transfer progress widgets, the link label and the note box.
void MainWindow::buildTitleBar()
{
    m_closeButton = new QToolButton(this);
    m_minButton = new QToolButton(this);
    m_maxButton = new QToolButton(this);
    m_iconLabel = new QLabel(this);
    m_titleLabel = new QLabel(this);

    m_iconLabel->setGeometry(1, 0, 24, 20);
    m_iconLabel->setFixedSize(24, 20);
    m_iconLabel->setStyleSheet(QStringLiteral("border-image: url(:/images1/48x48.ico);"));

    m_titleLabel->setText(QStringLiteral("参数表"));
    QFont font;
    font.setPointSize(11);
    font.setWeight(62);
    m_titleLabel->setFont(font);
    m_titleLabel->setStyleSheet(QStringLiteral("background-color: rgb(87,154,255);"));
    m_titleLabel->setGeometry(25, 0, 690, 20);

    m_minButton->setIcon(QIcon(style()->standardPixmap(QStyle::SP_TitleBarShadeButton)));
    m_minButton->setToolTip(QStringLiteral("鼠标左键放大，右键缩小"));
    m_minButton->setGeometry(720, 0, 37, 20);
    connect(m_minButton, SIGNAL(clicked()), this, SLOT(showSmall()));

    m_maxPixmap = style()->standardPixmap(QStyle::SP_TitleBarMaxButton);
    m_restorePixmap = style()->standardPixmap(QStyle::SP_TitleBarNormalButton);
    m_maxButton->setIcon(QIcon(m_maxPixmap));
    m_maxButton->setToolTip(QStringLiteral("最大化"));
    m_maxButton->setGeometry(760, 0, 37, 20);
    connect(m_maxButton, SIGNAL(clicked()), this, SLOT(showMaxRestore()));

    m_closeButton->setIcon(QIcon(style()->standardPixmap(QStyle::SP_TitleBarCloseButton)));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setGeometry(800, 0, 37, 20);
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(close()));

    for (QToolButton *b : {m_minButton, m_maxButton, m_closeButton}) {
        b->setMinimumHeight(20);
        b->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    }
    // Agrees with the maximize icon and tool tip set above; the three have to change together.
    m_isMaximized = false;
    // The list is cast to QWidget because a braced list in a range-for needs one element type. All
    // five parts start hidden, so whoever wants the drawn title bar must show them.
    for (QWidget *w : {static_cast<QWidget *>(m_iconLabel), static_cast<QWidget *>(m_titleLabel),
                       static_cast<QWidget *>(m_minButton), static_cast<QWidget *>(m_maxButton),
                       static_cast<QWidget *>(m_closeButton)})
        w->hide();
}

// Rows are added in table order, so moving a row moves its button. Each action belongs to the
// window and is stored through the row's pointer, which lets later code enable or retitle it by
// member.
void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(QStringLiteral("MainMenu"), this);
    m_toolBar->setObjectName(QStringLiteral("MainMenu"));
    m_toolBar->setStyleSheet(QStringLiteral("background-color:rgb(184, 216, 211);"));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    QFont font;
    font.setPointSize(13);
    font.setWeight(62);
    const struct
    {
        QAction **action;
        const char *text;
        // Null leaves the action without a shortcut.
        const char *shortcut;
        const char *toolTip;
        const char *statusTip; // null: the tool tip
        // The SLOT text is resolved by name at run time: a misspelt slot still compiles, and the
        // button then does nothing but log a connect warning.
        const char *slot;
    } actions[] = {
        {&m_readAction, "&打开", "Ctrl+O", "打开参数表(快捷键:Ctrl+O)", nullptr, SLOT(readActionClick())},
        {&m_saveAction, "&保存", "Ctrl+S", "保存表格到指定EXCEL(快捷键:Ctrl+S)", nullptr, SLOT(saveActionClick())},
        {&m_noteAction, "&注释", nullptr, "为当前行添加自定义注释", nullptr, SLOT(noteActionClick())},
        {&m_recTableAction, "&读取", nullptr, "读取驱动器数据", nullptr, SLOT(recTableModle())},
        {&m_transferAction, "&下载", "Ctrl+D", "将表格数据传送驱动器内部(快捷键:Ctrl+D)", "将表格数据传送驱动器内部",
         SLOT(transferActionClick())},
        {&m_printAction, "&打印", "Ctrl+P", "打印当前表格(快捷键:Ctrl+P)", nullptr, SLOT(printActionClick())},
        {&m_initializeAction, "&初始化", nullptr, "初始化出厂参数表", nullptr, SLOT(initializeActionClick())},
        {&m_eepAction, "&保存EEP", nullptr, "将驱动器数据保存到EEPROM", nullptr, SLOT(eepActionClick())},
        {&m_framesAction, "&截图", "Ctrl+M", "保存当前窗口画面为图片(快捷键:Ctrl+M)", nullptr, SLOT(framesActionClick())},
        {&m_compareAction, "&比较", nullptr, "把excel表格数据与当前参数表做比较", nullptr, SLOT(compareActionClick())},
        {&m_loginAction, "&登录", nullptr, "后台登录", nullptr, SLOT(loginActionClick())},
        {&m_exitAction, "&退出", nullptr, "退出参数表", nullptr, SLOT(exitParaTable())},
    };
    for (const auto &a : actions) {
        // The texts are narrow literals read as UTF-8, so the file's literals must stay in that
        // encoding. The & turns the character after it into the mnemonic.
        auto *action = new QAction(QString::fromUtf8(a.text), this);
        if (a.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(a.shortcut)));
        const QString tip = QString::fromUtf8(a.toolTip);
        action->setToolTip(tip);
        // The download row alone has its own status tip, which leaves out the shortcut; the other
        // rows repeat the tool tip.
        action->setStatusTip(a.statusTip ? QString::fromUtf8(a.statusTip) : tip);
        action->setFont(font);
        connect(action, SIGNAL(triggered()), this, a.slot);
        m_toolBar->addAction(action);
        *a.action = action;
    }
    // Editions without this flag leave m_radixAction unset here. Where it is created it stays
    // invisible and is connected to nothing in this method.
    if (Edition::current().tableWindow.hiddenRadixAction) {
        m_radixAction = new QAction(QStringLiteral("&2_16system"), this);
        m_radixAction->setToolTip(QStringLiteral("2/16进制"));
        m_radixAction->setStatusTip(QStringLiteral("2/16进制"));
        m_radixAction->setVisible(false);
        m_toolBar->addAction(m_radixAction);
    }

    for (QWidget *w : {static_cast<QWidget *>(ui->pushButton), static_cast<QWidget *>(ui->pushButton_14),
                       static_cast<QWidget *>(ui->pushButton_19), static_cast<QWidget *>(ui->pushButton_20),
                       static_cast<QWidget *>(ui->pushButton_21), static_cast<QWidget *>(ui->pushButton_22),
                       static_cast<QWidget *>(ui->pushButton_8), static_cast<QWidget *>(ui->pushButton_9),
                       static_cast<QWidget *>(ui->pushButton_10), static_cast<QWidget *>(ui->checkBox_2)})
        w->setStyleSheet(QStringLiteral("background-color: rgb(225,225,225);"));
    ui->pushButton_14->hide();
}

// These actions are created invisible and are not put on the tool bar here; they belong to the
// window and are reached through their members.
void MainWindow::createWindowActions()
{
    const struct
    {
        QAction **action;
        const char *text;
        const char *slot;
    } actions[] = {
        {&m_openMainAction, "打开主界面", SLOT(m_openMainClicked())},
        {&m_openMainWindow1Action, "打开监视器", SLOT(m_openMainWindow1Clicked())},
        {&m_exitApplicationAction, "退出应用程序", SLOT(m_exitApplicationClicked())},
        {&m_openAlarmMainWindowAction, "打开警报配置", SLOT(m_openAlarmMainWindowClicked())},
        {&m_openOsc_mainAction, "打开示波器", SLOT(m_openOsc_mainClicked())},
        {&m_openTongxinMainWindowAction, "打开通信配置", SLOT(m_openTongxinMainWindowClicked())},
        {&m_openOperationModeDialogAction, "打开工作模式配置", SLOT(m_openOperationModeDialogClicked())},
        {&m_openDixDoxConfigDialogAction, "打开DIxDOx配置", SLOT(m_openDixDoxConfigDialogClicked())},
    };
    for (const auto &a : actions) {
        auto *action = new QAction(QString::fromUtf8(a.text), this);
        action->setVisible(false);
        connect(action, SIGNAL(triggered()), this, a.slot);
        *a.action = action;
    }
}

// Disables the controls whose command the current edition's link profile does not list, and
// replaces their tips with the edition's explanation. It only ever disables, so a second call does
// not bring a control back.
void MainWindow::greyUncarriedCommands()
{
    const Edition &edition = Edition::current();
    const struct
    {
        Timer5Command command;
        QWidget *button;
        QAction *action;
    } uses[] = {
        {EepromSaveCommand, nullptr, m_eepAction},
        {UnderVoltageCancelCommand, ui->pushButton_20, nullptr},
    };
    for (const auto &u : uses) {
        // A command found in the profile keeps its control as it was built.
        if (edition.link.pendingCommandByCode(u.command))
            continue;
        if (u.button) {
            u.button->setEnabled(false);
            u.button->setToolTip(edition.unbuiltTip);
            u.button->setStatusTip(edition.unbuiltTip);
        }
        if (u.action) {
            u.action->setEnabled(false);
            u.action->setToolTip(edition.unbuiltTip);
            u.action->setStatusTip(edition.unbuiltTip);
        }
    }
}

void MainWindow::arrangeWidgets()
{
    ui->m_treeView->move(0, 40);
    ui->widget->setGeometry(180, 6, 530, 93);
}

void MainWindow::createStatusLabel()
{
    m_statusLabel = new QLabel;
    m_statusLabel->setText(QStringLiteral("参数表信息"));
    m_statusLabel->setMinimumSize(150, 20);
    m_statusLabel->setFrameShadow(QFrame::Sunken);
    // Starting from the label's own font changes the size alone and keeps the family and weight.
    QFont font = m_statusLabel->font();
    font.setPointSize(11);
    m_statusLabel->setFont(font);
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);color: rgb(0, 0, 0);"));
    installStatusLabel(m_statusLabel);
}

// ---- window-switch slots: every one goes to the monitor ----

void MainWindow::m_openMainClicked()
{
    if (m_owner)
        m_owner->m_openMainClicked();
}

void MainWindow::m_openMainWindow1Clicked()
{
    if (!m_owner)
        return;
    // showNormal brings a minimized monitor back, but it also ends a maximized state. Activation
    // comes last and is skipped when the monitor already has the focus.
    m_owner->showNormal();
    if (m_owner->isHidden())
        m_owner->show();
    if (!m_owner->isActiveWindow())
        m_owner->activateWindow();
}

void MainWindow::m_exitApplicationClicked()
{
    if (m_owner)
        m_owner->m_exitApplicationClicked();
}

void MainWindow::m_openAlarmMainWindowClicked()
{
    if (m_owner)
        m_owner->m_openAlarmMainWindowClicked();
}

void MainWindow::m_openOsc_mainClicked()
{
    if (m_owner)
        m_owner->m_openOsc_mainClicked();
}

void MainWindow::m_openTongxinMainWindowClicked()
{
    if (m_owner)
        m_owner->m_openTongxinMainWindowClicked();
}

// The monitor has no slot of this name in use here: the request goes to its button handler, so it
// behaves like a press of that button. The DIxDOx slot below does the same with another button.
void MainWindow::m_openOperationModeDialogClicked()
{
    if (m_owner)
        m_owner->on_pushButton_37_clicked();
}

void MainWindow::m_openDixDoxConfigDialogClicked()
{
    if (m_owner)
        m_owner->on_pushButton_36_clicked();
}

// Lets other code reach a tool-bar action without knowing the member. m_noteAction and
// m_radixAction have no case and cannot be fetched this way.
QAction *MainWindow::toolAction(ToolAction which) const
{
    switch (which) {
    case ToolAction::Read:
        return m_readAction;
    case ToolAction::Save:
        return m_saveAction;
    case ToolAction::ReadTable:
        return m_recTableAction;
    case ToolAction::Transfer:
        return m_transferAction;
    case ToolAction::Print:
        return m_printAction;
    case ToolAction::Initialize:
        return m_initializeAction;
    case ToolAction::Eep:
        return m_eepAction;
    case ToolAction::Frames:
        return m_framesAction;
    case ToolAction::Compare:
        return m_compareAction;
    case ToolAction::Login:
        return m_loginAction;
    case ToolAction::Exit:
        return m_exitAction;
    }
    // Reached only by a value that matches no case, so callers that cast a number must expect
    // null.
    return nullptr;
}

// The button is looked up under key 0; when none is registered the text is dropped.
void MainWindow::showUnderVoltageText(const QString &text)
{
    if (QPushButton *button = m_qianyaButtonMap.value(0))
        button->setText(text);
}

// Prepares the label, the stop button and the bar for a new transfer. The stop button's text is
// also what transferStopText returns, so a changed wording reaches any caller that compares it.
void MainWindow::showTransferProgress(const QString &label, const QString &stopText, int maximum)
{
    ui->label_3->setText(label);
    ui->pushButton_21->setText(stopText);
    ui->label_3->show();
    ui->progressBar->show();
    ui->pushButton_21->show();
    // The range is set before the value, because QProgressBar ignores a value outside its current
    // range. With a maximum of 0 the bar shows a busy indicator instead of a percentage.
    ui->progressBar->setRange(0, maximum);
    ui->progressBar->setValue(0);
}

// Values outside 0 to the maximum given to showTransferProgress leave the bar where it is.
void MainWindow::setTransferProgress(int value)
{
    ui->progressBar->setValue(value);
}

// Only visibility changes: the texts and the value remain, so transferStopText still returns the
// last stop text afterwards.
void MainWindow::hideTransferProgress()
{
    ui->progressBar->hide();
    ui->label_3->hide();
    ui->pushButton_21->hide();
}

QString MainWindow::transferStopText() const
{
    return ui->pushButton_21->text();
}

void MainWindow::showLinkState(bool normal, const QString &style)
{
    QLabel *label = label_5;
    if (!label)
        return;
    label->setText(normal ? QStringLiteral("通讯正常") : QStringLiteral("通讯超时"));
    // Shown on every poll tick: setting a style sheet re-polishes the label even when it is
    // the same one, so only a change is set.
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

// The box is left holding one space, so a test for empty text does not recognise a cleared note.
void MainWindow::clearNoteText()
{
    ui->textEdit_2->setText(QStringLiteral(" "));
}
