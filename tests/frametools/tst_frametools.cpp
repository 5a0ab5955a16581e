/*
 * Tests the ASCII and the RTU frame generator purely through their widgets, with the finished
 * frame taken from lineEdit_4. Widgets are found by object name, so a renamed widget breaks the
 * tests even if the window looks the same. Each frame case builds its own window and so starts
 * from the initial texts: address 01, register 1000, read count 1, data 10 and write count 2. The
 * rows of both frame tables go through one shared run(), which compares the output character by
 * character, line ends and trailing blanks included.
 */
#include "mainwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Drives both tools as a user does: retype fields, click a button, read the output field.
class TstFrameTools : public QObject
{
    Q_OBJECT

private slots:
    void asciiWindow();
    void rtuWindow();
    void asciiFrames_data();
    void asciiFrames();
    void rtuFrames_data();
    void rtuFrames();
    void addressTakenOnEveryPress();
    void unusedFieldsHaveNoEffect_data();
    void unusedFieldsHaveNoEffect();
    void rtuButtonsFourAndFiveAreInert();

private:
    // These two are not slots, because Qt Test would otherwise run them as tests of their own.
    static void addColumns();
    static void run(MainWindow::Kind kind);
};

// The name must be the object name set by the window. The assertion stops a debug build at a wrong
// name, before a null pointer is used.
static QLineEdit *edit(QWidget &w, const char *name)
{
    auto *e = w.findChild<QLineEdit *>(name);
    Q_ASSERT(e);
    return e;
}

static QPushButton *button(QWidget &w, const QString &name)
{
    auto *b = w.findChild<QPushButton *>(name);
    Q_ASSERT(b);
    return b;
}

// Deleting the selection first matters for an empty text: keyClicks then types nothing, and the
// old text would remain. The final comparison catches a field that refuses or alters a character.
// If it fails, it leaves only this helper; the calling test goes on but is marked as failed.
static void retype(QLineEdit *e, const QString &text)
{
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
    QCOMPARE(e->text(), text);
}

static QString press(MainWindow &w, const QString &buttonName)
{
    QTest::mouseClick(button(w, buttonName), Qt::LeftButton);
    return edit(w, "lineEdit_4")->text();
}

void TstFrameTools::asciiWindow()
{
    MainWindow w(MainWindow::Kind::Ascii);
    // A child of a window that is not shown reports isVisible() as false, so the button checks
    // below depend on this call.
    w.show();
    QCOMPARE(w.windowTitle(), QString("485指令生成"));
    QCOMPARE(w.size(), QSize(413, 337));
    QVERIFY(edit(w, "lineEdit_4")->isReadOnly());
    QCOMPARE(edit(w, "lineEdit_4")->text(), QString());
    const QList<QPair<const char *, QString>> texts = {
        {"label", "485地址H"}, {"label_2", "参数地址H"}, {"label_3", "读取个数D"},
        {"label_4", "写的数据H"}, {"label_5", "指令："}, {"label_6", "写的个数（D）"}};
    for (const auto &t : texts)
        QCOMPARE(w.findChild<QLabel *>(t.first)->text(), t.second);
    const QList<QPair<const char *, QString>> fields = {{"lineEdit", "01"}, {"lineEdit_2", "1000"},
                                                        {"lineEdit_3", "1"}, {"lineEdit_5", "10"},
                                                        {"lineEdit_6", "2"}};
    for (const auto &f : fields)
        QCOMPARE(edit(w, f.first)->text(), f.second);
    const QStringList captions = {"获取读取03指令", "获取写06指令", "获取写10指令", "获取读取01指令",
                                  "获取读取02指令"};
    const QStringList names = {"pushButton", "pushButton_2", "pushButton_3", "pushButton_4",
                               "pushButton_5"};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(button(w, names[i])->text(), captions[i]);
        QVERIFY(button(w, names[i])->isVisible());
    }
    // The stored address is already 01 before the first press.
    QCOMPARE(w.addressText(), QString("01"));
}

void TstFrameTools::rtuWindow()
{
    MainWindow w(MainWindow::Kind::Rtu);
    w.show();
    QCOMPARE(w.windowTitle(), QString("485指令生成----RTU"));
    QCOMPARE(w.size(), QSize(413, 337));
    QCOMPARE(w.findChild<QLabel *>("label_6")->text(), QString("写个数D"));
    QVERIFY(edit(w, "lineEdit_4")->isReadOnly());
    QVERIFY(button(w, "pushButton")->isVisible());
    QVERIFY(button(w, "pushButton_3")->isVisible());
    // The RTU window still contains these two buttons but hides them;
    // rtuButtonsFourAndFiveAreInert relies on finding them.
    QVERIFY(!button(w, "pushButton_4")->isVisible());
    QVERIFY(!button(w, "pushButton_5")->isVisible());
}

// Each row: the fields to retype (empty cell = keep the initial text), the button, the output.
void TstFrameTools::addColumns()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("readCount");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("writeCount");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
}

