// The parameter-table window inside the shell, driven as a user would: tool bar, shortcuts,
// legend and row colours, resizing, the description column, closing and the snapshot.

#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "tablewindowrules.h"
#include "ui_mainwindow.h"
#include "windowtesthelpers.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestTableWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startState();
    void toolBarActions_data();
    void toolBarActions();
    void shortcutsTrigger_data();
    void shortcutsTrigger();
    void legend_data();
    void legend();
    void cellColoursFollowCodes();
    void resizeColumns_data();
    void resizeColumns();
    void descriptionColumnKeepsValues();
    void descriptionRefusedDuringTransfer_data();
    void descriptionRefusedDuringTransfer();
    void descriptionRefusesTableActions_data();
    void descriptionRefusesTableActions();
    void escapeHidesAndReopensUnchanged();
    void maximiseThenRestore();
    void snapshotSavesPng();
    void snapshotCancelledWritesNothing();
    void snapshotRefusedDuringRead();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    void showTable();
    static QStringList allValues(MainWindow *w);
    std::unique_ptr<ShippedTableFolder> m_folder;
    MainMainWindow *m_shell = nullptr;
};

void TestTableWindow::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestTableWindow::init()
{
    g_485Address = QStringLiteral("01");
    m_shell = new MainMainWindow(nullptr, QString(), QStringLiteral("01"), QStringLiteral("666"),
                                 QStringLiteral("667"), QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    m_shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_shell));
}

void TestTableWindow::cleanup()
{
    delete m_shell;
    m_shell = nullptr;
}

void TestTableWindow::showTable()
{
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
}

QStringList TestTableWindow::allValues(MainWindow *w)
{
    QStringList values;
    for (QStandardItemModel *model : w->m_tableModelMap)
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->item(r, 2)->text();
    return values;
}

void TestTableWindow::startState()
{
    MainWindow *w = table();
    QCOMPARE(w->windowTitle(), QStringLiteral("参数表"));
    QCOMPARE(w->m_para_type, QStringLiteral("KMR15D60-2"));
    QCOMPARE(w->m_initTablePath, QDir::currentPath() + QStringLiteral("/file/TwoMonitorParameter-KMR15D60-2_init.xls"));
    QCOMPARE(w->minimumSize(), QSize(700, 590));
    QCOMPARE(w->m_statusLabel->text(), QStringLiteral("参数表信息"));
    QCOMPARE(w->ui->label_5->text(), QStringLiteral("通讯超时"));
    QCOMPARE(w->ui->label_5->styleSheet(), QStringLiteral("background-color: rgb(255,0,0);"));
    for (QWidget *hidden : {static_cast<QWidget *>(w->ui->pushButton_18), static_cast<QWidget *>(w->ui->pushButton_14),
                            static_cast<QWidget *>(w->ui->pushButton_21), static_cast<QWidget *>(w->ui->pushButton_22),
                            static_cast<QWidget *>(w->ui->label_3), static_cast<QWidget *>(w->ui->progressBar),
                            static_cast<QWidget *>(w->m_titleLabel)})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    QVERIFY(!w->ui->checkBox->isHidden());
    QVERIFY(!w->ui->checkBox->isEnabled());
    QVERIFY(!w->ui->checkBox_2->isChecked());
    QVERIFY(w->ui->textEdit_2->isReadOnly());
    QVERIFY(!w->ui->textEdit_3->isEnabled());
    QCOMPARE(w->ui->pushButton_15->toolTip(), QStringLiteral("将当前的参数表设置为启动默认参数表，再次打开后生效"));
    QCOMPARE(w->m_qianyaButtonMap.value(0), w->ui->pushButton_20);
    // Address, name, value and unit are the visible columns.
    QTableView *view = w->ui->m_tableView;
    for (int c = 0; c < 12; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 4);
    QCOMPARE(view->model(), w->m_tableModelMap.value(0));
}

