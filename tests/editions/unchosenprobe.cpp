// A program that reads the console profile without choosing one, as a main that forgot to.
#include "edition.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("%s\n", qPrintable(Edition::current().programName));
    return 0;
}
