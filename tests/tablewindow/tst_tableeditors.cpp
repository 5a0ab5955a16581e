// The table window's editors, the back-end login and the row notes, driven as a user in the
// shell: what each double-click opens, what the write changes on the monitor, who may log in
// and how notes are kept. Built once per console, on the rows of its own table.

#include "../support/shellfixture.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "../support/peertransfers.h"
#include "../support/peerdownload.h"
#include "edition.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "logincredential.h"
#include "logindialog.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "monitorstatus.h"
#include "recordingsink.h"
#include "tableedithelpers.h"
#include "windowtesthelpers.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <QValidator>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

// Stands in for the oscilloscope settings view and keeps what it is handed, in order, so a test
// can count how many settings the monitor passed on. The monitor is given its address, so it has
// to be detached before it goes out of scope.
class SettingsRecorder : public OscSettingsView
{
public:
    void showOscSetting(const monitorstatus::OscSetting &setting) override { seen << setting; }
    QVector<monitorstatus::OscSetting> seen;
};

// The rows the tests edit, by kind, in the edition's table.
struct Rows
{
    QString int32;       // Int32, decimal, 0
    // Two tests lean on the 100: the range test expects the editor to open on it, and the
    // broken-link test expects it still there after an edit is dropped.
    QString int16;       // Int16, decimal, 100 (the curve's peak)
    // Has to share int16's category, because the unit test writes both rows through one category
    // model; it checks this before going on.
    QString int16Next;   // another Int16 of the same category
    QString uint16;      // Uint16, decimal, no options, 0 or 1
    // What the spin box shows for uint16, which differs between the two tables: 0 in one, 1 in the
    // other.
    double uint16Shown;
    QString q13;         // Q13, 1
    QString hex;         // Uint16 in hex without options
    // Sharing int32's category lets the F2 test go from a hex row to a decimal one without
    // changing the view's model.
    QString hexBeside;   // a hex row in the same category as int32
    QString choice;      // a "*" choice row
    // Its second field has its own editor in column 3 once the descriptions are shown.
    QString bitChoice;   // a "*Bit" row with a "#Bit4~Bit5" motor-type list
    QString workMode;
    // Values written to the work mode and the label they would bring.
    QVector<std::tuple<bool, QString, QString>> workModeWrites;
    // An abandoned login starts polling again.
    bool abandonedLoginPolls;
};

// Tells the two consoles apart by the running edition's program name; the row addresses and the
// table-dependent expectations follow from it.
bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

// Both sets are filled by position, so a field added to Rows needs its value at the same place in
// each. They are built on the first call and handed out by reference.
const Rows &rows()
{
    // Some addresses serve twice here. 105A is both the plain Uint16 row and the choice row: it
    // opens a spin box in the plain layout and a list once descriptions are shown. 1001 is both
    // the hex row and the hex row beside int32.
    static const Rows dual{"100A", "10D2", "10D3", "105A", 0.0, "10FC", "1001", "1001", "105A", "1070", "101C",
                           {{false, "0015", "自动校对UVW线序"},
                            {false, "0008", "位置环"},
                            {true, "3:自动校对UVW线序", "独立模式"},
                            {true, "4:专用模式1", "混合模式"},
                            {true, "5:专用模式2", "自动校对UVW线序"}},
                           true};
    // Here the hex row and the one beside int32 are different addresses, as are the Uint16 row and
    // the choice row. The work mode has no write in this set that expects a different label from
    // the chosen line's own text.
    static const Rows single{"12B2", "1154", "1161", "1153", 1.0, "10CD", "10BC", "12AE", "1012", "10C5", "1000",
                             {{false, "0002", "电流环"},
                              {false, "0007", "电角度对零"},
                              {true, "3:自动校对UVW线序", "自动校对UVW线序"},
                              {true, "5:专用模式2", "专用模式2"}},
                             false};
    return singleAxis() ? single : dual;
}

// The first category the tree hides until the back-end login.
int hiddenCategory(QTreeView *tree)
{
    for (int row = 0; row < tree->model()->rowCount(); ++row)
        if (tree->isRowHidden(row, QModelIndex()))
            return row;
    // Nothing is hidden. Callers ask for more than 0, which rules this out and category 0 as well,
    // the one a logout falls back to.
    return -1;
}

// The factory password, kept out of the sources' plain text.
QString factoryPassword()
{
    // One source for the login tests and for the search through the program's bytes, so the two
    // cannot drift apart.
    return QString::fromLatin1(QByteArray::fromBase64("NTMwMjE3"));
}

} // namespace

// Each test, and each data row of it, gets a fresh shell from init(), which has no hub behind it.
// Tests that need a drive to answer call onHubWithDrive() first, which starts the shell again on a
// scripted hub. Edits are made with real clicks and keys; the table's model and the link's probe
// then show what came of them.
class TestTableEditors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void spinEditorRanges_data();
    void spinEditorRanges();
    void hexEditorOpensOnItsDigits_data();
    void hexEditorOpensOnItsDigits();
    void descriptionLayoutEditors_data();
    void descriptionLayoutEditors();
    void unitEditorListsItsOwnRow();
    void bitChoiceListEveryOpening();
    void codeOutsideListIsShown_data();
    void codeOutsideListIsShown();
    void editKeyOpensCurrentRowsEditor();
    void brokenLinkSpinEditLeavesCell();
    void busyTransferRefusesWrite_data();
    void busyTransferRefusesWrite();
    void workModeLabelWaitsForEcho_data();
    void workModeLabelWaitsForEcho();
    void oscilloscopeFieldsWaitForEcho();

    void loginAcceptsFactoryAccount_data();
    void loginAcceptsFactoryAccount();
    void loginRefusals_data();
    void loginRefusals();
    void loginWaitGrowsAfterFailures();
    void storedCredentialReplacesFactory();
    void noClearPasswordInProgram();
    void loginThroughToolBarShowsHiddenCategory();
    void abandonedLoginRestartsPolling();
    void logoutAsksAndHidesAgain();
    void defaultTableButtonOnlyWhenLoggedIn();

    void notesShownSplit();
    void notesStored_data();
    void notesStored();
    void emptyNoteAsksFirst();
    void noteStoredIntoItsOwnRow();
    void colourResetRefusedWithDescription();

