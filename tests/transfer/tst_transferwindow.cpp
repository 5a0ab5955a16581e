// The whole-table read and the table download as the table window runs them through the hub
// link: what goes out per block and per row, what lands in the table, and how faults end.
// A small drive in the test answers the packets the request pump emits; the console is on a
// scripted hub, which tells when the drive is lost.

#include "../link/scriptedhub.h"
#include "../support/tablecontrols.h"
#include "../support/shellfixture.h"
#include "../support/tableprobe.h"
#include "../support/linkprobe.h"
#include "commandwords.h"
#include "dixdoxconfigdialog.h"
#include "form.h"
#include "../support/linkprobe.h"
#include "osc_main.h"
#include "hubrings.h"
#include "informationdialog.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "initreadtablewindow.h"
#include "modbus.h"
#include "tcpclient.h"
#include "hubpump.h"
#include "ui_mainwindow.h"
#include "../monitor/windowtesthelpers.h"
#include "../table/recordingsink.h"
#include "parametersheet.h"
#include "workbookwriter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>
#include <memory>
#include <malloc.h>

#include "../support/underasan.h"

namespace {

struct Packet
{
    QString text;
    QString code() const { return text.mid(1, 2); }
    QString cls() const { return text.mid(5, 2); }
    int step() const { return text.mid(7, 2).toInt(nullptr, 16); }
    QString kind() const { return text.mid(9, 2); }
    QString count() const { return text.mid(13, 2); }
    QByteArray frame() const { return text.mid(15).toLatin1(); }
    QString function() const { return text.mid(18, 2); }
    int reg() const { return text.mid(20, 4).toInt(nullptr, 16); }
    int quantity() const { return text.mid(24, 4).toInt(nullptr, 16); }
};

// The reply line the hub sends back for `p` with the reply frame body (without LRC).
QString replyLine(const Packet &p, QByteArray body)
{
    const QByteArray frame = modbus::finishAsciiFrame(body, body.size() - 1);
    return QLatin1Char('#') + p.text.mid(1, 10)
        + QStringLiteral("%1").arg(frame.size(), 2, 16, QLatin1Char('0')) + p.count()
        + QString::fromLatin1(frame);
}

} // namespace

class TestTransferWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readPlacesEveryRow();
    void failedBlockIsAskedAgain();
    void blockWaitingInRingIsNotAskedAgain();
    void blockThatKeepsFailingIsNamed();
    void missingAddressIsReported();
    void readRefusals_data();
    void readRefusals();
    void readShowsItsPaceAndProgress_data();
    void readShowsItsPaceAndProgress();
    void stopDuringStartupRead();
    void downloadWritesRowsInSheetOrder();
    void calibrationMismatchAsks();
    void calibrationComparedAsTheRowIsWritten_data();
    void calibrationComparedAsTheRowIsWritten();
    void readSavedTableDownloadsWithoutAsking();
    void emptyWorkbookIsRefused();
    void refusedDownloadsGiveTheirMemoryBack();
    void rowsBelowAGapRefuseTheDownload();
    void rowAtFaultRefusesTheWholeDownload();
    void downloadWritesTheFirstSheetAndSaysSo();
    void unechoedRowIsNotPiledUp();
    void wrongEchoIsARefusal_data();
    void wrongEchoIsARefusal();
    void brokenLinkEndsTransfer_data();
    void brokenLinkEndsTransfer();
    void eepromSave_data();
    void eepromSave();
    void readEndRefreshesMonitorAndScope();
    void stopRefreshesScope();
    void openedTableRefreshesMonitorAndScope();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    // Answers packets until `done`; `answer` gives the reply body, or empty for no reply.
    bool serve(const std::function<QByteArray(const Packet &)> &answer,
               const std::function<bool()> &done, int timeoutMs = 8000);
    QByteArray driveAnswer(const Packet &p);
    QString writeWorkbook(const QVector<QStringList> &rows);
    // Chooses `path` in the download's file dialog and serves the drive until the writes have
    // begun or the download was given up; what the window asked on the way.
    QStringList downloadThroughWindow(const QString &path);
    // What the monitor and the oscilloscope show of the values the refresh tests use.
    QStringList refreshed() const;
    // The hub tells that the drive stopped answering, or answers again; true once the link
    // counts as broken, or as up.
    bool loseDrive();
    bool regainDrive();

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    MessageRecorder m_sink;
    QList<Packet> m_packets;
    int m_handled = 0;
    QMap<int, quint16> m_image;
};

void TestTransferWindow::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestTransferWindow::init()
{
    // Taken by the hub, with no poll and no resends of the hub client (the hub link's
    // business, not what these tests count; on a loaded machine they would add copies).
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    MainWindow *t = table();
    LinkProbe::supervisionLoop(t->link(), false);
    // A poll read sent before the poll stopped is no one's to answer.
    LinkProbe::hubLinkFresh(t->link());
    // The fastest line's ticks: the pace is not what these tests look at.
    LinkProbe::setReplyTimeouts(t->link(), 115200);
    t->setMessageSink(&m_sink);
    m_sink.clear();
    m_packets.clear();
    m_handled = 0;
    connect(LinkProbe::hubPump(t->link()), &HubPump::sendTcpDataPacket, this,
            [this](QString packet, QString) { m_packets << Packet{packet}; }, Qt::QueuedConnection);
    m_image.clear();
    for (int a = 0x1000; a < 0x1400; ++a)
        m_image[a] = quint16((a * 7919) ^ 0x5A5A);
}

void TestTransferWindow::cleanup()
{
    table()->setMessageSink(nullptr);
    m_shell.reset();
    m_hub.reset();
}

bool TestTransferWindow::loseDrive()
{
    m_hub->tellDriveLost();
    DriveLink *link = table()->link();
    return QTest::qWaitFor([link] { return link->isLinkBroken(); }, 10000);
}

