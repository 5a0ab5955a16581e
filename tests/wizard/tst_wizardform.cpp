// The wizard's form: pages, titles, ranges, initial values, lists, read-only fields, the
// slots bound by name and that no page shows a text cut.

#include "edition.h"
#include "formfonts.h"
#include "wizardmainwindow.h"
#include "ui_wizardmainwindow.h"
#include "ui_wizard1dialog.h"
#include "../textfit/textfit.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QSpinBox>
#include <QtTest>

// Checks the configuration wizard's form against tables of expected names, texts, sizes, ranges
// and defaults. Qt Test calls a test's _data function first, then runs init, the test and cleanup
// for each row, so each row gets a newly built wizard and leaves no values behind. Rows carry
// object names, which the tests look up in the live form. The form comes in two editions, one
// motor or two, and oneMotor() picks the rows and counts that apply. The last test shows the pages
// on screen, measures their texts and saves pictures.
class TestWizardForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void window();
    void pages_data();
    void pages();
    void labels_data();
    void labels();
    void spinBoxes_data();
    void spinBoxes();
    void doubleSpinBoxes();
    void lists_data();
    void lists();
    void confirmationIsReadOnly();
    void readOutsAreReadOnly();
    void valuesClampToRange();
    void slotBindings_data();
    void slotBindings();
    void savedNotice();
    void nothingCut_data();
    void nothingCut();

private:
    // The edition is recognised by address: current() has to return a reference to the very object
    // singleAxis() returns, as a copy with equal contents would count as the two-motor edition.
    static bool oneMotor() { return &Edition::current() == &Edition::singleAxis(); }
    // Owned by the test between init and cleanup. It is null while a _data function runs, so those
    // functions must not use it or child().
    WizardMainWindow *m_wizard = nullptr;
    // Searches the whole tree below the wizard by object name and type. A widget of that name but
    // another type counts as missing: the warning names it and null comes back, which data-driven
    // callers turn into a failure with QVERIFY.
    template <typename T> T *child(const QString &name) const
    {
        T *w = m_wizard->findChild<T *>(name);
        if (!w)
            qWarning("no %s", qPrintable(name));
        return w;
    }
};

void TestWizardForm::init()
{
    // Built without a parent, so nothing else deletes it and cleanup has to.
    m_wizard = new WizardMainWindow(nullptr);
}

void TestWizardForm::cleanup()
{
    // Runs after a failed row too, since a failing QVERIFY or QCOMPARE only returns from the test
    // function. Clearing the pointer keeps the next _data function from seeing a deleted form.
    delete m_wizard;
    m_wizard = nullptr;
}

void TestWizardForm::window()
{
    QCOMPARE(m_wizard->windowTitle(), QString("配置向导"));
    QCOMPARE(m_wizard->objectName(), QString("WizardMainWindow"));
    QCOMPARE(m_wizard->size(), QSize(590, 480));
    // The constructor must not show the window by itself.
    QVERIFY(m_wizard->isHidden());
    QVERIFY(m_wizard->ui->menubar);
    QVERIFY(m_wizard->ui->statusbar);
    // Style sheets are compared as plain text, so a change of spacing alone also fails.
    QCOMPARE(m_wizard->ui->label_47->styleSheet(),
             QString("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);"));
    // Only the start page is shown, at the top left.
    const QList<QGroupBox *> pages = m_wizard->ui->centralwidget->findChildren<QGroupBox *>(
        QString(), Qt::FindDirectChildrenOnly);
    // These totals equal the rows of pages_data: 14 pages in both editions, plus the two run pages
    // of the one-motor form. A new page needs a row there and a new count here.
    QCOMPARE(pages.size(), oneMotor() ? 16 : 14);
    // isHidden() tells whether a page itself was hidden. isVisible() would be false for all of
    // them here, because the window has not been shown yet.
    for (QGroupBox *page : pages)
        QCOMPARE(page->isHidden(), page != m_wizard->ui->groupBox_config);
    QCOMPARE(m_wizard->ui->groupBox_config->pos(), QPoint(10, 10));
    if (oneMotor()) {
        // The trial buttons and the steps' finish buttons never show; two trials stay off too.
        for (const char *name : {"pushButton_58", "pushButton_59", "pushButton_60", "pushButton_64",
                                 "pushButton_10", "pushButton_16", "pushButton_23", "pushButton_40",
                                 "pushButton_74"})
            QVERIFY2(child<QPushButton>(name)->isHidden(), name);
        // Being hidden and being disabled are separate states, so both are checked: 58 and 60 are
        // disabled as well, while 59 is hidden but still enabled.
        QVERIFY(!child<QPushButton>("pushButton_58")->isEnabled());
        QVERIFY(!child<QPushButton>("pushButton_60")->isEnabled());
        QVERIFY(child<QPushButton>("pushButton_59")->isEnabled());
        // One motor: no left or right in any text.
        for (QWidget *w : m_wizard->findChildren<QWidget *>()) {
            // Labels and buttons have a text property, group boxes a title. A missing property
            // reads as an empty string, so one loop can visit widgets of any kind.
            const QString text = w->property("text").toString() + w->property("title").toString();
            // The left sign is barred outright, but the right one only as part of "右电机" (right
            // motor), because shared captions use it for a place on the screen, as in label_56
            // "请在右方选择" or label_17 "监视器右侧".
            QVERIFY2(!text.contains("左") && !text.contains("右电机"), qPrintable(w->objectName() + text));
        }
    }
    QVERIFY(m_wizard->m_wizard1Dialog->isHidden());
    QVERIFY(m_wizard->m_wizardTestDialog->isHidden());
    QCOMPARE(m_wizard->m_workModeTexts.value("2"), QString("2: 电流环"));
    QCOMPARE(m_wizard->m_positionSourceTexts.value("1"), QString("1: 方向+脉冲(增量式位置环)"));
    // Code 3 must have no text. This agrees with the "sources" row of lists_data, whose entries
    // carry only the codes 1 and 4.
    QCOMPARE(m_wizard->m_currentSourceTexts.value("3"), QString());
}

