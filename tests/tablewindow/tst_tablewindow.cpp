// The parameter-table window inside the shell, driven as a user would: tool bar, shortcuts,
// legend and row colours, resizing, the description column, closing and the snapshot. Built
// once per console: each has its own form and start-up table.

#include "../support/shellfixture.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "../support/peertransfers.h"
#include "../support/peerdownload.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "tablewindowrules.h"
#include "ui_mainwindow.h"
#include "tableedithelpers.h"
#include "windowtesthelpers.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// One form widget as the window has it once built, before it is first shown.
struct FormWidget
{
    // Object name set in the form; formWidgets looks the widget up by it and uses it as the data
    // row's tag too.
    const char *name;
    // UTF-8 literal. An empty string switches the text check off, so a row with "" says nothing
    // about the widget's text.
    const char *text;
    // Relative to the widget's own parent, as QWidget::geometry reports it, and compared to the
    // exact pixel.
    QRect geometry;
    int pointSize; // 0: not checked
    // Compared in all rows, even where pointSize is 0, so a false here is a real expectation and
    // not a blank.
    bool bold;
};

// What differs between the two consoles' table windows.
struct ConsoleExpectations
{
    // QSize(0, 0) is what minimumSize reports when no minimum has been set on the window.
    QSize minimum;
    // These must exist in the window and be hidden; a widget that was never built belongs in
    // absent instead.
    QStringList hidden;
    // findChild must return null for these names: hiding such a widget is not enough.
    QStringList absent;
    QString statusBarStyle;
    bool descriptionWaitsForWizard = false;
    // The order matters, since startState builds its list from lineEdit first and lineEdit_2
    // second.
    QStringList loginHints; // account, password
    // A decimal row of the first category, and whether polls spare its cell while edited.
    QString editedRow;
    // False means that a poll overwrites the cell even with its editor open.
    bool pollsSpareEditedCell = false;
    QVector<FormWidget> form;
    // The tool bar keeps a hidden radix action that does nothing.
    bool hiddenRadixAction = false;
};

// Both tables are built on the first call and live until the program ends, so the returned
// reference may be kept. A program name other than "single-axis-console" falls through to the dual
// table.
const ConsoleExpectations &expected()
{
    // Values are matched to members by position, so a member added in the middle of the struct has
    // to be added at the same place in both tables. The last member is left out here and keeps its
    // default of false.
    static const ConsoleExpectations dual{
        QSize(700, 590),
        {"pushButton_18", "pushButton_14", "pushButton_21", "pushButton_22", "label_3", "progressBar"},
        {},
        QString(),
        false,
        {QString(), QString()},
        QStringLiteral("100D"),
        false,
        {{"pushButton_15", "设置默认参数表", QRect(0, 370, 136, 27), 11, false},
         {"widget", "", QRect(180, 6, 530, 93), 0, false},
         {"m_treeView", "", QRect(0, 40, 171, 261), 0, false}}};
    // The closing true after the form list is hiddenRadixAction; the one before the edited row's
    // address is not, as it sets pollsSpareEditedCell and comes right after that address.
    static const ConsoleExpectations single{
        QSize(0, 0),
        {"pushButton_14", "pushButton_21", "pushButton_22", "label_3", "progressBar", "pushButton_12",
         "pushButton_13", "label_4"},
        {"pushButton_16", "pushButton_17", "pushButton_18"},
        QStringLiteral("border-image: url(:/images1/log21.png);"),
        true,
        {QStringLiteral("请输入账号！"), QStringLiteral("请输入密码！")},
        QStringLiteral("1004"),
        true,
        {{"comboBox", "", QRect(10, 5, 121, 31), 11, true},
         {"m_treeView", "", QRect(0, 40, 171, 261), 11, false},
         {"pushButton_15", "设置默认参数表", QRect(0, 370, 134, 31), 12, true},
         {"pushButton_19", "打开只读参数", QRect(0, 330, 131, 31), 11, true},
         {"widget", "", QRect(180, 6, 530, 93), 0, false},
         {"pushButton", "设定值变更", QRect(430, 40, 93, 25), 0, false},
         {"pushButton_20", "取消欠压", QRect(430, 10, 91, 28), 0, false},
         {"pushButton_21", "中断", QRect(430, 68, 94, 24), 0, false},
         {"label_2", "", QRect(20, 0, 402, 71), 9, false}, // one pixel more: the hint shows whole
         {"textEdit_2", "", QRect(6, 10, 411, 91), 0, false},
         {"checkBox_2", "显示--设定值说明", QRect(530, 130, 161, 19), 0, false},
         {"checkBox", "可超范围设定许可", QRect(530, 110, 161, 19), 0, false},
         {"pushButton_8", "添加注释", QRect(430, 75, 71, 31), 9, false},
         {"pushButton_9", "添加完成", QRect(500, 75, 81, 31), 9, false},
         {"pushButton_10", "清空当前文本", QRect(580, 75, 111, 31), 9, false},
         {"label", "自定义注释", QRect(440, 3, 161, 16), 0, true},
         {"label_6", "只读", QRect(10, 106, 93, 25), 0, true},
         {"label_11", "正常", QRect(280, 135, 111, 25), 0, true},
         {"pushButton_14", "退出后台", QRect(710, 30, 91, 31), 0, false},
         {"pushButton_22", "恢复表格颜色", QRect(710, 70, 91, 26), 0, false}},
        true};
    return Edition::current().programName == QLatin1String("single-axis-console") ? single : dual;
}

} // namespace

class TestTableWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first shell is started; the folder it makes is then shared by all
    // tests, so a test that writes there should remove its file again.
    void initTestCase();
    // Qt Test calls init and cleanup around each data row as well as each plain test, so rows do
    // not inherit window state from one another.
    void init();
    void cleanup();
    void startState();
    void formWidgets_data();
    void formWidgets();
    void descriptionWhileWizardConfigures();
    void pollWhileEditing();
    void toolBarActions_data();
    void toolBarActions();
    void hiddenRadixAction();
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
    // Looked up through the shell at each call instead of being stored, because the shell is
    // started anew for each test, and some tests start it a second time on a hub.
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    void showTable();
    static QStringList allValues(MainWindow *w);
    // Members are destroyed in reverse order of declaration: shell, hub, then folder. Keep this
    // order, so that what the shell may still use outlives it.
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

void TestTableWindow::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

// Starts the shell without a hub, so the link is down unless a test sets one up itself.
void TestTableWindow::init()
{
    QVERIFY(m_shell.start());
}

void TestTableWindow::cleanup()
{
    // The shell goes first, so that its link is gone before the hub it may be connected to. In
    // tests that made no hub the second reset does nothing.
    m_shell.reset();
    m_hub.reset();
}

// A wait that times out returns from this helper alone: the failure is recorded, but the calling
// test carries on with its next statement.
void TestTableWindow::showTable()
{
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
}

QStringList TestTableWindow::allValues(MainWindow *w)
{
    QStringList values;
    // Flattens column 2, the value, over all categories in model order. Two lists are equal only
    // if the row counts and all values match, which makes this a cheap before-and-after picture of
    // the whole table.
    for (QStandardItemModel *model : w->parameterTable().categoryModels())
        for (int r = 0; r < model->rowCount(); ++r)
            values << model->item(r, 2)->text();
    return values;
}

