// The setup wizard on the direct USB and USB-SPI links against drive-sim's far ends, with the
// table and the drive disagreeing: the wizard opens on the drive's words, and what it puts
// back on a cancel is the drive's value before the run; a register the drive would not give
// is shown from the table and named as the table's when it is written back.

#include "../support/messagerecorder.h"
#include "../usb/usbsimfixture.h"
#include "wizardmainwindow.h"
#include "wizardregisters.h"
#include "ui_wizardmainwindow.h"

#include "edition.h"

#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

using F = wizardreg::Field;

namespace {

// Well inside the link's own deadlines: an outcome within it came from the drive.
constexpr int kWait = 15000;

} // namespace

class TestWizardDirect : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void opensOnTheDrivesWords_data();
    void opensOnTheDrivesWords();

private:
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    Ui::WizardMainWindow *ui() const { return wizard()->ui; }
    static QString reg(F field) { return Edition::current().wizardRegisters.value(field); }
    QString driveValue(const QString &address)
    {
        return m_sim.values(QStringLiteral("get ") + address).value(0).toUpper();
    }
    void setDrive(const QString &address, const QString &word)
    {
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(address, word)), QStringLiteral("ok"));
    }
    static void click(QPushButton *button)
    {
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
        QTest::mouseClick(button, Qt::LeftButton);
    }

    MessageRecorder m_boxes;
    ShellFixture m_shell;
};

void TestWizardDirect::initTestCase()
{
    startSim(&Edition::current() == &Edition::singleAxis() ? QStringList{"--edition", "single"} : QStringList{});
}

void TestWizardDirect::init()
{
    QVERIFY(startShell(m_shell, Edition::current().defaultTableFile));
    m_boxes.clear();
    table()->setMessageSink(&m_boxes);
    for (const char *line : {"usb silent off", "spi silent off", "usb refuse off", "spi refuse off",
                             "usb refuse 0 0", "spi refuse 0 0"})
        QCOMPARE(m_sim.command(QLatin1String(line)), QStringLiteral("ok"));
    m_shell->showSubWindow(1, wizard());
    QVERIFY(wizard()->isVisible());
}

void TestWizardDirect::cleanup()
{
    if (table()->wizardActive())
        m_shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8)->close();
    m_shell.reset();
    m_sim.command(QStringLiteral("usb refuse 0 0"));
    m_sim.command(QStringLiteral("spi refuse 0 0"));
    m_sim.command(QStringLiteral("usb log"));
    m_sim.command(QStringLiteral("spi log"));
}

void TestWizardDirect::opensOnTheDrivesWords_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("readRefused"); // the drive refuses the reads of the rated current
    QTest::addRow("usb") << "usb" << false;
    QTest::addRow("spi") << "spi" << false;
    // Only the USB far end answers a request with a refusal; the USB-SPI one stays silent.
    QTest::addRow("usb read refused") << "usb" << true;
}

void TestWizardDirect::opensOnTheDrivesWords()
{
    QFETCH(QString, link);
    QFETCH(bool, readRefused);
    const QString rated = reg(F::RatedCurrent);
    // The drive holds 13.5 A, the table says 10.0 A; the drive is at rest (start mode 1).
    setDrive(rated, QStringLiteral("0087"));
    setDrive(reg(F::StartMode), QStringLiteral("0001"));
    QVERIFY(table()->parameterTable().setValueText(rated, QStringLiteral("100")));
    QVERIFY(link == QLatin1String("usb") ? table()->link()->openUsbDevice() : table()->link()->openUsbSpiDevice());
    takeLog(link, 1);
    if (readRefused) {
        // Refused more often than the link asks: the read ends, the later write lands.
        QCOMPARE(m_sim.command(QStringLiteral("%1 refuse %2 3").arg(link, rated)), QStringLiteral("ok"));
        wizard()->m_driveReadGiveUpMs = 5000;
    }

    {
        BoxCloser box(QStringLiteral("是"));
        click(ui()->pushButton_11);
        QTRY_COMPARE_WITH_TIMEOUT(box.asked(), QStringList{"提示|是否开启配置，开启后将自动关闭电机使能？"}, kWait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead() && ui()->groupBox->isEnabled(), kWait);
    const QString unread = QStringLiteral("未能从驱动器读取全部参数，未读到的项显示参数表中的值，请核对！");
    QCOMPARE(m_boxes.texts.contains(unread), readRefused);
    m_boxes.clear();

    click(ui()->pushButton_2);
    // Step 2 shows what the drive holds, or the table's value where the drive gave none.
    QCOMPARE(ui()->doubleSpinBox_6->value(), readRefused ? 10.0 : 13.5);
    ui()->doubleSpinBox_6->setValue(12.0);
    click(ui()->pushButton_5);
    QTRY_COMPARE_WITH_TIMEOUT(driveValue(rated), QStringLiteral("0078"), kWait);

    // Cancel: the value before the run goes back, and the notice says whose it was.
    click(ui()->pushButton_9);
    const QString notice = readRefused
        ? QStringLiteral("本次向导写入的参数已恢复为向导开始前的值：%1。其中%1未能从驱动器读取，写回的是参数表中的值，请核对！").arg(rated)
        : QStringLiteral("本次向导写入的参数已恢复为向导开始前驱动器中的值：%1。").arg(rated);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts, QStringList{notice}, kWait);
    QCOMPARE(driveValue(rated), readRefused ? QStringLiteral("0064") : QStringLiteral("0087"));
}

QTEST_MAIN(TestWizardDirect)
#include "tst_wizarddirect.moc"