bool TestTransferWindow::regainDrive()
{
    m_hub->tellDriveBack();
    DriveLink *link = table()->link();
    return QTest::qWaitFor([link] { return link->linkFailureCount() == 0; }, 10000);
}

bool TestTransferWindow::serve(const std::function<QByteArray(const Packet &)> &answer,
                               const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) {
            MainWindow *t = table();
            qWarning() << "stalled: packets" << m_packets.size() << "row" << LinkProbe::downloadRow(t->link())
                       << "block" << LinkProbe::countRead(t->link()) << "poll pending" << LinkProbe::pollReplyPending(t->link())
                       << "command pending" << LinkProbe::hubRings(t->link())->commandReplyPending()
                       << "unsent" << LinkProbe::hubRings(t->link())->unsentCommands() << LinkProbe::hubRings(t->link())->unsentPolls()
                       << "link" << LinkProbe::failureCount(t->link()) << LinkProbe::isConnectCalvenor(t->link());
            return false;
        }
        if (!QTest::qWaitFor([&] { return done() || m_packets.size() > m_handled; }, 1000))
            continue;
        while (m_handled < m_packets.size()) {
            const Packet p = m_packets.at(m_handled++);
            const QByteArray body = answer(p);
            if (!body.isEmpty())
                m_hub->send(replyLine(p, body).toLatin1());
        }
    }
    return true;
}

QByteArray TestTransferWindow::driveAnswer(const Packet &p)
{
    const QByteArray head = ":" + g_485Address.toLatin1();
    if (p.function() == QLatin1String("03")) {
        QByteArray data;
        for (int i = 0; i < p.quantity(); ++i)
            data += QStringLiteral("%1").arg(m_image.value(p.reg() + i), 4, 16, QLatin1Char('0')).toUpper().toLatin1();
        return head + "03" + QByteArray::number(p.quantity() * 2, 16).rightJustified(2, '0').toUpper() + data;
    }
    const QByteArray frame = p.frame();
    if (p.function() == QLatin1String("06")) {
        m_image[p.reg()] = quint16(frame.mid(9, 4).toUInt(nullptr, 16));
        return head + frame.mid(3, 10);
    }
    m_image[p.reg()] = quint16(frame.mid(15, 4).toUInt(nullptr, 16));
    m_image[p.reg() + 1] = quint16(frame.mid(19, 4).toUInt(nullptr, 16));
    return head + frame.mid(3, 10);
}

QString TestTransferWindow::writeWorkbook(const QVector<QStringList> &rows)
{
    const QString path = m_folder->path() + QStringLiteral("/download.xlsx");
    QFile::remove(path);
    return writeTable(path, rows, {}) ? path : QString();
}

// Every block goes out as a table-read packet (class 2, kind 0, its step, count field 16 also
// for the short block); every row gets the drive's value, 32-bit rows high word first, and
// read-only rows reach the read-only view.
void TestTransferWindow::readPlacesEveryRow()
{
    MainWindow *t = table();
    t->recTableModle();
    QVERIFY(LinkProbe::readingTable(t->link()));
    QVERIFY(!tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QCOMPARE(tableControl<QPushButton>(t, "pushButton_21")->text(), QStringLiteral("中断读取"));
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); }, [t] { return !LinkProbe::readingTable(t->link()); }));

    const int start = LinkProbe::tableStartAddress(t->link()).toInt(nullptr, 16);
    const int blocks = LinkProbe::wholeBlocks(t->link()) + (LinkProbe::lastBlockRegisters(t->link()) ? 1 : 0);
    // Polling resumes at the end; its packets are not the read's.
    QList<Packet> reads;
    for (const Packet &p : qAsConst(m_packets))
        if (p.cls() != QLatin1String("01"))
            reads << p;
    QCOMPARE(reads.size(), blocks);
    for (int k = 0; k < blocks; ++k) {
        const Packet &p = reads.at(k);
        QCOMPARE(p.code(), QStringLiteral("02"));
        QCOMPARE(p.cls(), QStringLiteral("02"));
        QCOMPARE(p.kind(), QStringLiteral("00"));
        QCOMPARE(p.step(), k);
        QCOMPARE(p.count(), QStringLiteral("10"));
        QCOMPARE(p.reg(), start + 16 * k);
        QCOMPARE(p.quantity(), k < LinkProbe::wholeBlocks(t->link()) ? 16 : LinkProbe::lastBlockRegisters(t->link()));
    }
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());

    int split = 0;
    for (const QString &address : t->parameterTable().addresses()) {
        const int a = address.toInt(nullptr, 16);
        const QString type = t->parameterTable().typeOf(address);
        const QString low = QStringLiteral("%1").arg(m_image.value(a), 4, 16, QLatin1Char('0')).toUpper();
        const QString high = QStringLiteral("%1").arg(m_image.value(a + 1), 4, 16, QLatin1Char('0')).toUpper();
        const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
        if (wide && (a - start) % 16 == 15)
            ++split;
        const QString expected = t->parameterTable().registerHexToDisplay(
            t->parameterTable().modelOf(address), t->parameterTable().rowOf(address), wide ? high + low : low);
        QCOMPARE(t->parameterTable().valueText(address), expected);
        const int roRow = t->readOnlyRow(address);
        if (roRow >= 0)
            QCOMPARE(t->readOnlyModel()->item(roRow, 2)->text(), expected);
    }
    qInfo() << "32-bit rows split across blocks:" << split;
}

// A block whose reply is an exception is asked for again and the read ends complete.
void TestTransferWindow::failedBlockIsAskedAgain()
{
    MainWindow *t = table();
    int failures = 1;
    t->recTableModle();
    QVERIFY(serve(
        [&](const Packet &p) -> QByteArray {
            if (p.step() == 2 && failures-- > 0)
                return ":" + g_485Address.toLatin1() + "8304";
            return driveAnswer(p);
        },
        [t] { return !LinkProbe::readingTable(t->link()); }));
    int asked = 0;
    for (const Packet &p : qAsConst(m_packets))
        asked += p.step() == 2;
    QCOMPARE(asked, 2);
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QCOMPARE(t->parameterTable().valueText(QStringLiteral("1020")).isEmpty(), false);
}