void TestWizardForm::pages_data()
{
    // The column names and types must match the QFETCH lines in pages(), which look them up by
    // name at run time.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("buttons"); // navigation, left to right
    const QSize s(580, 350);
    // The start page's button is listed, but pages() does not compare it: for this page it
    // requires the bottom strip to be empty.
    QTest::newRow("start") << "groupBox_config" << "开启配置向导" << s << QStringList{"开启"};
    QTest::newRow("1") << "groupBox" << "步骤一  电机参数与驱动器匹配" << s << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("2") << "groupBox_2" << "步骤二  设置电流相关参数" << s << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("3") << "groupBox_3" << "步骤三  设置速度相关参数" << s << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("4") << "groupBox_4" << "步骤四  执行测试电流环工作模式" << s
                       << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("5") << "groupBox_5" << "步骤五  执行电角度对零工作模式" << s
                       << QStringList{"上一步", "下一步", "取消"};
    // One pixel wider than the other steps. nothingCut() widens its allowed area by the same
    // pixel.
    QTest::newRow("6") << "groupBox_7" << "步骤六  “速度环”模式试运行" << QSize(581, 350)
                       << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("7") << "groupBox_16" << "步骤七  选择工作模式" << s << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("app") << "groupBox_12" << "配置驱动器应用参数" << s
                         << QStringList{"完成", "上一步", "下一步", "取消"};
    QTest::newRow("current") << "groupBox_13" << "“电流环”参数配置" << s << QStringList{"完成", "取消"};
    QTest::newRow("speed") << "groupBox_14" << "“速度环”参数配置" << s << QStringList{"完成", "取消"};
    QTest::newRow("position") << "groupBox_15" << "“位置环”参数配置" << s << QStringList{"完成", "取消"};
    if (oneMotor()) {
        // Reached only through the application page's trial buttons, which never show.
        QTest::newRow("current run") << "groupBox_6" << "执行电流环工作模式" << s
                                     << QStringList{"完成", "上一步", "下一步", "取消"};
        QTest::newRow("position run") << "groupBox_8" << "执行位置环工作模式" << s
                                      << QStringList{"完成", "上一步", "下一步", "取消"};
    }
    // The only wide page. nothingCut() docks the monitor differently for it and expects a wider
    // window.
    QTest::newRow("confirm") << "groupBox_9" << "参数确认" << QSize(870, 350) << QStringList{"上一步", "下一步", "取消"};
    QTest::newRow("save") << "groupBox_10" << "保存参数到外部存储器" << s << QStringList{"上一步", "关闭向导"};
}

