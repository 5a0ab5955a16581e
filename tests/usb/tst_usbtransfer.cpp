// The table transfers on the direct links against drive-sim's far ends, through the
// simulator back ends: the whole-table read, the download with its calibration read and the
// EEPROM save, on USB and on USB-SPI, every value checked against the simulated drive's
// registers; and how a read or a download ends when a block is refused or the link goes.
// Built once per edition: the same transfers over each drive's own table and registers.

#include "../support/shellfixture.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "../hub/boxcatcher.h"
#include "../monitor/windowtesthelpers.h"
#include "../table/recordingsink.h"
#include "commandwords.h"
#include "edition.h"
#include "farendlog.h"
#include "informationdialog.h"
#include "initreadtablewindow.h"
#include "../support/outcomespy.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "simprocess.h"
#include "ui_mainwindow.h"
#include "usbport.h"
#include "usbspiadapter.h"
#include "timer5command.h"
#include "wizard1dialog.h"
#include "wizardmainwindow.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr int ImageFirst = 0x1000;

bool singleAxis()
{
    return &Edition::current() == &Edition::singleAxis();
}

// The simulated drive's registers reach past the edition's table.
int imageLast()
{
    return singleAxis() ? 0x12FF : 0x120F;
}

// The drive's current-calibration register and its save register.
QString calibrationRegister()
{
    return Edition::current().link.calibrationReg(QString());
}

QString saveRegister()
{
    return Edition::current().link.reg(linkprofile::Reg::CommandRegister);
}

// The simulated drive's registers: none of them what the shipped table holds.
quint16 imageValue(int address)
{
    return quint16((address * 7919) ^ 0x5A5A);
}

QString hex4(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestUsbTransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readPlacesEveryRow_data();
    void readPlacesEveryRow();
    void lateReplyLandsInNoRow_data();
    void lateReplyLandsInNoRow();
    void splitLastValueGetsHighWord_data();
    void splitLastValueGetsHighWord();
    void refusedBlockIsAskedAgain_data();
    void refusedBlockIsAskedAgain();
    void downloadAndSave_data();
    void downloadAndSave();
    void transfersUseTheSecondEndpoint();
    void readAfterFailedAdapterOpenIsNotPolledInto();
    void refusedRowIsGivenUp_data();
    void refusedRowIsGivenUp();
    void brokenLinkEndsTransfer_data();
    void brokenLinkEndsTransfer();
    void secondDownloadRefusedOnSpi();
    void downloadWithoutCalibrationRefused_data();
    void downloadWithoutCalibrationRefused();
    void refusedCommandGivenUp_data();
    void refusedCommandGivenUp();
    void wizardSaveConfirmedToTheWizard_data();
    void wizardSaveConfirmedToTheWizard();
    void readRightAfterSaveWaitsOutTheSettling();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    bool open(const QString &link);
    // Whether the edition polls its drive on `link`; without it nothing answers between
    // transfers, and the tests keep the poll timer from counting the link broken.
    bool hasPollCycle(const QString &link) const;
    // Requests the far end took since the last call, waiting until there are at least `n`.
    QStringList takeLog(const QString &link, int n);
    // The drive's registers from `first` on.
    QMap<int, QString> driveImage(int first, int count);
    // Leaves only the rows from `first` to `last` in the read's range.
    void keepRange(int first, int last);
    // Every row's value text, by address.
    QMap<QString, QString> rowValues() const;
    // The text a row shows for the drive's registers in `image` (32-bit rows high word first).
    QString driveText(const QString &address, const QMap<int, QString> &image) const;
    // Rows that hold neither the drive's value nor the one they held in `before`: a value
    // that came from other registers than the row's.
    QStringList misplacedRows(const QMap<QString, QString> &before,
                              const QMap<int, QString> &image) const;
    QString writeWorkbook(const QVector<QStringList> &rows);
    // The table's lowest and highest register, and the registers a whole-table read covers.
    int tableFirst() const;
    int tableLast() const;
    int readCount() const;
    // Loads 64 rows (1100 to 113F, each 1) and starts writing them, the calibration passed.
    int startLongDownload();
    // Clears the log, runs `start` and waits until `ended`. On USB one reply later than
    // 18 ms breaks the link, as it should, and a loaded machine can make any reply that
    // late: a transfer cut that way is run again, twice at most. With the drive's registers
    // in `image`, every run of a read, cut or not, must place nothing but the drive's values:
    // a run again does not hide what a cut one did wrong.
    bool runTransfer(const QString &link, const std::function<void()> &start,
                     const std::function<bool()> &ended, int timeoutMs,
                     const QMap<int, QString> &image = {});

    std::unique_ptr<ShippedTableFolder> m_folder;
    SimProcess m_sim;
    QString m_usbPath;
    QString m_spiPath;
    ShellFixture m_shell;
    MessageRecorder m_sink;
};

void TestUsbTransfer::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    const QString list = m_folder->path() + QStringLiteral("/registers.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
    for (int a = ImageFirst; a <= imageLast(); ++a)
        file.write(QStringLiteral("%1 %2\n").arg(hex4(a), hex4(imageValue(a))).toLatin1());
    file.close();
    m_usbPath = QDir::temp().filePath(QStringLiteral("usb"));
    m_spiPath = QDir::temp().filePath(QStringLiteral("spi"));
    QVERIFY2(m_sim.start(SUITE_RUN_DIR "/drive-sim",
                         {"--static", "--registers", list, "--usb", m_usbPath, "--usbspi", m_spiPath,
                          "--edition", singleAxis() ? "single" : "dual"},
                         QDir::temp().filePath(QStringLiteral("drive"))),
             qPrintable(m_sim.output()));
}