// A block queued but not yet taken by the pump is in flight: the next tick adds no copy.
void TestTransferWindow::blockWaitingInRingIsNotAskedAgain()
{
    MainWindow *t = table();
    t->recTableModle();
    // The pump takes the ring's packets from an event of its own: none runs between the steps.
    t->link()->tableTransfer()->readTableStepQueued();
    t->link()->tableTransfer()->readTableStepQueued();
    QCOMPARE(LinkProbe::hubRings(t->link())->unsentPolls(), 1);
    QTRY_COMPARE(m_packets.size(), 1);
    QCOMPARE(m_packets.first().step(), 0);
    t->on_pushButton_21_clicked();
    QVERIFY(!LinkProbe::readingTable(t->link()));
}

// A block that never passes ends the read with a warning naming its registers; the start-up
// panel says the read did not complete.
void TestTransferWindow::blockThatKeepsFailingIsNamed()
{
    MainWindow *t = table();
    m_shell->m_monitor->m_startupReadState = 2;
    const int last = [t] {
        t->recTableModle();
        return LinkProbe::wholeBlocks(t->link()) + (LinkProbe::lastBlockRegisters(t->link()) ? 1 : 0) - 1;
    }();
    QVERIFY(serve(
        [&](const Packet &p) -> QByteArray {
            if (p.step() == last)
                return ":" + g_485Address.toLatin1() + "8304";
            return driveAnswer(p);
        },
        [t] { return !LinkProbe::readingTable(t->link()); }));
    QCOMPARE(m_sink.messages.size(), 1);
    QCOMPARE(m_sink.messages.first().kind, QStringLiteral("warning"));
    QVERIFY(m_sink.messages.first().text.contains(LinkProbe::tableMaxAddress(t->link())));
    InitReadTableWindow *panel = m_shell->m_monitor->m_initReadTableWindow;
    QCOMPARE(panel->windowTitle(), QStringLiteral("Update Parameter Table stopped!"));
    QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
}

void TestTransferWindow::missingAddressIsReported()
{
    MainWindow *t = table();
    ParameterTable &pt = t->parameterTable();
    TableProbe::forgetRegister(pt, QStringLiteral("1003"));
    t->recTableModle();
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); }, [t] { return !LinkProbe::readingTable(t->link()); }));
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("读取参数表内没有该地址，不符合规则！1003")});
    QCOMPARE(m_sink.messages.first().title, QStringLiteral("参数表"));
}

void TestTransferWindow::readRefusals_data()
{
    QTest::addColumn<bool>("driveLost");
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("text");
    QTest::newRow("link broken") << true << false << "通讯异常，请检测通讯设备后重试！";
    QTest::newRow("description shown") << false << true << "当前选中显示--设定值说明复选框，请取消该复选框后重试！";
}

void TestTransferWindow::readRefusals()
{
    QFETCH(bool, driveLost);
    QFETCH(bool, description);
    QFETCH(QString, text);
    MainWindow *t = table();
    if (driveLost)
        QVERIFY(loseDrive());
    if (t->descriptionShown() != description)
        tableControl<QCheckBox>(t, "checkBox_2")->click();
    ModalAnswerer answerer;
    t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    QStringList said = m_sink.texts;
    for (const SeenBox &b : qAsConst(answerer.boxes))
        said << b.text;
    QCOMPARE(said, QStringList{text});
    QVERIFY(!LinkProbe::readingTable(t->link()));
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
    if (t->descriptionShown())
        tableControl<QCheckBox>(t, "checkBox_2")->click();
}

void TestTransferWindow::readShowsItsPaceAndProgress_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("interval"); // ms between two block requests
    // The line's longest reply time-out at the console's baud rate.
    QTest::newRow("4800") << 4800 << 280;
    QTest::newRow("9600") << 9600 << 230;
    QTest::newRow("115200") << 115200 << 100;
}

// Through the hub a block goes at the latest one longest reply time-out after the one before;
// the window tells the read by its progress label and its stop button.
void TestTransferWindow::readShowsItsPaceAndProgress()
{
    QFETCH(int, baud);
    QFETCH(int, interval);
    MainWindow *t = table();
    LinkProbe::setReplyTimeouts(t->link(), baud);
    t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    QVERIFY(LinkProbe::readingTable(t->link()));
    QCOMPARE(LinkProbe::readTimer(t->link())->interval(), interval);
    QVERIFY(LinkProbe::readTimer(t->link())->isActive());
    const QLabel *label = tableControl<QLabel>(t, "label_3");
    QVERIFY(label && !label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("读取参数表进度："));
    QCOMPARE(tableControl<QPushButton>(t, "pushButton_21")->text(), QStringLiteral("中断读取"));
    QTest::mouseClick(tableControl<QPushButton>(t, "pushButton_21"), Qt::LeftButton);
    QVERIFY(!LinkProbe::readingTable(t->link()));
    QVERIFY(label->isHidden());
}

void TestTransferWindow::stopDuringStartupRead()
{
    MainWindow *t = table();
    m_shell->m_monitor->m_startupReadState = 2;
    t->recTableModle();
    QVERIFY(LinkProbe::readingTable(t->link()));
    // One block answered, then the user stops.
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); }, [this] { return m_handled >= 1; }));
    QTest::mouseClick(tableControl<QPushButton>(t, "pushButton_21"), Qt::LeftButton);
    QVERIFY(!LinkProbe::readingTable(t->link()));
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    InitReadTableWindow *panel = m_shell->m_monitor->m_initReadTableWindow;
    QCOMPARE(panel->windowTitle(), QStringLiteral("Update Parameter Table stopped!"));
    QCOMPARE(panel->m_stopButtonMap.value(0)->text(), QStringLiteral("读取中断"));
    QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
}