void TestWizardForm::pages()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(QStringList, buttons);
    auto *page = child<QGroupBox>(name);
    // Stops the row before the null pointer from child() is used.
    QVERIFY(page);
    QCOMPARE(page->title(), title);
    QCOMPARE(page->size(), size);
    // Being a direct child of the central widget is what lets window() count the pages and
    // nothingCut() compare their geometry with that widget's rectangle.
    QCOMPARE(page->parentWidget(), m_wizard->ui->centralwidget);
    // The navigation buttons stand on the bottom edge, in this order from the left.
    QList<QPushButton *> bottom;
    // A button belongs to the navigation if its lower edge lies within the last 45 pixels. On a
    // page 350 high that means bottom() above 305, so a button at y 310 with height 30 ends at 339
    // and counts, while one at y 270 ends at 299 and does not. Hidden buttons are left out, so the
    // finish buttons that the one-motor form hides must not appear in the rows.
    for (QPushButton *b : page->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (b->geometry().bottom() > size.height() - 45 && !b->isHidden())
            bottom << b;
    // findChildren() does not return widgets by their place on screen, so they are sorted by x to
    // compare the order a user sees.
    std::sort(bottom.begin(), bottom.end(), [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList texts;
    for (QPushButton *b : bottom)
        texts << b->text();
    if (name == "groupBox_config")
        QVERIFY(texts.isEmpty());
    else
        QCOMPARE(texts, buttons);
}

namespace {

// A wizard label by object name, and its text as the form shows it.
struct Caption
{
    // Used both as the object name to look up and as the name of the test row, so a failure points
    // at the label directly.
    const char *name;
    // UTF-8 text with its line breaks. The breaks are part of the comparison, so wrapping a
    // caption differently on the form needs the same change here.
    const char *text;
};

// The captions both wizards show word for word.
const Caption kSharedCaptions[] = {
    {"label_4", "额定电流值(单位：安培)"},
    {"label_5", "最大电流输出(单位：安培)"},
    {"label_6", "额定转速(单位：转/分)"},
    {"label_7", "请根据电机的实际参数和驱动器\n的型号来设置电流参数"},
    {"label_8", "最大转速(单位：转/分)"},
    {"label_9", "请填写电机的额定转速和最大转速"},
    {"label_10", "计算过载最大电流(单位：安培)"},
    {"label_11", "编码器线数"},
    {"label_12", "编码器类型"},
    {"label_13", "电机极对数"},
    {"label_15", "额定电流值(单位：安培)"},
    {"label_16", "输入测试电流环设定的电流(单位：安培)"},
    {"label_17", "1、检测电机动力线是否接正确，转速是否为正转\n2、查看当前转速的波动幅度\n3、请查看当前电流与给定电流之差的波动幅度\n4、如果当前故障码不为0，查看监视器右侧具体\n  故障"},
    {"label_23", "1、检测电机动力线是否接正确\n2、查看当前电流与额定电流之差的波动幅度\n3、如果当前故障码不为0，查看监视器右侧具\n  体故障\n4、新电机必须执行电角度对零后才能执行之后\n  步骤的工作模式"},
    {"label_26", "将当前配置的参数保存到外部存储器，再次重上电后仍然有效"},
    {"label_28", "1、查看当前转速的波动幅度\n2、如果当前故障码不为0，查看监视器右侧具体故障"},
    {"label_42", "以下参数不能修改，如果不正确，请返回修改。"},
    {"label_43", "计算过载最大电流(单位：安培)"},
    {"label_44", "最大电流输出(单位：安培)"},
    {"label_45", "额定转速(单位：转/分)"},
    {"label_46", "最大转速(单位：转/分)"},
    {"label_47", "当前工作模式"},
    {"label_48", "电流给定选择"},
    {"label_49", "电流给定选择"},
    {"label_50", "3、进入此窗口，会改变“速度给定选择”、“速度\n  设定值”，以及“工作模式”参数。"},
    {"label_51", "工作模式"},
    {"label_52", "速度给定选择"},
    {"label_53", "速度给定选择"},
    {"label_54", "位置给定选择"},
    {"label_55", "位置给定选择"},
    {"label_56", "请在右方选择需要应用的工作模式"},
    {"label_57", "配置应用于不同工作模式的相关参数"},
    {"label_61", "旋变极对数"},
    {"label_63", "过载时间(单位：s)"},
    {"label_64", "建议额定电流值为驱动器额定电流和电机\n额定电流两者小的一个值。"},
    {"label_65", "最大电流输出值是根据驱动器的最大输出\n电流能力和电机所能承受的足最大电流来\n取值，不能配置超过驱动器和电机的最大\n电流值。"},
    {"label_66", "计算过载最大电流的含义为驱动器选择一\n个合适的电流值来判断驱动器当前是否过\n载，通常这个值与最大电流输出值相同。"},
    {"label_67", "过载时间的含义为允许驱动器输出电流超\n过“计算过载最大电流”值的时间，超过\n该时间，驱动器报过超载故障。"},
    {"label_68", "额定转速填写需参考电机数据手册的额定\n转速。"},
    {"label_69", "最高转速含义为限制电机输出的最大转速"},
    {"label_70", "旋变相位补偿"},
    {"label_71", "旋变相位"},
    {"label_72", "速度环控制减速度"},
    {"label_73", "速度环控制加速度"},
    {"label_74", "电子齿轮分母"},
    {"label_75", "电子齿轮分子0"},
    {"label_76", "位置到达误差范围"},
    {"label_77", "速度环控制减速度"},
    {"label_78", "速度环控制加速度"},
    {"label_79", "电子齿轮分母"},
    {"label_80", "电子齿轮分子0"},
    {"label_81", "位置到达误差范围"},
};

// The one-motor wizard's own captions.
const Caption kOneMotorCaptions[] = {
    {"label_18", "当前电流(单位：安培)"},
    {"label_19", "输入电流环设定的电流(单位：安培)"},
    {"label_20", "速度给定(单位：转/分)："},
    {"label_21", "当前速度(单位：转/分)"},
    {"label_22", "当前速度(单位：转/分)"},
    {"label_24", "当前电流(单位：安培)"},
    {"label_25", "1、电流环模式为全速运转\n2、电流环模式的最高速度设置在“最高转速限制”\n3、在此模式下，如果转速达不到最高转速，请将\n  设定电流调大"},
    {"label_27", "当前电流(单位：安培)"},
    {"label_29", "当前电流(单位：安培)"},
    {"label_30", "1、下方位置给定为绝对位置给定\n2、下方速度给定为此模式下的最大转速\n3、如果当前故障码不为0，查看监视器右侧具体\n  故障"},
    {"label_31", "当前电流(单位：安培)"},
    {"label_32", "当前故障码"},
    {"label_33", "当前速度(单位：转/分)"},
    {"label_34", "当前位置值(单位：脉冲个数)"},
    {"label_35", "速度给定(单位：转/分)"},
    {"label_36", "位置给定(单位：脉冲个数)"},
    {"label_37", "当前故障码"},
    {"label_38", "当前故障码"},
    {"label_39", "当前速度(单位：转/分)"},
    {"label_40", "当前故障码"},
    {"label_41", "当前故障码"},
};

// The two-motor wizard's own captions.
const Caption kTwoMotorCaptions[] = {
    {"label", "编码器类型"},
    {"label_14", "1、请将电机动力线和反馈线接到驱动器相对应的接口\n2、确保“监视器”右下方的故障码为0\n3、如果当前处于开使能状态，在点击“开启”后，将会立即停止电机使能\n4、把参数表右下角的“显示-设定说明”的勾取消掉\n5、请读取参数表更新参数，确保当前参数表的参数是驱动器最新的内部参数\n6、开启后，请在其他窗口改写参数"},
    {"label_18", "当前左电机电流(单位：安培)"},
    {"label_20", "左电机速度给定(单位：转/分)："},
    {"label_21", "当前左电机速度(单位：转/分)"},
    {"label_22", "当前左电机速度(单位：转/分)"},
    {"label_24", "当前左电机电流(单位：安培)"},
    {"label_29", "当前左电机电流(单位：安培)"},
    {"label_32", "当前左电机故障码"},
    {"label_37", "当前左电机故障码"},
    {"label_40", "当前左电机故障码"},
    {"label_58", "电机类型"},
    {"label_82", "左电机电流给定"},
    {"label_83", "右电机电流给定"},
    {"label_90", "当前右电机故障码"},
    {"label_91", "当前右电机故障码"},
    {"label_92", "当前右电机故障码"},
    {"label_93", "当前右电机电流(单位：安培)"},
    {"label_94", "当前右电机电流(单位：安培)"},
    {"label_95", "当前右电机速度(单位：转/分)"},
    {"label_96", "当前右电机速度(单位：转/分)"},
    {"label_97", "当前右电机电流(单位：安培)"},
};

} // namespace

void TestWizardForm::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const auto add = [](const Caption &c) {
        // Object names are plain ASCII, so Latin-1 is enough for them, but the captions are
        // Chinese and would turn to garbage if not decoded as UTF-8.
        QTest::newRow(c.name) << QString::fromLatin1(c.name) << QString::fromUtf8(c.text);
    };
    for (const Caption &c : kSharedCaptions)
        add(c);
    // Several names, such as label_18 and label_20, occur in both lists with different texts.
    // Adding both lists would give rows that contradict each other, so just one is used.
    if (oneMotor()) {
        for (const Caption &c : kOneMotorCaptions)
            add(c);
    } else {
        for (const Caption &c : kTwoMotorCaptions)
            add(c);
    }
}

// Every caption, unit and instruction as the technician reads it on the wizard's pages.
void TestWizardForm::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    const auto *label = child<QLabel>(name);
    // A label dropped from the form fails here, so a table entry cannot go stale unnoticed.
    QVERIFY(label);
    QCOMPARE(label->text(), text);
}

