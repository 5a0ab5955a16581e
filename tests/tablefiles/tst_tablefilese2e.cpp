// End to end: initialising the table from the motor index loads the chosen motor's table and
// downloads it through the real drive-hub into the simulated drive, row by row; the EEPROM
// save offered afterwards lands in the drive's EEPROM.

#include "../support/messagerecorder.h"
#include "../support/linkprobe.h"
#include "dualaxis_registers.h"
#include "../e2e/hubprogram.h"
#include "initpataconfigmotordialog.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "parametertable.h"
#include "../table/recordingsink.h"
#include "simprocess.h"
#include "ui_initpataconfigmotordialog.h"
#include "../monitor/windowtesthelpers.h"

#include <QAction>
#include <QProcess>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWait = 30000;
const QString TableFile = QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls");

// Chooses the second motor in the motor chooser; message boxes get their first button ("是").
class InitAnswerer : public QObject
{
public:
    InitAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, &InitAnswerer::poll);
        m_timer.start(20);
    }
    QStringList questions;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *chooser = qobject_cast<InitPataConfigMotorDialog *>(modal)) {
            chooser->m_radioButtons.value(1)->click();
            chooser->ui->pushButton->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            box->buttons().first()->click();
        }
    }
    QTimer m_timer;
};

} // namespace

class TestTableFilesE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialiseLandsInDrive();
    void readSavedAndDownloadedLeavesDriveAsItWas();

private:
    // The console's table window on the hub, polling with a good link.
    void startWindow();
    std::unique_ptr<ShippedTableFolder> m_folder;
    SimProcess m_sim;
    QProcess m_hub;
    QByteArray m_hubOutput;
    QString m_serverName;
    StandaloneTableWindow m_window;
    MessageRecorder m_boxes;
};

void TestTableFilesE2e::init()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    QVERIFY(m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                        {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                         QStringLiteral("01"), QStringLiteral("--static")},
                        m_folder->path() + QStringLiteral("/drive-link")));
    QVERIFY2(hubprogram::start(m_hub, m_sim.link(), &m_hubOutput, &m_serverName, kWait),
             m_hubOutput.right(4000).constData());
}

void TestTableFilesE2e::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "drive-hub output:\n" << (m_hubOutput + m_hub.readAllStandardError()).right(6000);
    if (m_window)
        m_window->link()->closeHubClient();
    m_window.reset();
    hubprogram::stop(m_hub);
    m_hubOutput.clear();
    m_sim.stop();
    m_boxes.clear();
    m_folder.reset();
}

void TestTableFilesE2e::initialiseLandsInDrive()
{
    // The motor index names two tables for this model; the second is chosen.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "wb = openpyxl.Workbook(); ws = wb.active\n"
                                 "ws.append(['索引']); ws.append(['序号', '型号'])\n"
                                 "ws.append([1, 'KMR15D60-2', 2, '电机A', 'a_init.xls', '电机B', 'b_init.xls'])\n"
                                 "wb.save(sys.argv[1])\n"),
                  m_folder->filePath(QStringLiteral("Init_Parameter_Config_Motor.xlsx"))});
    QVERIFY(python.waitForFinished(60000) && python.exitCode() == 0);
    // The drive's own current calibration, so the download asks nothing about it.
    const QString calibration = QString::number(m_sim.values(QStringLiteral("get 106A")).value(0).toInt(nullptr, 16));
    QVERIFY(writeTable(m_folder->filePath(QStringLiteral("b_init.xls")),
                       {paramRow("1070", "Uint16", "1", "00AB", "", "H"),
                        paramRow("100A", "Int32", "1", "-123456"),
                        paramRow("106A", "Uint16", "2", calibration),
                        paramRow("10E2", "Uint32", "2", "0001E240", "", "H")},
                       {"1基本", "2高级"}));

    startWindow();
    if (QTest::currentTestFailed())
        return;

    InitAnswerer answerer;
    m_window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    QCOMPARE(m_window->initTablePath(), m_folder->filePath(QStringLiteral("b_init.xls")));
    QCOMPARE(answerer.questions.value(0), QStringLiteral("是否将该初始化参数表下载到驱动器内部？"));
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes.texts.contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")), kWait);
    QCOMPARE(m_sim.values(QStringLiteral("get 1070")), QStringList{"00AB"});
    QCOMPARE(m_sim.values(QStringLiteral("get 100A 2")), (QStringList{"1DC0", "FFFE"}));
    QCOMPARE(m_sim.values(QStringLiteral("get 10E2 2")), (QStringList{"E240", "0001"}));

    // The save offered after the download, taken, puts the new values into the EEPROM.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.questions.contains(QStringLiteral("是否保存EEPROM数据？")), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.command(QStringLiteral("eeprom 1070")), QStringLiteral("ok 00AB"), kWait);
    QCOMPARE(m_sim.command(QStringLiteral("eeprom 10E2")), QStringLiteral("ok E240"));
    QVERIFY2(!m_boxes.texts.join(' ').contains(QStringLiteral("失败")), qPrintable(m_boxes.texts.join(',')));
}