// The calibration register is read until its seventh reply; then the rows go out in sheet
// order, read-only ones too, each only after the previous one's echo; 32-bit values low word
// first; the end says so.
void TestTransferWindow::downloadWritesRowsInSheetOrder()
{
    MainWindow *t = table();
    m_image[0x106A] = 0x012C;
    const QString path = writeWorkbook({
        paramRow("1070", "Uint16", "1", "300"),
        paramRow("106A", "Uint16", "1", "300"),
        paramRow("1072", "Uint32", "1", "0001E240", QString(), "H"),
        paramRow("1006", "Int16", "1", "-2", QString(), "D", "读"),
        paramRow("1080", "Int32", "1", "0000FFFF", QString(), "H"),
    });
    QVERIFY(!path.isEmpty());
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(path));
    t->link()->tableTransfer()->startCalibrationRead();
    QVERIFY(LinkProbe::downloading(t->link()));
    BoxCloser answerer(QMessageBox::No);
    // What the progress label said while the rows went out.
    QStringList progress;
    const QLabel *label = tableControl<QLabel>(t, "label_3");
    QVERIFY(serve(
        [this, label, &progress](const Packet &p) {
            if (p.cls() == QLatin1String("04") && !label->isHidden() && !progress.contains(label->text()))
                progress << label->text();
            return driveAnswer(p);
        },
        [t] { return !LinkProbe::downloading(t->link()); }));
    QCOMPARE(progress, QStringList{QStringLiteral("下载参数表进度:")});
    // The rows written are offered for the EEPROM, once.
    QCOMPARE(answerer.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    QVERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());

    QStringList calibration, writes;
    for (const Packet &p : qAsConst(m_packets)) {
        if (p.cls() == QLatin1String("01")) {
            continue; // polling, once the download has ended
        } else if (p.cls() == QLatin1String("08")) {
            QCOMPARE(p.kind(), QStringLiteral("25")); // 37
            QCOMPARE(p.step(), 5);
            QCOMPARE(p.count(), QStringLiteral("01"));
            calibration << QString::fromLatin1(p.frame().mid(5, 8));
        } else {
            QCOMPARE(p.cls(), QStringLiteral("04"));
            QCOMPARE(p.step(), writes.size());
            writes << QString::fromLatin1(p.frame().mid(3, p.frame().size() - 7));
        }
    }
    QVERIFY(calibration.size() >= 7);
    QCOMPARE(calibration.first(), QStringLiteral("106A0001"));
    QCOMPARE(writes, (QStringList{"061070012C", "06106A012C", "101072000208E2400001", "061006FFFE",
                                  "101080000208FFFF0000"}));
    QCOMPARE(m_image.value(0x1072), quint16(0xE240));
    QCOMPARE(m_image.value(0x1073), quint16(0x0001));
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
}

void TestTransferWindow::calibrationMismatchAsks()
{
    MainWindow *t = table();
    m_image[0x106A] = 0x012D;
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({paramRow("106A", "Uint16", "1", "300")})));
    BoxCloser answerer(QMessageBox::No);
    t->link()->tableTransfer()->startCalibrationRead();
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); },
                  [t] { return LinkProbe::calibDownloadStarted(t->link()) && !LinkProbe::downloading(t->link()); }));
    QCOMPARE(answerer.asked(), QStringList{QStringLiteral("警告|下载的参数表的电流标定值与驱动器内部标定值不匹配，是否继续下载？")});
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    for (const Packet &p : qAsConst(m_packets))
        QVERIFY(p.cls() == QLatin1String("08") || p.cls() == QLatin1String("01"));
}

// A workbook with no rows is refused and leaves nothing of an earlier download behind.
QStringList TestTransferWindow::downloadThroughWindow(const QString &path)
{
    MainWindow *t = table();
    ModalAnswerer answerer;
    answerer.saveAs = path;
    t->toolAction(MainWindow::ToolAction::Transfer)->trigger();
    const bool compared = serve([this](const Packet &p) { return driveAnswer(p); },
                                [t] { return LinkProbe::calibDownloadStarted(t->link()) && (LinkProbe::downloadTimer(t->link())->isActive() || !LinkProbe::downloading(t->link())); });
    QStringList asked;
    for (const SeenBox &b : qAsConst(answerer.boxes))
        asked << b.text;
    if (!compared)
        asked << QStringLiteral("(the calibration read did not end)");
    if (LinkProbe::downloading(t->link()))
        QTest::mouseClick(tableControl<QPushButton>(t, "pushButton_21"), Qt::LeftButton);
    return asked;
}

void TestTransferWindow::calibrationComparedAsTheRowIsWritten_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("drive");
    QTest::addColumn<bool>("asks");
    QTest::newRow("hex digits as read") << "H" << "0800" << 0x0800 << false;
    QTest::newRow("hex digits, lower case") << "H" << "0a00" << 0x0A00 << false;
    QTest::newRow("hex digits differ") << "H" << "0801" << 0x0800 << true;
    QTest::newRow("decimal, the same number") << "D" << "2048" << 0x0800 << false;
    QTest::newRow("decimal 800 is not 0800") << "D" << "800" << 0x0800 << true;
}

// The table's calibration value is compared with the drive's as the number its row would
// write: a match starts the writes without a question, a real difference still asks.
void TestTransferWindow::calibrationComparedAsTheRowIsWritten()
{
    QFETCH(QString, method);
    QFETCH(QString, value);
    QFETCH(int, drive);
    QFETCH(bool, asks);
    m_image[0x106A] = quint16(drive);
    const QString path = writeWorkbook({paramRow("1070"), paramRow("106A", "Uint16", "1", value, QString(), method)});
    const QString question = QStringLiteral("下载的参数表的电流标定值与驱动器内部标定值不匹配，是否继续下载？");
    QCOMPARE(downloadThroughWindow(path), asks ? QStringList{question} : QStringList());
}

