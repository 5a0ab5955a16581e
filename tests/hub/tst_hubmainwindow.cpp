// The hub's main window as the user meets it: title bar, header colours, tray, dragging.
#include "colorblock.h"
#include "colorcycle.h"
#include "controlstateform.h"
#include "enginefixture.h"
#include "mainwindow.h"
#include "server.h"
#include "settingserialform.h"

#include <QLocalSocket>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

class TstHubMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsAsTheFramedLessHub();
    void serverName();
    void trayMenu();
    void colourCycle_data();
    void colourCycle();
    void colourCycleWrapsAndFreezesWhenHidden();
    void dragging_data();
    void dragging();
    void releaseBelowBandKeepsDrag();
    void settingsButtonShowsForm();
    void windowsBelowStayOnScreen_data();
    void windowsBelowStayOnScreen();
    void statusWindowFollowsTheMainWindow();
    void closeTellsConsoles();

private:
    // The colour a block of the header shows, as "r,g,b".
    QString blockColour(int block) const;
    void mouse(QEvent::Type type, Qt::MouseButton button, const QPoint &local);
    std::unique_ptr<fixture::SparePort> m_port;
    std::unique_ptr<MainWindow> m_window;
};

void TstHubMainWindow::init()
{
    fixture::clearStoredSettings();
    m_port.reset(new fixture::SparePort);
    m_window.reset(new MainWindow);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstHubMainWindow::cleanup()
{
    TcpServer *engine = m_window->m_engine;
    m_window.reset();
    delete engine; // the window leaves its engine to the end of the process
    m_port.reset();
}

QString TstHubMainWindow::blockColour(int block) const
{
    // Where the block shows its colour in the window: the icon and button blocks in a corner
    // of the icon label and of the minimise button they hold, whose backgrounds are the
    // block's; the tiles at their centre.
    QPoint at;
    if (block == colorcycle::kIconBlock)
        at = m_window->findChild<QWidget *>(QStringLiteral("widget_3"))->geometry().topLeft()
             + QPoint(3, 3);
    else if (block == colorcycle::kButtonBlock)
        at = m_window->findChild<QWidget *>(QStringLiteral("widget_4"))->geometry().topLeft()
             + QPoint(2, 2);
    else
        at = m_window->m_tiles[block - 1]->geometry().center();
    const QColor shown = m_window->grab().toImage().pixelColor(at);
    return QStringLiteral("%1,%2,%3").arg(shown.red()).arg(shown.green()).arg(shown.blue());
}

void TstHubMainWindow::startsAsTheFramedLessHub()
{
    QCOMPARE(m_window->size(), QSize(432, 280));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tessolinv1.0.B"));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m_window->m_colorTimer->isActive());
    QCOMPARE(m_window->m_colorTimer->interval(), 1000);
    QCOMPARE(m_window->m_trayIcon->toolTip(), QStringLiteral("Tessolinv1.0.B"));
    QVERIFY(m_window->m_trayIcon->isVisible());
    for (int block = 0; block < colorcycle::kBlocks; ++block)
        QCOMPARE(blockColour(block), QStringLiteral("0,191,255"));
    // The first colour step shows one second after start.
    QTRY_COMPARE_WITH_TIMEOUT(blockColour(colorcycle::kIconBlock), QStringLiteral("164,233,255"),
                              5000);
}

void TstHubMainWindow::serverName()
{
    QVERIFY(QRegularExpression(QStringLiteral("^QJX_\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(m_window->m_controlName).hasMatch());
    QCOMPARE(MainWindow::controlNameFor(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
             QStringLiteral("QJX_2024-03-05 14:07:09"));
    QCOMPARE(MainWindow::controlNameFor(QDateTime(QDate(2024, 12, 31), QTime(0, 0, 0))),
             QStringLiteral("QJX_2024-12-31 00:00:00"));
}

void TstHubMainWindow::trayMenu()
{
    QMenu *menu = m_window->m_trayIcon->contextMenu();
    QVERIFY(menu);
    const QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("打开状态查询"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("打开控制面板"));
    QCOMPARE(actions.at(2)->text(), QStringLiteral("退出"));
    QVERIFY(actions.at(3)->isSeparator());
    QCOMPARE(actions.at(2), m_window->m_quitAction);

    // "打开控制面板" brings a hidden window back.
    m_window->hide();
    actions.at(1)->trigger();
    QVERIFY(m_window->isVisible());
}

void TstHubMainWindow::colourCycle_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QStringList>("colours"); // icon block, T2, T3, T12, button block, T14
    QTest::newRow("step 0") << 1 << QStringList{"164,233,255", "0,191,255", "26,198,255", "0,191,255", "0,191,255", "164,233,255"};
    QTest::newRow("step 1") << 2 << QStringList{"145,225,255", "108,219,255", "40,181,255", "120,200,245", "108,219,255", "145,225,255"};
    QTest::newRow("step 2") << 3 << QStringList{"108,219,255", "145,225,255", "120,200,245", "117,221,255", "145,225,255", "108,219,255"};
    QTest::newRow("step 3") << 4 << QStringList{"51,204,255", "164,233,255", "90,191,255", "26,198,255", "164,233,255", "51,204,255"};
    QTest::newRow("step 4, plain") << 5 << QStringList{"0,191,255", "0,191,255", "0,191,255", "0,191,255", "0,191,255", "0,191,255"};
    QTest::newRow("step 0 again") << 6 << QStringList{"164,233,255", "0,191,255", "26,198,255", "0,191,255", "0,191,255", "164,233,255"};
}

void TstHubMainWindow::colourCycle()
{
    QFETCH(int, ticks);
    QFETCH(QStringList, colours);
    m_window->m_colorTimer->stop();
    for (int i = 0; i < ticks; ++i)
        m_window->set_time1();
    const int blocks[] = {colorcycle::kIconBlock, 2, 3, 12, colorcycle::kButtonBlock, 14};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(blockColour(blocks[i]), colours.at(i));
    // The title block keeps its colour throughout.
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("widget"))->styleSheet(),
             QStringLiteral("background-color: rgb(0,191,255);"));
}

void TstHubMainWindow::colourCycleWrapsAndFreezesWhenHidden()
{
    m_window->m_colorTimer->stop();
    m_window->set_time1();
    m_window->set_time1();
    QCOMPARE(m_window->m_colorStep, 2);

    // The drawn close button hides to the tray and stops the cycle where it is.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_4")),
                      Qt::LeftButton);
    QVERIFY(m_window->isHidden());
    QVERIFY(!m_window->m_colorTimer->isActive());
    QCOMPARE(m_window->m_colorStep, 2);

    // A click on the tray icon shows it again and the cycle resumes at the next step.
    m_window->iconActivated(QSystemTrayIcon::Context);
    QVERIFY(m_window->isHidden());
    m_window->iconActivated(QSystemTrayIcon::Trigger);
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->m_colorTimer->isActive());
    m_window->m_colorTimer->stop();
    m_window->set_time1();
    QCOMPARE(blockColour(colorcycle::kIconBlock), QStringLiteral("108,219,255"));

    // The drawn minimise button hides too but lets the cycle run.
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_5")),
                      Qt::LeftButton);
    m_window->m_colorTimer->start();
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_5")),
                      Qt::LeftButton);
    QVERIFY(m_window->isHidden());
    QVERIFY(m_window->m_colorTimer->isActive());
}