void TestWizardForm::spinBoxes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    struct Group {
        // Object names separated by single spaces, all sharing the same range and default. A
        // doubled space would produce an empty name and a failing row.
        const char *names;
        // Lowest, highest and initial value. The initial value has to lie within the range,
        // because a spin box clamps what it is given. An int is wide enough even for spinBox_11,
        // which runs to 2147483647 both ways.
        int lo, hi, v;
    };
    // The motor's fields, the speed-loop trial and the loop and confirmation pages.
    const QVector<Group> everyForm = {
        {"spinBox spinBox_3", 0, 10000000, 2500},
        {"spinBox_2 spinBox_14 spinBox_6 spinBox_20", 0, 1000, 5},
        {"spinBox_16 spinBox_18", -30000, 30000, 0},
        {"spinBox_15 spinBox_19", 0, 5000, 0},
        {"spinBox_17 spinBox_5 spinBox_4 spinBox_8 spinBox_7", 0, 30000, 0},
        {"spinBox_9", -30000, 30000, 0},
        {"spinBox_26 spinBox_27 spinBox_21 spinBox_22", 0, 300000000, 0},
        {"spinBox_29 spinBox_28 spinBox_23 spinBox_24", 1, 30000, 1},
        {"spinBox_30 spinBox_25", 1, 3000000, 1},
    };
    // The two-motor form's right motor.
    const QVector<Group> rightMotor = {
        {"spinBox_13 spinBox_38", 0, 10000000, 2500},
        {"spinBox_32 spinBox_31 spinBox_36 spinBox_39", 0, 1000, 5},
        {"spinBox_33 spinBox_37", -30000, 30000, 0},
        {"spinBox_34 spinBox_35", 0, 5000, 0},
        {"spinBox_12", -30000, 30000, 0},
    };
    // The one-motor form's position-loop run.
    const QVector<Group> runPages = {
        {"spinBox_10", -30000, 30000, 0},
        {"spinBox_11", -2147483647, 2147483647, 0},
    };
    // Each name becomes a row of its own: "spinBox spinBox_3" gives two rows, both 0 to 10000000
    // with 2500. The shared groups make 26 rows, to which the run pages add 2 and the right motor
    // 11, giving the 28 and 37 spin boxes that doubleSpinBoxes() counts.
    for (const Group &g : everyForm + (oneMotor() ? runPages : rightMotor))
        for (const QString &n : QString(g.names).split(' '))
            QTest::newRow(qPrintable(n)) << n << g.lo << g.hi << g.v;
}