// A table read from the drive and saved downloads back into the same drive without the
// calibration question.
void TestTransferWindow::readSavedTableDownloadsWithoutAsking()
{
    MainWindow *t = table();
    m_image[0x106A] = 0x0800;
    m_image[0x105C] = 0x0A00;
    t->recTableModle();
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); }, [t] { return !LinkProbe::readingTable(t->link()); }));
    QCOMPARE(t->parameterTable().valueText(QStringLiteral("106A")), QStringLiteral("0800"));
    const QString path = m_folder->path() + QStringLiteral("/read.xlsx");
    {
        ModalAnswerer answerer;
        answerer.saveAs = path;
        t->toolAction(MainWindow::ToolAction::Save)->trigger();
    }
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("已成功保存表格数据！")});
    QCOMPARE(downloadThroughWindow(path), QStringList());
    QVERIFY(LinkProbe::calibDownloadStarted(t->link()));
}

void TestTransferWindow::emptyWorkbookIsRefused()
{
    MainWindow *t = table();
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({paramRow("1070")})));
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 1);
    QVERIFY(!t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({})));
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 0);
    QVERIFY(!LinkProbe::downloading(t->link()));
    QVERIFY(!LinkProbe::writeTimer(t->link(), 8)->isActive());
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("该参数表文件中没有可下载的参数，未下载！")});
}

// The resident size in KiB.
static qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A 300,000-row workbook (addresses repeat, so it is refused) read over and over: what each
// read took is given back, not kept by the console (it stayed over 80 MB larger).
void TestTransferWindow::refusedDownloadsGiveTheirMemoryBack()
{
#ifdef UNDER_ASAN
    QSKIP("AddressSanitizer keeps freed memory in quarantine");
#endif
    MainWindow *t = table();
    const QString path = m_folder->path() + QStringLiteral("/large.xlsx");
    {
        workbook::Writer w(path);
        const int sheet = w.addSheet();
        w.writeText(sheet, 1, paramsheet::AddressColumn, QStringLiteral("地址"));
        for (int r = 2; r < 300002; ++r) {
            w.writeText(sheet, r, paramsheet::AddressColumn, QString::number(0x1000 + r % 0x400, 16).toUpper());
            w.writeText(sheet, r, paramsheet::ValueColumn, QString::number(r % 1000));
            w.writeText(sheet, r, paramsheet::TypeColumn, QStringLiteral("Uint16"));
            w.writeText(sheet, r, paramsheet::DisplayMethodColumn, QStringLiteral("D"));
        }
        QVERIFY(w.save());
    }
    // What writing it left behind is not the download's.
    malloc_trim(0);
    const qint64 before = residentKiB();
    QVERIFY(before > 0);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        QVERIFY(!t->link()->tableTransfer()->loadDownloadWorkbook(path));
        QCOMPARE(m_sink.texts.size(), attempt);
        QVERIFY2(m_sink.texts.last().startsWith(QStringLiteral("参数表中有298976行不能下载")), qPrintable(m_sink.texts.last()));
        const qint64 added = residentKiB() - before;
        QVERIFY2(added < 40 * 1024, qPrintable(QStringLiteral("attempt %1: %2 KiB kept").arg(attempt).arg(added)));
    }
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 0);
}

// A workbook whose rows go on below an empty address is not downloaded in part: it is
// refused, naming the first row left behind, and nothing is written.
void TestTransferWindow::rowsBelowAGapRefuseTheDownload()
{
    MainWindow *t = table();
    const QString path = writeWorkbook({paramRow("1070"), QStringList(), paramRow("1071")});
    ModalAnswerer answerer;
    answerer.saveAs = path;
    t->toolAction(MainWindow::ToolAction::Transfer)->trigger();
    QTRY_COMPARE(m_sink.texts,
                 QStringList{QStringLiteral("参数表在地址为空的行之后还有参数，未下载，不符合规则！第4行1071")});
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 0);
    QVERIFY(!LinkProbe::downloading(t->link()));
    QVERIFY(!LinkProbe::writeTimer(t->link(), 8)->isActive());
    for (const Packet &p : qAsConst(m_packets))
        QCOMPARE(p.cls(), QStringLiteral("01"));
}

// A row the drive could not get as written (no number, beyond its type, an address of five
// digits) refuses the whole workbook before anything is sent, the rows before it included,
// in one message.
void TestTransferWindow::rowAtFaultRefusesTheWholeDownload()
{
    MainWindow *t = table();
    const QString path = writeWorkbook({paramRow("1070", "Uint16", "1", "300"), paramRow("106A", "Uint16", "1", "abc"),
                                        paramRow("1071", "Uint16", "1", "70000"), paramRow("1072", "Int16", "1", "40000"),
                                        paramRow("1073", "Q15", "1", "2"), paramRow("1074", "Int32", "1", "1e30"),
                                        paramRow("1076", "Uint16", "1", "NaN"), paramRow("1077", "Uint16", "1", ""),
                                        paramRow("1078", "Uint16", "1", "08G0", QString(), "H"),
                                        paramRow("11001", "Uint16", "1", "1")});
    ModalAnswerer answerer;
    answerer.saveAs = path;
    t->toolAction(MainWindow::ToolAction::Transfer)->trigger();
    QTRY_COMPARE(m_sink.messages.size(), 1);
    QVERIFY(answerer.boxes.isEmpty());
    const QStringList lines = m_sink.messages.first().text.split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("参数表中有9行不能下载，未下载任何参数："));
    QCOMPARE(lines.size(), 10);
    QVERIFY2(lines.at(8).startsWith(QStringLiteral("第10行（地址1078）：“08G0”不是有效的十六进制数")), qPrintable(lines.at(8)));
    QCOMPARE(lines.last(), QStringLiteral("第11行（地址11001）：地址不是四位大写十六进制数"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("第3行（地址106A）：“abc”不是数字")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("第4行（地址1071）：“70000”超出范围")), qPrintable(lines.at(2)));
    QCOMPARE(m_sink.messages.first().title, QStringLiteral("参数表信息"));
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 0);
    QVERIFY(!LinkProbe::downloading(t->link()));
    QVERIFY(!LinkProbe::writeTimer(t->link(), 8)->isActive());
    for (const Packet &p : qAsConst(m_packets))
        QCOMPARE(p.cls(), QStringLiteral("01"));
}