void TestTableFilesE2e::startWindow()
{
    g_485Address = QStringLiteral("01");
    m_window.make(TableFile);
    m_window->link()->setServerName(m_serverName);
    m_window->setMessageSink(&m_boxes);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->link()->startLink();
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::isConnectCalvenor(m_window->link()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::failureCount(m_window->link()) < 20, kWait);
}

// A whole table read from the drive, saved, opened again and downloaded, gives every register
// of the drive the word it held, fixed-point values at the ends of their range included; and
// the drive's own calibration value raises no question.
void TestTableFilesE2e::readSavedAndDownloadedLeavesDriveAsItWas()
{
    // The shipped table with rows of every fixed-point format the drive uses, and the words
    // that did not come back before: at or near the top and bottom, and small steps.
    struct Cell
    {
        const char *address, *type, *word, *shown;
    };
    const QVector<Cell> cells = {
        // The tops take the digits that name them: "4" would lie past Q13's range.
        {"10FC", "Q13", "7FFF", "3.9999"}, {"109C", "Q0", "7FFD", "32765"}, {"109D", "Q8", "7FFF", "127.996"},
        {"109E", "Q12", "8001", "-7.9998"}, {"109F", "Q14", "7FFF", "1.99994"}, {"10A8", "Q15", "7FFF", "0.999969"},
        {"10BA", "Q10", "8000", "-32"},   {"10BC", "Q13", "0003", "0.0003662"}, {"10D2", "Int16", "8000", "-32768"},
    };
    {
        ParameterTable table(dualaxis::tableRegisters());
        QCOMPARE(table.loadParameterSheet(m_folder->filePath(TableFile)), ParameterTable::LoadResult::Loaded);
        for (const Cell &c : cells) {
            QStandardItemModel *model = table.modelOf(QLatin1String(c.address));
            QVERIFY2(model, c.address);
            model->item(table.rowOf(QLatin1String(c.address)), ParameterTable::TypeCol)
                ->setText(QLatin1String(c.type));
        }
        QString error;
        QVERIFY2(table.saveTableWorkbook(m_folder->filePath(TableFile), &error), qPrintable(error));
    }
    for (const Cell &c : cells)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(QLatin1String(c.address), QLatin1String(c.word))),
                 QStringLiteral("ok"));
    m_sim.command(QStringLiteral("set 100A 0000"));
    m_sim.command(QStringLiteral("set 100B 8000")); // Int32 at its bottom

    startWindow();
    if (QTest::currentTestFailed())
        return;
    m_window->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    QVERIFY(LinkProbe::readingTable(m_window->link()));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(m_window->link()), 2 * kWait);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts.join('|')));
    ParameterTable &t = m_window->parameterTable();
    for (const Cell &c : cells)
        QCOMPARE(t.valueText(QLatin1String(c.address)), QLatin1String(c.shown));
    QCOMPARE(t.valueText(QStringLiteral("100A")), QStringLiteral("-2147483648"));

    const int start = LinkProbe::tableStartAddress(m_window->link()).toInt(nullptr, 16);
    const QString last = LinkProbe::tableMaxAddress(m_window->link());
    const bool wide = t.typeOf(last).endsWith(QLatin1String("32"));
    const QString image = QStringLiteral("get %1 %2").arg(start, 4, 16, QLatin1Char('0')).arg(last.toInt(nullptr, 16) - start + 1 + wide);
    const QStringList before = m_sim.values(image);
    QVERIFY(before.size() > 500);

    // Saved, opened again and downloaded through the table window's own actions.
    const QString saved = m_folder->path() + QStringLiteral("/read.xlsx");
    {
        ModalAnswerer files;
        files.saveAs = saved;
        m_window->toolAction(MainWindow::ToolAction::Save)->trigger();
    }
    {
        ModalAnswerer files;
        files.saveAs = saved;
        m_window->toolAction(MainWindow::ToolAction::Read)->trigger();
        QCOMPARE(files.fileDialogs, 1);
    }
    QVERIFY(m_window->tableImported());
    m_boxes.clear();
    {
        ModalAnswerer files;
        files.saveAs = saved;
        m_window->toolAction(MainWindow::ToolAction::Transfer)->trigger();
    }
    QVERIFY(LinkProbe::downloading(m_window->link()));
    BoxCloser questions(QMessageBox::No);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(m_window->link()) && !questions.asked().isEmpty(), 3 * kWait);
    QCOMPARE(questions.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    QCOMPARE(m_boxes.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});
    const QStringList after = m_sim.values(image);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < before.size(); ++i)
        QVERIFY2(after.at(i) == before.at(i), qPrintable(QStringLiteral("%1: %2 became %3")
                                                             .arg(start + i, 4, 16, QLatin1Char('0'))
                                                             .arg(before.at(i), after.at(i))));
}

QTEST_MAIN(TestTableFilesE2e)
#include "tst_tablefilese2e.moc"
