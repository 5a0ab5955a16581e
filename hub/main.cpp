/*
 * Prepares fonts before the QApplication exists, then runs the event loop around a MainWindow
 * scoped to be destroyed before the application.
 */
#include "formfonts.h"
#include "hubresources.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    setUpFormFonts();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    hubresources::init();
    int result = 0;
    {
        MainWindow window;
        window.show();
        result = app.exec();
    }
    return result;
}