// A workbook with parameters on two sheets downloads its first sheet, the one the window
// shows when the workbook is opened, and says so before the calibration read.
void TestTransferWindow::downloadWritesTheFirstSheetAndSaysSo()
{
    MainWindow *t = table();
    const QString path = m_folder->path() + QStringLiteral("/two.xlsx");
    {
        workbook::Writer w(path);
        const QStringList header = standardHeader();
        for (const auto &sheet : {qMakePair(QStringLiteral("甲"), QStringLiteral("300")),
                                  qMakePair(QStringLiteral("乙"), QStringLiteral("301"))}) {
            const int s = w.addSheet(sheet.first);
            for (int c = 0; c < header.size(); ++c)
                w.writeText(s, 1, c + 1, header[c]);
            const QStringList row = paramRow("1070", "Uint16", "1", sheet.second);
            for (int c = 0; c < row.size(); ++c)
                w.writeText(s, 2, c + 1, row[c]);
        }
        QVERIFY(w.save());
    }
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(path));
    QCOMPARE(m_sink.texts, QStringList{QStringLiteral("该参数表文件有2个工作表含有参数，只下载第1个工作表“甲”中的参数。")});
    QCOMPARE(m_sink.messages.first().kind, QStringLiteral("information"));
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->rowCount(), 1);
    QCOMPARE(t->link()->tableTransfer()->downloadModel()->item(0, 1)->text(), QStringLiteral("300"));
}

// While a row's echo is outstanding the ticks queue nothing more. A row the drive refuses goes
// out again, and after its third refusal the download ends and names it instead of sending it
// for ever.
void TestTransferWindow::unechoedRowIsNotPiledUp()
{
    MainWindow *t = table();
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook(
        {paramRow("1070", "Uint16", "1", "7"), paramRow("1071", "Uint16", "1", "8"), paramRow("1072", "Uint16", "1", "9")})));
    LinkProbe::downloadCalibrating(t->link(), QStringLiteral("0"));
    t->link()->tableTransfer()->startTableDownload(QStringLiteral("0000"));
    QVERIFY(LinkProbe::downloadTimer(t->link())->isActive());
    QTRY_COMPARE(m_packets.size(), 1);
    QSignalSpy ticks(LinkProbe::downloadTimer(t->link()), &QTimer::timeout);
    QTRY_VERIFY(ticks.count() >= 10);
    QCoreApplication::processEvents();
    QCOMPARE(m_packets.size(), 1);
    QCOMPARE(LinkProbe::hubRings(t->link())->unsentCommands(), 0);
    // The first row is echoed; the second is refused.
    m_hub->send(replyLine(m_packets.first(), driveAnswer(m_packets.first())).toLatin1());
    QTRY_COMPARE(m_packets.size(), 2);
    const QByteArray refusal = ":" + g_485Address.toLatin1() + "8602";
    // An exception reply: the same row goes out once more, and after a second one again.
    for (int refused = 1; refused <= 2; ++refused) {
        m_hub->send(replyLine(m_packets.last(), refusal).toLatin1());
        QTRY_COMPARE(m_packets.size(), 2 + refused);
        QCOMPARE(m_packets.last().text, m_packets.at(1).text);
        QCOMPARE(m_packets.last().reg(), 0x1071);
    }
    QVERIFY(m_sink.messages.isEmpty());
    // The third refusal: given up and named, nothing left running.
    m_hub->send(replyLine(m_packets.last(), refusal).toLatin1());
    QTRY_VERIFY(!LinkProbe::downloading(t->link()));
    QCOMPARE(m_sink.texts,
             QStringList{QStringLiteral("参数表第3行（地址1071）的数值“8”被驱动器拒绝写入，下载已停止，之前的行已写入驱动器。")});
    QVERIFY(!LinkProbe::downloadTimer(t->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(tableControl<QPushButton>(t, "pushButton_21")->isHidden());
    t->link()->holdPolling(); // only what the download sends
    QCoreApplication::processEvents();
    int rowPackets = 0;
    for (const Packet &p : qAsConst(m_packets))
        rowPackets += p.cls() == QLatin1String("04") ? 1 : 0;
    QCOMPARE(rowPackets, 4);
    QCOMPARE(m_image.value(0x1070), quint16(7));
    QVERIFY(m_image.value(0x1072) != 9);
}

void TestTransferWindow::wrongEchoIsARefusal_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QByteArray>("echo"); // the wrong echo's body after the station
    QTest::newRow("one register, another value") << paramRow("1070", "Uint16", "1", "7") << QByteArray("0610700008");
    QTest::newRow("one register, another register") << paramRow("1070", "Uint16", "1", "7")
                                                     << QByteArray("0610710007");
    // A two-register write's echo repeats its register and its count.
    QTest::newRow("two registers, another count") << paramRow("1070", "Uint32", "1", "7")
                                                  << QByteArray("1010700001");
    QTest::newRow("two registers, another register") << paramRow("1070", "Uint32", "1", "7")
                                                     << QByteArray("1010720002");
}

