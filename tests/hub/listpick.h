#pragma once
// Picking an entry of one of the hub's lists as the user does: open it, click the entry.

#include <QAbstractItemView>
#include <QComboBox>
#include <QtTest>

namespace fixture {

inline void pickEntry(QComboBox *list, int row)
{
    list->showPopup();
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
}

} // namespace fixture