void TstHubMainWindow::mouse(QEvent::Type type, Qt::MouseButton button, const QPoint &local)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, local, m_window->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &event);
}

void TstHubMainWindow::dragging_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left in the header") << QPoint(200, 80) << int(Qt::LeftButton) << true;
    QTest::newRow("left at y 100") << QPoint(200, 100) << int(Qt::LeftButton) << true;
    QTest::newRow("left at y 101") << QPoint(200, 101) << int(Qt::LeftButton) << false;
    QTest::newRow("left in the lower panel") << QPoint(20, 200) << int(Qt::LeftButton) << false;
    QTest::newRow("right in the header") << QPoint(200, 80) << int(Qt::RightButton) << false;
}

void TstHubMainWindow::dragging()
{
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(bool, moves);
    m_window->move(100, 100);
    const QPoint start = m_window->pos();
    mouse(QEvent::MouseButtonPress, Qt::MouseButton(button), press);
    mouse(QEvent::MouseMove, Qt::MouseButton(button), press + QPoint(30, 20));
    if (moves)
        QTRY_COMPARE(m_window->pos(), start + QPoint(30, 20));
    else
        QCOMPARE(m_window->pos(), start);
    mouse(QEvent::MouseButtonRelease, Qt::MouseButton(button), QPoint(5, 5));
}

void TstHubMainWindow::releaseBelowBandKeepsDrag()
{
    m_window->move(100, 100);
    const QPoint start = m_window->pos();
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(200, 50));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(200, 150));
    QVERIFY(m_window->m_dragging);
    // The next press, even below the band, carries the window along.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, QPoint(200, 150));
    mouse(QEvent::MouseMove, Qt::LeftButton, QPoint(210, 160));
    // The offset is still the one taken in the band.
    QTRY_COMPARE(m_window->pos(), start + QPoint(10, 110));
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(210, 60));
    QVERIFY(!m_window->m_dragging);
}