// A row's reply that echoes something else than the frame that went out is no confirmation:
// the row counts one refusal and goes out again; its own echo then ends the download.
void TestTransferWindow::wrongEchoIsARefusal()
{
    QFETCH(QStringList, row);
    QFETCH(QByteArray, echo);
    MainWindow *t = table();
    BoxCloser noSave(QMessageBox::No); // the EEPROM question after it
    QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({row})));
    LinkProbe::downloadCalibrating(t->link(), QStringLiteral("0"));
    t->link()->tableTransfer()->startTableDownload(QStringLiteral("0000"));
    QTRY_COMPARE(m_packets.size(), 1);
    m_hub->send(replyLine(m_packets.last(), ":" + g_485Address.toLatin1() + echo).toLatin1());
    QTRY_COMPARE(m_packets.size(), 2);
    QCOMPARE(m_packets.last().text, m_packets.first().text);
    QVERIFY(LinkProbe::downloading(t->link()));
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join(QLatin1Char('|'))));
    m_hub->send(replyLine(m_packets.last(), driveAnswer(m_packets.last())).toLatin1());
    QTRY_VERIFY(!LinkProbe::downloading(t->link()));
    QCOMPARE(m_sink.texts.first(), QStringLiteral("已成功把参数表数据传送到驱动器内部！"));
}

void TestTransferWindow::brokenLinkEndsTransfer_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("read") << false;
    QTest::newRow("download") << true;
}

// A link that breaks under a read or a download ends it: nothing is left busy or shown.
void TestTransferWindow::brokenLinkEndsTransfer()
{
    QFETCH(bool, download);
    MainWindow *t = table();
    if (download) {
        QVERIFY(t->link()->tableTransfer()->loadDownloadWorkbook(writeWorkbook({paramRow("1070"), paramRow("1071")})));
        LinkProbe::downloadCalibrating(t->link(), QStringLiteral("0"));
        t->link()->tableTransfer()->startTableDownload(QStringLiteral("0000"));
    } else {
        t->recTableModle();
    }
    QVERIFY(!tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QTRY_VERIFY(!m_packets.isEmpty());
    QVERIFY(loseDrive());
    QTRY_VERIFY(!LinkProbe::readingTable(t->link()) && !LinkProbe::downloading(t->link()));
    const QString broken = QStringLiteral("通讯异常，请检测通讯设备后重试！");
    QCOMPARE(m_sink.texts.size(), 1);
    // A download also says which rows it wrote.
    if (download)
        QVERIFY2(m_sink.texts.first().startsWith(broken + QLatin1Char('\n')), qPrintable(m_sink.texts.first()));
    else
        QCOMPARE(m_sink.texts.first(), broken);
    QVERIFY(tableControl<QProgressBar>(t, "progressBar")->isHidden());
    QVERIFY(tableControl<QLabel>(t, "label_3")->isHidden());
    QVERIFY(tableControl<QPushButton>(t, "pushButton_21")->isHidden());
    QVERIFY(!LinkProbe::readTimer(t->link())->isActive() && !LinkProbe::downloadTimer(t->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
    QVERIFY(regainDrive());
    QCOMPARE(m_shell->m_monitor->checkTransferBusy(t), 0);
}

void TestTransferWindow::eepromSave_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("drive"); // "echo", "other" (another value echoed), "none"
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("否") << false << "" << QStringList();
    QTest::newRow("是, echoed") << true << "echo" << QStringList();
    QTest::newRow("是, another value echoed")
        << true << "other" << QStringList{QStringLiteral("驱动器未确认EEPROM保存，参数未保存，请重试！")};
    // It went out: the drive may have saved.
    QTest::newRow("是, unanswered until the link breaks")
        << true << "none" << QStringList{QStringLiteral("命令未确认是否写入，通讯恢复后将读回驱动器中的值。")};
}

// The tool bar's save asks first, writes the save word to 10C0 as a command packet, and
// reports success only on the drive's echo, in the table window's notice.
void TestTransferWindow::eepromSave()
{
    QFETCH(bool, yes);
    QFETCH(QString, drive);
    QFETCH(QStringList, reported);
    MainWindow *t = table();
    const QString reg = QStringLiteral("10C0");
    QVERIFY(t->link()->storeValue(reg, QStringLiteral("1234")));
    t->link()->releasePolling();
    BoxCloser answerer(yes ? QMessageBox::Yes : QMessageBox::No);
    t->toolAction(MainWindow::ToolAction::Eep)->trigger();
    QCOMPARE(answerer.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    auto saves = [this] {
        QList<Packet> found;
        for (const Packet &p : qAsConst(m_packets))
            if (p.cls() == QLatin1String("05"))
                found << p;
        return found;
    };
    if (!yes) {
        QVERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());
        QVERIFY(LinkProbe::pollTimer(t->link())->isActive());
        QCoreApplication::processEvents();
        QVERIFY(saves().isEmpty());
        return;
    }
    QTRY_COMPARE(saves().size(), 1);
    const Packet p = saves().first();
    QCOMPARE(p.code(), QStringLiteral("03"));
    QCOMPARE(p.kind(), QStringLiteral("21")); // 33
    QCOMPARE(p.step(), 2);
    QCOMPARE(p.count(), QStringLiteral("32")); // the hub's 20 s class
    QCOMPARE(p.function(), QStringLiteral("06"));
    QCOMPARE(p.reg(), 0x10C0);
    QCOMPARE(QString::fromLatin1(p.frame().mid(9, 4)), commandword::text(commandword::EepromSave));
    QCOMPARE(LinkProbe::hubRings(t->link())->resendThreshold(), 80);
    QVERIFY(LinkProbe::pollTimer(t->link())->isActive());

    const QByteArray head = ":" + g_485Address.toLatin1();
    if (drive == QLatin1String("echo"))
        m_hub->send(replyLine(p, head + p.frame().mid(3, 10)).toLatin1());
    else if (drive == QLatin1String("other"))
        m_hub->send(replyLine(p, head + "0610C00000").toLatin1());
    else {
        QVERIFY(loseDrive());
        t->link()->set_time();
    }
    // The save's end gives the hub client its usual patience back.
    QTRY_COMPARE(LinkProbe::hubRings(t->link())->resendThreshold(), 5);
    QCOMPARE(m_sink.texts, reported);
    QVERIFY(!LinkProbe::writeTimer(t->link(), 5)->isActive());
    const bool saved = reported.isEmpty();
    QCOMPARE(!t->informationDialog()->isHidden(), saved);
    if (saved)
        QCOMPARE(t->informationDialog()->m_labelMap.value(0)->text(), QStringLiteral("保存EEPROM成功！"));
    QCOMPARE(t->parameterTable().valueText(reg), saved ? QStringLiteral("0000") : QStringLiteral("1234"));
    QCOMPARE(saves().size(), 1);
}

QStringList TestTransferWindow::refreshed() const
{
    const MainWindow1 *m = m_shell->m_monitor;
    const OSC_MAIN *scope = m_shell->m_oscWindow;
    return {QStringLiteral("current limit %1, scales %2 %3").arg(m->m_CurrentMaxOutputSpinBox->value())
                .arg(m->m_form1->m_currentLimit).arg(m->m_form6->m_currentLimit),
            QStringLiteral("speed limit %1, scales %2 %3").arg(m->m_SpeedLimitSpinBox->value())
                .arg(m->m_form2->m_speedLimit).arg(m->m_form7->m_speedLimit),
            QStringLiteral("left current set %1, needle %2").arg(m->m_spinBox1->value()).arg(m->m_form1->m_setpointValue),
            QStringLiteral("work mode ") + m->m_workModeLabel->text(),
            QStringLiteral("DI control lamp ")
                + (m->m_dixDoxConfigDialog->pushButton->styleSheet().contains(QLatin1String("61, 245, 0"))
                       ? QStringLiteral("on") : QStringLiteral("off")),
            QStringLiteral("sampling time ") + scope->m_cureSampingTimeLineEdit->text(),
            QStringLiteral("Vout0 ") + scope->m_vout0_QComboBox->currentText()};
}

// The end of a whole read brings the limits (106B a tenth, whole amperes, as the current
// scale), the set-points, the work mode and the oscilloscope's settings into the windows.
void TestTransferWindow::readEndRefreshesMonitorAndScope()
{
    MainWindow *t = table();
    m_image[0x106B] = 155;    // 15.5 A: the scale is 15
    m_image[0x108F] = 2500;
    m_image[0x100F] = 155;    // the set-point needle at 15.5 A
    m_image[0x101C] = 0x0002; // current loop
    m_image[0x105A] = 0;      // IO start: DI control
    m_image[0x10D1] = 500;
    m_image[0x1048] = 3;
    m_shell->m_monitor->setDiControlLamp(false);
    t->toolAction(MainWindow::ToolAction::ReadTable)->trigger(); // "读取"
    QVERIFY(LinkProbe::readingTable(t->link()));
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); }, [t] { return !LinkProbe::readingTable(t->link()); }));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QCOMPARE(refreshed(), (QStringList{"current limit 155, scales 15 15", "speed limit 2500, scales 2500 2500",
                                       "left current set 155, needle 15.5", "work mode 电流环", "DI control lamp on",
                                       "sampling time 500", "Vout0 3: Q轴电流给定"}));
}