void TestTableWindow::startState()
{
    MainWindow *w = table();
    QCOMPARE(w->windowTitle(), QStringLiteral("参数表"));
    const QString file = Edition::current().defaultTableFile;
    QCOMPARE(w->driveModel(), Edition::current().modelFromTableFile(file));
    // The path takes the file name up to its first dot: a default table "abc.xls" would give
    // "abc_init.xls" in the file folder under the current directory.
    QCOMPARE(w->initTablePath(), QDir::currentPath() + QStringLiteral("/file/") + file.section(QLatin1Char('.'), 0, 0)
                                     + QStringLiteral("_init.xls"));
    QCOMPARE(w->minimumSize(), expected().minimum);
    QCOMPARE(w->statusLabel()->text(), QStringLiteral("参数表信息"));
    QVERIFY(w->statusBar()->isAncestorOf(w->statusLabel()));
    QCOMPARE(w->statusBar()->styleSheet(), expected().statusBarStyle);
    auto *account = w->loginDialog()->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    auto *password = w->loginDialog()->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"));
    QVERIFY(account && password);
    QCOMPARE(QStringList({account->placeholderText(), password->placeholderText()}), expected().loginHints);
    QCOMPARE(tableControl<QLabel>(w, "label_5")->text(), QStringLiteral("通讯超时"));
    QCOMPARE(tableControl<QLabel>(w, "label_5")->styleSheet(), QStringLiteral("background-color: rgb(255,0,0);"));
    QVERIFY(w->titleLabel()->isHidden());
    // isHidden is asked rather than isVisible: the window has not been shown yet, so isVisible
    // would be false for all its children and prove nothing. The pointer test tells a missing
    // widget from a hidden one.
    for (const QString &name : expected().hidden) {
        auto *hidden = w->findChild<QWidget *>(name);
        QVERIFY2(hidden && hidden->isHidden(), qPrintable(name));
    }
    for (const QString &name : expected().absent)
        QVERIFY2(!w->findChild<QWidget *>(name), qPrintable(name));
    // The out-of-range permission is offered but greyed at the start.
    QVERIFY(!tableControl<QCheckBox>(w, "checkBox")->isHidden());
    QVERIFY(!tableControl<QCheckBox>(w, "checkBox")->isEnabled());
    QVERIFY(!tableControl<QCheckBox>(w, "checkBox_2")->isChecked());
    QVERIFY(tableControl<QTextEdit>(w, "textEdit_2")->isReadOnly());
    QVERIFY(!tableControl<QTextEdit>(w, "textEdit_3")->isEnabled());
    QCOMPARE(tableControl<QPushButton>(w, "pushButton_15")->toolTip(), QStringLiteral("将当前的参数表设置为启动默认参数表，再次打开后生效"));
    // The under-voltage button mirrors the monitor's text.
    const QString underVoltage = tableControl<QPushButton>(w, "pushButton_20")->text();
    // The text is put back afterwards, so the checks that follow see the window as it started.
    w->showUnderVoltageText(QStringLiteral("欠压"));
    QCOMPARE(tableControl<QPushButton>(w, "pushButton_20")->text(), QStringLiteral("欠压"));
    w->showUnderVoltageText(underVoltage);
    // Address, name, value and unit are the visible columns.
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    // Columns 0 to 3 show and 4 to 11 are hidden. The description column, when switched on, moves
    // this boundary by one.
    for (int c = 0; c < 12; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 4);
    QCOMPARE(view->model(), w->parameterTable().categoryModel(0));
}

void TestTableWindow::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("bold");
    // Names become row tags, so a single widget can be run from the command line by its name; they
    // have to stay unique within one console's list.
    for (const FormWidget &f : expected().form)
        QTest::newRow(f.name) << QString::fromLatin1(f.name) << QString::fromUtf8(f.text) << f.geometry << f.pointSize
                              << f.bold;
}

void TestTableWindow::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, geometry);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    // Searches the whole tree below the window, so it does not matter which container holds the
    // widget.
    auto *widget = table()->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->geometry(), geometry);
    // Read as a property, so buttons, labels, check boxes and combo boxes need no cast to their
    // own types.
    if (!text.isEmpty())
        QCOMPARE(widget->property("text").toString(), text);
    if (pointSize > 0)
        QCOMPARE(widget->font().pointSize(), pointSize);
    QCOMPARE(widget->font().bold(), bold);
}

