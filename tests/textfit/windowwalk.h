#pragma once
// Shows, one at a time, every window a program has built and lists the texts each shows cut.

#include "textfit.h"

#include <QAbstractSpinBox>
#include <QDesktopWidget>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QWindow>

namespace textfit {

// Every top-level window that exists now and can show texts: forms and dialogs, hidden or not.
inline QList<QWidget *> programWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::allWidgets()) {
        if (!w->isWindow() || qobject_cast<QMenu *>(w) || qobject_cast<QDesktopWidget *>(w)
            || w->windowType() == Qt::ToolTip)
            continue;
        windows << w;
    }
    return windows;
}

// Shows `window` as a user would meet it (if hidden), lists its cut texts, and leaves its
// visibility as it was.
inline QStringList cutTextsShown(QWidget *window)
{
    const bool wasVisible = window->isVisible();
    if (!wasVisible) {
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            return {QStringLiteral("%1 does not show").arg(nameOf(window))};
    }
    const QStringList found = cutTexts(window);
    if (!wasVisible)
        window->hide();
    return found;
}

inline QStringList cutTextsInAllWindows()
{
    QStringList found;
    for (QWidget *w : programWindows())
        found << cutTextsShown(w);
    return found;
}

// A line when part of `window` lies off the room of its screen: texts there cannot be seen.
inline QStringList offScreen(const QWidget *window)
{
    const QScreen *screen = window->windowHandle() ? window->windowHandle()->screen()
                                                   : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QRect frame = window->frameGeometry();
    if (room.isEmpty() || room.contains(frame))
        return {};
    return {QStringLiteral("%1 at %2,%3 %4x%5 is partly off the screen's %6x%7")
                .arg(nameOf(window))
                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                .arg(room.width()).arg(room.height())};
}

// A line when part of the sub-window `sub` lies outside the visible room of its area: what lies
// there shows only after scrolling, and a window just opened is meant to show whole.
inline QStringList outsideArea(const QMdiSubWindow *sub)
{
    const QWidget *room = sub->mdiArea() ? sub->mdiArea()->viewport() : nullptr;
    if (!room || room->rect().contains(sub->geometry()))
        return {};
    const QRect g = sub->geometry();
    return {QStringLiteral("%1 at %2,%3 %4x%5 lies outside its area's %6x%7")
                .arg(nameOf(sub->widget()))
                .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())
                .arg(room->width()).arg(room->height())};
}

// Controls of `window` (buttons, fields, lists) that show only in part: a frame or a panel
// cuts them off.
inline QStringList cutControls(const QWidget *window)
{
    QStringList found;
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        if (!qobject_cast<const QAbstractButton *>(w) && !qobject_cast<const QComboBox *>(w)
            && !qobject_cast<const QLineEdit *>(w) && !qobject_cast<const QAbstractSpinBox *>(w))
            continue;
        if (qobject_cast<const QAbstractButton *>(w) && w->parentWidget() && qobject_cast<const QAbstractSpinBox *>(w->parentWidget()))
            continue;
        const QRect shown = shownRect(w);
        if (!shown.isEmpty() && shown != w->rect())
            found << QStringLiteral("%1 shows %2x%3 of %4x%5")
                         .arg(nameOf(w)).arg(shown.width()).arg(shown.height()).arg(w->width()).arg(w->height());
    }
    return found;
}

inline void verifyFormFont()
{
    QCOMPARE(QFontInfo(QApplication::font()).family(), formFamily());
    QCOMPARE(QApplication::font().pointSize(), 9);
}

} // namespace textfit

// Names each cut text on its own line (a failure message is cut short), then fails on any.
#define TEXTFIT_VERIFY_NOTHING_CUT(cut)                                                            \
    do {                                                                                           \
        for (const QString &line : cut)                                                            \
            qWarning("cut: %s", qPrintable(line));                                                 \
        QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("%1 texts cut").arg(cut.size())));      \
    } while (false)