void TestUsbTransfer::init()
{
    ShellOptions options;
    options.environment = {{usbport::kSimulatorVariable, m_usbPath}, {usbspi::kSimulatorVariable, m_spiPath}};
    QVERIFY(m_shell.start(options));
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    m_shell->m_monitor->m_startupReadState = 10;
    MainWindow *t = table();
    t->link()->holdPolling();
    LinkProbe::supervisionLoop(t->link(), false);
    t->setMessageSink(&m_sink);
    m_sink.clear();
    for (const QString &link : {QStringLiteral("usb"), QStringLiteral("spi")}) {
        QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
        QCOMPARE(m_sim.command(link + " refuse 0 0"), QString("ok"));
        QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    }
}

void TestUsbTransfer::cleanup()
{
    table()->setMessageSink(nullptr);
    m_shell.reset();
    m_sim.command("usb log");
    m_sim.command("spi log");
}

bool TestUsbTransfer::open(const QString &link)
{
    MainWindow *t = table();
    const bool opened = link == QLatin1String("usb") ? t->link()->openUsbDevice() : t->link()->openUsbSpiDevice();
    if (!hasPollCycle(link)) {
        // Nothing to poll on this link: no answer of the drive brings the link up.
        t->link()->holdPolling();
        takeLog(link, 0);
        return false;
    }
    takeLog(link, 3);
    return opened && LinkProbe::failureCount(t->link()) < 20;
}

bool TestUsbTransfer::hasPollCycle(const QString &link) const
{
    const linkprofile::LinkProfile &profile = Edition::current().link;
    return !(link == QLatin1String("usb") ? profile.usbPoll : profile.spiPoll).isEmpty();
}

QStringList TestUsbTransfer::takeLog(const QString &link, int n)
{
    return takeFarEndLog(m_sim, link, n);
}

QMap<int, QString> TestUsbTransfer::driveImage(int first, int count)
{
    const QStringList values = m_sim.values(QStringLiteral("get %1 %2").arg(hex4(first)).arg(count));
    QMap<int, QString> image;
    for (int i = 0; i < values.size(); ++i)
        image[first + i] = values.at(i);
    return image;
}

void TestUsbTransfer::keepRange(int first, int last)
{
    MainWindow *t = table();
    for (QStandardItemModel *model : t->parameterTable().categoryModels()) {
        const QSignalBlocker quiet(model);
        for (int r = 0; r < model->rowCount(); ++r) {
            QStandardItem *item = model->item(r, 0);
            const int a = item ? item->text().toInt(nullptr, 16) : 0;
            if (item && (a < first || a > last))
                item->setText(QString());
        }
    }
}

QMap<QString, QString> TestUsbTransfer::rowValues() const
{
    QMap<QString, QString> values;
    const MainWindow *t = table();
    for (const QString &address : t->parameterTable().addresses())
        values[address] = t->parameterTable().valueText(address);
    return values;
}

QString TestUsbTransfer::driveText(const QString &address, const QMap<int, QString> &image) const
{
    const MainWindow *t = table();
    const int a = address.toInt(nullptr, 16);
    const QString type = t->parameterTable().typeOf(address);
    const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
    return t->parameterTable().registerHexToDisplay(t->parameterTable().modelOf(address),
                                                    t->parameterTable().rowOf(address),
                                                    wide ? image.value(a + 1) + image.value(a)
                                                         : image.value(a));
}

QStringList TestUsbTransfer::misplacedRows(const QMap<QString, QString> &before,
                                           const QMap<int, QString> &image) const
{
    QStringList misplaced;
    const QMap<QString, QString> now = rowValues();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (it.value() != before.value(it.key()) && it.value() != driveText(it.key(), image))
            misplaced << it.key() + QLatin1Char('=') + it.value();
    return misplaced;
}

QString TestUsbTransfer::writeWorkbook(const QVector<QStringList> &rows)
{
    const QString path = m_folder->path() + QStringLiteral("/download.xlsx");
    QFile::remove(path);
    return writeTable(path, rows, {}) ? path : QString();
}

int TestUsbTransfer::tableFirst() const
{
    const QStringList addresses = table()->parameterTable().addresses();
    return addresses.isEmpty() ? 0 : addresses.first().toInt(nullptr, 16);
}

int TestUsbTransfer::tableLast() const
{
    const QStringList addresses = table()->parameterTable().addresses();
    return addresses.isEmpty() ? 0 : addresses.last().toInt(nullptr, 16);
}

int TestUsbTransfer::readCount() const
{
    const QString type = table()->parameterTable().typeOf(hex4(tableLast()));
    const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
    return tableLast() - tableFirst() + 1 + (wide ? 1 : 0);
}

int TestUsbTransfer::startLongDownload()
{
    MainWindow *t = table();
    QVector<QStringList> rows;
    for (int a = 0x1100; a < 0x1140; ++a)
        rows << paramRow(hex4(a), "Uint16", "1", "1", QString(), "H");
    if (!t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook(rows)))
        return 0;
    LinkProbe::downloadCalibrating(t->link(), QStringLiteral("0"));
    t->link()->tableTransfer()->startTableDownload(QStringLiteral("0000"));
    return rows.size();
}

bool TestUsbTransfer::runTransfer(const QString &link, const std::function<void()> &start,
                                  const std::function<bool()> &ended, int timeoutMs,
                                  const QMap<int, QString> &image)
{
    const QString cut = QStringLiteral("通讯异常，请检测通讯设备后重试！");
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!QTest::qWaitFor([this] { return LinkProbe::failureCount(table()->link()) < 20; }, 5000))
            return false;
        m_sink.clear();
        m_sim.command(link + " log");
        const QMap<QString, QString> before = rowValues();
        start();
        if (!QTest::qWaitFor(ended, timeoutMs))
            return false;
        const QStringList misplaced = image.isEmpty() ? QStringList() : misplacedRows(before, image);
        if (!misplaced.isEmpty()) {
            qWarning() << "values from other registers:" << misplaced;
            return false;
        }
        if (!m_sink.texts.contains(cut))
            return true;
        qInfo() << "a late reply cut the transfer; once more";
    }
    return false;
}