// The description column is refused while the setup wizard configures the drive where the
// console asks for that; elsewhere it comes up.
void TestTableWindow::descriptionWhileWizardConfigures()
{
    MainWindow *w = table();
    showTable();
    // The flag is set by hand; no wizard has to run for the window to refuse.
    w->noteWizardRunning(true);
    // Must exist before the click: a modal box would hold the click until somebody answers it.
    ModalAnswerer answerer;
    // Aims at the indicator, 8 pixels from the left edge and halfway down. The centre of a wide
    // check box can lie beyond its text, where a click does not toggle it.
    QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
    // Cleared before the checks, because a failing QCOMPARE leaves the function at once.
    w->noteWizardRunning(false);
    const bool refused = expected().descriptionWaitsForWizard;
    QCOMPARE(tableControl<QCheckBox>(w, "checkBox_2")->isChecked(), !refused);
    QCOMPARE(w->descriptionShown(), !refused);
    // The description adds one column to the usual 12; a refusal must leave the model untouched,
    // not just the check box.
    QCOMPARE(w->parameterTable().categoryModel(0)->columnCount(), refused ? 12 : 13);
    QCOMPARE(answerer.boxes.size(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前正在配置向导,请稍后重试！"));
}

// A polled value reaches the cell of a row opened for editing only where the console lets
// it; once the editor has committed, polls fill the cell again everywhere.
void TestTableWindow::pollWhileEditing()
{
    MainWindow *w = table();
    showTable();
    const QString address = expected().editedRow;
    const QString before = w->parameterTable().valueText(address);
    // The editor stays open across the first stored value, which is the situation under test.
    QWidget *editor = tableuser::openEditor(w, address);
    QVERIFY(editor);
    LinkProbe::storeShown(w->link(), address, QStringLiteral("77")); // what a poll's handler does with a reply
    // With the editor open the cell either keeps its old text or takes the 77, depending on the
    // console.
    QCOMPARE(w->parameterTable().valueText(address), expected().pollsSpareEditedCell ? before : QStringLiteral("77"));
    // The link is down here: the commit is refused with a box, and the edit is over.
    ModalAnswerer answerer;
    tableuser::typeInto(editor, QStringLiteral("5"));
    // Enter commits the typed 5, which the window turns down because the link is down. The box is
    // waited for, as it need not be up when keyClick returns.
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前通讯异常，请检查通讯情况后重试！"));
    // A different number from the first, so that finding 78 proves this store arrived and is not
    // the earlier 77 left in the cell.
    LinkProbe::storeShown(w->link(), address, QStringLiteral("78"));
    QCOMPARE(w->parameterTable().valueText(address), QStringLiteral("78"));
}

void TestTableWindow::toolBarActions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("statusTip");
    // The text serves as row tag and as expected value. Without a separate status text the tool
    // tip is expected in both places; the download row passes one, since its status tip lacks the
    // shortcut hint.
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
    QToolBar *bar = table()->toolBar();
    QCOMPARE(bar->windowTitle(), QStringLiteral("MainMenu"));
    QList<QAction *> shown;
    // Positions in the data count visible actions, so a hidden action does not shift them. An
    // action's own visibility does not depend on the window being shown.
    for (QAction *a : bar->actions())
        if (a->isVisible())
            shown << a;
    // Catches an added or lost action, and keeps the at(position) below within range.
    QCOMPARE(shown.size(), 12);
    QAction *action = shown.at(position);
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut().toString(), shortcut);
    // A command the console's link does not carry yet is greyed and says so.
    if (!action->isEnabled()) {
        // Replaces the fetched expectations, so text and shortcut are still held to the data row
        // while both tips must be the edition's. The check for non-empty keeps a missing tip from
        // matching a missing expectation.
        toolTip = statusTip = Edition::current().unbuiltTip;
        QVERIFY(!toolTip.isEmpty());
    }
    QCOMPARE(action->toolTip(), toolTip);
    QCOMPARE(action->statusTip(), statusTip);
    QCOMPARE(action->font().pointSize(), 13);
}

// The single-axis tool bar holds one more action, hidden and without effect.
void TestTableWindow::hiddenRadixAction()
{
    QToolBar *bar = table()->toolBar();
    // Found by its text, since it has no place among the visible actions that the data rows count.
    QList<QAction *> found;
    for (QAction *a : bar->actions())
        if (a->text() == QLatin1String("&2_16system"))
            found << a;
    if (!expected().hiddenRadixAction) {
        QVERIFY(found.isEmpty());
        return;
    }
    QCOMPARE(found.size(), 1);
    QAction *action = found.first();
    QVERIFY(!action->isVisible());
    QCOMPARE(action->toolTip(), QStringLiteral("2/16进制"));
    // The visible actions are set to 13 points; this one is left out of that.
    QVERIFY(action->font().pointSize() != 13);
    showTable();
    // The bar may have made no button for the action or made one and kept it hidden; both are
    // accepted.
    QWidget *button = bar->widgetForAction(action);
    QVERIFY(!button || !button->isVisible());
    // Taken after the window is shown, so that changes caused by showing it are not blamed on the
    // action.
    const QString status = table()->statusLabel()->text();
    const QStringList values = allValues(table());
    action->trigger();
    // Gives queued work a chance to run, so a delayed effect would show in the checks below.
    QCoreApplication::processEvents();
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(table()->statusLabel()->text(), status);
    QCOMPARE(allValues(table()), values);
}

