#pragma once
// A table read through the hub checked against the drive: the drive gets a word of its own in
// each register of the first blocks, the user reads them, and every cell must then hold the
// drive's word, or, where the read said it failed, the drive's or what it held before.

#include "consoleonhub.h"
#include "../support/linkprobe.h"
#include "drivelink.h"
#include "../monitor/windowtesthelpers.h"

#include "parametertable.h"
#include "statusdecoders.h"
#include "workbookwriter.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace tablereadcheck {

constexpr int kLongWait = 60000;
// The blocks of the whole-table read the test waits for, of 16 registers each, from the
// first register of the table on.
constexpr int kBlocks = 3;
constexpr int kRegisters = kBlocks * 16;
constexpr int kFirst = 0x1000;

// Two read-write rows in those blocks that the download writes.
inline QStringList writtenRows()
{
    if (DriveOnHub::oneMotor())
        return {QStringLiteral("1005"), QStringLiteral("1012")};
    return {QStringLiteral("100D"), QStringLiteral("1015")};
}

inline QString hex4(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

// The user's click on the tool button of `action`.
inline void clickAction(QAction *action)
{
    for (QWidget *w : action->associatedWidgets())
        if (auto *button = qobject_cast<QToolButton *>(w)) {
            if (button->isVisible()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
    QFAIL(qPrintable(QStringLiteral("no button for ") + action->text()));
}


class TableReadCheck : public ConsoleOnHub
{
public:
    // The console finds its workbooks in "file" beside where it runs.
    static void linkFileFolder()
    {
        QFile::remove(QStringLiteral("file"));
        QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    }
    // drive-sim with its table's words, the hub and the console, the table window shown.
    void startWithTableShown()
    {
        start({QStringLiteral("--static")}, kLongWait);
        if (QTest::currentTestFailed())
            return;
        startConsole(kLongWait);
        if (QTest::currentTestFailed())
            return;
        clickAction(shell->m_parameterAction);
        QTRY_VERIFY(table()->isVisible());
    }
    // The table's text for the drive's words from `first` on, by register, for the rows the
    // table has.
    QMap<QString, QString> shownFor(const QStringList &words, int first) const;
    QMap<QString, QString> tableTexts() const;
    // The user reads the table and stops the read once its first blocks are in.
    void readFirstBlocks();
    // Gives the drive a word of its own in every register of the first blocks, none equal to
    // its neighbours' or to the table's; returns those words.
    QStringList giveDriveItsOwnWords();
    // The cells that hold neither the drive's word nor what they held `before`; a cell of the
    // first blocks must hold the drive's (`words`), unless the read said what it could not read.
    QStringList wrongCells(const QMap<QString, QString> &before, const QStringList &words) const;
    // The user downloads a workbook of two rows of the first blocks (`words` the drive's words
    // there); the rows then hold their values and every other register what it held, or, when
    // `mayFail`, the download may end with the link's failure and leave a row as it was.
    void downloadTwoRows(const QStringList &words, bool mayFail);
};

inline QMap<QString, QString> TableReadCheck::shownFor(const QStringList &words, int first) const
{
    ParameterTable &t = table()->parameterTable();
    QMap<QString, QString> shown;
    for (int i = 0; i < words.size(); ++i) {
        const QString address = hex4(first + i);
        QStandardItemModel *model = t.modelOf(address);
        if (!model)
            continue;
        const QString type = t.typeOf(address);
        const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
        const QString hex = wide ? words.value(i + 1) + words.at(i) : words.at(i);
        shown.insert(address, t.registerHexToDisplay(model, t.rowOf(address), hex));
    }
    return shown;
}

inline QMap<QString, QString> TableReadCheck::tableTexts() const
{
    QMap<QString, QString> texts;
    for (const QString &address : table()->parameterTable().addresses())
        texts.insert(address, table()->parameterTable().valueText(address));
    return texts;
}

inline QStringList TableReadCheck::giveDriveItsOwnWords()
{
    const QMap<QString, QString> before = tableTexts();
    QStringList words;
    for (int i = 0; i < kRegisters; ++i) {
        words << hex4(0x2A11 + 0x0203 * i);
        if (sim->command(QStringLiteral("set %1 %2").arg(hex4(kFirst + i), words.last())) != QLatin1String("ok"))
            return {};
    }
    const QMap<QString, QString> read = shownFor(words, kFirst);
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        if (before.value(it.key()) == it.value())
            return {};
    return words;
}

inline QStringList TableReadCheck::wrongCells(const QMap<QString, QString> &before, const QStringList &words) const
{
    const QMap<QString, QString> read = shownFor(words, kFirst);
    const QString lastType = table()->parameterTable().typeOf(before.lastKey());
    const bool wideLast = lastType == QLatin1String("Uint32") || lastType == QLatin1String("Int32");
    const int count = before.lastKey().toInt(nullptr, 16) + (wideLast ? 2 : 1) - kFirst;
    const QMap<QString, QString> drive =
        shownFor(sim->values(QStringLiteral("get %1 %2").arg(hex4(kFirst)).arg(count)), kFirst);
    const QMap<QString, QString> after = tableTexts();
    // The status poll stores some of the drive's words as it converts them: signed decimals,
    // and the electrical angle and bus voltage as their rows show them.
    const QStringList driveWords = sim->values(QStringLiteral("get %1 %2").arg(hex4(kFirst)).arg(count));
    QMap<QString, QString> polled;
    const linkprofile::LinkProfile &link = Edition::current().link;
    using linkprofile::Reg;
    const ParameterTable &t = table()->parameterTable();
    for (Reg role : {Reg::DriveTemperature, Reg::MotorTemperature, Reg::ElectricalAngle, Reg::HallState,
                     Reg::BusVoltage, Reg::AnalogInput0, Reg::AnalogInput1, Reg::AnalogInput2,
                     Reg::AnalogInput3}) {
        const int at = link.address(role) - kFirst;
        if (link.reg(role).isEmpty() || at < 0 || at >= driveWords.size())
            continue;
        const QString hex = driveWords.at(at);
        QStandardItemModel *model = t.modelOf(link.reg(role));
        const bool byRow = (role == Reg::ElectricalAngle || role == Reg::BusVoltage) && model;
        polled.insert(link.reg(role), byRow ? t.registerHexToDisplay(model, t.rowOf(link.reg(role)), hex)
                                            : QString::number(qint16(hex.toUShort(nullptr, 16))));
    }
    QStringList wrong;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QString now = after.value(it.key());
        if (polled.contains(it.key()) && now == polled.value(it.key()))
            continue;
        const bool readIn = read.contains(it.key()) && boxes.texts.isEmpty();
        if (readIn ? now != read.value(it.key()) : now != drive.value(it.key()) && now != it.value())
            wrong << QStringLiteral("%1=%2 (drive %3, before %4)").arg(it.key(), now, drive.value(it.key()), it.value());
    }
    return wrong;
}

inline void TableReadCheck::readFirstBlocks()
{
    clickAction(table()->toolAction(MainWindow::ToolAction::ReadTable));
    QVERIFY(LinkProbe::readingTable(table()->link()));
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::countRead(table()->link()) >= kBlocks || !LinkProbe::readingTable(table()->link()), kLongWait);
    auto *stop = table()->findChild<QPushButton *>(QStringLiteral("pushButton_21"));
    QVERIFY(stop);
    if (LinkProbe::readingTable(table()->link())) {
        QCOMPARE(stop->text(), QStringLiteral("中断读取"));
        QTest::mouseClick(stop, Qt::LeftButton);
    }
    QVERIFY(!LinkProbe::readingTable(table()->link()));
}


inline void TableReadCheck::downloadTwoRows(const QStringList &words, bool mayFail)
{
    // A workbook of two rows and the drive's own calibration value goes in row by row.
    const QStringList rows = writtenRows();
    const QString calibration = Edition::current().link.calibrationReg(table()->driveModel());
    const QString calibrationWord = reg(calibration);
    const QString path = QDir::currentPath() + QStringLiteral("/download.xlsx");
    {
        const QVector<QStringList> download = {
            {rows.at(0), "00AB", "Uint16", "H"},
            {calibration, QString::number(calibrationWord.toInt(nullptr, 16)), "Uint16", "D"},
            {rows.at(1), "0042", "Uint16", "H"},
        };
        workbook::Writer w(path);
        const int sheet = w.addSheet();
        const int columns[] = {1, 3, 5, 10};
        for (int row = 0; row < download.size(); ++row)
            for (int c = 0; c < 4; ++c)
                w.writeText(sheet, row + 2, columns[c], download[row][c]);
        QVERIFY(w.save());
    }
    boxes.texts.clear();
    {
        ModalAnswerer files;
        files.saveAs = path;
        clickAction(table()->toolAction(MainWindow::ToolAction::Transfer));
    }
    BoxCloser questions(QMessageBox::No);
    // A drive too late for the polls is asked again only once its answers could have come:
    // the download goes at its pace, with its calibration read, or ends with the link's failure.
    // Named first: the wait macros paste it unbracketed into their step, where a bare `?:`
    // made one step of the whole wait.
    const int downloadWaitMs = mayFail ? 3 * kLongWait : kLongWait;
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::downloading(table()->link()) && !boxes.texts.isEmpty(),
                             downloadWaitMs);
    const QString said = boxes.texts.join(QLatin1Char('|'));
    const bool done = said == QStringLiteral("已成功把参数表数据传送到驱动器内部！");
    // The drive's own calibration value, read back as it is, raises no question.
    QVERIFY2(questions.asked() == (done ? QStringList{QStringLiteral("提示|是否保存EEPROM数据？")} : QStringList()),
             qPrintable(questions.asked().join(QLatin1Char('|')) + QLatin1Char(' ') + said));
    // A download the link cut short says how far it got.
    const bool cut = said.startsWith(QStringLiteral("通讯异常，请检测通讯设备后重试！\n"))
        && (said.contains(QStringLiteral("未写入任何行")) || said.contains(QStringLiteral("已写入驱动器")));
    QVERIFY2(done || (mayFail && cut), qPrintable(said));
    // The two rows hold their values, every other register what it held; a failed download
    // may have left a row as it was.
    QStringList expected = words;
    expected[rows.at(0).toInt(nullptr, 16) - kFirst] = QStringLiteral("00AB");
    expected[rows.at(1).toInt(nullptr, 16) - kFirst] = QStringLiteral("0042");
    const QStringList now = sim->values(QStringLiteral("get %1 %2").arg(hex4(kFirst)).arg(kRegisters));
    QStringList changed;
    for (int i = 0; i < kRegisters; ++i)
        if (now.value(i) != expected.at(i) && (done || now.value(i) != words.at(i)))
            changed << QStringLiteral("%1=%2").arg(hex4(kFirst + i), now.value(i));
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char(' ')) + QLatin1Char(' ') + said));
    QCOMPARE(reg(calibration), calibrationWord);
}

} // namespace tablereadcheck
