#pragma once
// Case tables of a test built once per console: each row names the console it is for, and a
// build adds only its own console's rows, so both consoles' cases live in one table.

#include "edition.h"

#include <QApplication>
#include <QtTest>

#include <utility>

namespace editionrows {

enum class For { Dual, Single, Both };

inline bool singleAxis()
{
    return &Edition::current() == &Edition::singleAxis();
}

inline bool isFor(For console)
{
    return console == For::Both || (console == For::Single) == singleAxis();
}

// A row named `tag` with `values` in column order, when this program runs as `console`.
template <typename... Values>
void row(For console, const char *tag, Values &&...values)
{
    if (!isFor(console))
        return;
    QTestData &data = QTest::newRow(tag);
    (void)(data << ... << std::forward<Values>(values));
}

} // namespace editionrows

// The main of a test built once per console: runs `DualTest` or `SingleTest`, as the
// program's console is, each with the cases both consoles share and its own.
#define EDITION_TEST_MAIN(DualTest, SingleTest)                                                    \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        if (editionrows::singleAxis()) {                                                           \
            SingleTest tc;                                                                         \
            return QTest::qExec(&tc, argc, argv);                                                  \
        }                                                                                          \
        DualTest tc;                                                                               \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