void TstFrameTools::run(MainWindow::Kind kind)
{
    QFETCH(QString, address);
    QFETCH(QString, reg);
    QFETCH(QString, readCount);
    QFETCH(QString, data);
    QFETCH(QString, writeCount);
    QFETCH(QString, button);
    QFETCH(QString, frame);
    MainWindow w(kind);
    w.show();
    const QList<QPair<const char *, QString>> typed = {{"lineEdit", address}, {"lineEdit_2", reg},
                                                       {"lineEdit_3", readCount},
                                                       {"lineEdit_5", data},
                                                       {"lineEdit_6", writeCount}};
    // A null cell leaves the field alone, while an empty but not null cell clears it. This is how
    // the "empty address" row can type nothing into the address field.
    for (const auto &t : typed)
        if (!t.second.isNull())
            retype(edit(w, t.first), t.second);
    QCOMPARE(press(w, button), frame);
}

void TstFrameTools::asciiFrames_data()
{
    addColumns();
    // A default-constructed QString is null, unlike one made from "", and run() depends on that
    // difference.
    const QString keep;
    auto row = [&](const char *name, QString a, QString r, QString rc, QString d, QString wc,
                   QString b, QString f) {
        QTest::newRow(name) << a << r << rc << d << wc << b << f;
    };
    // The last two characters make the byte sum zero. Here 01+03+10+00+00+01 is 15 in hexadecimal,
    // and EB is what is missing to 100.
    row("03 initial", keep, keep, keep, keep, keep, "pushButton", ":010310000001EB\r\n");
    // Function 06 takes the data as a number, so "10" becomes 0010. Function 10 in the next row
    // takes it as text and fills it with zeros on the right, which gives 10000000 for two
    // registers.
    row("06 initial", keep, keep, keep, keep, keep, "pushButton_2", ":010610000010D9\r\n");
    row("10 initial", keep, keep, keep, keep, keep, "pushButton_3", ":0110100000020810000000C5\r\n");
    row("01 initial", keep, keep, keep, keep, keep, "pushButton_4", ":010110000001ED\r\n");
    row("02 initial", keep, keep, keep, keep, keep, "pushButton_5", ":010210000001EC\r\n");
    // The address is not padded, which leaves an odd number of characters. The sum takes whole
    // pairs from the left and drops the last character: 10+31 is 41, giving BF.
    row("one-character address", "1", keep, keep, keep, keep, "pushButton", ":10310000001BF\r\n");
    // With 12345 the frame is again of odd length: 01+03+12+34+50+00 is 9A, the final 1 stays out,
    // and the check is 66.
    row("register above FFFF", keep, "12345", "1", keep, keep, "pushButton", ":010312345000166\r\n");
    row("lower case upper-cased", "0a", "ab", keep, "cdef", keep, "pushButton_2",
        ":0A0600ABCDEF89\r\n");
    row("unparsable register is 0", keep, "xyz", keep, keep, keep, "pushButton",
        ":010300000001FB\r\n");
    // With a count of 0 the typed data does not appear in the frame at all.
    row("10 count 0", keep, keep, keep, "ABCD", "0", "pushButton_3", ":01101000000000DF\r\n");
    // One register takes four characters of the data, so 5678 is cut off.
    row("10 data cut", keep, keep, keep, "12345678", "1", "pushButton_3",
        ":01101000000104123494\r\n");
    // Here the register goes in as typed, upper-cased but not padded: 10A, where the 06 row above
    // turns "ab" into 00AB.
    row("10 odd length", keep, "10a", keep, "abcd", "1", "pushButton_3",
        ":011010A000104ABCD29\r\n");
    row("negative register takes low 16 bits", keep, "-1", keep, keep, keep, "pushButton",
        ":0103FFFF0001FD\r\n");
    row("negative value takes low 16 bits", keep, keep, keep, "-2", keep, "pushButton_2",
        ":01061000FFFEEC\r\n");
    row("negative count takes low 16 bits", keep, keep, "-1", keep, keep, "pushButton",
        ":01031000FFFFEE\r\n");
    row("empty address", "", keep, keep, keep, keep, "pushButton", ":0310000001EC\r\n");
}

void TstFrameTools::asciiFrames()
{
    run(MainWindow::Kind::Ascii);
}

void TstFrameTools::rtuFrames_data()
{
    addColumns();
    const QString keep;
    auto row = [&](const char *name, QString a, QString r, QString rc, QString d, QString wc,
                   QString b, QString f) {
        QTest::newRow(name) << a << r << rc << d << wc << b << f;
    };
    row("03 initial", keep, keep, keep, keep, keep, "pushButton", "01 03 10 00 00 01 80 ca ");
    row("06 initial", keep, keep, keep, keep, keep, "pushButton_2", "01 06 10 00 00 10 8c c6 ");
    row("10 initial", keep, keep, keep, keep, keep, "pushButton_3",
        "01 10 10 00 00 02 04 10 00 00 00 3a af ");
    row("10 count 0", keep, keep, keep, keep, "0", "pushButton_3", "01 10 10 00 00 00 00 c8 93 ");
    row("10 count 1", keep, keep, keep, "abcd", "1", "pushButton_3",
        "01 10 10 00 00 01 02 ab cd 09 34 ");
    // Only the low byte of the address is sent: 1FF becomes ff. The ASCII window puts the address
    // text in unchanged.
    row("address above FF", "1FF", keep, keep, keep, keep, "pushButton",
        "ff 03 10 00 00 01 95 14 ");
    // The frame equals that of count 0 above. The ASCII window would take the low 16 bits of a
    // negative count instead of limiting it.
    row("negative count clamps to 0", keep, keep, keep, keep, "-5", "pushButton_3",
        "01 10 10 00 00 00 00 c8 93 ");
    // The null frame is a marker: rtuFrames() then builds the expected text itself instead of
    // comparing with a literal.
    row("count above 35 clamps to 35", keep, keep, keep, keep, "36", "pushButton_3", QString());
}