void TestUsbTransfer::readPlacesEveryRow_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("interval");
    QTest::newRow("usb") << "usb" << 12 << 80;
    QTest::newRow("usb-spi") << "spi" << 4 << 15;
}

// Every block is asked for once, none past the table's last register; every row gets the
// drive's value, 32-bit rows high word first, read-only rows also in the read-only view.
void TestUsbTransfer::readPlacesEveryRow()
{
    QFETCH(QString, link);
    QFETCH(int, block);
    QFETCH(int, interval);
    MainWindow *t = table();
    QVERIFY(open(link));
    const int first = tableFirst(), last = tableLast();
    const int count = readCount();
    const QMap<int, QString> image = driveImage(first, count + 1);
    bool started = true;
    QVERIFY(runTransfer(
        link,
        [&] {
            t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
            started = started && LinkProbe::readingTable(t->link()) && LinkProbe::readTimer(t->link())->interval() == interval
                   && !LinkProbe::pollTimer(t->link())->isActive() && !tableControl<QProgressBar>(t, "progressBar")->isHidden()
                   && tableControl<QPushButton>(t, "pushButton_21")->text() == QStringLiteral("中断读取");
        },
        [t] { return !LinkProbe::readingTable(t->link()); }, 30000, image));
    QVERIFY(started);

    QCOMPARE(LinkProbe::tableStartAddress(t->link()), hex4(first));
    QCOMPARE(LinkProbe::tableMaxAddress(t->link()), hex4(last));
    QStringList expected;
    for (int at = first; at < first + count; at += block)
        expected << QStringLiteral("03:%1:%2").arg(hex4(at), hex4(qMin(block, first + count - at)));
    const QStringList log = takeLog(link, expected.size());
    QCOMPARE(log.mid(0, expected.size()), expected);

    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
    if (link == QLatin1String("usb"))
        QCOMPARE(LinkProbe::pollTimer(t->link())->interval(), 60);

    for (const QString &address : t->parameterTable().addresses()) {
        const QString expectedText = driveText(address, image);
        QCOMPARE(t->parameterTable().valueText(address), expectedText);
        const int roRow = t->readOnlyRow(address);
        if (roRow >= 0)
            QCOMPARE(t->readOnlyModel()->item(roRow, 2)->text(), expectedText);
    }
}

void TestUsbTransfer::lateReplyLandsInNoRow_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("late"); // the block answered late, as the far end logs it
    QTest::newRow("usb") << "usb" << "03:1048:000C";
    QTest::newRow("usb-spi") << "spi" << "03:1048:0004";
}

// The drive answers one block after the console stopped waiting for it. That answer lands in
// no row: not in the next block asked for, nor in a read started again after a cut one.
// After each read every row holds the drive's value, or the read said it could not read it.
void TestUsbTransfer::lateReplyLandsInNoRow()
{
    QFETCH(QString, link);
    QFETCH(QString, late);
    MainWindow *t = table();
    QVERIFY(open(link));
    const QMap<int, QString> image = driveImage(tableFirst(), readCount() + 1);
    QCOMPARE(m_sim.command(QStringLiteral("%1 late %2 1").arg(link, late.section(':', 1, 1))),
             QString("ok"));
    m_sim.command(link + " log");
    for (int read = 1; read <= 2; ++read) {
        // A cut read leaves the link broken until a poll is answered again.
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::failureCount(t->link()) < 20, 10000);
        m_sink.clear();
        const QMap<QString, QString> before = rowValues();
        t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
        QVERIFY(LinkProbe::readingTable(t->link()));
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(t->link()), 30000);
        // The late answer has gone out before anything else is asked for.
        QTRY_VERIFY(m_sim.command(link).endsWith(QLatin1String(" late 0")));

        const QString said = m_sink.texts.join(QLatin1Char('|'));
        const bool cut = said.contains(QStringLiteral("通讯异常，请检测通讯设备后重试！"));
        const QString where = QStringLiteral("read %1: ").arg(read);
        const QStringList misplaced = misplacedRows(before, image);
        QVERIFY2(misplaced.isEmpty(), qPrintable(where + misplaced.join(' ')));
        const QMap<QString, QString> now = rowValues();
        for (auto it = now.constBegin(); it != now.constEnd(); ++it)
            if (it.value() != driveText(it.key(), image))
                QVERIFY2(cut || said.contains(it.key()),
                         qPrintable(where + it.key() + " not read, said: " + said));
        if (read == 1)
            QVERIFY(takeLog(link, 1).contains(late));
    }
}

void TestUsbTransfer::splitLastValueGetsHighWord_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("wide"); // a 32-bit row whose low word ends a full block
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("blocks");
    const bool single = singleAxis();
    const QString wide = single ? QStringLiteral("12B2") : QStringLiteral("10E2");
    const int w = wide.toInt(nullptr, 16);
    auto block = [](int first, int count) { return QStringLiteral("03:%1:%2").arg(hex4(first), hex4(count)); };
    // The last row: its high word is asked for in a block of its own.
    QTest::newRow("usb, last row") << "usb" << wide << w - 11 << w << QStringList{block(w - 11, 12), block(w + 1, 1)};
    QTest::newRow("usb-spi, last row") << "spi" << wide << w - 3 << w << QStringList{block(w - 3, 4), block(w + 1, 1)};
    // Rows follow: the next block begins with its high word.
    QTest::newRow("usb, rows after it") << "usb" << wide << w - 11 << w + 3
                                        << QStringList{block(w - 11, 12), block(w + 1, 3)};
    QTest::newRow("usb-spi, rows after it") << "spi" << wide << w - 3 << w + 3
                                            << QStringList{block(w - 3, 4), block(w + 1, 3)};
}

