#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow w(MainWindow::Kind::Ascii);
    w.show();
    return app.exec();
}