private:
    // Fetched at each call and not kept, because onHubWithDrive() starts the shell a second time
    // within a test.
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    QTableView *view() const { return tableControl<QTableView>(table(), "m_tableView"); }
    int rowOf(const QString &a) const { return tableuser::rowOf(table(), a); }
    int categoryOf(const QString &a) const { return tableuser::categoryOf(table(), a); }
    void showCategory(int category);
    QPoint cellCentre(const QString &address, int column) { return tableuser::cellCentre(table(), address, column); }
    // Column 2 is the value cell. With descriptions shown, column 3 holds a second bit field and
    // column 4 the unit.
    QWidget *openEditor(const QString &address, int column = 2) { return tableuser::openEditor(table(), address, column); }
    void closeEditor(QWidget *editor);
    // Null if the table's dialog is of another type.
    loginDialog *login() const { return qobject_cast<loginDialog *>(table()->loginDialog()); }
    // The shell again, taken by a scripted hub whose drive answers: the link counts as up.
    bool onHubWithDrive();
    // Members are destroyed in reverse order, so the shell goes first, then the hub, and this
    // folder last.
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

// One folder serves the whole run, unlike the shell: a file changed in it by one test would be met
// by the next.
void TestTableEditors::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestTableEditors::init()
{
    // storedCredentialReplacesFactory() leaves an account in these settings. Were it not wiped,
    // the later login tests would meet that account in place of the factory one.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("servo-console")).clear();
    QVERIFY(m_shell.start());
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
    // Polls on a timer would run in between the steps of a test; those that need a transfer start
    // it themselves.
    table()->link()->holdPolling();
}

void TestTableEditors::cleanup()
{
    // The shell goes while the hub it may be connected to still stands. Without a hub the second
    // reset does nothing.
    m_shell.reset();
    m_hub.reset();
}

// Returns false where the shell does not start or the table does not appear, so callers wrap it in
// QVERIFY. It repeats the preparation init() made, since the shell is started anew.
bool TestTableEditors::onHubWithDrive()
{
    // Made before the shell, whose start arguments carry this hub's server name.
    m_hub = std::make_unique<ScriptedHub>();
    // No start-up read: the busy transfer is the test's own.
    if (!m_shell.startOnHub(*m_hub, {QString(), QStringLiteral("666"), m_hub->serverName()}))
        return false;
    m_shell->showSubWindow(1, table());
    table()->link()->holdPolling();
    // A plain wait and not QTRY_VERIFY, which on failure returns without a value and so does not
    // fit a function returning bool.
    return QTest::qWaitFor([this] { return table()->isVisible(); });
}

void TestTableEditors::showCategory(int category)
{
    tableuser::showCategory(table(), category);
    // A failure here leaves this helper alone, not the calling test: the test is marked as failed
    // but runs on.
    QCOMPARE(table()->currentCategory(), category);
}

void TestTableEditors::closeEditor(QWidget *editor)
{
    // Escape drops what was typed, so closing an editor this way leaves the cell as it was.
    QTest::keyClick(editor, Qt::Key_Escape);
    // The editor is a child of the viewport, so it is gone once the focus is no longer inside. No
    // focus widget at all counts as closed too, as isAncestorOf() is false for null.
    QTRY_VERIFY(!view()->viewport()->isAncestorOf(QApplication::focusWidget()));
}

void TestTableEditors::spinEditorRanges_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("decimal");
    QTest::addColumn<int>("decimals");
    // The limits are doubles so that one set of columns serves both kinds of box; each 32-bit
    // integer fits a double exactly. For Q13 they come from a signed 16-bit word divided by 8192:
    // -32768 gives -4, and 32767 gives 3.99988, which reads 3.9999 at four decimals.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("shown");
    const Rows &r = rows();
    QTest::newRow("Int32") << r.int32 << false << 0 << -2147483648.0 << 2147483647.0 << 0.0;
    QTest::newRow("Int16") << r.int16 << false << 0 << -32768.0 << 32767.0 << 100.0;
    QTest::newRow("Uint16") << r.uint16 << false << 0 << 0.0 << 65535.0 << r.uint16Shown;
    // The type's whole word, the top shown to the box's four decimals.
    QTest::newRow("Q13") << r.q13 << true << 4 << -4.0 << 3.9999 << 1.0;
}

void TestTableEditors::spinEditorRanges()
{
    QFETCH(QString, address);
    QFETCH(bool, decimal);
    QWidget *editor = openEditor(address);
    QVERIFY(editor);
    QCOMPARE(editor->font().pointSize(), 13);
    // Q13 opens a QDoubleSpinBox, the integer types a QSpinBox. The cast would give null for the
    // wrong one, so the type of editor is checked along with its range.
    if (decimal) {
        auto *box = qobject_cast<QDoubleSpinBox *>(editor);
        QVERIFY(box);
        QTEST(box->decimals(), "decimals");
        QTEST(box->minimum(), "minimum");
        QTEST(box->maximum(), "maximum");
        QTEST(box->value(), "shown");
    } else {
        auto *box = qobject_cast<QSpinBox *>(editor);
        QVERIFY(box);
        // Converted because QTEST compares with a column declared as double, and the two types
        // have to match.
        QTEST(double(box->minimum()), "minimum");
        QTEST(double(box->maximum()), "maximum");
        QTEST(double(box->value()), "shown");
    }
    // Nothing has been typed yet: opening the editor is enough to count as an edit.
    QVERIFY(table()->valueEdited());
    QVERIFY(table()->editorOpen());
    closeEditor(editor);
}

