// Writes the drive refuses, end to end: drive-sim on a pseudo-terminal refuses the next writes
// to one register (they do not land), the real drive-hub passes its refusals on, and the
// console in this process sends a refused write again at once. Below the refusal limit the
// write lands as if nothing had happened; at the limit it is given up with one box, the window
// that wrote and the table show what the drive holds, and no later send changes the drive.
// Built once per console, each on its own drive.

#include "consoleonhub.h"
#include "../config/configtexts.h"
#include "../support/linkprobe.h"
#include "../tablewindow/tableedithelpers.h"

#include "alarmmainwindow.h"
#include "awaitedechoes.h"
#include "configwords.h"
#include "dixdoxconfigdialog.h"
#include "drivelink.h"
#include "edition.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "parametertable.h"
#include "pollplan.h"
#include "refusalcount.h"
#include "ui_mainwindow.h"
#include "ui_mainwindow1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using linkprofile::Reg;

namespace {

constexpr int kWait = 30000;
// Requests the line carries after a write was given up, in which a late send would land.
constexpr int kLaterRequests = 20;
// Requests after a write landed, in which a box that came with its last answer is told.
constexpr int kSettleRequests = 5;

const QString kDiDoBox = QStringLiteral("DI/DO配置写入未得到驱动器确认，操作失败，请重试！");
const QString kConfigBox = QStringLiteral("配置写入未得到驱动器确认，操作失败，请重试！");
const QString kCellBox = QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！");

QString hex4(int value)
{
    return QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0')).toUpper();
}

// A plain decimal row of the table that no poll reads: only its own writes change it.
QString quietTableRow()
{
    return DriveOnHub::oneMotor() ? QStringLiteral("10CA") : QStringLiteral("108E");
}

} // namespace

class TstE2eRefused : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void diDoRowRefused_data() { refusalRows(); }
    void diDoRowRefused();
    void alarmMaskRefused_data() { refusalRows(); }
    void alarmMaskRefused();
    void tableCellRefused_data() { refusalRows(); }
    void tableCellRefused();

private:
    // Refused fewer times than the limit the write lands; at the limit it is given up.
    static void refusalRows()
    {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("lands");
        QTest::newRow("refused once") << 1 << true;
        QTest::newRow("refused once less than the limit") << RefusalCount::kLimit - 1 << true;
        QTest::newRow("refused to the limit") << RefusalCount::kLimit << false;
    }
    int requestsHeard()
    {
        const QString stats = sim->command(QStringLiteral("stats"));
        return stats.section(QStringLiteral("requests="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    }
    // The drive refuses the next `n` writes to `address`.
    void refuse(int n, const QString &address)
    {
        QCOMPARE(sim->command(QStringLiteral("fault refuse %1 %2").arg(n).arg(address)), QStringLiteral("ok"));
    }
    // The line carries this many more requests.
    void lineGoesOn(int requests)
    {
        const int heard = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= heard + requests, kWait);
    }
    // What the table's cell of `address` shows and is not the drive's word `drive`; empty when
    // it agrees.
    QString cellDisagrees(const QString &address, const QString &drive) const
    {
        ParameterTable &t = table()->parameterTable();
        QStandardItemModel *model = t.modelOf(address);
        if (!model)
            return QStringLiteral("no cell");
        const QString cell = t.valueText(address);
        // A hexadecimal cell may show the drive's digits in either case.
        if (cell.compare(t.registerHexToDisplay(model, t.rowOf(address), drive), Qt::CaseInsensitive) != 0)
            return QStringLiteral("cell ") + cell;
        return QString();
    }
    QString said() const { return boxes.texts.join(QLatin1Char('|')); }
    // The end of writer `timer`'s write to `address`, after which the drive holds `held`: it
    // lands with no box, or it is given up with the one box `box` and the drive keeps its word.
    void writeEnds(bool lands, const QString &address, const QString &held, int timer, const QString &box)
    {
        if (lands) {
            QTRY_VERIFY_WITH_TIMEOUT(reg(address) == held || !boxes.texts.isEmpty(), kWait);
            QCOMPARE(said(), QString());
            QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(timer), 0, kWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty() || reg(address) != held, kWait);
            QCOMPARE(reg(address), held);
            QCOMPARE(said(), box);
        }
    }
};

void TstE2eRefused::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eRefused::init()
{
    start({QStringLiteral("--static")}, kWait);
    if (QTest::currentTestFailed())
        return;
    startConsole(kWait);
}

