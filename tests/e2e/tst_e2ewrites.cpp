// Writes whose answer the console does not get, end to end: drive-sim on a pseudo-terminal,
// the real drive-hub, the console in this process. A write the console gave up on never goes
// out later, one whose fate is unknown is read back, and what the windows show is then what
// the drive holds; a write entered twice while the first still waits is confirmed once.
// Built once per console, each on its own drive.

#include "consoleonhub.h"
#include "../support/linkprobe.h"
#include "e2efixture.h"

#include "../monitor/windowtesthelpers.h"

#include "drivelink.h"
#include "form.h"
#include "mainwindow1.h"
#include "parametertable.h"
#include "monitorwrites.h"
#include "setpointentry.h"
#include "workbookwriter.h"

#include <QAction>
#include <QMessageBox>
#include <QRegularExpression>
#include <QToolButton>

#include <QLabel>
#include <QSpinBox>
#include <QStandardItem>

namespace {

constexpr int kSlow = 30000;

QString hex4(long long value)
{
    return QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TstE2eWrites : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { stopConsole(); }
    void sameSetpointTwiceConfirmedOnce();
    void lostWriteShowsWhatTheDriveHolds_data();
    void lostWriteShowsWhatTheDriveHolds();
    void cutDownloadSaysWhatItWrote();

private:
    MainWindow1 *monitor() const { return shell->m_monitor; }
    QSpinBox *entryBox(int field) const
    {
        MainWindow1 *m = monitor();
        const QList<QSpinBox *> boxes = {m->m_spinBox1, m->m_spinBox2, m->m_spinBox3, m->m_spinBox4,
                                         m->m_spinBox5, m->m_spinBox6, m->m_CurrentMaxOutputSpinBox,
                                         m->m_SpeedLimitSpinBox};
        return boxes.value(field - 1);
    }
    // The user types `value` into entry box `field` and presses Enter.
    void enter(int field, const QString &value)
    {
        QSpinBox *box = entryBox(field);
        QVERIFY(box);
        QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled() && !box->isReadOnly(), kSlow);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, value);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // What the console shows for `field`'s register (its box, its gauge, its table cell)
    // and does not agree with the drive's word `drive`; empty when all agree.
    QString disagreeing(int field, const QString &address, const QString &drive) const;
};

void TstE2eWrites::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eWrites::init()
{
    start({QStringLiteral("--static")}, kSlow);
    if (QTest::currentTestFailed())
        return;
    // The work mode that opens every set-point entry.
    for (const QString &set : driveRegisters(oneMotor()).entriesOpen)
        QCOMPARE(sim->command(set), QStringLiteral("ok"));
    startConsole(kSlow);
}

QString TstE2eWrites::disagreeing(int field, const QString &address, const QString &drive) const
{
    MainWindow1 *m = monitor();
    QStringList wrong;
    const int box = entryBox(field)->value();
    if (hex4(box) != drive)
        wrong << QStringLiteral("box %1").arg(box);
    if (const setpointentry::SetpointKind *k = setpointentry::setpointKind(field)) {
        if (const Form *gauge = m->gauge(k->gaugeKind))
            if (hex4(qRound64(gauge->m_setpointValue)) != drive)
                wrong << QStringLiteral("gauge %1").arg(gauge->m_setpointValue);
    }
    ParameterTable &t = table()->m_parameterTable;
    QStandardItemModel *model = t.modelOf(address);
    if (model) {
        const QString cell = t.valueText(address);
        if (cell != t.registerHexToDisplay(model, t.m_addressRowMap.value(address), drive))
            wrong << QStringLiteral("cell ") + cell;
    }
    return wrong.join(QLatin1Char(' '));
}

// Enter pressed twice on the same value before the first write left: one frame goes out,
// its echo confirms the entry, and no failure follows it.
void TstE2eWrites::sameSetpointTwiceConfirmedOnce()
{
    const QString speedSet = driveRegisters(oneMotor()).speedSet;
    QSpinBox *box = entryBox(2);
    QTRY_VERIFY_WITH_TIMEOUT(box->isEnabled() && !box->isReadOnly(), kSlow);
    box->setFocus();
    for (int i = 0; i < 2; ++i) {
        box->clear();
        QTest::keyClicks(box, QStringLiteral("1234"));
        QTest::keyClick(box, Qt::Key_Return);
    }
    QTRY_COMPARE_WITH_TIMEOUT(reg(speedSet), QStringLiteral("04D2"), kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(monitor()->m_setOkLabel2->text(), QStringLiteral("设定成功"), kSlow);
    // Every entry is answered, and the last word about it is the success.
    QTRY_VERIFY_WITH_TIMEOUT(monitor()->m_awaitedWrites.isEmpty(), int(2 * monitorwrites::AwaitedWrites::EchoTimeoutMs));
    QCOMPARE(monitor()->m_setOkLabel2->text(), QStringLiteral("设定成功"));
    QCOMPARE(boxes.texts, QStringList());
}

void TstE2eWrites::lostWriteShowsWhatTheDriveHolds_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("speed set-point") << 2 << QStringLiteral("1234");
    QTest::newRow("speed limit") << 8 << QStringLiteral("2345");
}