void TestTableEditors::hexEditorOpensOnItsDigits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    // Padded to the type's full width: four digits for 16 bits, so 1F opens as 001F, and eight for
    // 32 bits.
    QTest::newRow("Uint16") << "Uint16" << "1F" << "001F";
    QTest::newRow("Uint32") << "Uint32" << "12345" << "00012345";
    // Five digits do not fit a 16-bit word, and the editor opens empty instead of showing a cut
    // value.
    QTest::newRow("Uint16 too long") << "Uint16" << "12345" << "";
    QTest::newRow("Int16 opens empty") << "Int16" << "FF38" << "";
    QTest::newRow("Q15 opens empty") << "Q15" << "4000" << "";
}

// The hex editor opens on the value's digits for the unsigned types, empty for the others,
// and keeps every keystroke: what it cannot hold is refused whole on Enter, not cut.
void TestTableEditors::hexEditorOpensOnItsDigits()
{
    QFETCH(QString, type);
    QFETCH(QString, cell);
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(rows().hex));
    // Column 4 holds the row's type in the plain layout. Rewriting it lets one hex row stand for
    // each type in turn, with no need for such rows in the shipped table.
    model->item(rowOf(rows().hex), 4)->setText(type);
    table()->parameterTable().setValueText(rows().hex, cell);
    auto *edit = qobject_cast<QLineEdit *>(openEditor(rows().hex));
    QVERIFY(edit);
    QTEST(edit->text(), "shown");
    // A validator would swallow the g typed below, and the user would send a number other than the
    // one typed.
    QVERIFY(!edit->validator());
    // Selects the digits the editor opened on, so that the typing replaces them.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Wrong in two ways for a 16-bit word: g is no hex digit, and seven characters exceed four.
    // The text must still stand as typed.
    QTest::keyClicks(edit, "12g3456");
    QCOMPARE(edit->text(), QString("12g3456"));
    closeEditor(edit);
    QCOMPARE(table()->parameterTable().valueText(rows().hex), cell);
}

void TestTableEditors::descriptionLayoutEditors_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("kind");
    QTest::newRow("choice row") << rows().choice << "combo";
    QTest::newRow("hex row without choices") << rows().hex << "line";
    QTest::newRow("decimal row") << rows().int16 << "spin";
}

void TestTableEditors::descriptionLayoutEditors()
{
    QFETCH(QString, address);
    QFETCH(QString, kind);
    // A click, not setChecked(), so the switch runs through the same signal as for a user.
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    QVERIFY(table()->descriptionShown());
    QWidget *editor = openEditor(address);
    QVERIFY(editor);
    if (kind == "combo") {
        auto *box = qobject_cast<QComboBox *>(editor);
        QVERIFY(box);
        QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(address));
        const QString text = model->item(rowOf(address), 9)->text();
        // Takes the lines after the marker line. "*\n0:a\n1:b\n$$$" loses its first character,
        // then splits into an empty text, 0:a, 1:b and $$$; the second mid(1) drops the empty one.
        QStringList expected = text.mid(1).split('\n').mid(1);
        // Trims the tail alone: blank lines and the $$$ line that parts the list from the user's
        // note. The emptiness test comes first because last() must not be called on an empty list.
        while (!expected.isEmpty() && (expected.last().isEmpty() || expected.last().startsWith("$$$")))
            expected.removeLast();
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, expected);
        // The list opens on the line the cell already shows, so leaving it untouched changes
        // nothing.
        QCOMPARE(box->currentText(), model->item(rowOf(address), 2)->text());
    } else if (kind == "line") {
        QVERIFY(qobject_cast<QLineEdit *>(editor));
    } else {
        QVERIFY(qobject_cast<QSpinBox *>(editor));
    }
    closeEditor(editor);
}

void TestTableEditors::unitEditorListsItsOwnRow()
{
    // Two option rows with unit lists of their own.
    const QString first = rows().int16;
    const QString second = rows().int16Next;
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(first));
    QCOMPARE(categoryOf(second), categoryOf(first));
    // The lines after * are the value's choices, those after & the units, and $$$ ends both. The
    // rows get two and three units, so a list taken from the wrong row shows at once.
    model->item(rowOf(first), 8)->setText("*\n0:a\n&\n0:毫秒\n1:秒\n$$$");
    model->item(rowOf(second), 8)->setText("*\n0:b\n&\n0:米\n1:厘米\n2:毫米\n$$$");
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    // The choice editor of each row opens its unit cell; the last one opened is the first's.
    for (const QString &address : {second, first}) {
        QWidget *choice = openEditor(address);
        QVERIFY(qobject_cast<QComboBox *>(choice));
        closeEditor(choice);
    }
    // The first row's choice editor was opened last, yet the second row's unit cell must still be
    // open to editing.
    QVERIFY(model->item(rowOf(second), 4)->isEditable());
    auto *units = qobject_cast<QComboBox *>(openEditor(second, 4));
    QVERIFY(units);
    QStringList items;
    for (int i = 0; i < units->count(); ++i)
        items << units->itemText(i);
    // Three lines and not two: the list belongs to the row being edited, not to the one whose
    // editor was opened before it.
    QCOMPARE(items, (QStringList{"0:米", "1:厘米", "2:毫米"}));
    units->setCurrentIndex(2);
    // Tab commits the chosen line. The view may store it a little later, hence the waiting
    // compare.
    QTest::keyClick(units, Qt::Key_Tab);
    QTRY_COMPARE(model->item(rowOf(second), 4)->text(), QString("2:毫米"));
}