// A 32-bit row whose low word is the last register of a full block gets the whole value, its
// high word taken from the block after, and no row gets half of it.
void TestUsbTransfer::splitLastValueGetsHighWord()
{
    QFETCH(QString, link);
    QFETCH(QString, wide);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, blocks);
    MainWindow *t = table();
    QCOMPARE(t->parameterTable().typeOf(wide), QStringLiteral("Int32"));
    keepRange(first, last);
    const int w = wide.toInt(nullptr, 16);
    QCOMPARE(m_sim.command(QStringLiteral("set %1 1234").arg(wide)), QString("ok"));
    QCOMPARE(m_sim.command(QStringLiteral("set %1 0005").arg(hex4(w + 1))), QString("ok"));
    QVERIFY(open(link));
    QVERIFY(runTransfer(link, [t] { t->recTableModle(); }, [t] { return !LinkProbe::readingTable(t->link()); },
                        10000, driveImage(first, last - first + 2)));
    QCOMPARE(takeLog(link, blocks.size()).mid(0, blocks.size()), blocks);
    QCOMPARE(t->parameterTable().valueText(wide),
             t->parameterTable().registerHexToDisplay(t->parameterTable().modelOf(wide),
                                                      t->parameterTable().rowOf(wide),
                                                      QStringLiteral("00051234")));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
}

void TestUsbTransfer::refusedBlockIsAskedAgain_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("asked");
    QTest::newRow("usb, refused once") << "usb" << 12 << 1 << 2;
    QTest::newRow("usb-spi, refused once") << "spi" << 4 << 1 << 2;
    QTest::newRow("usb, always refused") << "usb" << 12 << 99 << 3;
    QTest::newRow("usb-spi, always refused") << "spi" << 4 << 99 << 3;
}

// A block whose reply fails is asked for again; one that keeps failing is given up after
// three tries, the rest is read, and the end names its registers: the start-up panel does
// not say the table was updated.
void TestUsbTransfer::refusedBlockIsAskedAgain()
{
    QFETCH(QString, link);
    QFETCH(int, block);
    QFETCH(int, refusals);
    QFETCH(int, asked);
    MainWindow *t = table();
    QVERIFY(open(link));
    QVERIFY(runTransfer(
        link,
        [&] {
            QCOMPARE(m_sim.command(QStringLiteral("%1 refuse 1048 %2").arg(link).arg(refusals)),
                     QString("ok"));
            // The start-up read: the next poll tick with a good link starts it.
            m_shell->m_monitor->m_startupReadState = 2;
            t->link()->releasePolling();
            QTRY_VERIFY(LinkProbe::readingTable(t->link()));
        },
        [t] { return !LinkProbe::readingTable(t->link()); }, 30000, driveImage(tableFirst(), readCount() + 1)));
    const QStringList log = takeLog(link, 1);
    const QString refused = QStringLiteral("03:1048:%1").arg(hex4(block));
    QCOMPARE(log.count(refused), asked);
    // Every other block once, and the last one too.
    QCOMPARE(log.count(QStringLiteral("03:%1:%2").arg(hex4(0x1048 - block), hex4(block))), 1);
    const int lastBlock = tableFirst() + (readCount() - 1) / block * block;
    QVERIFY2(log.filter(QRegularExpression(QStringLiteral("^03:%1:").arg(hex4(lastBlock)))).size() >= 1,
             qPrintable(log.join(" ") + " label " + t->linkStatusLabel()->text()));

    InitReadTableWindow *panel = m_shell->m_monitor->m_initReadTableWindow;
    QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
    const QMap<int, QString> image = driveImage(0x1048, block);
    if (refusals < asked) {
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Update Parameter Table OK!"));
        QCOMPARE(t->parameterTable().valueText(QStringLiteral("1048")).isEmpty(), false);
    } else {
        QCOMPARE(m_sink.messages.size(), 1);
        QCOMPARE(m_sink.messages.first().kind, QStringLiteral("warning"));
        for (int a = 0x1048; a < 0x1048 + block; ++a)
            QVERIFY2(m_sink.messages.first().text.contains(hex4(a)), qPrintable(m_sink.texts.join('|')));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Update Parameter Table stopped!"));
    }
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
}

void TestUsbTransfer::downloadAndSave_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("marker"); // a value of this link's own, so that its save shows
    QTest::addColumn<int>("interval");
    // Where the saved notice sits: left of the table window's centre, below its top.
    QTest::addColumn<QPoint>("noticeOffset");
    QTest::newRow("usb") << "usb" << "BEEF" << 22 << QPoint(100, 200);
    // The single-axis console places it on USB-SPI as through the hub.
    QTest::newRow("usb-spi") << "spi" << "CAFE" << 18 << (singleAxis() ? QPoint(140, 100) : QPoint(100, 200));
}