void TestWizardForm::spinBoxes()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    auto *box = child<QSpinBox>(name);
    QVERIFY(box);
    QCOMPARE(box->minimum(), minimum);
    QCOMPARE(box->maximum(), maximum);
    QCOMPARE(box->value(), value);
    QCOMPARE(box->singleStep(), 1);
    QCOMPARE(box->alignment(), Qt::AlignCenter);
    // A unit shown inside the field would fail here; the units stand in the captions instead.
    QVERIFY(box->prefix().isEmpty() && box->suffix().isEmpty());
}

void TestWizardForm::doubleSpinBoxes()
{
    // All of these boxes share one set-up, so they are found by type rather than listed by name,
    // and a new one is checked without a table entry.
    const QList<QDoubleSpinBox *> boxes = m_wizard->findChildren<QDoubleSpinBox *>();
    QCOMPARE(boxes.size(), 8); // the one-motor form has the current-loop run page's in place of the right motor's
    for (QDoubleSpinBox *box : boxes) {
        // QCOMPARE on doubles allows a tolerance relative to the values, so against 0.0 only an
        // exact zero passes, while 0.1 below may differ by rounding.
        QCOMPARE(box->minimum(), 0.0);
        QCOMPARE(box->maximum(), 10000.0);
        QCOMPARE(box->decimals(), 1);
        QCOMPARE(box->singleStep(), 0.1);
        QCOMPARE(box->value(), 0.0);
        QCOMPARE(box->alignment(), Qt::AlignCenter);
    }
    // Guards the table in spinBoxes_data: a spin box added to the form but not to the table shows
    // up as a wrong count.
    QCOMPARE(m_wizard->findChildren<QSpinBox *>().size(), oneMotor() ? 28 : 37);
}

void TestWizardForm::lists_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    // For 0 to 9 the code in front of the text equals the index. The code then goes on as a
    // letter, so "A" stands at index 10.
    const QStringList encoder{"0: 霍尔",     "1: ABZUVW编码器", "2: ABZ编码器",    "3: 旋变编码器",
                              "4: 模似量0",  "5: 模似量1",      "6: 模似量2",      "7: 模似量3",
                              "8: 绝对值编码器", "9: AB+UVW编码器", "A: SSI编码器"};
    QTest::newRow("encoder") << "comboBox comboBox_4" << encoder << "0: 霍尔";
    QTest::newRow("motor") << "comboBox_2 comboBox_3" << QStringList{"0: 永磁同步电机", "1: 直流电机"}
                           << "0: 永磁同步电机";
    // The empty first entry means nothing is chosen yet, and it shifts the rest: "0: 位置环" is at
    // index 1. The index is therefore not the code in these lists.
    QTest::newRow("work mode") << "comboBox_5 comboBox_8" << QStringList{"", "0: 位置环", "1: 速度环", "2: 电流环"}
                               << "";
    // The codes also have a gap here: "4: 上位机给定" sits at index 2. Reordering or filling in entries
    // would change which text an index gives.
    QTest::newRow("sources") << "comboBox_6 comboBox_7 comboBox_9 comboBox_11"
                             << QStringList{"", "1: 外部模拟给定", "4: 上位机给定"} << "";
    QTest::newRow("position") << "comboBox_10 comboBox_12"
                              << QStringList{"", "1: 方向+脉冲(增量式位置环)", "2: 上位机(绝对位置环)给定"} << "";
}