void TestTableEditors::bitChoiceListEveryOpening()
{
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    // Opened twice because the second opening must give the same two lines, neither doubled nor
    // lost.
    for (int opening = 0; opening < 2; ++opening) {
        auto *box = qobject_cast<QComboBox *>(openEditor(rows().bitChoice, 3));
        QVERIFY(box);
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(1), QString("1:直流电机"));
        closeEditor(box);
    }
}

void TestTableEditors::codeOutsideListIsShown_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("value");       // what the drive holds
    // For a bit row, column 2 shows the first field and column 3 the second.
    QTest::addColumn<int>("column");          // of the description layout
    QTest::addColumn<QString>("shown");
    if (singleAxis()) {
        // These rows hold one plain code each, so the value itself is looked up in the list: 2 has
        // no line, 4 has one.
        QTest::newRow("current source 2") << "1027" << "2" << 2 << "2：不在选项列表中";
        QTest::newRow("position source 7") << "1070" << "7" << 2 << "7：不在选项列表中";
        QTest::newRow("current source in the list") << "1027" << "4" << 2 << "4:上位机给定";
    } else {
        // Two fields share the word: the low four bits and bits 4-5. 001C gives C, or 12, and 1;
        // 12 has no line while 1 has, which the next row checks in column 3.
        QTest::newRow("feedback type 12") << "1070" << "001C" << 2 << "12：不在选项列表中";
        QTest::newRow("feedback type 12, motor type in the list") << "1070" << "001C" << 3 << "1:直流电机";
        // 0032 has 3 in bits 4-5, for which the list has no line.
        QTest::newRow("motor type 3") << "1070" << "0032" << 3 << "3：不在选项列表中";
        QTest::newRow("feedback type in the list") << "1070" << "000A" << 2 << "10:SSI编码器";
    }
}

// A code the option list lacks shows as itself with a mark, in the cell and in its editor;
// with the descriptions hidden again, the row holds the code it held.
void TestTableEditors::codeOutsideListIsShown()
{
    QFETCH(QString, address);
    QFETCH(QString, value);
    QFETCH(int, column);
    QFETCH(QString, shown);
    ParameterTable &t = table()->parameterTable();
    // Set while the plain layout is on, so the cell takes the raw code and the switch that follows
    // has to turn it into the shown text.
    QVERIFY(t.setValueText(address, value));
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    QVERIFY(table()->descriptionShown());
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(address));
    QCOMPARE(model->item(rowOf(address), column)->text(), shown);
    auto *box = qobject_cast<QComboBox *>(openEditor(address, column));
    QVERIFY(box);
    // The editor has to offer the marked code itself. Falling back to a listed line would make a
    // mere Enter change the drive's value.
    QCOMPARE(box->currentText(), shown);
    closeEditor(box);
    QCOMPARE(model->item(rowOf(address), column)->text(), shown);
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    QVERIFY(!table()->descriptionShown());
    // The code comes back exactly as set, for example 001C with its zeros, and not as the marked
    // text.
    QCOMPARE(t.valueText(address), value);
}

void TestTableEditors::editKeyOpensCurrentRowsEditor()
{
    QCOMPARE(categoryOf(rows().hexBeside), categoryOf(rows().int32));
    // Opening a hex row first leaves a line edit as the last editor used. If F2 went by that row
    // and not by the current one, the spin box expected below would not appear.
    QWidget *hex = openEditor(rows().hexBeside);
    QVERIFY(qobject_cast<QLineEdit *>(hex));
    closeEditor(hex);
    // Another row of the same category, reached by a single click and opened by F2.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(rows().int32, 2));
    QTest::keyClick(view(), Qt::Key_F2);
    QWidget *editor = nullptr;
    // The assignment sits inside the condition on purpose: the macro evaluates it again at each
    // try, and on success the variable holds the widget that has the focus.
    QTRY_VERIFY((editor = QApplication::focusWidget()) && view()->viewport()->isAncestorOf(editor));
    auto *spin = qobject_cast<QSpinBox *>(editor);
    QVERIFY(spin);
    // Written as a difference because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    QCOMPARE(spin->minimum(), -2147483647 - 1);
    QCOMPARE(table()->clickedRow(), rowOf(rows().int32));
    closeEditor(editor);
}

void TestTableEditors::brokenLinkSpinEditLeavesCell()
{
    // No hub took this console: nothing answers it, and its link counts as broken.
    QVERIFY(table()->link()->isLinkBroken());
    QWidget *editor = openEditor(rows().int16);
    QVERIFY(qobject_cast<QSpinBox *>(editor));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "55");
    // Turns null when the editor is deleted, which is what the wait below watches for.
    QPointer<QWidget> closing = editor;
    // In place before Tab is pressed: a message box runs its own loop, and without something to
    // close it the test would hang there.
    BoxCloser answerer(BoxCloser::FirstButton);
    QTest::keyClick(editor, Qt::Key_Tab);
    QTRY_VERIFY(!closing); // the view commits an editor before it lets it go
    QCOMPARE(table()->parameterTable().valueText(rows().int16), QString("100"));
    // The dropped value is not dropped silently.
    QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("当前通讯异常，请检查通讯情况后重试！")});
}