// The calibration register is read on the link itself until its seventh reply; the rows go
// out in sheet order, each after the previous one's echo, and land in the drive; both links
// then offer the EEPROM save; the save stores the written values in the drive's EEPROM and says so over the table window.
void TestUsbTransfer::downloadAndSave()
{
    QFETCH(QString, link);
    QFETCH(QString, marker);
    QFETCH(int, interval);
    QFETCH(QPoint, noticeOffset);
    MainWindow *t = table();
    const QString calibration = calibrationRegister();
    const int calibrationAddress = calibration.toInt(nullptr, 16);
    QCOMPARE(m_sim.command(QStringLiteral("set %1 012C").arg(calibration)), QString("ok"));
    // The save register as the drive last showed it: the save's echo sets it back.
    t->parameterTable().setValueText(saveRegister(), commandword::text(commandword::EepromSave));
    const QString path = writeWorkbook({
        paramRow(calibration, "Uint16", "1", "300"),
        paramRow("1070", "Uint16", "1", "4660"),
        paramRow("1072", "Uint32", "1", "0001E240", QString(), "H"),
        paramRow("1006", "Int16", "1", "-2", QString(), "D", "读"),
        paramRow("1080", "Int32", "1", "0000FFFF", QString(), "H"),
        paramRow("1090", "Uint16", "1", marker, QString(), "H"),
    });
    QVERIFY(!path.isEmpty());
    const QMap<int, QString> written{{calibrationAddress, "012C"}, {0x1070, "1234"}, {0x1072, "E240"},
                                     {0x1073, "0001"}, {0x1006, "FFFE"}, {0x1080, "FFFF"},
                                     {0x1081, "0000"}, {0x1090, marker}};
    QVERIFY(open(link));
    BoxCloser answerer(QMessageBox::Yes);
    QVERIFY(runTransfer(
        link,
        [&] {
            QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(path));
            t->link()->tableTransfer()->startCalibrationRead();
            QVERIFY(LinkProbe::downloading(t->link()));
        },
        [t] { return !LinkProbe::downloading(t->link()); }, 20000));
    QCOMPARE(LinkProbe::downloadTimer(t->link())->interval(), interval);
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});

    // Every link ends its download with the question, once.
    QCOMPARE(answerer.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    QTRY_COMPARE_WITH_TIMEOUT(t->informationDialog()->m_labelMap.value(0)->text(),
                              QStringLiteral("保存EEPROM成功！"), 10000);
    const QRect frame = t->geometry();
    const QPoint notice = t->informationDialog()->pos();
    QCOMPARE(QPoint(frame.x() + (frame.width() + 1) / 2 - notice.x(), notice.y() - frame.y()), noticeOffset);
    QTRY_VERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());

    const QStringList log = takeLog(link, 1);
    int calibrations = 0;
    while (calibrations < log.size() && log.at(calibrations) == QStringLiteral("03:%1:0001").arg(calibration))
        ++calibrations;
    QVERIFY(calibrations >= 7);
    QCOMPARE(log.mid(calibrations, 6),
             (QStringList{"06:" + calibration + ":012C", "06:1070:1234", "10:1072:0002", "06:1006:FFFE",
                          "10:1080:0002", "06:1090:" + marker}));
    const QString save = saveRegister();
    QCOMPARE(log.filter(QRegularExpression("^06:" + save + ":")),
             QStringList{"06:" + save + ":" + commandword::text(commandword::EepromSave)});
    QCOMPARE(t->parameterTable().valueText(save), QStringLiteral("0000"));

    for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
        QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(hex4(it.key()))), QStringList{it.value()});
        QCOMPARE(m_sim.values(QStringLiteral("eeprom %1").arg(hex4(it.key()))), QStringList{it.value()});
    }
    QCOMPARE(m_sink.messages.size(), 1);
}

// On USB the block reads and the row writes go out on the device's second endpoint and are
// answered on its reply endpoint 0x82; the calibration read stays on the first one, as the
// poll does.
void TestUsbTransfer::transfersUseTheSecondEndpoint()
{
    MainWindow *t = table();
    const int first = tableFirst();
    keepRange(first, first + 30);
    QVERIFY(open("usb"));
    QVERIFY(runTransfer(
        "usb",
        [&] {
            takeFarEndLog(m_sim, "usb", 0, "transfers");
            t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
        },
        [t] { return !LinkProbe::readingTable(t->link()); }, 30000));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QStringList transfers = takeFarEndLog(m_sim, "usb", 2, "transfers");
    for (int at = first; at < first + 24; at += 12) {
        const int sent = transfers.indexOf(QRegularExpression("^W:\\d+:\\d+:03:" + hex4(at) + "$"));
        QVERIFY2(sent >= 0 && sent + 1 < transfers.size(), qPrintable(hex4(at) + ": " + transfers.join(' ')));
        QCOMPARE(transfers.at(sent), "W:02:12:03:" + hex4(at));
        QVERIFY2(transfers.at(sent + 1).startsWith("R:82:"), qPrintable(transfers.at(sent + 1)));
    }

    const QString calibration = calibrationRegister();
    QCOMPARE(m_sim.command(QStringLiteral("set %1 012C").arg(calibration)), QString("ok"));
    const QString path = writeWorkbook({paramRow(calibration, "Uint16", "1", "300"),
                                        paramRow("1070", "Uint16", "1", "4660"),
                                        paramRow("1072", "Uint32", "1", "0001E240", QString(), "H")});
    QVERIFY(!path.isEmpty());
    BoxCloser answerer(QMessageBox::No);
    QVERIFY(runTransfer(
        "usb",
        [&] {
            takeFarEndLog(m_sim, "usb", 0, "transfers");
            QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(path));
            t->link()->tableTransfer()->startCalibrationRead();
        },
        [t] { return !LinkProbe::downloading(t->link()); }, 20000));
    QCOMPARE(m_sim.values("get 1070"), QStringList{"1234"});
    transfers = takeFarEndLog(m_sim, "usb", 2, "transfers");
    const QStringList expected{"W:01:3:03:" + calibration, "W:02:3:06:" + calibration, "W:02:3:06:1070",
                               "W:02:3:10:1072"};
    for (const QString &write : expected) {
        const int sent = transfers.indexOf(write);
        QVERIFY2(sent >= 0 && sent + 1 < transfers.size(), qPrintable(write + ": " + transfers.join(' ')));
        QVERIFY2(transfers.at(sent + 1).startsWith(write.startsWith("W:02") ? "R:82:" : "R:81:"),
                 qPrintable(write + " then " + transfers.at(sent + 1)));
    }
}