void TestTableWindow::toolBarActions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");
    auto row = [](int pos, const char *text, const char *key, const char *tip, const char *status = nullptr) {
        QTest::newRow(text) << pos << QString::fromUtf8(text) << QString::fromLatin1(key) << QString::fromUtf8(tip)
                            << QString::fromUtf8(status ? status : tip);
    };
    row(0, "&打开", "Ctrl+O", "打开参数表(快捷键:Ctrl+O)");
    row(1, "&保存", "Ctrl+S", "保存表格到指定EXCEL(快捷键:Ctrl+S)");
    row(2, "&注释", "", "为当前行添加自定义注释");
    row(3, "&读取", "", "读取驱动器数据");
    row(4, "&下载", "Ctrl+D", "将表格数据传送驱动器内部(快捷键:Ctrl+D)", "将表格数据传送驱动器内部");
    row(5, "&打印", "Ctrl+P", "打印当前表格(快捷键:Ctrl+P)");
    row(6, "&初始化", "", "初始化出厂参数表");
    row(7, "&保存EEP", "", "将驱动器数据保存到EEPROM");
    row(8, "&截图", "Ctrl+M", "保存当前窗口画面为图片(快捷键:Ctrl+M)");
    row(9, "&比较", "", "把excel表格数据与当前参数表做比较");
    row(10, "&登录", "", "后台登录");
    row(11, "&退出", "", "退出参数表");
}

void TestTableWindow::toolBarActions()
{
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, toolTip);
    QFETCH(QString, statusTip);
    QToolBar *bar = table()->m_toolBar;
    QCOMPARE(bar->windowTitle(), QStringLiteral("MainMenu"));
    QCOMPARE(bar->actions().size(), 12);
    QAction *action = bar->actions().at(position);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut().toString(), shortcut);
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->font().pointSize(), 13);
}

void TestTableWindow::shortcutsTrigger_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    QTest::newRow("Ctrl+O opens") << int(Qt::Key_O) << 0;
    QTest::newRow("Ctrl+S saves") << int(Qt::Key_S) << 1;
    QTest::newRow("Ctrl+D downloads") << int(Qt::Key_D) << 4;
    QTest::newRow("Ctrl+P prints") << int(Qt::Key_P) << 5;
}

void TestTableWindow::shortcutsTrigger()
{
    QFETCH(int, key);
    QFETCH(int, position);
    showTable();
    MainWindow *w = table();
    w->ui->m_tableView->setFocus();
    QSignalSpy spy(w->m_toolBar->actions().at(position), &QAction::triggered);
    // An action may refuse with a box (the link is down here); it is answered.
    ModalAnswerer answerer;
    QTest::keyClick(w->ui->m_tableView, Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE(spy.count(), 1);
}

void TestTableWindow::legend_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    QTest::newRow("1") << "label_11" << "正常" << "background-color: rgb(255, 255, 255);";
    QTest::newRow("2") << "label_9" << "其他" << "background-color: rgb(156, 156, 156);";
    QTest::newRow("3") << "label_7" << "系统" << "background-color: rgb(255, 173, 218);";
    QTest::newRow("4") << "label_6" << "只读" << "background-color: rgb(255, 224, 153);";
    QTest::newRow("5") << "label_10" << "复位后有效" << "background-color: rgb(230, 255, 0);";
    QTest::newRow("6") << "label_8" << "未使用" << "background-color: rgb(199, 199, 199);";
}

void TestTableWindow::legend()
{
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, style);
    auto *legendLabel = table()->findChild<QLabel *>(label);
    QVERIFY(legendLabel);
    QCOMPARE(legendLabel->text(), text);
    QCOMPARE(legendLabel->styleSheet(), style);
    QCOMPARE(legendLabel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

// Every cell of every row carries the colour of the row's code, whatever the legend shows.
void TestTableWindow::cellColoursFollowCodes()
{
    MainWindow *w = table();
    const QMap<int, QColor> expected{{1, QColor(255, 255, 255)}, {2, QColor(255, 153, 255)}, {3, QColor(102, 102, 102)},
                                     {4, QColor(255, 224, 153)}, {5, QColor(230, 255, 0)},   {6, QColor(219, 164, 0)}};
    QSet<int> seen;
    for (QStandardItemModel *model : w->m_tableModelMap) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const int code = model->item(r, 6)->text().toInt();
            seen << code;
            for (int c = 0; c < 12; ++c)
                QCOMPARE(model->item(r, c)->background().color(), expected.value(code));
        }
    }
    QVERIFY(seen.size() >= 4); // the shipped table uses several codes
    // After something painted over them, the colour reset gives the same cells back.
    QStandardItemModel *first = w->m_tableModelMap.value(0);
    first->item(0, 1)->setBackground(Qt::red);
    w->applyRowColours();
    QCOMPARE(first->item(0, 1)->background().color(), expected.value(first->item(0, 6)->text().toInt()));
}