// The clamped row compares against the frame of exactly 35 registers.
void TstFrameTools::rtuFrames()
{
    QFETCH(QString, frame);
    QFETCH(QString, writeCount);
    if (frame.isNull()) {
        MainWindow at35(MainWindow::Kind::Rtu);
        retype(edit(at35, "lineEdit_6"), "35");
        const QString expected = press(at35, "pushButton_3");
        // Each byte is followed by one blank, so blanks count bytes: 7 up to the byte count, 70 of
        // data for 35 registers and 2 check bytes make 79. This proves that 35 itself is not cut.
        QCOMPARE(expected.count(' '), 79);
        MainWindow w(MainWindow::Kind::Rtu);
        retype(edit(w, "lineEdit_6"), writeCount);
        QCOMPARE(press(w, "pushButton_3"), expected);
        return;
    }
    run(MainWindow::Kind::Rtu);
}

void TstFrameTools::addressTakenOnEveryPress()
{
    for (auto kind : {MainWindow::Kind::Ascii, MainWindow::Kind::Rtu}) {
        MainWindow w(kind);
        w.show();
        retype(edit(w, "lineEdit"), "05");
        QCOMPARE(w.addressText(), QString("01")); // typing alone changes nothing
        press(w, "pushButton");
        QCOMPARE(w.addressText(), QString("05"));
        // The second round uses another button and another address, so an address taken over just
        // once, or by the first button only, would be noticed.
        retype(edit(w, "lineEdit"), "07");
        const QString frame = press(w, "pushButton_2");
        QCOMPARE(w.addressText(), QString("07"));
        QVERIFY(frame.startsWith(kind == MainWindow::Kind::Ascii ? ":0706" : "07 06"));
    }
}

void TstFrameTools::unusedFieldsHaveNoEffect_data()
{
    // The window kind travels as an int, since it is not declared as a meta type; the test casts
    // it back.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("unused");
    const int ascii = int(MainWindow::Kind::Ascii), rtu = int(MainWindow::Kind::Rtu);
    QTest::newRow("ascii 03") << ascii << "pushButton" << QStringList{"lineEdit_5", "lineEdit_6"};
    QTest::newRow("ascii 06") << ascii << "pushButton_2" << QStringList{"lineEdit_3", "lineEdit_6"};
    QTest::newRow("ascii 10") << ascii << "pushButton_3" << QStringList{"lineEdit_3"};
    QTest::newRow("ascii 01") << ascii << "pushButton_4" << QStringList{"lineEdit_5", "lineEdit_6"};
    QTest::newRow("ascii 02") << ascii << "pushButton_5" << QStringList{"lineEdit_5", "lineEdit_6"};
    QTest::newRow("rtu 03") << rtu << "pushButton" << QStringList{"lineEdit_5", "lineEdit_6"};
    QTest::newRow("rtu 06") << rtu << "pushButton_2" << QStringList{"lineEdit_3", "lineEdit_6"};
    QTest::newRow("rtu 10") << rtu << "pushButton_3" << QStringList{"lineEdit_3"};
}

void TstFrameTools::unusedFieldsHaveNoEffect()
{
    QFETCH(int, kind);
    QFETCH(QString, button);
    QFETCH(QStringList, unused);
    MainWindow w{MainWindow::Kind(kind)};
    w.show();
    // Both frames come from the same window, so the retyped fields are the only difference between
    // the two presses.
    const QString before = press(w, button);
    for (const QString &name : unused)
        retype(edit(w, name.toLatin1().constData()), "7777");
    QCOMPARE(press(w, button), before);
}

void TstFrameTools::rtuButtonsFourAndFiveAreInert()
{
    MainWindow w(MainWindow::Kind::Rtu);
    w.show();
    press(w, "pushButton");
    const QString shown = edit(w, "lineEdit_4")->text();
    retype(edit(w, "lineEdit"), "09");
    // Hidden buttons take no mouse clicks; their click signal must do nothing either.
    for (const char *name : {"pushButton_4", "pushButton_5"}) {
        // click() emits the signal even for a hidden button, which a simulated mouse click would
        // not reach.
        button(w, name)->click();
        QCOMPARE(edit(w, "lineEdit_4")->text(), shown);
    }
    // The field reads 09 by now. A stored address that is still 01 shows that neither button took
    // it over, not even without changing the output.
    QCOMPARE(w.addressText(), QString("01"));
}

QTEST_MAIN(TstFrameTools)
#include "tst_frametools.moc"