// A failed open of the USB-SPI adapter sets the supervision loop going while USB stays open;
// a table read started right after it must not have that loop's next tick set the poll going
// again: the far end sees the blocks and nothing between them.
void TestUsbTransfer::readAfterFailedAdapterOpenIsNotPolledInto()
{
    if (!hasPollCycle("usb"))
        QSKIP("this console does not poll on USB");
    m_shell.reset();
    ShellOptions options;
    options.environment = {{usbport::kSimulatorVariable, m_usbPath},
                           {usbspi::kSimulatorVariable, QDir::temp().filePath(QStringLiteral("no-adapter"))}};
    QVERIFY(m_shell.start(options));
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    m_shell->m_monitor->m_startupReadState = 10;
    MainWindow *t = table();
    t->setMessageSink(&m_sink);
    QVERIFY(open("usb"));
    const int first = tableFirst(), count = readCount();
    QVERIFY(runTransfer(
        "usb",
        [&] {
            QVERIFY(!t->link()->openUsbSpiDevice());
            t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
            QVERIFY(LinkProbe::readingTable(t->link()));
        },
        [t] { return !LinkProbe::readingTable(t->link()); }, 30000));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QStringList expected;
    for (int at = first; at < first + count; at += 12)
        expected << QStringLiteral("03:%1:%2").arg(hex4(at), hex4(qMin(12, first + count - at)));
    const QStringList log = takeLog("usb", expected.size());
    QCOMPARE(log.mid(0, expected.size()), expected);
}

void TestUsbTransfer::refusedRowIsGivenUp_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("row"); // of the 64 rows 1100.., the one given up; -1 none
    QTest::addColumn<int>("sends");
    QTest::newRow("usb, refused twice") << "usb" << "refuse 1101 2" << -1 << 3;
    QTest::newRow("usb, always refused") << "usb" << "refuse 1101 99" << 1 << 3;
    QTest::newRow("usb-spi, every write refused") << "spi" << "refuse on" << 0 << 3;
}

// A row the drive refuses goes out again at the next tick; refused three times in a row it is
// given up: the download ends, names the row and writes nothing after it.
void TestUsbTransfer::refusedRowIsGivenUp()
{
    QFETCH(QString, link);
    QFETCH(QString, fault);
    QFETCH(int, row);
    QFETCH(int, sends);
    MainWindow *t = table();
    for (int a = 0x1100; a < 0x1140; ++a)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 0").arg(hex4(a))), QString("ok"));
    QVERIFY(open(link));
    BoxCloser answerer(QMessageBox::No); // the EEPROM save offered after a download
    int rows = 0;
    QVERIFY(runTransfer(
        link,
        [&] {
            // Armed again for a download run once more after a late reply.
            QCOMPARE(m_sim.command(link + " " + fault), QString("ok"));
            rows = startLongDownload();
        },
        [t] { return !LinkProbe::downloading(t->link()); }, 20000));
    QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    const int given = row < 0 ? 1 : row;
    const QString address = hex4(0x1100 + given);
    QCOMPARE(takeLog(link, 1).count("06:" + address + ":0001"), sends);
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    const QStringList image = m_sim.values("get 1100 64");
    if (row < 0) {
        QCOMPARE(m_sink.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});
        QCOMPARE(image, QStringList(QVector<QString>(rows, "0001").toList()));
        return;
    }
    QCOMPARE(m_sink.texts,
             QStringList{QStringLiteral("参数表第%1行（地址%2）的数值“1”被驱动器拒绝写入，下载已停止，之前的行已写入驱动器。")
                             .arg(row + 2)
                             .arg(address)});
    // The rows before it landed, nothing after it.
    QCOMPARE(image.mid(0, row), QStringList(QVector<QString>(row, "0001").toList()));
    QCOMPARE(image.mid(row), QStringList(QVector<QString>(rows - row, "0000").toList()));
}

void TestUsbTransfer::brokenLinkEndsTransfer_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("transfer"); // "read", "calibration" or "download"
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("polling");
    const QString broken = QStringLiteral("通讯异常，请检测通讯设备后重试！");
    QTest::newRow("usb read, falls silent") << "usb" << "read" << "silent on" << broken << true;
    QTest::newRow("usb-spi read, falls silent") << "spi" << "read" << "silent on" << broken << true;
    QTest::newRow("usb calibration, silent") << "usb" << "calibration" << "silent on" << broken << true;
    QTest::newRow("usb-spi calibration, silent") << "spi" << "calibration" << "silent on" << broken << true;
    QTest::newRow("usb download, falls silent") << "usb" << "download" << "silent on" << broken << true;
    QTest::newRow("usb-spi download, falls silent") << "spi" << "download" << "silent on" << broken << true;
    QTest::newRow("usb download, unplugged") << "usb" << "download" << "unplug" << "USB设备被拔出" << false;
}