void TestTableEditors::busyTransferRefusesWrite_data()
{
    QTest::addColumn<int>("transfer");
    QTest::addColumn<QString>("box");
    // The number picks the transfer the test sets going: 0 a table read, 1 a download, 2 an
    // oscilloscope read. Each has its own message.
    QTest::newRow("table read") << 0 << "当前正在读取参数表,请稍后重试！";
    QTest::newRow("download") << 1 << "当前正在下载参数表,请稍后重试！";
    QTest::newRow("oscilloscope read") << 2 << "当前正在读取示波器测试数据,请测试完成后重试！";
}

void TestTableEditors::busyTransferRefusesWrite()
{
    QFETCH(int, transfer);
    // A link that is up is needed here; on a broken one the edit is dropped with the communication
    // message, as the test before this one shows.
    QVERIFY(onHubWithDrive());
    QWidget *editor = openEditor(rows().int16);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "55");
    QTest::keyClick(editor, Qt::Key_Tab);
    // With the link up the cell takes the typed value at once, while the write itself still waits
    // for the button.
    QTRY_COMPARE(table()->parameterTable().valueText(rows().int16), QString("55"));
    if (transfer == 0)
        QVERIFY(peertransfer::readBetweenBlocks(*m_hub, table()));
    else if (transfer == 1)
        QVERIFY(peerdownload::betweenRows(*m_hub, table(), m_folder->path()));
    else
        LinkProbe::oscDataReadRunning(table()->link());
    QFETCH(QString, box);
    BoxCloser answerer(BoxCloser::FirstButton);
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton"), Qt::LeftButton); // "设定值变更"
    QTRY_COMPARE(answerer.texts(), QStringList{box});
    // No write was prepared and its timer does not run, so nothing is left behind that could go
    // out once the transfer ends.
    QCOMPARE(LinkProbe::preparedFlag(table()->link()), CommandQueue::PreparedWrite::None);
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 6)->isActive());
    QVERIFY(table()->valueEdited()); // refused by the button: still pending
    // Each transfer is brought to its end, so that cleanup() does not take the shell down in the
    // middle of one.
    if (transfer == 0)
        QVERIFY(peertransfer::readStopped(*m_hub, table()));
    else if (transfer == 1)
        QVERIFY(peerdownload::stopped(*m_hub, table()));
    else
        LinkProbe::transfersIdle(table()->link());
}

void TestTableEditors::workModeLabelWaitsForEcho_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    // One row per tuple: whether descriptions are shown, the text put in the cell, and the label
    // it would bring. With descriptions the text is a list line such as "4:专用模式1", otherwise a hex
    // word such as "0008".
    for (const auto &w : rows().workModeWrites)
        QTest::addRow("%s %s", std::get<0>(w) ? "choice" : "raw", qPrintable(std::get<1>(w)))
            << std::get<0>(w) << std::get<1>(w) << std::get<2>(w);
}

void TestTableEditors::workModeLabelWaitsForEcho()
{
    QFETCH(bool, description);
    QFETCH(QString, value);
    QFETCH(QString, label);
    // Takes the messages in place of boxes, which would stop the test in their own loops.
    MessageRecorder sink;
    table()->setMessageSink(&sink); // no hub here: the write itself is reported as lost
    if (description)
        tableControl<QCheckBox>(table(), "checkBox_2")->click();
    const QString before = m_shell->m_monitor->m_workModeLabel->text();
    // If the label already read like this, finding it unchanged at the end would prove nothing.
    QVERIFY(before != label);
    table()->parameterTable().setValueText(rows().workMode, value);
    // Asks for the write directly, by row, value column and category, without an editor in
    // between.
    table()->requestParameterWrite(rowOf(rows().workMode), 2, categoryOf(rows().workMode));
    // The label follows the drive's echo (see the monitor's table tests), which never comes.
    QCOMPARE(m_shell->m_monitor->m_workModeLabel->text(), before);
}

void TestTableEditors::oscilloscopeFieldsWaitForEcho()
{
    MessageRecorder sink;
    table()->setMessageSink(&sink);
    SettingsRecorder fields;
    m_shell->m_monitor->setOscSettingsView(&fields);
    table()->parameterTable().setValueText(rows().int16Next, "-50");
    table()->requestParameterWrite(rowOf(rows().int16Next), 2, categoryOf(rows().int16Next));
    // Mirrored once the drive's echo confirms it (see the monitor's table tests); no hub here
    // answers, so the field keeps what it showed.
    QCoreApplication::processEvents();
    // Detached before the compare and not after it: a failing QCOMPARE returns at once, and the
    // monitor would keep pointing at a local that is gone.
    m_shell->m_monitor->setOscSettingsView(nullptr);
    QCOMPARE(fields.seen.size(), 0);
}

// ---- login ----

void TestTableEditors::loginAcceptsFactoryAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("lower case") << "qjx";
    // The account is taken in all lower or all upper case; mixed case is refused, as
    // loginRefusals() checks.
    QTest::newRow("upper case") << "QJX";
}

void TestTableEditors::loginAcceptsFactoryAccount()
{
    QFETCH(QString, account);
    loginDialog *d = login();
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QString("参数表后台登陆"));
    QVERIFY(d->lineEdit->text().isEmpty()); // nothing offered to a passer-by
    // Listens before the keys are sent, as the signal comes while Return is being handled.
    QSignalSpy spy(d, &loginDialog::emitIsLogin);
    d->show();
    QTest::keyClicks(d->lineEdit, account);
    QTest::keyClicks(d->lineEdit_2, factoryPassword());
    QTest::keyClick(d->lineEdit_2, Qt::Key_Return);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toBool(), true);
    QVERIFY(!d->isVisible());
    // The dialog outlives its closing, so the password must not wait in it for whoever opens it
    // next.
    QVERIFY(d->lineEdit_2->text().isEmpty());
    // The table takes the dialog's signal straight away: by now it has the login action disabled
    // and the logout button shown.
    QVERIFY(table()->loggedIn());
    QVERIFY(!table()->toolAction(MainWindow::ToolAction::Login)->isEnabled());
    QVERIFY(tableControl<QPushButton>(table(), "pushButton_14")->isVisible());
}