void TestTableWindow::shortcutsTrigger_data()
{
    QTest::addColumn<int>("key");
    // Indexes the bar's full action list, without the filter toolBarActions applies. A hidden
    // action placed ahead of position 5 would shift these numbers.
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
    tableControl<QTableView>(w, "m_tableView")->setFocus();
    // Counts the action's trigger, not its outcome, so the test holds whether the command proceeds
    // or is refused. It has to be in place before the key is sent.
    QSignalSpy spy(w->toolBar()->actions().at(position), &QAction::triggered);
    // An action may refuse with a box (the link is down here); it is answered.
    ModalAnswerer answerer;
    QTest::keyClick(tableControl<QTableView>(w, "m_tableView"), Qt::Key(key), Qt::ControlModifier);
    QTRY_COMPARE(spy.count(), 1);
}

void TestTableWindow::legend_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    // Qt Test stores plain literals in QString columns as UTF-8, so the Chinese texts need no
    // conversion here.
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
    // The mask leaves the vertical flags out, so a label may be centred vertically or not.
    QCOMPARE(legendLabel->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

// Every cell of every row carries the colour of the row's code, whatever the legend shows.
void TestTableWindow::cellColoursFollowCodes()
{
    MainWindow *w = table();
    // Hides the function expected() inside this test. The colours are not simply the legend's:
    // code 2 is (255, 153, 255), which no legend label uses.
    const QMap<int, QColor> expected{{1, QColor(255, 255, 255)}, {2, QColor(255, 153, 255)}, {3, QColor(102, 102, 102)},
                                     {4, QColor(255, 224, 153)}, {5, QColor(230, 255, 0)},   {6, QColor(219, 164, 0)}};
    QSet<int> seen;
    for (QStandardItemModel *model : w->parameterTable().categoryModels()) {
        for (int r = 0; r < model->rowCount(); ++r) {
            // Column 6 holds the row's colour code. Text that is not a number reads as 0, which is
            // not in the map, and looking that up gives an invalid colour instead of one of the
            // six.
            const int code = model->item(r, 6)->text().toInt();
            seen << code;
            for (int c = 0; c < 12; ++c)
                QCOMPARE(model->item(r, c)->background().color(), expected.value(code));
        }
    }
    QVERIFY(seen.size() >= 4); // the shipped table uses several codes
    // After something painted over them, the colour reset gives the same cells back.
    QStandardItemModel *first = w->parameterTable().categoryModel(0);
    // Red is not among the six colours, so the cell can match again only if applyRowColours really
    // repainted it.
    first->item(0, 1)->setBackground(Qt::red);
    w->applyRowColours();
    QCOMPARE(first->item(0, 1)->background().color(), expected.value(first->item(0, 6)->text().toInt()));
}

void TestTableWindow::resizeColumns_data()
{
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("dh");
    // Pixels added to each column: the change in width divided among five columns, with the
    // remainder dropped towards zero. So 7 / 5 gives 1, -7 / 5 gives -1, 4 / 5 gives 0 and 35 / 5
    // gives 7.
    QTest::addColumn<int>("growth");
    QTest::newRow("wider by 7") << 7 << 0 << 1;
    QTest::newRow("narrower by 7") << -7 << 0 << -1;
    QTest::newRow("wider by 4") << 4 << 0 << 0;
    QTest::newRow("wider by 35, taller by 20") << 35 << 20 << 7;
    // Each column stops at what its texts need; the view scrolls.
    QTest::newRow("narrower by 100") << -100 << 0 << -20;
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
    // size() can already report the new value while the resize event is still to be handled;
    // keptSize shows that the window has dealt with it. Without this wait the two resizes could be
    // counted together.
    QTRY_COMPARE(w->keptSize(), QSize(900, 640)); // its resize came in
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    // Leaving the sub-window resized it on the way; start a little above what the texts need.
    const QVector<int> needs = w->columnTextWidths();
    // Ten pixels of slack separate the cases: a growth of -1 ends at need + 9, above the floor,
    // while -20 would end at need - 10 and so stops at need.
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, needs.value(c) + 10);
    QVector<int> before;
    for (int c = 0; c < 5; ++c)
        before << view->columnWidth(c);
    QVERIFY(view->isColumnHidden(4)); // grows unseen with the others
    const QPoint label = tableControl<QLabel>(w, "label_5")->pos();
    const QPoint notes = tableControl<QWidget>(w, "widget_2")->pos();
    const QSize viewSize = view->size();
    w->resize(900 + dw, 640 + dh);
    QTRY_COMPARE(w->size(), QSize(900 + dw, 640 + dh));
    // The fifth column is left out because a hidden section reports a width of 0, though it still
    // takes its share of the change.
    for (int c = 0; c < 4; ++c) {
        // Keeps the floor meaningful: a need of 0 would let a column shrink to nothing unnoticed.
        QVERIFY(needs.value(c) > 20);
        QCOMPARE(view->columnWidth(c), qMax(before.at(c) + growth, needs.value(c)));
    }
    // Extra height goes to the view, and what lies below it moves down by the same amount; extra
    // width moves neither of these two.
    QCOMPARE(tableControl<QLabel>(w, "label_5")->pos(), label + QPoint(0, dh));
    QCOMPARE(tableControl<QWidget>(w, "widget_2")->pos(), notes + QPoint(0, dh));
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
    // Guards the later comparison: two empty lists would be equal as well.
    QVERIFY(before.size() > 100);
    QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
    QVERIFY(tableControl<QCheckBox>(w, "checkBox_2")->isChecked());
    QVERIFY(w->descriptionShown());
    QStandardItemModel *first = w->parameterTable().categoryModel(0);
    QCOMPARE(first->columnCount(), 13);
    // The new column goes in at index 3, behind the value, so the unit moves to 4 and the value
    // stays at 2. That is why allValues can be used with or without it.
    QCOMPARE(first->horizontalHeaderItem(3)->text(), QStringLiteral("功能选择"));
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    for (int c = 0; c < 13; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 5);
    // The value column changes editor along with the description, from spin box to choice, and has
    // to change back when the box is cleared.
    QCOMPARE(view->itemDelegateForColumn(2), w->valueEditor(ValueEditorKind::Choice));
    // Pictures are taken only when this variable is set; their names carry the program name, so
    // the two consoles do not overwrite each other's.
    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (!shots.isEmpty())
        w->grab().save(shots + QStringLiteral("/table-window-descriptions-") + Edition::current().programName
                       + QStringLiteral(".png"));

    QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
    QVERIFY(!tableControl<QCheckBox>(w, "checkBox_2")->isChecked());
    QVERIFY(!w->descriptionShown());
    QCOMPARE(first->columnCount(), 12);
    QCOMPARE(allValues(w), before);
    for (int c = 0; c < 12; ++c)
        QCOMPARE(view->isColumnHidden(c), c >= 4);
    QCOMPARE(view->itemDelegateForColumn(2), w->valueEditor(ValueEditorKind::Spin));
    // Index 3 is the unit again once the description is gone, and it must not keep a width meant
    // for the description.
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
    m_hub = std::make_unique<ScriptedHub>();
    // Starts the shell again, this time on the hub, so the window is fetched after this line and
    // not before.
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    MainWindow *w = table();
    showTable();
    // Either transfer is left halfway, between two blocks or two rows, so that it is surely still
    // running when the check box is clicked.
    if (reading)
        QVERIFY(peertransfer::readBetweenBlocks(*m_hub, w));
    else
        QVERIFY(peerdownload::betweenRows(*m_hub, w, m_folder->path()));
    ModalAnswerer answerer;
    QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
    // The transfer is ended before the checks, so a failed check does not leave it running into
    // cleanup.
    if (reading)
        QVERIFY(peertransfer::readStopped(*m_hub, w));
    else
        QVERIFY(peerdownload::stopped(*m_hub, w));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(answerer.boxes.first().text, text);
    // The click itself ticks the box, so the refusal also has to take the tick away again.
    QVERIFY(!tableControl<QCheckBox>(w, "checkBox_2")->isChecked());
    QVERIFY(!w->descriptionShown());
    QCOMPARE(w->parameterTable().categoryModel(0)->columnCount(), 12);
}