// A link that goes in the middle of a read or a download ends it: nothing is left busy or
// shown, the user is told, and the start-up panel does not say the table was updated; a lost
// device leaves the reconnect loop running instead of polling.
void TestUsbTransfer::brokenLinkEndsTransfer()
{
    QFETCH(QString, link);
    QFETCH(QString, transfer);
    QFETCH(QString, fault);
    QFETCH(QString, said);
    QFETCH(bool, polling);
    MainWindow *t = table();
    QVERIFY(open(link));
    m_sim.command(link + " log");
    BoxCatcher boxes;
    int rows = 0;
    if (transfer == QLatin1String("calibration")) {
        // Gone before the calibration value came: the download never starts.
        QCOMPARE(m_sim.command(link + " " + fault), QString("ok"));
        QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({paramRow("1100")})));
        t->link()->tableTransfer()->startCalibrationRead();
        QVERIFY(LinkProbe::downloading(t->link()));
    } else {
        if (transfer == QLatin1String("download")) {
            rows = startLongDownload();
            QVERIFY(LinkProbe::downloadTimer(t->link())->isActive());
        } else {
            m_shell->m_monitor->m_startupReadState = 2;
            t->recTableModle();
            QVERIFY(LinkProbe::readingTable(t->link()));
        }
        QVERIFY(takeLog(link, 3).size() >= 3);
        QCOMPARE(m_sim.command(link + " " + fault), QString("ok"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(t->link()) && !LinkProbe::readingTable(t->link()), 10000);
    // A download the link cut says how far it got after the message.
    auto told = [&] {
        for (const QString &text : m_sink.texts + QStringList{boxes.text})
            if (text == said || (transfer != QLatin1String("read") && text.startsWith(said + QLatin1Char('\n'))))
                return true;
        return false;
    };
    QTRY_VERIFY(told());
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(tableControl<QLabel>(t, "label_3")->isHidden());
    QVERIFY(tableControl<QPushButton>(t, "pushButton_21")->isHidden());
    QVERIFY(!LinkProbe::writeTimer(t->link(), 8)->isActive());
    if (transfer == QLatin1String("download")) {
        QVERIFY(LinkProbe::downloadRow(t->link()) < rows);
    } else if (transfer == QLatin1String("calibration")) {
        QVERIFY(!LinkProbe::calibDownloadStarted(t->link()));
        QVERIFY(m_sim.values(link + " log").filter(QRegularExpression("^(06|10):")).isEmpty());
    } else {
        QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
        QCOMPARE(m_shell->m_monitor->m_initReadTableWindow->windowTitle(),
                 QStringLiteral("Update Parameter Table stopped!"));
    }
    // Polling, or the reconnect loop that brings it back.
    if (polling)
        QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    else
        QVERIFY(LinkProbe::supervisionTimer(t->link())->isActive() || LinkProbe::pollTimer(t->link())->isActive());
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
}

// The USB-SPI link lets other drive actions run beside a transfer, but not a second download,
// which would replace the rows of the one running.
void TestUsbTransfer::secondDownloadRefusedOnSpi()
{
    MainWindow *t = table();
    QVERIFY(open("spi"));
    const int rows = startLongDownload();
    QVERIFY(LinkProbe::downloading(t->link()));
    ModalAnswerer answerer;
    t->toolAction(MainWindow::ToolAction::Transfer)->trigger();
    QCOMPARE(answerer.fileDialogs, 0);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前正在下载参数表,请稍后重试！"));
    QVERIFY(LinkProbe::downloading(t->link()));
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), rows);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(t->link()), 10000);
    QCOMPARE(m_sim.values("get 1100 64"), QStringList(QVector<QString>(64, "0001").toList()));
}

void TestUsbTransfer::downloadWithoutCalibrationRefused_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

// A workbook without the current calibration is never checked against an earlier workbook's
// value: the single-axis console refuses it before anything is read or written; the two-axis
// console counts the missing value as 0 and asks when the drive holds another.
void TestUsbTransfer::downloadWithoutCalibrationRefused()
{
    QFETCH(QString, link);
    MainWindow *t = table();
    QVERIFY(open(link));
    const QString calibration = calibrationRegister();
    QCOMPARE(m_sim.command(QStringLiteral("set %1 012C").arg(calibration)), QString("ok"));
    // An earlier workbook whose value matches the drive's.
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({paramRow(calibration, "Uint16", "1", "300")})));
    const QString path = writeWorkbook({paramRow("1100"), paramRow("1101")});
    m_sim.command(link + " log");
    {
        ModalAnswerer files;
        files.saveAs = path;
        t->toolAction(MainWindow::ToolAction::Transfer)->trigger();
        QCOMPARE(files.fileDialogs, 1);
    }
    if (singleAxis()) {
        QCOMPARE(m_sink.texts,
                 QStringList{QStringLiteral("该参数表文件中没有电流标定值（地址%1），无法与驱动器内部标定值核对，未下载！")
                                 .arg(calibration)});
        QVERIFY(!LinkProbe::downloading(t->link()));
        QVERIFY(!LinkProbe::writeTimer(t->link(), 8)->isActive());
    } else {
        BoxCloser answerer(QMessageBox::No);
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(t->link()), 10000);
        QCOMPARE(answerer.asked(),
                 QStringList{QStringLiteral("警告|下载的参数表的电流标定值与驱动器内部标定值不匹配，是否继续下载？")});
    }
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
    const QStringList log = m_sim.values(link + " log");
    if (singleAxis())
        QVERIFY2(!log.contains(QStringLiteral("03:%1:0001").arg(calibration)), qPrintable(log.join(' ')));
    QVERIFY2(log.filter(QRegularExpression("^(06|10):")).isEmpty(), qPrintable(log.join(' ')));
}

void TestUsbTransfer::refusedCommandGivenUp_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fault"); // the far end's refusal, %1 the command's register
    QTest::addColumn<bool>("givenUp");
    // USB refuses with the exception reply; the adapter echoes another value or refuses
    // every write (a refused address it leaves unanswered).
    QTest::newRow("usb, refused twice") << "usb" << "refuse %1 2" << false;
    QTest::newRow("usb, always refused") << "usb" << "refuse %1 99" << true;
    QTest::newRow("usb-spi, misechoed twice") << "spi" << "misecho %1 2" << false;
    QTest::newRow("usb-spi, always refused") << "spi" << "refuse on" << true;
}

