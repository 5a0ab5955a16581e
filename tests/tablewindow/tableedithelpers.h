#pragma once
// A user at the table window: pick a category in the tree, click and double-click a cell,
// type into the editor the view opened.

#include "mainwindow.h"
#include "../support/tablecontrols.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

namespace tableuser {

inline int rowOf(MainWindow *w, const QString &address)
{
    return w->parameterTable().rowOf(address);
}

inline int categoryOf(MainWindow *w, const QString &address)
{
    return w->parameterTable().categoryOf(address);
}

inline void showCategory(MainWindow *w, int category)
{
    QTreeView *tree = tableControl<QTreeView>(w, "m_treeView");
    const QModelIndex index = tree->model()->index(category, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
}

// The centre of the register's cell in `column`, its category shown and the cell in view.
inline QPoint cellCentre(MainWindow *w, const QString &address, int column)
{
    showCategory(w, categoryOf(w, address));
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    const QModelIndex index = view->model()->index(rowOf(w, address), column);
    view->scrollTo(index);
    return view->visualRect(index).center();
}

// The editor widget that has the focus inside the table view, null when none came up.
inline QWidget *openedEditor(MainWindow *w)
{
    for (int i = 0; i < 100; ++i) {
        QApplication::processEvents();
        QWidget *focus = QApplication::focusWidget();
        if (focus && tableControl<QTableView>(w, "m_tableView")->viewport()->isAncestorOf(focus))
            return focus;
    }
    return nullptr;
}

// Click, then double-click the cell: the editor the view opened.
inline QWidget *openEditor(MainWindow *w, const QString &address, int column = 2)
{
    QWidget *viewport = tableControl<QTableView>(w, "m_tableView")->viewport();
    const QPoint at = cellCentre(w, address, column);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    return openedEditor(w);
}

inline void typeInto(QWidget *editor, const QString &text)
{
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
}

} // namespace tableuser
