// The hub as a program among others: its images, its server name beside another hub started
// in the same second, and where its link status window appears.
#include "controlstateform.h"
#include "enginefixture.h"
#include "hubresources.h"
#include "mainwindow.h"
#include "server.h"

#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QIcon>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

class TstHubProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyImageTheHubUsesLoads();
    void statusWindowStaysOnTheScreen_data();
    void statusWindowStaysOnTheScreen();
    void errorRateShowsSevenDecimals();
    void secondHubInTheSameSecondTakesTheNext();

private:
    static Server *serverOf(MainWindow *window)
    {
        return window->m_engine->server();
    }
    std::unique_ptr<MainWindow> makeWindow();

    std::unique_ptr<fixture::SparePort> m_port;
    std::vector<std::unique_ptr<MainWindow>> m_windows;
};

void TstHubProgram::init()
{
    fixture::clearStoredSettings();
    m_port.reset(new fixture::SparePort);
}

void TstHubProgram::cleanup()
{
    while (!m_windows.empty()) {
        TcpServer *engine = m_windows.back()->m_engine;
        m_windows.pop_back();
        delete engine; // the window leaves its engine to the end of the process
    }
    m_port.reset();
}

std::unique_ptr<MainWindow> TstHubProgram::makeWindow()
{
    std::unique_ptr<MainWindow> window(new MainWindow);
    window->show();
    return window;
}

// The images sit in the hub's static library; the program registers them the way this test
// does, and every image path named in the hub's code must then give a picture.
void TstHubProgram::everyImageTheHubUsesLoads()
{
    hubresources::init();
    QSet<QString> paths;
    const QRegularExpression resource(QStringLiteral(":/+images1/[A-Za-z0-9_.-]+"));
    QDirIterator it(QStringLiteral(SUITE_SOURCE_DIR "/hub"),
                    {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")},
                    QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = resource.globalMatch(text);
        while (matches.hasNext())
            paths << matches.next().captured(0);
    }
    QVERIFY2(paths.size() >= 2, qPrintable(QStringList(paths.values()).join(QLatin1Char(' '))));
    for (const QString &path : qAsConst(paths)) {
        QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        QVERIFY2(!QIcon(path).isNull(), qPrintable(path));
    }

    // and the windows show them
    m_windows.push_back(makeWindow());
    MainWindow *window = m_windows.back().get();
    QVERIFY(!window->windowIcon().pixmap(16, 16).isNull());
    QVERIFY(!window->m_trayIcon->icon().pixmap(16, 16).isNull());
}

void TstHubProgram::statusWindowStaysOnTheScreen_data()
{
    QTest::addColumn<int>("corner"); // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    QTest::newRow("top left") << 0;
    QTest::newRow("top right") << 1;
    QTest::newRow("bottom left") << 2;
    QTest::newRow("bottom right") << 3;
}

// The status window opens 20 pixels left of and 120 below the main window; with the hub in a
// corner of the screen it once sat partly off the screen.
void TstHubProgram::statusWindowStaysOnTheScreen()
{
    QFETCH(int, corner);
    m_windows.push_back(makeWindow());
    MainWindow *window = m_windows.back().get();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect area = window->screen()->availableGeometry();
    const int x = (corner & 1) ? area.right() + 1 - window->width() : area.left();
    const int y = (corner & 2) ? area.bottom() + 1 - window->height() : area.top();
    window->move(x, y);
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("pushButton_2")),
                      Qt::LeftButton);
    ControlStateForm *status = serverOf(window)->m_controlStateForm;
    QVERIFY(status->isVisible());
    QVERIFY2(area.contains(status->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(status->x())
                            .arg(status->y())
                            .arg(status->width())
                            .arg(status->height())));
    // away from the edges it keeps its place below the main window
    window->move(area.left() + 100, area.top() + 50);
    status->hide();
    window->queryControlState();
    QCOMPARE(status->pos(), window->pos() + QPoint(-20, 120));
}

void TstHubProgram::errorRateShowsSevenDecimals()
{
    m_windows.push_back(makeWindow());
    MainWindow *window = m_windows.back().get();
    Server *server = serverOf(window);
    QLocalSocket console;
    console.connectToServer(window->m_controlName);
    QVERIFY(console.waitForConnected(5000));
    console.write("@FCG0100");
    console.flush();
    QTRY_VERIFY_WITH_TIMEOUT(server->isClaimed(0), 5000);
    QVERIFY(fixture::tallyUpTo(window->m_engine, QStringLiteral("01"), 3, 2));
    QVERIFY(fixture::tallyUpTo(window->m_engine, QStringLiteral("01"), 6, 5));
    server->updateErrorRate(QStringLiteral("01"));
    window->queryControlState();
    ControlStateForm *status = server->m_controlStateForm;
    QCOMPARE(status->m_rowCount, 1);
    QDoubleSpinBox *rate = status->m_rateBoxes.value(0);
    QCOMPARE(rate->text(), QStringLiteral("0.1666667"));
    // all of it visible, not only held
    auto *edit = rate->findChild<QLineEdit *>();
    QVERIFY(edit);
    const int shown = edit->contentsRect().width();
    QVERIFY2(edit->fontMetrics().horizontalAdvance(rate->text()) <= shown,
             qPrintable(QStringLiteral("%1 pixels of text in %2")
                            .arg(edit->fontMetrics().horizontalAdvance(rate->text()))
                            .arg(shown)));
}

// Two hubs started within one second once computed the same name and the second was left
// without consoles. The second now waits for the next second and takes that name.
void TstHubProgram::secondHubInTheSameSecondTakesTheNext()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Stand-ins for hubs that hold this second's name and the next one's, so that the new
    // hub meets a live name whenever within them it starts.
    QLocalServer first, second;
    const QString firstName = Server::nameForStart(now);
    const QString secondName = Server::nameForStart(now.addSecs(1));
    QVERIFY(first.listen(firstName));
    QVERIFY(second.listen(secondName));

    m_windows.push_back(makeWindow());
    MainWindow *window = m_windows.back().get();
    Server *server = serverOf(window);
    QVERIFY(server->isListening());
    QCOMPARE(server->serverName(), window->m_controlName);
    // still open to this user only
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
                                      | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(server->fullServerName()).permissions() & others, QFile::Permissions());
    const QDateTime taken = QDateTime::fromString(window->m_controlName.mid(4),
                                                  QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QVERIFY2(taken.isValid() && taken > now.addSecs(1), qPrintable(window->m_controlName));
    QCOMPARE(window->m_controlName, Server::nameForStart(taken));

    // the first hub keeps its consoles, the new one gets its own
    QLocalSocket toFirst, toNew;
    toFirst.connectToServer(firstName);
    QVERIFY(toFirst.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(first.hasPendingConnections(), 5000);
    toNew.connectToServer(window->m_controlName);
    QVERIFY(toNew.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 1, 5000);
}

QTEST_MAIN(TstHubProgram)
#include "tst_hubprogram.moc"