void TstE2eRefused::cleanup()
{
    if (shell)
        table()->link()->closeHubClient();
    stopConsole();
}

// Three DI rows written in one run, the middle one's register refused: each row has its own
// outcome. Below the limit all three land and the window says the run succeeded; at the limit
// the other two land, the refused row keeps the drive's old word in the drive, the window and
// the table, and one box tells of the run.
void TstE2eRefused::diDoRowRefused()
{
    QFETCH(int, refusals);
    QFETCH(bool, lands);
    const linkprofile::LinkProfile &link = Edition::current().link;
    const int first = link.address(Reg::DiAssignFirst);
    const QStringList rows = {hex4(first + 1), hex4(first + 2), hex4(first + 3)};
    const QStringList old = {QStringLiteral("0001"), QStringLiteral("0102"), QStringLiteral("0003")};
    // Function and level the user picks for each row, and the word that makes.
    const int functions[3] = {4, 5, 6};
    const int levels[3] = {1, 0, 1};
    const QStringList written = {QStringLiteral("0104"), QStringLiteral("0005"), QStringLiteral("0106")};
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(rows.at(i), old.at(i))), QStringLiteral("ok"));

    // The start-up reads of the block are over, so that none fills the window behind the user.
    DriveLink *drive = table()->link();
    const int assignments = pollplan::assignmentSubStep(link, pollplan::Transport::Hub);
    QVERIFY(assignments >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::startupStep(drive) != 0 && LinkProbe::startupStep(drive) != assignments
                                 && !pollplan::readsAssignments(link, pollplan::Transport::Hub,
                                                                LinkProbe::startupStep(drive)),
                             kWait);

    MainWindow1 *monitor = shell->m_monitor;
    QTest::mouseClick(monitor->ui->pushButton_36, Qt::LeftButton);
    DixDoxConfigDialog *dido = monitor->m_dixDoxConfigDialog;
    QTRY_VERIFY(dido->isVisible());
    // What the dialog shows of `address` and is not the drive's word `word`.
    const auto dialogDisagrees = [dido](const QString &address, const QString &word) {
        const quint16 w = quint16(word.toUInt(nullptr, 16));
        QStringList wrong;
        const QComboBox *function = dido->m_functionComboMap.value(address);
        if (function->currentIndex() != configwords::functionOf(w))
            wrong << QStringLiteral("function ") + function->currentText();
        const QComboBox *level = dido->m_levelComboMap.value(address);
        if (level->currentIndex() != (configwords::levelOf(w) ? 1 : 0))
            wrong << QStringLiteral("level ") + level->currentText();
        return wrong.join(QLatin1Char(' '));
    };
    const auto shown = [&](const QStringList &words) {
        QStringList wrong;
        for (int i = 0; i < 3; ++i) {
            const QString d = dialogDisagrees(rows.at(i), words.at(i));
            const QString c = cellDisagrees(rows.at(i), words.at(i));
            if (!d.isEmpty() || !c.isEmpty())
                wrong << rows.at(i) + QLatin1Char(':') + d + QLatin1Char(' ') + c;
        }
        return wrong.join(QStringLiteral("; "));
    };
    // "刷新": the window shows the drive's words.
    QTest::mouseClick(dido->pushButton_6, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(shown(old), QString(), kWait);

    for (int i = 0; i < 3; ++i) {
        configtexts::clickIndicator(dido->m_rowCheckBoxMap.value(rows.at(i)));
        QVERIFY(dido->m_rowCheckBoxMap.value(rows.at(i))->isChecked());
        QVERIFY(dido->m_functionComboMap.value(rows.at(i))->isEnabled());
        dido->m_functionComboMap.value(rows.at(i))->setCurrentIndex(functions[i]);
        dido->m_levelComboMap.value(rows.at(i))->setCurrentIndex(levels[i]);
    }
    refuse(refusals, rows.at(1));
    boxes.clear();
    QSignalSpy titles(dido, &QWidget::windowTitleChanged);
    const auto titleSeen = [&titles](const QString &end) {
        for (const QList<QVariant> &t : titles)
            if (t.value(0).toString().endsWith(end))
                return true;
        return false;
    };
    QTest::mouseClick(dido->pushButton_2, Qt::LeftButton);

    QStringList held = written;
    if (lands) {
        // The run's outcome, success or a box.
        QTRY_VERIFY_WITH_TIMEOUT(titleSeen(QStringLiteral("设置DIx配置成功")) || !boxes.texts.isEmpty(), kWait);
        QCOMPARE(said(), QString());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(reg(rows.at(i)), written.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(drive->awaitedEchoes()->pending(7), 0, kWait);
    } else {
        held[1] = old.at(1);
        // The box, or the refused row landing after all.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty() || reg(rows.at(1)) != old.at(1), kWait);
        QCOMPARE(reg(rows.at(1)), old.at(1));
        QCOMPARE(said(), kDiDoBox);
        QCOMPARE(reg(rows.at(0)), written.at(0));
        QTRY_COMPARE_WITH_TIMEOUT(reg(rows.at(2)), written.at(2), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(titleSeen(QStringLiteral("设置DIx配置失败")), kWait);
        // The refused row's register is read back: the window and the table show the drive's word.
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::readBacksPending(drive) == 0, kWait);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown(held), QString(), kWait);
    // Long after, nothing more was said, and nothing sent later changed the drive.
    lineGoesOn(lands ? kSettleRequests : kLaterRequests);
    QCOMPARE(said(), lands ? QString() : kDiDoBox);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(reg(rows.at(i)), held.at(i));
    QCOMPARE(shown(held), QString());
    QCOMPARE(titleSeen(QStringLiteral("设置DIx配置成功")), lands);
}

// A box of the alarm window's warning mask: the mask's write is refused, and goes again.
void TstE2eRefused::alarmMaskRefused()
{
    QFETCH(int, refusals);
    QFETCH(bool, lands);
    const QString mask = Edition::current().link.reg(Reg::WarningMask);
    QCOMPARE(sim->command(QStringLiteral("set %1 0000").arg(mask)), QStringLiteral("ok"));
    AlarmMainWindow *alarm = shell->m_alarmWindow;
    // The window reads its masks from the drive as it opens.
    shell->m_alarmAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(alarm->windowTitle().endsWith(QStringLiteral("刷新成功")), kWait);
    QCheckBox *box = alarm->m_warningMaskBoxMap.value(2);
    QTRY_VERIFY_WITH_TIMEOUT(box->isChecked(), kWait);
    refuse(refusals, mask);
    boxes.clear();
    configtexts::clickIndicator(box);
    QVERIFY(!box->isChecked());

    const QString held = lands ? QStringLiteral("0004") : QStringLiteral("0000");
    writeEnds(lands, mask, held, 8, kConfigBox);
    if (QTest::currentTestFailed())
        return;
    // The box shows the drive's word.
    QTRY_COMPARE_WITH_TIMEOUT(box->isChecked(), !lands, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(cellDisagrees(mask, held), QString(), kWait);
    lineGoesOn(lands ? kSettleRequests : kLaterRequests);
    QCOMPARE(said(), lands ? QString() : kConfigBox);
    QCOMPARE(reg(mask), held);
    QCOMPARE(box->isChecked(), !lands);
    QCOMPARE(cellDisagrees(mask, held), QString());
}

// A cell of the table window, edited and entered: its write is refused, and goes again.
void TstE2eRefused::tableCellRefused()
{
    QFETCH(int, refusals);
    QFETCH(bool, lands);
    const QString address = quietTableRow();
    ParameterTable &t = table()->parameterTable();
    QStandardItemModel *model = t.modelOf(address);
    QVERIFY(model);
    // The drive and the table agree on 123 before the user writes 223.
    QCOMPARE(sim->command(QStringLiteral("set %1 007B").arg(address)), QStringLiteral("ok"));
    QVERIFY(t.setValueText(address, t.registerHexToDisplay(model, t.rowOf(address), QStringLiteral("007B"))));
    shell->m_parameterAction->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(table()->isVisible(), kWait);
    refuse(refusals, address);
    boxes.clear();
    QWidget *editor = tableuser::openEditor(table(), address);
    QVERIFY(editor);
    tableuser::typeInto(editor, QStringLiteral("223"));
    QTest::keyClick(editor, Qt::Key_Enter);

    const QString held = lands ? QStringLiteral("00DF") : QStringLiteral("007B");
    writeEnds(lands, address, held, 6, kCellBox);
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(cellDisagrees(address, held), QString(), kWait);
    lineGoesOn(lands ? kSettleRequests : kLaterRequests);
    QCOMPARE(said(), lands ? QString() : kCellBox);
    QCOMPARE(reg(address), held);
    QCOMPARE(cellDisagrees(address, held), QString());
}

QTEST_MAIN(TstE2eRefused)
#include "tst_e2erefused.moc"