void TestTableWindow::descriptionRefusesTableActions_data()
{
    QTest::addColumn<int>("position");
    // Adding a note is the counter-example: it works beside the description column, so it must
    // bring up no box.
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
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.start({QString(), QStringLiteral("666"), m_hub->serverName()}));
    MainWindow *w = table();
    showTable();
    QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
    QVERIFY(w->descriptionShown());
    // The start-up read, which warns the same, is over (and the shell's start, which arms it,
    // has passed).
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    m_shell->m_monitor->m_startupReadState = 10;
    // The hub's drive answers: a broken link would be refused first.
    QVERIFY(m_shell.quietOnHub(*m_hub));
    ModalAnswerer answerer;
    // These positions index the full action list too, so a hidden action ahead of them would shift
    // them.
    w->toolBar()->actions().at(position)->trigger();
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
    // The third top-level entry; its row number is also the category number expected below.
    const QModelIndex third = w->categoryTreeModel()->index(2, 0);
    // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // tree widget around it.
    QTest::mouseClick(tableControl<QTreeView>(w, "m_treeView")->viewport(), Qt::LeftButton, {}, tableControl<QTreeView>(w, "m_treeView")->visualRect(third).center());
    QTRY_COMPARE(w->currentCategory(), 2);
    const int widthBefore = tableControl<QTableView>(w, "m_tableView")->columnWidth(1);
    QTest::keyClick(w, Qt::Key_Escape);
    QTRY_VERIFY(!w->isVisible());
    // The frame around the window must go too, or an empty sub-window would stay in the shell.
    QVERIFY(!m_shell->findSubWindow(w)->isVisible());
    // The tool bar's exit hides it the same way.
    showTable();
    // Reopening shows the same window, not a fresh one: category and column width are as the user
    // left them.
    QCOMPARE(tableControl<QTableView>(w, "m_tableView")->model(), w->parameterTable().categoryModel(2));
    QCOMPARE(tableControl<QTableView>(w, "m_tableView")->columnWidth(1), widthBefore);
    w->toolAction(MainWindow::ToolAction::Exit)->trigger();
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
    // QIcon has no comparison of its own, so both are rendered at 16 pixels and compared as
    // images.
    QCOMPARE(w->maxButton()->icon().pixmap(16).toImage(), QIcon(w->restorePixmap()).pixmap(16).toImage());
    w->showMaxRestore();
    // Restoring brings back the earlier size, but the position stays at (5, 60).
    QCOMPARE(w->geometry(), QRect(QPoint(5, 60), before));
    QVERIFY(!w->shownMaximized());
}

