/*
 * Starts the frame window in its ASCII kind and runs the event loop.
 */
#include "formfonts.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    setUpFormFonts();
    QApplication app(argc, argv);
    MainWindow w(MainWindow::Kind::Ascii);
    w.show();
    return app.exec();
}