void TstHubMainWindow::settingsButtonShowsForm()
{
    m_window->move(200, 150);
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_3")),
                      Qt::LeftButton);
    SettingSerialForm *form = m_window->m_engine->settingsWindow();
    QVERIFY(form->isVisible());
    QCOMPARE(form->pos(), QPoint(180, 270));
    QCOMPARE(m_window->m_engine->lineSettings().portName, m_port->path);
    // Hiding the main window to the tray closes the form.
    m_window->mainHide();
    QVERIFY(form->isHidden());
}

void TstHubMainWindow::windowsBelowStayOnScreen_data()
{
    QTest::addColumn<QPoint>("hub");
    QTest::addColumn<QPoint>("form");   // the RS-485 settings, 417 x 300
    QTest::addColumn<QPoint>("status"); // the link status window, 437 x 200 without consoles
    QTest::newRow("room below") << QPoint(200, 150) << QPoint(180, 270) << QPoint(180, 270);
    QTest::newRow("at the left edge") << QPoint(0, 0) << QPoint(0, 120) << QPoint(0, 120);
    QTest::newRow("near the right and bottom") << QPoint(500, 400) << QPoint(383, 300) << QPoint(363, 400);
}

// A window opened below the hub shows whole on the screen, however near an edge the hub is.
void TstHubMainWindow::windowsBelowStayOnScreen()
{
    QFETCH(QPoint, hub);
    QFETCH(QPoint, form);
    QFETCH(QPoint, status);
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 600));
    m_window->move(hub);
    QTRY_COMPARE(m_window->pos(), hub);
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_3")), Qt::LeftButton);
    SettingSerialForm *settings = m_window->m_engine->settingsWindow();
    QVERIFY(settings->isVisible());
    QCOMPARE(settings->pos(), form);
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    auto *server = m_window->m_engine->server();
    QVERIFY(server);
    QVERIFY(server->m_controlStateForm->isVisible());
    QCOMPARE(server->m_controlStateForm->pos(), status);
    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (!shots.isEmpty())
        settings->grab().save(shots + QStringLiteral("/hub-settings-") + QString(QTest::currentDataTag()).replace(' ', '-')
                              + QStringLiteral(".png"));
}

// The status button shows the link status window below the main window; hiding the main
// window to the tray, minimising it or closing the hub takes the status window with it.
void TstHubMainWindow::statusWindowFollowsTheMainWindow()
{
    auto *server = m_window->m_engine->server();
    QVERIFY(server);
    ControlStateForm *status = server->m_controlStateForm;
    QVERIFY(status->isHidden());
    m_window->move(200, 150);
    auto *button = m_window->findChild<QPushButton *>(QStringLiteral("pushButton_2"));
    QCOMPARE(button->text(), QStringLiteral("状态查询"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(status->isVisible());
    QCOMPARE(status->pos(), QPoint(180, 270));

    m_window->mainHide();
    QVERIFY(status->isHidden());
    QVERIFY(!m_window->m_colorTimer->isActive());

    m_window->openMain();
    m_window->queryControlState();
    QVERIFY(status->isVisible());
    m_window->showSmall();
    QVERIFY(status->isHidden());
    QVERIFY(m_window->isHidden());
    QVERIFY(m_window->m_colorTimer->isActive());

    m_window->openMain();
    m_window->queryControlState();
    QVERIFY(status->isVisible());
    m_window->close();
    QVERIFY(status->isHidden());
}

// Closing the hub from the tray tells every console that holds an address that the drive
// link is down, and hides the hub's windows.
void TstHubMainWindow::closeTellsConsoles()
{
    QLocalSocket console;
    console.connectToServer(m_window->m_controlName);
    QVERIFY(console.waitForConnected(5000));
    QByteArray received;
    auto readUntil = [&](const QByteArray &text) {
        QTRY_VERIFY_WITH_TIMEOUT((received += console.readAll()).contains(text), 5000);
    };
    readUntil("@FCG00");
    console.write("@FCG0100");
    console.flush();
    readUntil("@FCY01");
    received.clear();

    m_window->m_engine->settingsWindow()->show();
    m_window->m_quitAction->trigger();
    readUntil("$04");
    QVERIFY(m_window->isHidden());
    QVERIFY(m_window->m_engine->settingsWindow()->isHidden());
}

QTEST_MAIN(TstHubMainWindow)
#include "tst_hubmainwindow.moc"