// "中断读取" puts what was read so far into the oscilloscope's settings.
void TestTransferWindow::stopRefreshesScope()
{
    MainWindow *t = table();
    m_image[0x10D1] = 500;
    m_image[0x1048] = 3;
    t->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    const int start = LinkProbe::tableStartAddress(t->link()).toInt(nullptr, 16);
    const int lastNeeded = (0x10D1 - start) / 16;
    QVERIFY(serve([this](const Packet &p) { return driveAnswer(p); },
                  [t, lastNeeded] { return LinkProbe::countRead(t->link()) > lastNeeded; }));
    QVERIFY(LinkProbe::readingTable(t->link()));
    QTest::mouseClick(tableControl<QPushButton>(t, "pushButton_21"), Qt::LeftButton);
    QVERIFY(!LinkProbe::readingTable(t->link()));
    QCOMPARE(m_shell->m_oscWindow->m_cureSampingTimeLineEdit->text(), QStringLiteral("500"));
    QCOMPARE(m_shell->m_oscWindow->m_vout0_QComboBox->currentText(), QStringLiteral("3: Q轴电流给定"));
}

// A table opened from a file brings its set-points, work mode and oscilloscope settings.
void TestTransferWindow::openedTableRefreshesMonitorAndScope()
{
    MainWindow *t = table();
    ParameterTable &pt = t->parameterTable();
    const QMap<QString, QString> values = {{"100F", "155"}, {"101C", "0002"}, {"105A", "0"},
                                           {"10D1", "500"}, {"1048", "3"}};
    QMap<QString, QString> shipped;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        shipped.insert(it.key(), pt.valueText(it.key()));
        pt.setValueText(it.key(), it.value());
    }
    const QString path = m_folder->path() + QStringLiteral("/opened.xlsx");
    QString error;
    QVERIFY2(t->saveTableFile(path, &error), qPrintable(error));
    for (auto it = shipped.cbegin(); it != shipped.cend(); ++it)
        pt.setValueText(it.key(), it.value());
    m_shell->m_monitor->setDiControlLamp(false);
    const QStringList before = refreshed();

    ModalAnswerer answerer;
    answerer.saveAs = path;
    t->toolAction(MainWindow::ToolAction::Read)->trigger(); // "打开"
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(pt.valueText("10D1"), QStringLiteral("500"));
    QStringList expected = before;
    expected[2] = QStringLiteral("left current set 155, needle 15.5");
    expected[3] = QStringLiteral("work mode 电流环");
    expected[4] = QStringLiteral("DI control lamp on");
    expected[5] = QStringLiteral("sampling time 500");
    expected[6] = QStringLiteral("Vout0 3: Q轴电流给定");
    QCOMPARE(refreshed(), expected);
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transferwindow.moc"
