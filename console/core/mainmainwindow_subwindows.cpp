// The shell's MDI area: the ten sub-windows, their sizes and frames, showing and hiding.

#include "mainmainwindow.h"

#include "alarmmainwindow.h"
#include "comconfigform.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "helpmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "readonlyparatablemainwindow.h"
#include "tongxinmainwindow.h"
#include "wizardmainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// In the order the windows enter the area; other code relies on index 8 being the wizard.
// Fixed ones get a dialog frame with a minimise button; the others only a start size. The
// sizes are the edition's.
const bool kFixedDialog[10] = {
    true,  // monitor
    false, // parameter table
    true,  // alarm
    false, // oscilloscope
    true,  // link window
    true,  // help
    true,  // DI/DO
    false, // read-only table
    true,  // setup wizard
    true,  // communication chooser
};

// A window that hides itself without a close (a dialog that Esc rejects) takes its frame
// along, so that no empty frame stays behind.
class FrameFollowsWindow : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide) {
            auto *w = static_cast<QWidget *>(watched);
            auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
            if (sub && w->isHidden() && sub->isVisible())
                sub->hide();
        }
        return false;
    }
};

// The first widget of the window that takes the focus by Tab, else the window itself.
void focusInside(QWidget *w)
{
    for (QWidget *next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain()) {
        if (w->isAncestorOf(next) && next->isVisible() && next->isEnabled()
            && (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    w->setFocus(Qt::OtherFocusReason);
}

} // namespace

void MainMainWindow::createMdiArea()
{
    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdiArea);

    MainWindow *table = m_monitor->m_MainWindow;
    const QList<QWidget *> widgets = {
        m_monitor, table, m_alarmWindow, m_oscWindow, m_linkWindow, m_helpWindow,
        m_monitor->m_dixDoxConfigDialog, table->readOnlyWindow(), table->wizardWindow(),
        table->comConfigForm()};
    for (QWidget *w : widgets)
        m_mdiArea->addSubWindow(w);

    // Closing any of them only hides it: the windows live as long as the shell, and the exit
    // path closes them again. Neither the window nor its frame may delete itself on close (a
    // dialog's Esc rejects it, which deletes it without asking its close handler).
    const QList<QMdiSubWindow *> subs = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    auto *follower = new FrameFollowsWindow(m_mdiArea);
    for (QMdiSubWindow *sub : subs) {
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->widget()->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->widget()->installEventFilter(follower);
        sub->hide();
        sub->widget()->hide();
    }
    // The monitor opens with the shell; an edition without it opens the parameter table.
    QMdiSubWindow *first = isBuilt(m_monitor) ? subs.at(0) : subs.at(1);
    first->show();
    first->widget()->show();

    const Edition &edition = Edition::current();
    for (int i = 0; i < 10 && i < subs.size() && i < edition.subWindowSizes.size(); ++i) {
        const QSize size = edition.subWindowSizes.at(i);
        if (kFixedDialog[i]) {
            subs.at(i)->setFixedSize(size);
            subs.at(i)->setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint);
        } else {
            subs.at(i)->resize(size);
        }
    }
    if (edition.placeMonitorAtStart)
        subs.at(0)->move(5, 4);
}

void MainMainWindow::showSubWindow(int mode, QWidget *w)
{
    if (!m_mdiArea || !w)
        return;
    QMdiSubWindow *sub = nullptr;
    for (QMdiSubWindow *candidate : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (candidate->widget() == w) {
            sub = candidate;
            break;
        }
    }
    if (!sub)
        return;

    if (mode == 0) {
        sub->hide();
        w->hide();
        return;
    }
    if (mode != 1 || !isBuilt(w))
        return;

    MainWindow *table = m_monitor->m_MainWindow;
    if (!sub->isVisible()) {
        const int W = width();
        const int H = height();
        if (w == m_linkWindow) {
            sub->move(W / 2 - 150, H / 2 - 210);
        } else if (w == table->wizardWindow()) {
            sub->move(W / 2 - W / 4, H / 2 - H / 3);
            table->wizardWindow()->resetWizard();
            table->wizardWindow()->dockWizardMonitor(0);
        } else if (w == table->comConfigForm()) {
            sub->move(W / 2 - W / 4, H / 2 - H / 3);
        } else {
            sub->move(5, 4);
        }
    }
    if (!sub->isVisible()) {
        keepInsideArea(w);
        fitIntoWorkArea(sub, w);
        sub->setVisible(true);
        sub->showNormal();
    }
    if (sub->isMinimized())
        sub->showNormal();
    w->setVisible(true);
    // Shown, it comes to the front with the focus: the window that kept the focus (the one
    // whose button asked) would otherwise take the front back when it is next activated.
    m_mdiArea->setActiveSubWindow(sub);
    sub->raise();
    if (!w->isAncestorOf(QApplication::focusWidget()))
        focusInside(w);
}

void MainMainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The window that opens with the shell is fitted once the area has its size.
    if (m_areaFitted || !m_mdiArea)
        return;
    m_areaFitted = true;
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
        if (sub->isVisible())
            fitIntoWorkArea(sub, sub->widget());
}

void MainMainWindow::fitIntoWorkArea(QMdiSubWindow *sub, QWidget *w)
{
    // A resizable window taller than the work area below its place is made to fit, so that
    // its lower edge (the table window's status line) stays in sight; the window lays itself
    // out for the smaller height. Fixed-size dialogs keep their size.
    if (sub->minimumSize() == sub->maximumSize())
        return;
    const int room = m_mdiArea->viewport()->height() - sub->y();
    const int excess = sub->height() - room;
    if (excess <= 0 || room <= 0)
        return;
    w->setMinimumHeight(qMax(0, w->minimumHeight() - excess));
    sub->setMinimumHeight(0);
    sub->resize(sub->width(), room);
}

void MainMainWindow::keepInsideArea(QWidget *w)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(findSubWindow(w));
    if (!sub || !m_mdiArea)
        return;
    // The places the shell gives (a share of its own size) suit a large shell; in a smaller
    // one a window would run past the edge, with its buttons out of sight.
    // A window larger than the area stays where it is: moving it would not show it whole.
    const QSize room = m_mdiArea->viewport()->size();
    int x = sub->x();
    int y = sub->y();
    if (sub->width() <= room.width())
        x = qBound(0, x, room.width() - sub->width());
    if (sub->height() <= room.height())
        y = qBound(0, y, room.height() - sub->height());
    if (x != sub->x() || y != sub->y())
        sub->move(x, y);
}

QWidget *MainMainWindow::findSubWindow(QWidget *w)
{
    if (m_mdiArea) {
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList(QMdiArea::CreationOrder))
            if (sub->widget() == w)
                return sub;
    }
    return w;
}