void TestTableWindow::resizeColumns_data()
{
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("dh");
    QTest::addColumn<int>("growth");
    QTest::newRow("wider by 7") << 7 << 0 << 1;
    QTest::newRow("narrower by 7") << -7 << 0 << -1;
    QTest::newRow("wider by 4") << 4 << 0 << 0;
    QTest::newRow("wider by 35, taller by 20") << 35 << 20 << 7;
}

void TestTableWindow::resizeColumns()
{
    QFETCH(int, dw);
    QFETCH(int, dh);
    QFETCH(int, growth);
    MainWindow *w = table();
    showTable();
    // Free the window from its sub-window so that only the test's resize counts.
    w->setParent(nullptr);
    w->resize(900, 640);
    w->show();
    QTRY_COMPARE(w->size(), QSize(900, 640));
    QTRY_COMPARE(QSize(w->m_windowWidth, w->m_windowHeight), QSize(900, 640)); // its resize came in
    QTableView *view = w->ui->m_tableView;
    // Leaving the sub-window resized it on the way; start from the constructor's widths.
    const int widths[] = {50, 200, 220, 220, 200};
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, widths[c]);
    QVector<int> before;
    for (int c = 0; c < 5; ++c)
        before << view->columnWidth(c);
    QVERIFY(view->isColumnHidden(4)); // grows unseen with the others
    const QPoint label = w->ui->label_5->pos();
    const QPoint notes = w->ui->widget_2->pos();
    const QSize viewSize = view->size();
    w->resize(900 + dw, 640 + dh);
    QTRY_COMPARE(w->size(), QSize(900 + dw, 640 + dh));
    for (int c = 0; c < 4; ++c)
        QCOMPARE(view->columnWidth(c), before.at(c) + growth);
    QCOMPARE(w->ui->label_5->pos(), label + QPoint(0, dh));
    QCOMPARE(w->ui->widget_2->pos(), notes + QPoint(0, dh));
    QCOMPARE(view->size(), viewSize + QSize(dw, dh));
    // Out of the shell now: the test ends its life rather than the shell.
    m_shell->m_monitor->m_MainWindow = nullptr;
    delete w;
}

void TestTableWindow::descriptionColumnKeepsValues()
{
    MainWindow *w = table();
    showTable();
    const QStringList before = allValues(w);
    QVERIFY(before.size() > 100);
    QTest::mouseClick(w->ui->checkBox_2, Qt::LeftButton, {}, QPoint(8, w->ui->checkBox_2->height() / 2));
    QVERIFY(w->ui->checkBox_2->isChecked());
    QVERIFY(w->m_isShowDescription);
    QStandardItemModel *first = w->m_tableModelMap.value(0);
    QCOMPARE(first->columnCount(), 13);
    QCOMPARE(first->horizontalHeaderItem(3)->text(), QStringLiteral("功能选择"));
    QTableView *view = w->ui->m_tableView;
    for (int c = 0; c < 13; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 5);
    QCOMPARE(view->itemDelegateForColumn(2), w->m_comBoxDelegate);

    QTest::mouseClick(w->ui->checkBox_2, Qt::LeftButton, {}, QPoint(8, w->ui->checkBox_2->height() / 2));
    QVERIFY(!w->ui->checkBox_2->isChecked());
    QVERIFY(!w->m_isShowDescription);
    QCOMPARE(first->columnCount(), 12);
    QCOMPARE(allValues(w), before);
    for (int c = 0; c < 12; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 4);
    QCOMPARE(view->itemDelegateForColumn(2), w->m_spinDelegate);
    QCOMPARE(view->columnWidth(3), 240);
}

void TestTableWindow::descriptionRefusedDuringTransfer_data()
{
    QTest::addColumn<bool>("reading");
    QTest::addColumn<QString>("text");
    QTest::newRow("table read") << true << "当前正在读取参数表,请稍后重试！";
    QTest::newRow("download") << false << "当前正在下载参数表,请稍后重试！";
}

void TestTableWindow::descriptionRefusedDuringTransfer()
{
    QFETCH(bool, reading);
    QFETCH(QString, text);
    MainWindow *w = table();
    showTable();
    w->m_isReadingTable = reading;
    w->m_isDownloading = !reading;
    ModalAnswerer answerer;
    QTest::mouseClick(w->ui->checkBox_2, Qt::LeftButton, {}, QPoint(8, w->ui->checkBox_2->height() / 2));
    w->m_isReadingTable = w->m_isDownloading = false;
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(answerer.boxes.first().text, text);
    QVERIFY(!w->ui->checkBox_2->isChecked());
    QVERIFY(!w->m_isShowDescription);
    QCOMPARE(w->m_tableModelMap.value(0)->columnCount(), 12);
}

