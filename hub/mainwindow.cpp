/*
 * Builds the hub's small frameless window, keeps it reachable from the tray and ties its life to
 * the server engine. The constructor creates the widgets, tiles and model lists before it starts
 * the engine, whose server name is later passed to each console. A one-second timer moves the
 * header colours on through m_colorStep; some hiding paths stop it, so openMain() is the way back,
 * as it starts the timer again. Hiding leaves the program running, while closing the window
 * informs the session and then quits. The status form can be absent, but the engine and its
 * settings window are used without a check.
 */
#include "mainwindow.h"

#include "addressingform.h"
#include "colorblock.h"
#include "colorcycle.h"
#include "controlstateform.h"
#include "hubrequest.h"
#include "server.h"
#include "settingserialform.h"
#include "tcpserver.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace {
const QString kPlainBlue = QStringLiteral("background-color: rgb(0,191,255);");
const QString kTitle = QStringLiteral("Tessolinv1.0.B");
const QString kIcon = QStringLiteral("://images1/48x48.ico");
// Height of the part that drags the window; it equals the lowest edge of the tiles, and widget_2
// with the controls begins at the same y.
constexpr int kHeaderBand = 100;

// The link status window lives with the local server; a stand-in session has none.
QWidget *linkStatusWindow(TcpServer *engine)
{
    Server *server = engine ? engine->server() : nullptr;
    return server ? server->m_controlStateForm : nullptr;
}

// Each entry is x, y, width, height in window coordinates. The gaps are taken by widgets from
// setupUi(): the first tile starts at y 25 because the icon block above it is 25 high, and the
// title fills x 125 to 325 between y 35 and 60.
const QRect kTileGeometry[MainWindow::kTileCount] = {
    {0, 25, 30, 45},   {0, 70, 30, 30},   {30, 0, 95, 20},   {30, 20, 95, 40},
    {30, 60, 95, 40},  {125, 0, 70, 35},  {195, 0, 130, 35}, {125, 60, 130, 40},
    {255, 60, 70, 40}, {325, 0, 56, 40},  {325, 40, 56, 40}, {325, 80, 56, 20},
    {381, 20, 50, 30}, {381, 50, 50, 50},
};
} // namespace