void TestTableEditors::loginRefusals_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("passwordAfter");
    QTest::newRow("mixed case account") << "Qjx" << factoryPassword() << "账户或者密码错误，请重新输入！" << "";
    QTest::newRow("wrong password") << "qjx" << "123456" << "账户或者密码错误，请重新输入！" << "";
    QTest::newRow("empty password") << "qjx" << "" << "账户或者密码为空，请重新输入！" << "";
    // With no account given, the password typed so far is kept. A wrong or mixed-case login clears
    // it, so the user types it again.
    QTest::newRow("empty account") << "" << "abc" << "账户或者密码为空，请重新输入！" << "abc";
}

void TestTableEditors::loginRefusals()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    loginDialog *d = login();
    MessageRecorder sink;
    d->setMessageSink(&sink);
    QSignalSpy spy(d, &loginDialog::emitIsLogin);
    d->show();
    d->lineEdit->setText(account);
    d->lineEdit_2->setText(password);
    QFETCH(QString, box);
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    // Comparing the whole list also makes sure that one message came and not two.
    QCOMPARE(sink.texts, QStringList{box});
    QTEST(d->lineEdit_2->text(), "passwordAfter");
    QCOMPARE(d->lineEdit->text(), account);
    QVERIFY(d->isVisible());
    QVERIFY(spy.isEmpty());
    QVERIFY(!table()->loggedIn());
    // The recorder is a local while the dialog lives on until cleanup(), so the dialog must let go
    // of it here.
    d->setMessageSink(nullptr);
}

void TestTableEditors::loginWaitGrowsAfterFailures()
{
    loginDialog *d = login();
    MessageRecorder sink;
    d->setMessageSink(&sink);
    qint64 now = 1000;
    // The dialog reads the time from this variable, in milliseconds, so the waits pass without the
    // test sleeping.
    d->setClock([&now] { return now; });
    QSignalSpy spy(d, &loginDialog::emitIsLogin);
    d->show();
    // Seconds to wait after the first, second and later failures: doubled each time, with the
    // sixth held at 30 where doubling would give 32.
    const int waits[] = {1, 2, 4, 8, 16, 30, 30};
    for (int wait : waits) {
        d->lineEdit->setText("qjx");
        d->lineEdit_2->setText("000000");
        QTest::mouseClick(d->pushButton, Qt::LeftButton);
        QCOMPARE(d->m_waitLabel->text(), QStringLiteral("登录失败，请等待%1秒后再试").arg(wait));
        // Even the right password is not checked before the wait is over.
        sink.clear();
        d->lineEdit_2->setText(factoryPassword());
        // One millisecond short of the end. After a wait of 4 seconds that is 3999 ms, and the 1
        // ms left is shown rounded up to a whole second.
        now += wait * 1000 - 1;
        QTest::mouseClick(d->pushButton, Qt::LeftButton);
        // Neither let in nor told off. Such an attempt does not count as a failure either, or the
        // next round would find its wait doubled once too often.
        QVERIFY(spy.isEmpty());
        QVERIFY(sink.messages.isEmpty());
        QCOMPARE(d->m_waitLabel->text(), QStringLiteral("请等待1秒后再试"));
        // Exactly at the end of the wait the next attempt is checked again.
        now += 1;
    }
    d->lineEdit_2->setText(factoryPassword());
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first().first().toBool(), true);
    d->setMessageSink(nullptr);
    // The clock holds a reference to a local variable, so it is taken away before that goes.
    d->setClock(nullptr);
}

void TestTableEditors::storedCredentialReplacesFactory()
{
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    {
        // In a block of its own because QSettings writes its values out at the latest when it is
        // destroyed, so they are stored before the login looks for them.
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("servo-console"));
        s.setValue("backend/account", "tech");
        s.setValue("backend/salt", salt.toHex());
        // The hash has to come from the same salt and count of rounds as stored beside it, since
        // the login derives it again from those. 1000 rounds keep the test quick.
        s.setValue("backend/hash", logincredential::derive("neu-2026", salt, 1000).toHex());
        s.setValue("backend/iterations", 1000);
    }
    // The shell was started before the account was stored, so this also shows that it counts
    // without a restart.
    loginDialog *d = login();
    MessageRecorder sink;
    d->setMessageSink(&sink);
    qint64 now = 0;
    d->setClock([&now] { return now; });
    QSignalSpy spy(d, &loginDialog::emitIsLogin);
    d->show();
    d->lineEdit->setText("qjx");
    d->lineEdit_2->setText(factoryPassword());
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    // A stored account takes the factory one's place and does not stand beside it.
    QCOMPARE(sink.texts, QStringList{"账户或者密码错误，请重新输入！"});
    // Steps over the one-second wait that the first failure brought.
    now += 1000;
    d->lineEdit->setText("tech");
    d->lineEdit_2->setText("neu-2026");
    QTest::mouseClick(d->pushButton, Qt::LeftButton);
    QCOMPARE(spy.size(), 1);
    d->setMessageSink(nullptr);
    d->setClock(nullptr);
}