void TestTableWindow::descriptionRefusesTableActions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("refused");
    QTest::newRow("open") << 0 << true;
    QTest::newRow("save") << 1 << true;
    QTest::newRow("read") << 3 << true;
    QTest::newRow("download") << 4 << true;
    QTest::newRow("print") << 5 << true;
    QTest::newRow("initialise") << 6 << true;
    QTest::newRow("note") << 2 << false;
}

void TestTableWindow::descriptionRefusesTableActions()
{
    QFETCH(int, position);
    QFETCH(bool, refused);
    MainWindow *w = table();
    showTable();
    QTest::mouseClick(w->ui->checkBox_2, Qt::LeftButton, {}, QPoint(8, w->ui->checkBox_2->height() / 2));
    QVERIFY(w->m_isShowDescription);
    // A broken link would be refused first; the start-up read, which warns the same, is over.
    w->m_tongXun = 0;
    m_shell->m_monitor->m_startupReadState = 10;
    ModalAnswerer answerer;
    w->m_toolBar->actions().at(position)->trigger();
    QCOMPARE(answerer.boxes.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(answerer.boxes.first().title, QStringLiteral("警告"));
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前选中显示--设定值说明复选框，请取消该复选框后重试！"));
    }
}

void TestTableWindow::escapeHidesAndReopensUnchanged()
{
    MainWindow *w = table();
    showTable();
    const QModelIndex third = w->m_treeModelMap.value(0)->index(2, 0);
    QTest::mouseClick(w->ui->m_treeView->viewport(), Qt::LeftButton, {}, w->ui->m_treeView->visualRect(third).center());
    QTRY_COMPARE(w->m_currentTreeView_x, 2);
    const int widthBefore = w->ui->m_tableView->columnWidth(1);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w->isVisible());
    QVERIFY(!m_shell->findSubWindow(w)->isVisible());
    // The tool bar's exit hides it the same way.
    showTable();
    QCOMPARE(w->ui->m_tableView->model(), w->m_tableModelMap.value(2));
    QCOMPARE(w->ui->m_tableView->columnWidth(1), widthBefore);
    w->m_exitAction->trigger();
    QTRY_VERIFY(!w->isVisible());
}

void TestTableWindow::maximiseThenRestore()
{
    MainWindow *w = table();
    showTable();
    const QSize before = w->size();
    w->showMaxRestore();
    const QRect shell = m_shell->geometry();
    // The window's own minimum height (590) still holds inside a small shell.
    QCOMPARE(w->geometry(), QRect(5, 60, shell.width(), qMax(shell.height() - 85, w->minimumHeight())));
    QCOMPARE(w->m_maxButton->icon().pixmap(16).toImage(), QIcon(w->m_restorePixmap).pixmap(16).toImage());
    w->showMaxRestore();
    QCOMPARE(w->geometry(), QRect(QPoint(5, 60), before));
    QVERIFY(!w->m_isMaximized);
}

void TestTableWindow::snapshotSavesPng()
{
    MainWindow *w = table();
    showTable();
    const QString target = m_folder->path() + QStringLiteral("/snap.png");
    ModalAnswerer answerer;
    answerer.saveAs = target;
    w->ui->m_tableView->setFocus();
    QTest::keyClick(w->ui->m_tableView, Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(QFile::exists(target));
    QCOMPARE(answerer.fileDialogs, 1);
    QImage picture(target);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() > 100);
    QFile::remove(target);
}

void TestTableWindow::snapshotCancelledWritesNothing()
{
    MainWindow *w = table();
    showTable();
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files);
    ModalAnswerer answerer;
    w->m_framesAction->trigger();
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), before);
}

void TestTableWindow::snapshotRefusedDuringRead()
{
    MainWindow *w = table();
    showTable();
    w->m_isReadingTable = true;
    ModalAnswerer answerer;
    answerer.saveAs = m_folder->path() + QStringLiteral("/never.png");
    w->m_framesAction->trigger();
    w->m_isReadingTable = false;
    QCOMPARE(answerer.fileDialogs, 0);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前正在读取参数表,请稍后重试！"));
    QVERIFY(!QFile::exists(answerer.saveAs));
}

QTEST_MAIN(TestTableWindow)
#include "tst_tablewindow.moc"