void TestWizardForm::lists()
{
    QFETCH(QString, names);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    // A row covers several boxes, and a failed check returns at once, so boxes named after the
    // failing one are not checked in that run.
    for (const QString &name : names.split(' ')) {
        auto *box = child<QComboBox>(name);
        QVERIFY(box);
        QStringList got;
        for (int i = 0; i < box->count(); ++i)
            got << box->itemText(i);
        // Comparing whole lists catches a missing, extra or reordered entry as well as a changed
        // text.
        QCOMPARE(got, items);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(box->currentText(), current);
    }
    QCOMPARE(m_wizard->ui->comboBox->itemText(10), QString("A: SSI编码器"));
}

void TestWizardForm::confirmationIsReadOnly()
{
    const QString style = "background-color:rgb(255, 224, 153);";
    QGroupBox *page = m_wizard->ui->groupBox_9;
    // The common base class collects whole-number and decimal fields in one search.
    const QList<QAbstractSpinBox *> fields = page->findChildren<QAbstractSpinBox *>();
    QCOMPARE(fields.size(), oneMotor() ? 15 : 20);
    for (QAbstractSpinBox *f : fields) {
        QVERIFY2(f->isReadOnly(), qPrintable(f->objectName()));
        QCOMPARE(f->styleSheet(), style);
    }
    const QList<QComboBox *> combos = page->findChildren<QComboBox *>();
    QCOMPARE(combos.size(), 6);
    for (QComboBox *c : combos) {
        // A combo box that is not editable has no read-only state, so these are locked by being
        // disabled, whereas the spin boxes stay enabled and read-only.
        QVERIFY(!c->isEnabled());
        QCOMPARE(c->styleSheet(), style);
    }
    // Typing into a read-only field changes nothing.
    m_wizard->show();
    // Showing the window is not enough, because pages other than the start page are hidden
    // themselves and must be shown before their fields can take focus.
    m_wizard->ui->groupBox_9->show();
    // Read-only stops the user, not the program, so setValue() still works. 1200 lies inside this
    // field's range of 0 to 30000 and is stored unchanged.
    m_wizard->ui->spinBox_8->setValue(1200);
    m_wizard->ui->spinBox_8->setFocus();
    QTest::keyClicks(m_wizard->ui->spinBox_8, "77");
    QCOMPARE(m_wizard->ui->spinBox_8->value(), 1200);
    // No other page holds a read-only field or a disabled one.
    for (QSpinBox *box : m_wizard->ui->groupBox->findChildren<QSpinBox *>())
        QVERIFY(!box->isReadOnly() && box->isEnabled());
}

void TestWizardForm::readOutsAreReadOnly()
{
    // Each spin box holds a line edit of its own, which Qt names "qt_spinbox_lineedit". The
    // anchored pattern keeps those out, so only the form's own fields are counted and checked.
    const QList<QLineEdit *> edits = m_wizard->findChildren<QLineEdit *>(QRegularExpression("^lineEdit"));
    QCOMPARE(edits.size(), oneMotor() ? 15 : 16);
    for (QLineEdit *e : edits) {
        QVERIFY(e->isReadOnly());
        QVERIFY(e->text().isEmpty());
        QCOMPARE(e->alignment(), Qt::AlignCenter);
        QCOMPARE(e->styleSheet(), QString("background-color:rgb(255, 224, 153);"));
    }
}

void TestWizardForm::valuesClampToRange()
{
    // setValue() does not reject a value outside the range but moves it to the nearest limit: with
    // 0 to 10000000, 20000000 becomes 10000000 and -5 becomes 0.
    m_wizard->ui->spinBox->setValue(20000000);
    QCOMPARE(m_wizard->ui->spinBox->value(), 10000000);
    m_wizard->ui->spinBox->setValue(-5);
    QCOMPARE(m_wizard->ui->spinBox->value(), 0);
    m_wizard->ui->doubleSpinBox_6->setValue(12345.6);
    QCOMPARE(m_wizard->ui->doubleSpinBox_6->value(), 10000.0);
    // One decimal place is kept and the value is rounded, not cut off, so 2.56 shows as 2.6.
    m_wizard->ui->doubleSpinBox_6->setValue(2.56);
    QCOMPARE(m_wizard->ui->doubleSpinBox_6->text(), QString("2.6"));
}

