// The single-axis console as its program starts it, telling what it shows: every 200 ms it
// writes its title, station, table and link state into single-console-state.txt of its working
// directory, where an end-to-end test reads them.
#include "edition.h"
#include "formfonts.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "startup.h"

#include <QApplication>
#include <QLabel>
#include <QSaveFile>
#include <QTimer>

namespace {
// A repeating timer set up in main calls this function from the console's own event loop, so each
// snapshot reads the live widgets on the GUI thread without locking.
void writeState(const QStringList &args)
{
    MainMainWindow *shell = nullptr;
    // The cast yields null for every other top-level widget, so shell stays null when the loop
    // finds no match.
    for (QWidget *w : QApplication::topLevelWidgets())
        if ((shell = qobject_cast<MainMainWindow *>(w)))
            break;
    // Until the main window is visible nothing is written, and a file already in the directory
    // stays as it was.
    if (!shell || !shell->isVisible())
        return;
    MainWindow *table = shell->m_monitor->m_MainWindow;
    QStringList lines;
    // args.mid(1) drops the program name; the int casts print visibility as 0 or 1, and a missing
    // link label gives an empty "link=".
    lines << QStringLiteral("args=") + args.mid(1).join(QLatin1Char(' '))
          << QStringLiteral("title=") + shell->windowTitle()
          << QStringLiteral("station=") + g_485Address
          << QStringLiteral("table=") + table->tableFile()
          << QStringLiteral("tableShown=") + QString::number(int(table->isVisible()))
          << QStringLiteral("monitorShown=") + QString::number(int(shell->m_monitor->isVisible()))
          << QStringLiteral("rows=") + QString::number(table->parameterTable().registerCount())
          << QStringLiteral("1281=") + table->parameterTable().valueText(QStringLiteral("1281"))
          << QStringLiteral("link=") + (table->linkStatusLabel() ? table->linkStatusLabel()->text() : QString());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a reader polling
    // it doesn't meet a half-written state.
    QSaveFile f(QStringLiteral("single-console-state.txt"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        f.commit();
    }
}
} // namespace

int main(int argc, char **argv)
{
    setUpFormFonts();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTimer state;
    // The lambda holds args by reference, which works because args is declared before the timer
    // and so outlives it.
    QObject::connect(&state, &QTimer::timeout, [&args] { writeState(args); });
    state.start(200);
    return startConsole(args, Edition::singleAxis());
}
