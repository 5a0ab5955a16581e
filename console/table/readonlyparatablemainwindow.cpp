/*
 * Shows the main window's read-only parameter model in a table view, in a window that starts
 * hidden and is meant to be shown and put away repeatedly. The constructor builds the widgets and
 * attaches the model, setupModel attaches it again and sets the columns, and showEvent asks the
 * main window for the filled model. Closing goes back through the main window instead of ending
 * the window. Dragging by the body and maximising by double-click depend on one edition setting.
 */
#include "readonlyparatablemainwindow.h"

#include "edition.h"
#include "escclose.h"
#include "mainwindow.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

ReadOnlyParaTableMainWindow::ReadOnlyParaTableMainWindow(MainWindow *owner, QWidget *parent)
    : QMainWindow(parent), m_mainWindow(owner)
{
    setObjectName(QStringLiteral("ReadOnlyParaTableMainWindow"));
    resize(658, 531);
    setMinimumSize(200, 200);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    tableView = new QTableView(central);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setGeometry(10, 10, 641, 451);
    tableView->setMinimumSize(200, 200);
    auto *bar = new QMenuBar(this);
    bar->setGeometry(0, 0, 658, 23);
    setMenuBar(bar);
    setStatusBar(new QStatusBar(this));

    label_2 = new QLabel(central);
    label_2->setGeometry(10, 0, 24, 20);
    label = new QLabel(QStringLiteral("只读参数表"), central);
    label->setGeometry(40, 1, 471, 20);
    toolButton = new QToolButton(central);
    toolButton->setGeometry(526, 0, 37, 18);
    toolButton_2 = new QToolButton(central);
    toolButton_2->setGeometry(570, 0, 37, 18);
    toolButton_3 = new QToolButton(central);
    toolButton_3->setGeometry(613, 0, 37, 18);
    connect(toolButton_2, SIGNAL(clicked()), this, SLOT(showMaxRestore()));
    connect(toolButton_3, SIGNAL(clicked()), this, SLOT(close()));
    // The title strip stays hidden, yet its label still matters: resizeEvent keeps its width in
    // step with the window, and mouseDoubleClickEvent takes its hit area from that width.
    for (QWidget *w : {static_cast<QWidget *>(label_2), static_cast<QWidget *>(label),
                       static_cast<QWidget *>(toolButton), static_cast<QWidget *>(toolButton_2),
                       static_cast<QWidget *>(toolButton_3)})
        w->hide();
    installEventFilter(this);
    lower();

    if (m_mainWindow)
        tableView->setModel(m_mainWindow->readOnlyModelAsIs());
    tableView->setStyleSheet(QStringLiteral("background-color: rgb(255, 224, 153);"));
    tableView->resize(641, 680);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    resize(655, 750);
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    hide();
}

void ReadOnlyParaTableMainWindow::setupModel()
{
    if (m_mainWindow)
        tableView->setModel(m_mainWindow->readOnlyModelAsIs());
    // Done after setModel, since the view has no columns to hide or size until a model gives it
    // some.
    for (int c = 4; c <= 11; ++c)
        tableView->setColumnHidden(c, true);
    // Columns 0 to 3 stay visible and take 710 pixels together; the fifth width goes to column 4,
    // which is hidden above and stays so.
    const int widths[] = {70, 160, 220, 260, 220};
    for (int c = 0; c < 5; ++c)
        tableView->setColumnWidth(c, widths[c]);
}

// Toggles between the two sizes. The current geometry is saved just before enlarging, and only its
// size is used on the way back: both states put the window at 5, 60. A shell 800 high gives a
// height of 735.
void ReadOnlyParaTableMainWindow::showMaxRestore()
{
    const QRect shell = m_mainWindow ? m_mainWindow->shellGeometry() : QRect();
    if (!m_isMaximized) {
        m_normalGeometry = geometry();
        setGeometry(5, 60, shell.width(), shell.height() - 65);
    } else {
        setGeometry(5, 60, m_normalGeometry.width(), m_normalGeometry.height());
    }
    m_isMaximized = !m_isMaximized;
}

bool ReadOnlyParaTableMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void ReadOnlyParaTableMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

// Ignoring the event stops Qt from closing the window itself, so the same object, with its view
// and columns, can be shown again.
void ReadOnlyParaTableMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_mainWindow)
        m_mainWindow->showSubWindow(0, this);
    else
        hide();
}

void ReadOnlyParaTableMainWindow::showEvent(QShowEvent *event)
{
    // The model is filled the first time it is shown: a large table then costs its rows once.
    if (m_mainWindow)
        m_mainWindow->readOnlyModel();
    QMainWindow::showEvent(event);
}

void ReadOnlyParaTableMainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The view keeps its margin inside the window, whatever size the window is given, so that
    // its lower rows and scroll bar are never cut off.
    if (QWidget *central = centralWidget())
        tableView->resize(qMax(tableView->minimumWidth(), central->width() - tableView->x() - 4),
                          qMax(tableView->minimumHeight(), central->height() - tableView->y() - 4));
    if (m_resizeCount == 0) {
        m_resizeCount = 2;
        return;
    }
    // The strip follows the change in width: going from 655 to 755 widens the label by 100 and
    // moves each button right by 100. An invalid old size is -1 by -1 and would shift them by the
    // whole window width, hence the return below.
    const QSize delta = event->size() - event->oldSize();
    if (!event->oldSize().isValid())
        return;
    label->resize(label->width() + delta.width(), label->height());
    for (QToolButton *b : {toolButton, toolButton_2, toolButton_3})
        b->move(b->x() + delta.width(), b->y());
}

void ReadOnlyParaTableMainWindow::mousePressEvent(QMouseEvent *event)
{
    if (!Edition::current().smallWindowsDragByBody)
        return QMainWindow::mousePressEvent(event);
    // The offset from the window's corner to the cursor stays fixed during a drag. With the window
    // at 100, 80 and the press at 300, 200 it is 200, 120, so a cursor at 350, 210 puts the window
    // at 150, 90.
    m_dragOffset = event->globalPos() - pos();
    if (event->button() == Qt::LeftButton)
        m_isDragging = true;
}

void ReadOnlyParaTableMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_isDragging)
        move(event->globalPos() - m_dragOffset);
}

void ReadOnlyParaTableMainWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_isDragging = false;
}

void ReadOnlyParaTableMainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The drawn title strip is hidden; where the body does not drag, it does not maximise.
    if (!Edition::current().smallWindowsDragByBody)
        return QMainWindow::mouseDoubleClickEvent(event);
    if (QRect(0, 0, label->width(), 20).contains(event->pos()))
        showMaxRestore();
}