void TestTableEditors::noClearPasswordInProgram()
{
    QFile program(QStringLiteral(SUITE_RUN_DIR "/") + Edition::current().programName);
    QVERIFY2(program.open(QIODevice::ReadOnly), qPrintable(program.fileName()));
    const QByteArray bytes = program.readAll();
    // Guards the checks below: an empty or cut-off file would hold no password either, and they
    // would pass without meaning.
    QVERIFY(bytes.size() > 100000);
    const QString password = factoryPassword();
    QVERIFY(!bytes.contains(password.toLatin1()));
    // The same text as UTF-16, the form QString literals have in a program: two bytes a character,
    // hence twice the size.
    QVERIFY(!bytes.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));
    // What the program does hold: the hash of it.
    QVERIFY(bytes.contains(logincredential::factoryCredential().hash) || bytes.contains("d19abab38a405c04"));
}

void TestTableEditors::loginThroughToolBarShowsHiddenCategory()
{
    QTreeView *tree = tableControl<QTreeView>(table(), "m_treeView");
    const int hidden = hiddenCategory(tree);
    QVERIFY(hidden > 0);
    loginDialog *d = login();
    // Queued before the action is triggered, because the dialog runs its own loop and trigger()
    // comes back once it is closed. The timer fires inside that loop and types there.
    QTimer::singleShot(0, d, [d] {
        QTest::keyClicks(d->lineEdit, "qjx");
        QTest::keyClicks(d->lineEdit_2, factoryPassword());
        QTest::keyClick(d->lineEdit_2, Qt::Key_Enter);
    });
    table()->toolAction(MainWindow::ToolAction::Login)->trigger();
    QVERIFY(table()->loggedIn());
    QVERIFY(!tree->isRowHidden(hidden, QModelIndex()));
    QVERIFY(tableControl<QPushButton>(table(), "pushButton_14")->isVisible());
}

void TestTableEditors::abandonedLoginRestartsPolling()
{
    QVERIFY(onHubWithDrive());
    loginDialog *d = login();
    // Escape is queued in the same way, so the dialog is left without a login attempt.
    QTimer::singleShot(0, d, [d] { QTest::keyClick(d->lineEdit_2, Qt::Key_Escape); });
    table()->toolAction(MainWindow::ToolAction::Login)->trigger();
    QVERIFY(!d->isVisible());
    QVERIFY(!table()->loggedIn());
    QVERIFY(table()->toolAction(MainWindow::ToolAction::Login)->isEnabled());
    // The consoles differ here: one takes up polling again after an abandoned login, the other
    // leaves it held.
    QCOMPARE(LinkProbe::pollTimer(table()->link())->isActive(), rows().abandonedLoginPolls);
    table()->link()->holdPolling();
}

void TestTableEditors::logoutAsksAndHidesAgain()
{
    const int hidden = hiddenCategory(tableControl<QTreeView>(table(), "m_treeView"));
    QVERIFY(hidden > 0);
    // Logs in without the dialog, through the slot that takes its answer.
    table()->receiveIslogin(true);
    showCategory(hidden);
    {
        // The block ends this answerer before the next is made, so the two do not compete for the
        // second question.
        BoxCloser no(BoxCloser::FirstButton, QStringLiteral("否"));
        QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_14"), Qt::LeftButton);
        QCOMPARE(no.texts(), QStringList{"确定退出后台操作？"});
    }
    QVERIFY(table()->loggedIn());
    BoxCloser yes(BoxCloser::FirstButton, QStringLiteral("是"));
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_14"), Qt::LeftButton);
    QVERIFY(!table()->loggedIn());
    QVERIFY(tableControl<QTreeView>(table(), "m_treeView")->isRowHidden(hidden, QModelIndex()));
    // The category on show is one the logout hides, so the table has to go back to the first,
    // model and columns included.
    QCOMPARE(table()->currentCategory(), 0);
    QCOMPARE(view()->model(), table()->parameterTable().categoryModel(0));
    QVERIFY(!view()->isColumnHidden(2));
    QVERIFY(view()->isColumnHidden(5));
    QVERIFY(!tableControl<QPushButton>(table(), "pushButton_14")->isVisible());
    QVERIFY(table()->toolAction(MainWindow::ToolAction::Login)->isEnabled());
}

void TestTableEditors::defaultTableButtonOnlyWhenLoggedIn()
{
    QVERIFY(onHubWithDrive());
    QPushButton *button = tableControl<QPushButton>(table(), "pushButton_15");
    QVERIFY(!button->isVisible());
    table()->receiveIslogin(true);
    QVERIFY(button->isVisible());
    // Never while the table is half read: the start-up table stays as it is.
    const QString file = QStringLiteral("file/") + Edition::current().defaultTableFile;
    // Reads the file as it stands before the button is pressed. If it cannot be opened this stays
    // empty, but the later open is checked and fails the test.
    const QByteArray before = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Makes the table differ from the file, so a save that went through would show in the
    // comparison.
    table()->parameterTable().setValueText(rows().int16, "77");
    // Stops the read halfway, with some rows from the drive and others not: the state that must
    // not become the start-up table.
    QVERIFY(peertransfer::readBetweenBlocks(*m_hub, table()));
    {
        BoxCloser answerer(BoxCloser::FirstButton);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(answerer.texts(), QStringList{"当前正在读取参数表,请稍后重试！"});
    }
    QVERIFY(peertransfer::readStopped(*m_hub, table()));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    BoxCloser yes(BoxCloser::FirstButton, QStringLiteral("是"));
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_14"), Qt::LeftButton);
    QVERIFY(!button->isVisible());
}

// ---- notes ----

void TestTableEditors::notesShownSplit()
{
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(rows().int16));
    // Column 8 holds the whole note in the plain layout. The line $$$ parts what ships with the
    // table from what the user added.
    model->item(rowOf(rows().int16), 8)->setText("出厂\n$$$\n自己的");
    // Column 1, not the value cell, so the row is picked without opening an editor.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(rows().int16, 1));
    QCOMPARE(tableControl<QTextEdit>(table(), "textEdit_2")->toPlainText(), QString("出厂"));
    QCOMPARE(tableControl<QTextEdit>(table(), "textEdit_3")->toPlainText(), QString("自己的"));
    // The user's part stays locked until the add button is pressed.
    QVERIFY(!tableControl<QTextEdit>(table(), "textEdit_3")->isEnabled());
    QVERIFY(!tableControl<QPushButton>(table(), "pushButton_9")->isEnabled());
}