QString MainWindow::controlNameFor(const QDateTime &startTime)
{
    return Server::nameForStart(startTime);
}

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent), ui(new Ui::HubMainWindow)
{
    m_colorStep = 0;
    m_dragging = false;

    // setupUi() has to come first: it sets the pointers in ui and gives the object names by which
    // connectSlotsByName() finds the on_..._... slots.
    ui->setupUi(this);
    QMetaObject::connectSlotsByName(this);
    initTitleBar();
    initTiles();

    m_programDir = QCoreApplication::applicationDirPath();
    // The table is looked up under the working directory, whereas console programs are looked up
    // in m_programDir; the two can differ.
    m_modelTablePath = QDir::currentPath() + QStringLiteral("/file/CalvenorParameter.xlsx");
    loadModelTable();
    m_processes.clear();
    m_processCount = 0;

    m_controlName = controlNameFor(QDateTime::currentDateTime());
    m_engine = new TcpServer(m_controlName);
    // The last console that held an address has gone: the hub closes.
    connect(m_engine, &TcpServer::lastConsoleGone, this, &QWidget::close);
    // Another hub started in the same second holds that name; the server then took the next.
    if (Server *server = m_engine->server())
        if (server->isListening())
            m_controlName = server->serverName();

    createTrayIcon();

    setWindowIcon(QIcon(kIcon));
    setWindowTitle(kTitle);
    setFixedSize(432, 280);
    setStyleSheet(QStringLiteral("background-color:rgb(180,180,180);"));

    ui->pushButton->setStyleSheet(
        QStringLiteral("background-color: rgb(0,191,255);color: rgb(255,255,255);"));
    for (QPushButton *b : {ui->pushButton_2, ui->pushButton_3}) {
        b->setStyleSheet(
            QStringLiteral("background-color:rgb(230, 230, 230);color: rgb(70, 70, 70);"));
        b->setFlat(true);
    }
    ui->label_5->hide();
    // Without focus the buttons cannot be pressed by Space or Enter, only by the mouse.
    for (QPushButton *b : {ui->pushButton, ui->pushButton_2, ui->pushButton_3})
        b->setFocusPolicy(Qt::NoFocus);

    m_colorTimer = new QTimer(this);
    m_colorTimer->setInterval(1000);
    connect(m_colorTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    m_colorTimer->start();

    hide();
}

MainWindow::~MainWindow()
{
    // Frees only the struct of pointers; the widgets are children of the window and go with it.
    delete ui;
}

void MainWindow::initTitleBar()
{
    // A frameless window gets no system title bar, so the title, the two buttons and the mouse
    // handlers below stand in for it.
    setWindowFlags(Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    ui->pushButton_4->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    ui->pushButton_5->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    ui->pushButton_4->setToolTip(QStringLiteral("关闭"));
    ui->pushButton_5->setToolTip(QStringLiteral("最小化"));
    for (QPushButton *b : {ui->pushButton_4, ui->pushButton_5}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(15);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMouseTracking(false);
        b->raise();
    }
    ui->label_8->setText(kTitle);
    ui->label_8->setStyleSheet(QStringLiteral("color: rgb(255,255,255);"));
    QFont titleFont = ui->label_8->font();
    titleFont.setPointSize(12);
    titleFont.setWeight(65);
    ui->label_8->setFont(titleFont);
    ui->label_8->setAlignment(Qt::AlignCenter);
    ui->label_9->setStyleSheet(QStringLiteral("border-image: url(:/images1/123456.png);"));
    ui->label_9->setAutoFillBackground(true);
    ui->widget_4->setColor(colorcycle::plainColor());
    // Neither button ends the program: both slots hide the window, and the tray menu opens it
    // again or quits.
    connect(ui->pushButton_4, SIGNAL(clicked()), this, SLOT(mainHide()));
    connect(ui->pushButton_5, SIGNAL(clicked()), this, SLOT(showSmall()));
}

void MainWindow::initTiles()
{
    ui->widget->setStyleSheet(kPlainBlue);
    ui->widget_3->setColor(colorcycle::plainColor());
    ui->widget_2->setStyleSheet(QStringLiteral("background-color:rgb(240, 240, 240);"));
    for (int i = 0; i < kTileCount; ++i) {
        m_tiles[i] = new ColorBlock(this);
        m_tiles[i]->setObjectName(QStringLiteral("tile%1").arg(i + 1));
        m_tiles[i]->setGeometry(kTileGeometry[i]);
        // Plain colour until the first timer tick, one second after the constructor starts the
        // timer.
        m_tiles[i]->setColor(colorcycle::plainColor());
        // Presses on a tile drag the window.
        m_tiles[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tiles[i]->show();
    }
    // The title and the window buttons stay above the tiles that surround them.
    ui->widget_3->raise();
    ui->widget_4->raise();
}

void MainWindow::createTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setIcon(QIcon(kIcon));
    m_trayIcon->setToolTip(kTitle);
    m_trayIcon->setVisible(true);
    m_trayIcon->showMessage(QStringLiteral("欢迎使用"), kTitle, QSystemTrayIcon::Information,
                            5000);
    connect(m_trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(iconActivated(QSystemTrayIcon::ActivationReason)));

    // setContextMenu() does not take ownership, so the window is the menu's parent and deletes it.
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("打开状态查询"), this, SLOT(queryControlState()));
    menu->addAction(QStringLiteral("打开控制面板"), this, SLOT(openMain()));
    // Quitting goes through close(), so closeEvent() informs the session before the program ends.
    m_quitAction = menu->addAction(QStringLiteral("退出"), this, SLOT(close()));
    menu->addSeparator();
    m_trayIcon->setContextMenu(menu);
    m_trayIcon->setVisible(true);
}

ColorBlock *MainWindow::cycleBlock(int index) const
{
    if (index == colorcycle::kIconBlock)
        return ui->widget_3;
    if (index == colorcycle::kButtonBlock)
        return ui->widget_4;
    // With the icon block at index 0, index 1 gives m_tiles[0] and index 14 gives m_tiles[13]; an
    // index outside that range would read past the array.
    return m_tiles[index - 1];
}

// Paints all blocks for one step and advances the counter. m_colorStep is kept while the timer is
// stopped, so the cycle resumes where it paused.
void MainWindow::set_time1()
{
    const int step = colorcycle::appliedStep(m_colorStep);
    for (int block = 0; block < colorcycle::kBlocks; ++block)
        cycleBlock(block)->setColor(colorcycle::color(block, step));
    m_colorStep = colorcycle::nextStep(m_colorStep);
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A double click may also deliver a Trigger first; running openMain() twice does no harm.
    // Other reasons, such as the context menu request, are left alone.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        openMain();
}

void MainWindow::openMain()
{
    m_colorTimer->start();
    showNormal();
    activateWindow();
    show();
}

// Shared by the tray menu and pushButton_2. The rows are refreshed on each call, but the form is
// placed only when hidden, so one the user has moved stays put.
void MainWindow::queryControlState()
{
    Server *server = m_engine->server();
    if (!server)
        return;
    ControlStateForm *form = server->m_controlStateForm;
    form->refreshRows();
    if (form->isHidden())
        form->move(x() - 20, y() + 120);
    form->showNormal();
    form->activateWindow();
    form->show();
}

void MainWindow::on_pushButton_2_clicked()
{
    queryControlState();
}

QPoint MainWindow::placeBelow(const QWidget *window) const
{
    QPoint place(x() - 20, y() + 120);
    // Kept whole on the screen the hub is on: a hub near an edge would push it off.
    const QScreen *screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return place;
    const QRect room = screen->availableGeometry();
    const QSize size = window->frameGeometry().size();
    // QRect::right() is the last pixel inside, hence the + 1. With a screen area of x 0 to 1919, a
    // form 600 wide and the hub at x 1500, the wanted 1480 is cut to 1920 - 600 = 1320. A form
    // wider than the screen gives a negative limit, and qMax then puts it at the left edge, so its
    // top left corner stays visible.
    place.setX(qMax(room.left(), qMin(place.x(), room.right() + 1 - size.width())));
    place.setY(qMax(room.top(), qMin(place.y(), room.bottom() + 1 - size.height())));
    return place;
}

void MainWindow::showSettingsFormBelow()
{
    m_engine->settingsWindow()->move(placeBelow(m_engine->settingsWindow()));
}

void MainWindow::on_pushButton_3_clicked()
{
    SettingSerialForm *form = m_engine->settingsWindow();
    // Only a hidden form is refilled and placed; one already open just comes to the front, with
    // its contents and position untouched.
    if (form->isHidden()) {
        form->fillPortsInfo();
        if (ui->comboBox_3->currentIndex() == 0)
            form->updateSettings();
        showSettingsFormBelow();
    }
    form->activateWindow();
    form->show();
}

// Runs on a user's choice, not on setCurrentIndex(). Index 0 is the RS485 entry, the only one for
// which the serial settings button is shown.
void MainWindow::on_comboBox_3_activated(int index)
{
    if (index != 0) {
        ui->pushButton_3->hide();
        return;
    }
    ui->pushButton_3->show();
    SettingSerialForm *form = m_engine->settingsWindow();
    form->fillPortsInfo();
    form->updateSettings();
    showSettingsFormBelow();
    form->show();
}

void MainWindow::mainHide()
{
    if (QWidget *status = linkStatusWindow(m_engine))
        status->hide();
    // Closing this form does not end the program, because main() turned off quitting with the last
    // window.
    m_engine->settingsWindow()->close();
    hide();
    m_colorTimer->stop();
}

// Called once a model's console has reported its start; the hub goes on running behind its tray
// icon.
void MainWindow::hideHubWindows()
{
    m_engine->settingsWindow()->m_addressingForm->hide();
    m_engine->settingsWindow()->hide();
    if (QWidget *status = linkStatusWindow(m_engine))
        status->hide();
    hide();
    m_colorTimer->stop(); // nothing to repaint while hidden; openMain() starts it again
}

// Hides to the tray instead of minimising to the task bar.
void MainWindow::showSmall()
{
    hide();
    if (QWidget *status = linkStatusWindow(m_engine))
        status->hide();
    m_engine->settingsWindow()->hide();
}

// Reached from the tray's quit entry and from lastConsoleGone as well as from the window system.
// The session is told first, while the event loop still runs, and quit is queued so that this
// handler finishes before the loop ends.
void MainWindow::closeEvent(QCloseEvent *event)
{
    m_engine->session()->broadcastClose();
    if (QWidget *status = linkStatusWindow(m_engine))
        status->close();
    m_engine->settingsWindow()->close();
    event->accept();
    // The hub keeps running while its windows are hidden, so it does not quit with the last
    // window; closing this one is what ends it.
    if (!qApp->quitOnLastWindowClosed())
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->pos().y() > kHeaderBand)
        return;
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Distance from the window's corner to the pointer, which mouseMoveEvent() subtracts again. A
    // press at (350,220) on a window at (300,200) stores (50,20); moving the pointer to (400,260)
    // puts the window at (350,240).
    const QPoint offset = event->globalPos() - pos();
    m_dragOffset[0] = offset.x();
    m_dragOffset[1] = offset.y();
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->pos().y() <= kHeaderBand)
        m_dragging = false;
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - QPoint(m_dragOffset[0], m_dragOffset[1]));
}