void TestTableWindow::snapshotSavesPng()
{
    MainWindow *w = table();
    showTable();
    const QString target = m_folder->path() + QStringLiteral("/snap.png");
    ModalAnswerer answerer;
    // The name given to the file dialog in the user's place.
    answerer.saveAs = target;
    tableControl<QTableView>(w, "m_tableView")->setFocus();
    QTest::keyClick(tableControl<QTableView>(w, "m_tableView"), Qt::Key_M, Qt::ControlModifier);
    QTRY_VERIFY(QFile::exists(target));
    QCOMPARE(answerer.fileDialogs, 1);
    // Loading the file back shows that it holds a readable picture; its existence alone would not.
    QImage picture(target);
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() > 100);
    // A copy stays beside the test program for review.
    const QString kept = QCoreApplication::applicationFilePath() + QStringLiteral("-snapshot.png");
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(kept);
    QFile::copy(target, kept);
    QFile::remove(target);
}

void TestTableWindow::snapshotCancelledWritesNothing()
{
    MainWindow *w = table();
    showTable();
    // Compared by listing, so a file written under an unforeseen name is noticed too.
    const QStringList before = QDir(m_folder->path()).entryList(QDir::Files);
    ModalAnswerer answerer;
    w->toolAction(MainWindow::ToolAction::Frames)->trigger();
    // Shows that the dialog did come up; otherwise the unchanged folder would prove nothing about
    // cancelling.
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), before);
}

void TestTableWindow::snapshotRefusedDuringRead()
{
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    MainWindow *w = table();
    showTable();
    QVERIFY(peertransfer::readBetweenBlocks(*m_hub, w));
    ModalAnswerer answerer;
    // A name is ready on purpose: if the dialog did open, a file could be written and the last
    // check would find it.
    answerer.saveAs = m_folder->path() + QStringLiteral("/never.png");
    w->toolAction(MainWindow::ToolAction::Frames)->trigger();
    QVERIFY(peertransfer::readStopped(*m_hub, w));
    QCOMPARE(answerer.fileDialogs, 0);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前正在读取参数表,请稍后重试！"));
    QVERIFY(!QFile::exists(answerer.saveAs));
}

// Makes the QApplication and runs the slots in order of declaration. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestTableWindow)
#include "tst_tablewindow.moc"