void TestWizardForm::slotBindings_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("signal");
    // True when changing the field must make isChanged() report it.
    QTest::addColumn<bool>("flagged");
    // True when the wizard must have a slot named on_<widget>_<signal>. False rows only require
    // that the widget has the signal and, if flagged, that the change is noticed.
    QTest::addColumn<bool>("byName");
    const struct {
        // Space-separated names again. The signal's argument type matters because it becomes part
        // of the slot name that slotBindings() looks for.
        const char *names;
        const char *signal;
        bool flagged;
    } bindings[] = {
        {"spinBox spinBox_2", "valueChanged(int)", true},
        {"spinBox_14 spinBox_15 spinBox_16 spinBox_17 "
         "spinBox_5 spinBox_4 spinBox_9 spinBox_26 spinBox_29 spinBox_28 spinBox_30",
         "valueChanged(QString)", true},
        {"doubleSpinBox_6 doubleSpinBox_3 doubleSpinBox_4 doubleSpinBox_7", "valueChanged(double)", true},
        {"spinBox_27", "editingFinished()", true},
        {"comboBox comboBox_2", "currentIndexChanged(int)", true},
        {"comboBox_7 comboBox_8 comboBox_11 comboBox_12", "currentTextChanged(QString)", true},
    };
    // The signal is part of the row name, so a failure shows which binding broke.
    for (const auto &b : bindings)
        for (const QString &n : QString(b.names).split(' '))
            QTest::newRow(qPrintable(n + " " + b.signal)) << n << QString(b.signal) << b.flagged << true;
    // The right motor's fields of the two-motor form: connected beside that form, not by name.
    if (!oneMotor())
        for (const QString &n : QString("spinBox_13 spinBox_31 spinBox_32 spinBox_33 spinBox_34 spinBox_12 "
                                        "doubleSpinBox_11").split(' '))
            QTest::newRow(qPrintable(n + " textChanged")) << n << "textChanged(QString)" << true << false;
    // The one-motor form's run pages and their trial buttons: connected beside that form.
    if (oneMotor()) {
        QTest::newRow("doubleSpinBox_8 valueChanged") << "doubleSpinBox_8" << "valueChanged(double)" << true << false;
        for (const QString n : {"spinBox_10", "spinBox_11"})
            QTest::newRow(qPrintable(n + " textChanged")) << n << "textChanged(QString)" << true << false;
    }
    // These buttons must have no by-name requirement. Names that an edition lacks do no harm,
    // because the rows come from the buttons found on the form.
    const QStringList ownConnections = {"pushButton_27", "pushButton_29", "pushButton_75", "pushButton_76",
                                        "pushButton_77", "pushButton_58", "pushButton_60", "pushButton_31",
                                        "pushButton_32", "pushButton_33", "pushButton_34", "pushButton_35",
                                        "pushButton_36", "pushButton_43", "pushButton_44", "pushButton_45",
                                        "pushButton_46", "pushButton_47", "pushButton_50", "pushButton_51"};
    // Hidden buttons with nothing behind them.
    const QStringList unbound = {"pushButton_59", "pushButton_64", "pushButton_74", "pushButton_10",
                                 "pushButton_16", "pushButton_23", "pushButton_40"};
    // m_wizard does not exist yet at this point, so a temporary form supplies the button names. It
    // lives only while the rows are built, and the rows keep strings, not pointers.
    WizardMainWindow form(nullptr);
    // Taking the buttons from the form means a new button is tested by default: it needs a by-name
    // slot unless it is entered in one of the two lists above.
    for (QPushButton *button : form.ui->centralwidget->findChildren<QPushButton *>()) {
        if (unbound.contains(button->objectName()))
            continue;
        QTest::newRow(qPrintable(button->objectName())) << button->objectName() << "clicked()" << false
                                                         << !ownConnections.contains(button->objectName());
    }
}

// Every slot is bound by name to its widget's signal with exactly this signature, and the
// change-flag slots set the field's flag.
void TestWizardForm::slotBindings()
{
    QFETCH(QString, widget);
    QFETCH(QString, signal);
    QFETCH(bool, flagged);
    QFETCH(bool, byName);
    QObject *w = m_wizard->findChild<QObject *>(widget);
    QVERIFY(w);
    // The signal is looked up by its full signature, so a different argument type counts as
    // missing.
    QVERIFY(w->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(qPrintable(signal))) >= 0);
    if (byName) {
        // Builds the name that Qt's automatic connection expects: "spinBox" with
        // "valueChanged(int)" gives "on_spinBox_valueChanged(int)". Renaming a widget or a slot
        // alone breaks this match, which the compiler would not notice.
        const QByteArray slot = QMetaObject::normalizedSignature(
            qPrintable(QStringLiteral("on_%1_%2").arg(widget, signal)));
        QVERIFY2(m_wizard->metaObject()->indexOfSlot(slot) >= 0, slot.constData());
        // "2" and "1" are the prefixes that the SIGNAL and SLOT macros put before a signature;
        // they are written out because the names are known only at run time. connect() gives an
        // invalid connection, read as false, if the arguments do not fit.
        QVERIFY(QObject::connect(w, qPrintable("2" + signal), m_wizard, qPrintable("1" + QString(slot))));
    }
    // Button rows end here, so no button is actually clicked and none of the actions behind them
    // start.
    if (!flagged)
        return;
    // A new form must start with the flag clear, otherwise the final check would prove nothing.
    QVERIFY(!m_wizard->isChanged(w));
    // Setting a value that is already there emits nothing, so each kind of field gets a really
    // different one: spinBox goes from 2500 to 2501, a combo box from index 0 to 1.
    // editingFinished is emitted by hand because setValue() does not cause it.
    if (auto *s = qobject_cast<QSpinBox *>(w))
        signal.startsWith("editing") ? emit s->editingFinished() : s->setValue(s->value() + 1);
    else if (auto *d = qobject_cast<QDoubleSpinBox *>(w))
        d->setValue(d->value() + 1.0);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setCurrentIndex(1);
    QVERIFY(m_wizard->isChanged(w));
}

