#include "startup.h"

#include "consoleimages.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "parametersheet.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Set by the console's main while the start-up holds QT_XCB_GL_INTEGRATION of its own.
bool s_glIntegrationSet = false;

// Asked for by CONSOLE_STARTUP_TRACE (a start-up benchmark): one line on stderr once the
// first polled value has been painted, stamped with the steady clock that the benchmark's
// own process reads too.
class FirstValueTrace : public QObject
{
public:
    explicit FirstValueTrace(MainMainWindow *shell) : m_shell(shell)
    {
        connect(shell->link(), &DriveLink::hubReplyDispatched, this, [this](const QByteArray &, bool tableRead) {
            m_valueIn = m_valueIn || !tableRead;
        });
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The paint that follows the value is the one that shows it; the stamp goes once that
        // paint and the window's flush to the screen are over.
        if (m_valueIn && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_shell) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [] {
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now().time_since_epoch());
                fprintf(stderr, "console start-up: first live value painted at %lld us\n",
                        static_cast<long long>(us.count()));
                fflush(stderr);
            });
        }
        return false;
    }

private:
    MainMainWindow *m_shell;
    bool m_valueIn = false;
};

// Closes the splash right after the shell's first exposure has been handled (painted).
class SplashUntilExposed : public QObject
{
public:
    SplashUntilExposed(QSplashScreen *splash, QWidget *shell) : m_splash(splash)
    {
        m_window = shell->windowHandle();
        if (m_window)
            m_window->installEventFilter(this);
        else
            splash->close();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            QTimer::singleShot(0, m_splash, &QWidget::close);
        }
        return false;
    }

private:
    QSplashScreen *m_splash;
    QWindow *m_window = nullptr;
};

} // namespace

StartupArguments chooseStartupArguments(const QStringList &args, const QString &defaultTable)
{
    StartupArguments a;
    a.station = QStringLiteral("01");
    a.marker = standaloneMarker();
    a.serverName = QStringLiteral("667");
    a.tableFile = defaultTable;
    switch (args.size()) {
    case 6:
        a.tableFile = args.at(5);
        Q_FALLTHROUGH();
    case 5:
        a.marker = args.at(3);
        a.serverName = args.at(4);
        Q_FALLTHROUGH();
    case 3:
        a.linkMode = args.at(1);
        a.station = args.at(2);
        break;
    default:
        break;
    }
    return a;
}

QString normalisedStation(const QString &text)
{
    if (text.isEmpty() || text.size() > 2)
        return QString();
    bool ok = false;
    const int value = text.toInt(&ok, 16);
    // toInt accepts a sign or blanks; a station is hex digits only.
    for (const QChar c : text)
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c))
            ok = false;
    if (!ok || value < 0x01 || value > 0xFA)
        return QString();
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

void applyStartupArguments(MainWindow *window, const StartupArguments &args)
{
    if (args.marker != standaloneMarker()) {
        window->link()->setLinkPath(LinkPath(args.linkMode.toInt(nullptr, 10)));
        const QString station = normalisedStation(args.station);
        if (!station.isEmpty()) {
            g_485Address = station;
            window->link()->setStation(station);
        }
    }
    window->link()->setServerName(args.serverName);
}

int runConsole(int &argc, char **argv, const Edition &edition)
{
    // The console paints with the raster engine only: probing the display's GL integration,
    // which the first window does, cost about a tenth of a second of the start. Only for this
    // process's own windows: the variable is back as it was once the splash is up, so that
    // what the console starts (a manual's viewer) gets the environment it was given.
    s_glIntegrationSet = !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    if (s_glIntegrationSet)
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    return startConsole(app.arguments(), edition);
}

int startConsole(const QStringList &arguments, const Edition &edition)
{
    Edition::setCurrent(edition);
    const StartupArguments args = chooseStartupArguments(arguments, edition.defaultTableFile);
    const QString path = QDir::currentPath() + QStringLiteral("/file/") + args.tableFile;
    if (!paramsheet::isPlainFileName(args.tableFile) || !QFileInfo(path).isFile()) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"),
                              QStringLiteral("程序安装目录的参数表文件不存在，请检查后重试"),
                              QMessageBox::Ok);
        return -1;
    }
    // A hub-started console must talk to the drive it was started for, never to a default.
    if (args.marker != standaloneMarker() && normalisedStation(args.station).isEmpty()) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"),
                              QStringLiteral("驱动器485通讯地址参数错误：") + args.station,
                              QMessageBox::Ok);
        return -1;
    }

    initConsoleImages();
    QSplashScreen splash(QPixmap(edition.splashImage));
    splash.show();
    splash.showMessage(edition.splashMessage, Qt::AlignTop | Qt::AlignRight, Qt::blue);
    QApplication::processEvents();
    if (s_glIntegrationSet) {
        qunsetenv("QT_XCB_GL_INTEGRATION");
        s_glIntegrationSet = false;
    }

    MainMainWindow shell(nullptr, args.linkMode, args.station, args.marker, args.serverName,
                         args.tableFile);
    std::unique_ptr<FirstValueTrace> trace;
    if (qEnvironmentVariableIsSet("CONSOLE_STARTUP_TRACE"))
        trace = std::make_unique<FirstValueTrace>(&shell);
    shell.show();
    // The splash goes once the shell has been exposed and painted. Not QSplashScreen::finish,
    // which waits for that in sleeps of 10 ms, the link's first exchanges with the hub held
    // up behind them.
    SplashUntilExposed splashUntilExposed(&splash, &shell);
    return QApplication::exec();
}