// The drive takes a write but falls silent before it answers: the console gives the write
// up, says that its fate is unknown, never sends it again, and once the drive answers again
// shows what the drive holds.
void TstE2eWrites::lostWriteShowsWhatTheDriveHolds()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    const DriveRegisters regs = driveRegisters(oneMotor());
    const QString address = field == 2 ? regs.speedSet : regs.speedLimit;
    const QString written = hex4(value.toLongLong());
    QVERIFY(reg(address) != written);
    // The entry is open once the drive's work mode is in.
    QTRY_VERIFY_WITH_TIMEOUT(entryBox(field)->isEnabled() && !entryBox(field)->isReadOnly(), kSlow);
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    enter(field, value);
    // The silent drive took it.
    QTRY_COMPARE_WITH_TIMEOUT(reg(address), written, kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(table()->label_5->text(), kLinkLost, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.join(QLatin1Char('|')).contains(QStringLiteral("未确认是否写入")), kSlow);
    QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(table()->label_5->text(), kLinkOk, kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(disagreeing(field, address, reg(address)), QString(), kSlow);
    QCOMPARE(reg(address), written);
}

// The drive falls silent in the middle of a download: the message says how many rows went
// in, the first and the last, and those rows hold their values in the drive.
void TstE2eWrites::cutDownloadSaysWhatItWrote()
{
    const QString calibration = Edition::current().link.calibrationReg(table()->m_para_type);
    const QString calibrationWord = reg(calibration);
    constexpr int kRows = 24;
    QVector<QStringList> rows{{calibration, QString::number(calibrationWord.toInt(nullptr, 16)), "Uint16", "D"}};
    // Read-write rows of the table, each given the word the drive holds: what they write
    // changes nothing in the drive.
    const ParameterTable &t = table()->m_parameterTable;
    for (auto it = t.m_addressTypeMap.cbegin(); it != t.m_addressTypeMap.cend() && rows.size() < kRows; ++it) {
        const QStandardItem *value = t.valueItem(it.key());
        if (it.value() != QLatin1String("Uint16") || it.key() == calibration || !value
            || !(value->flags() & Qt::ItemIsEditable))
            continue;
        rows.append({it.key(), reg(it.key()), "Uint16", "H"});
    }
    QCOMPARE(rows.size(), kRows);
    const QString path = QDir::currentPath() + QStringLiteral("/cut.xlsx");
    {
        workbook::Writer w(path);
        const int sheet = w.addSheet();
        const int columns[] = {1, 3, 5, 10};
        for (int row = 0; row < rows.size(); ++row)
            for (int c = 0; c < 4; ++c)
                w.writeText(sheet, row + 2, columns[c], rows[row][c]);
        QVERIFY(w.save());
    }
    // Each row takes its time, so that the drive falls silent half-way.
    QCOMPARE(sim->command(QStringLiteral("fault delay 100")), QStringLiteral("ok"));
    boxes.texts.clear();
    {
        ModalAnswerer files;
        files.saveAs = path;
        QAction *transfer = table()->m_transferAction;
        transfer->trigger();
    }
    BoxCloser questions(QMessageBox::No);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::downloadRow(table()->link()) >= 3 || !LinkProbe::downloading(table()->link()), kSlow);
    QVERIFY2(LinkProbe::downloading(table()->link()), qPrintable(boxes.texts.join(QLatin1Char('|'))));
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(table()->link()) && !boxes.texts.isEmpty(), kSlow);
    const QString said = boxes.texts.join(QLatin1Char('|'));
    const QRegularExpression told(QStringLiteral("^通讯异常，请检测通讯设备后重试！\\n已写入驱动器(\\d+)行：第2行（地址(\\w+)）至第(\\d+)行（地址(\\w+)）。"));
    const QRegularExpressionMatch m = told.match(said);
    QVERIFY2(m.hasMatch(), qPrintable(said));
    const int written = m.captured(1).toInt();
    QVERIFY2(written >= 3 && written < kRows, qPrintable(said));
    QCOMPARE(m.captured(2), calibration);
    QCOMPARE(m.captured(3).toInt(), written + 1);
    QCOMPARE(m.captured(4), rows.at(written - 1).at(0));
    // The row after them, if it was on its way, is named as unconfirmed.
    const QString unconfirmed = QStringLiteral("第%1行（地址%2）未确认是否写入。").arg(written + 2).arg(rows.at(written).at(0));
    QVERIFY2(!said.contains(QStringLiteral("未确认")) || said.endsWith(unconfirmed), qPrintable(said));
}

QTEST_MAIN(TstE2eWrites)
#include "tst_e2ewrites.moc"