void TestTableEditors::notesStored_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("first custom note") << "出厂" << "new" << "出厂\n$$$\nnew";
    QTest::newRow("replaces the custom part") << "出厂\n$$$\n旧" << "new" << "出厂\n$$$\nnew";
    // The first marker line is the border; the same characters inside the user's own text stay as
    // typed.
    QTest::newRow("marker in custom text") << "出厂" << "a$$$b" << "出厂\n$$$\na$$$b";
    QTest::newRow("option lists kept") << "*\n0:关\n1:开" << "note" << "*\n0:关\n1:开\n$$$\nnote";
}

void TestTableEditors::notesStored()
{
    QFETCH(QString, cell);
    QFETCH(QString, typed);
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(rows().int16));
    model->item(rowOf(rows().int16), 8)->setText(cell);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(rows().int16, 1));
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_8"), Qt::LeftButton); // "添加注释"
    QVERIFY(tableControl<QTextEdit>(table(), "textEdit_3")->isEnabled());
    // The box opens with the user's present note in it, so it is emptied first or the typed text
    // would be added to that.
    tableControl<QTextEdit>(table(), "textEdit_3")->clear();
    QTest::keyClicks(tableControl<QTextEdit>(table(), "textEdit_3"), typed);
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_9"), Qt::LeftButton); // "添加完成"
    QTEST(model->item(rowOf(rows().int16), 8)->text(), "stored");
    QVERIFY(!tableControl<QTextEdit>(table(), "textEdit_3")->isEnabled());
    // Stored twice: still one marker, no blank line.
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_8"), Qt::LeftButton);
    // Nothing was typed in between. The stored text must come out the same, or each round would
    // add a marker or a blank line.
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_9"), Qt::LeftButton);
    QTEST(model->item(rowOf(rows().int16), 8)->text(), "stored");
}

void TestTableEditors::emptyNoteAsksFirst()
{
    QStandardItemModel *model = table()->parameterTable().categoryModel(categoryOf(rows().int16));
    model->item(rowOf(rows().int16), 8)->setText("出厂\n$$$\n旧");
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cellCentre(rows().int16, 1));
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_8"), Qt::LeftButton);
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_10"), Qt::LeftButton); // "清空当前文本"
    // The clear button empties the text box alone; the row keeps its note until it is stored.
    QCOMPARE(model->item(rowOf(rows().int16), 8)->text(), QString("出厂\n$$$\n旧"));
    {
        BoxCloser no(BoxCloser::FirstButton, QStringLiteral("否"));
        QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_9"), Qt::LeftButton);
        QCOMPARE(no.texts(), QStringList{"警告！当前输入为空，是否清空该行的自定义注释？"});
    }
    QCOMPARE(model->item(rowOf(rows().int16), 8)->text(), QString("出厂\n$$$\n旧"));
    // After "no" the box stays open, so the user can go on typing.
    QVERIFY(tableControl<QTextEdit>(table(), "textEdit_3")->isEnabled());
    BoxCloser yes(BoxCloser::FirstButton, QStringLiteral("是"));
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_9"), Qt::LeftButton);
    // The marker line stays with nothing behind it, and the shipped part before it is untouched.
    QCOMPARE(model->item(rowOf(rows().int16), 8)->text(), QString("出厂\n$$$\n"));
}

void TestTableEditors::noteStoredIntoItsOwnRow()
{
    QStandardItemModel *first = table()->parameterTable().categoryModel(0);
    QStandardItemModel *third = table()->parameterTable().categoryModel(2);
    const QString firstBefore = first->item(3, 8)->text();
    const QString thirdBefore = third->item(3, 8)->text();
    // Both rows have number 3 in their category. With equal notes, one written to the wrong
    // category could go unnoticed.
    QVERIFY(firstBefore != thirdBefore);
    showCategory(0);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(first->index(3, 1)).center());
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_8"), Qt::LeftButton);
    QTest::keyClicks(tableControl<QTextEdit>(table(), "textEdit_3"), "mine");
    showCategory(2); // another category before storing
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_9"), Qt::LeftButton);
    // The note goes to the row it was begun on. Taking the category on show at storing time would
    // put it into row 3 of category 2.
    QCOMPARE(first->item(3, 8)->text(), firstBefore + "\n$$$\nmine");
    QCOMPARE(third->item(3, 8)->text(), thirdBefore);
}

void TestTableEditors::colourResetRefusedWithDescription()
{
    // Shown by hand, so that the test needs no coloured rows to begin with.
    tableControl<QPushButton>(table(), "pushButton_22")->show();
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    {
        BoxCloser answerer(BoxCloser::FirstButton);
        QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_22"), Qt::LeftButton);
        QCOMPARE(answerer.texts(), QStringList{"当前已选择右下角复选框，请尝试取消选项值复选框后，再重试！"});
    }
    // A refused reset leaves the button there for another try; with the descriptions off again the
    // same click goes through and hides it.
    QVERIFY(tableControl<QPushButton>(table(), "pushButton_22")->isVisible());
    tableControl<QCheckBox>(table(), "checkBox_2")->click();
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_22"), Qt::LeftButton);
    QVERIFY(!tableControl<QPushButton>(table(), "pushButton_22")->isVisible());
}

QTEST_MAIN(TestTableEditors)
#include "tst_tableeditors.moc"