void TestWizardForm::savedNotice()
{
    Wizard1Dialog *notice = m_wizard->m_wizard1Dialog;
    QCOMPARE(notice->windowTitle(), QString("提示"));
    QCOMPARE(notice->size(), QSize(342, 189));
    QCOMPARE(notice->ui->label->text(), QString("保存成功！已配置的参数重上后仍然有效。"));
    QCOMPARE(notice->ui->pushButton->text(), QString("确定"));
    QCOMPARE(notice->ui->pushButton->font().pointSize(), 12);
    // With 2 as its argument this call brings up the saved notice, which the checks below rely on.
    m_wizard->dockWizardMonitor(2);
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->isModal());
    // The button has to hide the dialog and not delete it, as the pointer is used again right
    // after the click.
    QTest::mouseClick(notice->ui->pushButton, Qt::LeftButton);
    QVERIFY(notice->isHidden());
}

void TestWizardForm::nothingCut_data()
{
    QTest::addColumn<QString>("page");
    // A form of its own for the page names, as in slotBindings_data. Each page of the current
    // edition becomes a row without being listed.
    WizardMainWindow form(nullptr);
    for (QGroupBox *page :
         form.ui->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        QTest::newRow(qPrintable(page->objectName())) << page->objectName();
}

void TestWizardForm::nothingCut()
{
    QFETCH(QString, page);
    auto *shown = child<QGroupBox>(page);
    // Hide first, then show: in the start page's own row both calls hit the same widget, and the
    // other order would leave it hidden.
    m_wizard->ui->groupBox_config->hide();
    shown->show();
    // The confirmation page is 870 wide and is moved to x 10 below, so it needs 880 pixels. The
    // wider layout gives the window 895 or 910.
    m_wizard->dockWizardMonitor(page == "groupBox_9" ? 1 : 0);
    if (page == "groupBox_9")
        QCOMPARE(m_wizard->width(), oneMotor() ? 895 : 910);
    m_wizard->show();
    // Texts are measured only once the window is really on screen, when sizes and fonts have taken
    // effect.
    QVERIFY(QTest::qWaitForWindowExposed(m_wizard));
    // Any item of a box can be the one it shows.
    const QStringList cut = textfit::cutTexts(m_wizard) + textfit::cutComboItems(m_wizard);
    // A failure returns here, before the picture is saved, and prints each cut text on its own
    // line.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    // Each page fits the window of its layout, below the menu bar (step 6 is one pixel wider).
    const QRect room = m_wizard->ui->centralwidget->rect().adjusted(0, 0, 1, 0);
    // Placed where window() expects the start page. In a central widget 590 wide the last pixel
    // column is 589; step 6 starts at 10 and is 581 wide, so it ends at 590 and fits only through
    // the extra pixel added above.
    shown->move(10, 10);
    QVERIFY(room.contains(shown->geometry()));
    const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
    // Creates the folder if needed and does nothing if it already exists.
    QDir().mkpath(dir);
    // Named after the page, so a later run replaces the picture. The result of save() is not
    // checked: the pictures are for looking at and do not decide the test.
    m_wizard->grab().save(dir + QLatin1Char('/') + page + QStringLiteral(".png"));
    // The casts give both pointers one common type, which a braced list in a range loop needs.
    for (QWidget *dialog : {static_cast<QWidget *>(m_wizard->m_wizard1Dialog),
                            static_cast<QWidget *>(m_wizard->m_wizardTestDialog)}) {
        dialog->show();
        const QStringList cutInDialog = textfit::cutTexts(dialog);
        QVERIFY2(cutInDialog.isEmpty(), qPrintable(cutInDialog.join('\n')));
        // Hidden again so that the dialogs are on screen one at a time.
        dialog->hide();
    }
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included
// below. Qt Test finds the test functions through it, as private slots.
TEXTFIT_MAIN(TestWizardForm)
#include "tst_wizardform.moc"