// A command the drive refuses goes again with its value; refused a third time in a row it is
// given up and reported, and the link goes back to polling with nothing more sent.
void TestUsbTransfer::refusedCommandGivenUp()
{
    QFETCH(QString, link);
    QFETCH(QString, fault);
    QFETCH(bool, givenUp);
    MainWindow *t = table();
    const linkprofile::LinkProfile &profile = Edition::current().link;
    const linkprofile::PendingCommand *enable = profile.pendingCommandByCode(EnableOnCommand);
    QVERIFY(enable);
    const QString reg = profile.reg(enable->target);
    const QString sent = QStringLiteral("06:%1:000A").arg(reg);
    QVERIFY(open(link));
    // The command's one outcome ends it: taken (after the tries it needed) or given up.
    OutcomeSpy taken(t->link(), OutcomeSpy::Confirmed);
    OutcomeSpy failed(t->link(), OutcomeSpy::Unconfirmed);
    QVERIFY(runTransfer(
        link,
        [&] {
            QCOMPARE(m_sim.command(QStringLiteral("set %1 0001").arg(reg)), QString("ok"));
            QCOMPARE(m_sim.command(link + " " + fault.arg(reg)), QString("ok"));
            t->link()->startCommand(EnableOnCommand);
        },
        [&] { return !LinkProbe::writeTimer(t->link(), 5)->isActive() && taken.size() + failed.size() > 0; },
        10000));
    QCOMPARE(taken.size() + failed.size(), 1);
    QCOMPARE(taken.size(), givenUp ? 0 : 1);
    QCOMPARE(takeLog(link, 3).count(sent), 3);
    if (givenUp) {
        QCOMPARE(m_sink.texts, QStringList{QStringLiteral("命令未得到驱动器确认，操作失败，请重试！")});
        QCOMPARE(m_sim.values("get " + reg), QStringList{"0001"});
    } else {
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
        QCOMPARE(m_sim.values("get " + reg), QStringList{"000A"});
    }
    if (hasPollCycle(link))
        QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    // Nothing more goes for it.
    QCOMPARE(m_sim.command(link + " refuse 0 0"), QString("ok"));
    QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    QVERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());
    QVERIFY(!takeLog(link, 0).contains(sent));
}

void TestUsbTransfer::wizardSaveConfirmedToTheWizard_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("reported");
    QTest::newRow("usb") << "usb" << false << QString();
    QTest::newRow("usb-spi") << "spi" << false << QString();
    // A save the drive refuses is reported at once, on either link.
    QTest::newRow("usb, refused") << "usb" << true << QStringLiteral("驱动器未确认EEPROM保存，参数未保存，请重试！");
    QTest::newRow("usb-spi, refused") << "spi" << true << QStringLiteral("驱动器未确认EEPROM保存，参数未保存，请重试！");
}

// The setup wizard's save, on the direct links: the drive's echo shows the wizard's notice and
// the command register at rest in the table, and nothing in the table window; a save the drive
// refuses is reported and the wizard says nothing.
void TestUsbTransfer::wizardSaveConfirmedToTheWizard()
{
    QFETCH(QString, link);
    QFETCH(bool, refused);
    QFETCH(QString, reported);
    MainWindow *t = table();
    const QString save = saveRegister();
    const QString word = commandword::text(commandword::EepromSave);
    t->parameterTable().setValueText(save, word);
    WizardMainWindow *wizard = t->wizardWindow();
    QVERIFY(wizard);
    wizard->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard));
    auto *savePage = wizard->findChild<QGroupBox *>(QStringLiteral("groupBox_10"));
    QVERIFY(savePage);
    for (QGroupBox *page : savePage->parentWidget()->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        page->setVisible(page == savePage);
    auto *saveButton = wizard->findChild<QPushButton *>(QStringLiteral("pushButton_30"));
    QVERIFY(saveButton && saveButton->isVisible());
    QVERIFY(open(link));
    QCOMPARE(m_sim.command(link + (refused ? " refuse on" : " refuse off")), QString("ok"));
    m_sim.command(link + " log");
    {
        ModalAnswerer answerer; // "是"
        QTest::mouseClick(saveButton, Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("是否保存EEPROM数据？"));
    }
    QCOMPARE(LinkProbe::eepromSaveSource(t->link()), 3);
    if (refused) {
        // The adapter's save waits seconds between its tries.
        QTRY_COMPARE_WITH_TIMEOUT(m_sink.texts, QStringList{reported}, 30000);
        QVERIFY(!wizard->m_wizard1Dialog->isVisible());
        QCOMPARE(t->parameterTable().valueText(save), word);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(wizard->m_wizard1Dialog->isVisible(), 10000);
        QCOMPARE(t->parameterTable().valueText(save), QStringLiteral("0000"));
        QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    }
    QVERIFY(t->informationDialog()->isHidden());
    QTRY_VERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());
    QVERIFY(takeLog(link, 1).contains("06:" + save + ":" + word));
    QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    wizard->m_wizard1Dialog->hide();
    wizard->hide();
}

QTEST_MAIN(TestUsbTransfer)
// Right after an EEPROM save the USB device's first replies are not trusted: the blocks they
// answer are asked again, as often as the settling takes, and are not counted against the
// block. The whole table is read and nothing is named unanswered.
void TestUsbTransfer::readRightAfterSaveWaitsOutTheSettling()
{
    MainWindow *t = table();
    QVERIFY(open(QStringLiteral("usb")));
    const int first = tableFirst();
    const QMap<int, QString> image = driveImage(first, readCount() + 1);
    QVERIFY(runTransfer(
        QStringLiteral("usb"),
        [&] {
            // As the save's reply leaves the device.
            LinkProbe::setUsbSettleCount(t->link(), 0);
            t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
        },
        [t] { return !LinkProbe::readingTable(t->link()); }, 30000, image));
    const QStringList log = takeLog(QStringLiteral("usb"), 1);
    // More tries of the first block than a failing block gets: the settling took them.
    QVERIFY2(log.count(QStringLiteral("03:%1:000C").arg(hex4(first))) > 3, qPrintable(log.join(' ')));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    for (const QString &address : t->parameterTable().addresses())
        QCOMPARE(t->parameterTable().valueText(address), driveText(address, image));
}

#include "tst_usbtransfer.moc"
