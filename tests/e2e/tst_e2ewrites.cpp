// Writes whose answer the console does not get, end to end: drive-sim on a pseudo-terminal,
// the real drive-hub, the console in this process. A write the console gave up on never goes
// out later, one whose fate is unknown is read back, and what the windows show is then what
// the drive holds; a write entered twice while the first still waits is confirmed once.
// Built once per console, each on its own drive.

#include "consoleonhub.h"
#include "../support/linkprobe.h"
#include "e2efixture.h"

#include "../config/configtexts.h"
#include "../monitor/windowtesthelpers.h"
#include "../support/whenmodal.h"
#include "../tablewindow/tableedithelpers.h"

#include "alarmmainwindow.h"
#include "configwords.h"
#include "dixdoxconfigdialog.h"
#include "drivelink.h"
#include "writeledger.h"
#include "edition.h"
#include "form.h"
#include "gaugescale.h"
#include "mainmainwindow.h"
#include "operationmodedialog.h"
#include "replydecode.h"
#include "ui_mainwindow.h"
#include "ui_mainwindow1.h"
#include "mainwindow1.h"
#include "parametertable.h"
#include "monitorwrites.h"
#include "setpointentry.h"
#include "wizardmainwindow.h"
#include "wizardregisters.h"
#include "ui_wizardmainwindow.h"
#include "workbookwriter.h"

#include <QAction>
#include <QMessageBox>
#include <QRegularExpression>
#include <QToolButton>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <QStandardItem>

using linkprofile::Reg;

namespace {

constexpr int kSlow = 30000;
// A poll round and the read-back that follows it, on a loaded machine. After a drive that
// answered 1.2 s late the hub waits out that lateness before each request for a while, and a
// round then takes about ten seconds.
constexpr int kOnePoll = 15000;
// The hub sends a request this often before it gives it up.
constexpr int kHubSends = 5;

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
    void lowerCaseEchoConfirmsWrite_data();
    void lowerCaseEchoConfirmsWrite();
    void lostWriteShowsWhatTheDriveHolds_data();
    void lostWriteShowsWhatTheDriveHolds();
    void writeToASilentDriveNeverLands_data();
    void writeToASilentDriveNeverLands();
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

    // The windows whose writes a lost link may leave in doubt.
    enum class Writer {
        TableCell,
        SetPoint,
        SpeedLimit,
        AlarmMask,
        DiDo,
        OperationMode,
        CommandBit,
        CurrentSetPoint,
        PositionSetPoint,
        EnableOn,
        EnableOff,
        WizardField,
    };
    struct WriterRow
    {
        const char *name;
        Writer writer;
        bool built;
        // Only in the order that once let a given-up write land: the drive silent first.
        bool silentFirstOnly = false;
        // Also in the table of writes whose answer is lost.
        bool lostAnswer = true;
    };
    // The writers this edition has.
    static QList<WriterRow> writerRows();
    QString writerAddress(Writer writer) const;
    // The entry box a set-point or limit writer types into.
    static int setPointField(Writer writer)
    {
        switch (writer) {
        case Writer::CurrentSetPoint: return 1;
        case Writer::PositionSetPoint: return 3;
        case Writer::SpeedLimit: return 8;
        default: return 2;
        }
    }
    // The caption under a set-point box that tells the write's outcome; null for other writers.
    QLabel *setPointCaption(Writer writer) const
    {
        switch (writer) {
        case Writer::CurrentSetPoint: return monitor()->m_setOkLabel1;
        case Writer::SetPoint: return monitor()->m_setOkLabel2;
        case Writer::PositionSetPoint: return monitor()->m_setOkLabel3;
        default: return nullptr;
        }
    }
    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    // Brings up the window the user writes from.
    void openWriter(Writer writer);
    // The user changes the register at `address` that holds `old`, as they would, and
    // `watch` runs while the window they wrote from is still up.
    void write(Writer writer, const QString &address, quint16 old, const std::function<void()> &watch);
    // What the writer's window and the table show for `address` and does not agree with the
    // drive's word `drive`; empty when all agree.
    QString writerDisagrees(Writer writer, const QString &address, const QString &drive) const;
    // How many requests the drive has received.
    int requestsHeard()
    {
        const QString stats = sim->command(QStringLiteral("stats"));
        return stats.section(QStringLiteral("requests="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    }
};

void TstE2eWrites::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eWrites::init()
{
    // The rows where the drive falls silent before the write run with the hub's default: it
    // searches the ports for a drive it lost.
    portSearch = QByteArray(QTest::currentDataTag()).contains("search on");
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
        // A current gauge holds amperes, the register tenths of them.
        const double perWord = gaugescale::isCurrent(k->gaugeKind) ? gaugescale::currentAmps(1) : 1.0;
        if (const Form *gauge = m->gauge(k->gaugeKind))
            if (hex4(qRound64(gauge->m_setpointValue / perWord)) != drive)
                wrong << QStringLiteral("gauge %1").arg(gauge->m_setpointValue);
    }
    ParameterTable &t = table()->parameterTable();
    QStandardItemModel *model = t.modelOf(address);
    if (model) {
        // A hexadecimal cell may show the drive's digits in either case.
        const QString cell = t.valueText(address);
        if (cell.compare(t.registerHexToDisplay(model, t.rowOf(address), drive), Qt::CaseInsensitive) != 0)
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
    QTRY_VERIFY_WITH_TIMEOUT(monitor()->m_awaitedWrites.isEmpty(), 2 * WriteLedger::kLastResortMs);
    QCOMPARE(monitor()->m_setOkLabel2->text(), QStringLiteral("设定成功"));
    QCOMPARE(boxes.texts, QStringList());
}

QList<TstE2eWrites::WriterRow> TstE2eWrites::writerRows()
{
    const Edition &edition = Edition::current();
    const bool monitor = edition.hasWindow(ConsoleWindow::Monitor);
    const QList<WriterRow> all = {
        {"table cell", Writer::TableCell, true},
        {"speed set-point", Writer::SetPoint, monitor},
        {"speed limit", Writer::SpeedLimit, monitor},
        {"fault mask box", Writer::AlarmMask, edition.hasWindow(ConsoleWindow::Alarm)},
        {"DI function", Writer::DiDo, edition.hasWindow(ConsoleWindow::DiDo)},
        {"operation mode", Writer::OperationMode, edition.hasWindow(ConsoleWindow::OperationMode)},
        {"command bit", Writer::CommandBit, edition.hasWindow(ConsoleWindow::DiDo)},
        {"current set-point", Writer::CurrentSetPoint, monitor, true},
        {"position set-point", Writer::PositionSetPoint, monitor, true},
        {"enable button", Writer::EnableOn, monitor, true},
        {"disable button", Writer::EnableOff, monitor, true},
        {"wizard field", Writer::WizardField, edition.hasWindow(ConsoleWindow::Wizard), false, false},
    };
    QList<WriterRow> built;
    for (const WriterRow &w : all)
        if (w.built)
            built << w;
    return built;
}

void TstE2eWrites::lowerCaseEchoConfirmsWrite_data()
{
    QTest::addColumn<int>("writer");
    for (const WriterRow &w : writerRows())
        QTest::addRow("%s", w.name) << int(w.writer);
}

// A drive that answers in lower-case hex: the hub passes its replies on, the link stays up
// and each writer's echo confirms its write.
void TstE2eWrites::lowerCaseEchoConfirmsWrite()
{
    QFETCH(int, writer);
    const Writer w = Writer(writer);
    const QString address = writerAddress(w);
    // Every frame carries a hex letter, in its register or its value: an echo read case by
    // case would miss it. The mask and command words get letters in bits the write leaves.
    if (w == Writer::AlarmMask || w == Writer::CommandBit)
        QCOMPARE(sim->command(QStringLiteral("set %1 00A0").arg(address)), QStringLiteral("ok"));
    openWriter(w);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(sim->command(QStringLiteral("fault lower on")), QStringLiteral("ok"));
    const int heard = requestsHeard();
    QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= heard + 5, kSlow);
    QCOMPARE(table()->linkStatusLabel()->text(), kLinkOk);
    boxes.texts.clear();
    const QString old = reg(address);
    DriveLink *link = table()->link();
    const auto watch = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(reg(address) != old, kSlow);
        const QString held = reg(address);
        QTRY_VERIFY_WITH_TIMEOUT(link->awaitedEchoes()->pending(5) + link->awaitedEchoes()->pending(6)
                                         + link->awaitedEchoes()->pending(8)
                                     == 0,
                                 kSlow);
        if (QLabel *caption = setPointCaption(w)) {
            QTRY_COMPARE_WITH_TIMEOUT(caption->text(), QStringLiteral("设定成功"), kSlow);
            QTRY_VERIFY_WITH_TIMEOUT(monitor()->m_awaitedWrites.isEmpty(),
                                     2 * WriteLedger::kLastResortMs);
            QCOMPARE(caption->text(), QStringLiteral("设定成功"));
        }
        // A few polls on, nothing was refused or left unconfirmed, the link is still up, and
        // the window shows what the drive took.
        const int after = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= after + 5, kSlow);
        QCOMPARE(table()->linkStatusLabel()->text(), kLinkOk);
        QCOMPARE(boxes.texts.join(QLatin1Char('|')), QString());
        QCOMPARE(reg(address), held);
        QTRY_COMPARE_WITH_TIMEOUT(writerDisagrees(w, address, held), QString(), kSlow);
    };
    write(w, address, quint16(old.toUInt(nullptr, 16)), watch);
}

void TstE2eWrites::lostWriteShowsWhatTheDriveHolds_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("late");
    QTest::addColumn<bool>("silentFirst");
    for (const WriterRow &w : writerRows()) {
        if (!w.lostAnswer)
            continue;
        if (!w.silentFirstOnly) {
            QTest::addRow("%s, silent then back", w.name) << int(w.writer) << false << false;
            QTest::addRow("%s, 1200 ms late", w.name) << int(w.writer) << true << false;
        }
        QTest::addRow("%s, silent before the write, search on", w.name) << int(w.writer) << false << true;
    }
}

QString TstE2eWrites::writerAddress(Writer writer) const
{
    const linkprofile::LinkProfile &link = Edition::current().link;
    const DriveRegisters regs = driveRegisters(oneMotor());
    switch (writer) {
    case Writer::TableCell: return regs.tableRow;
    case Writer::SetPoint: return regs.speedSet;
    case Writer::SpeedLimit: return regs.speedLimit;
    case Writer::AlarmMask: return link.reg(Reg::FaultMask);
    case Writer::DiDo: return hex4(link.address(Reg::DiAssignFirst) + 1);
    case Writer::OperationMode: return link.reg(Reg::WorkMode);
    case Writer::CommandBit: return link.reg(Reg::CommandWord1);
    case Writer::CurrentSetPoint: return regs.currentSet;
    case Writer::PositionSetPoint: return regs.positionSet;
    case Writer::EnableOn:
    case Writer::EnableOff: return regs.startMode;
    case Writer::WizardField: return Edition::current().wizardRegisters.value(wizardreg::Field::PolePairsLeft);
    }
    return QString();
}

void TstE2eWrites::openWriter(Writer writer)
{
    MainMainWindow *s = shell.get();
    MainWindow1 *m = monitor();
    switch (writer) {
    case Writer::TableCell:
        s->m_parameterAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(table()->isVisible(), kSlow);
        break;
    case Writer::SetPoint:
    case Writer::SpeedLimit:
    case Writer::CurrentSetPoint:
    case Writer::PositionSetPoint: {
        const linkprofile::LinkProfile &link = Edition::current().link;
        // The current loop opens the current entry (the two-axis drive starts in the speed loop).
        if (writer == Writer::CurrentSetPoint)
            QCOMPARE(sim->command(QStringLiteral("set %1 0002").arg(link.reg(Reg::WorkMode))), QStringLiteral("ok"));
        s->m_monitorAction->trigger();
        // The entry is open once the drive's work mode is shown and its next status has
        // followed it (before that the box is not yet locked either).
        const QString mode = link.workModeNames.value(replydecode::workModeOf(reg(link.reg(Reg::WorkMode))));
        QSpinBox *box = entryBox(setPointField(writer));
        QTRY_VERIFY_WITH_TIMEOUT(m->isVisible() && m->workModeText() == mode && box->isEnabled() && !box->isReadOnly(),
                                 kSlow);
        const int heard = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= heard + 5, kSlow);
        QVERIFY(box->isEnabled() && !box->isReadOnly());
        break;
    }
    case Writer::OperationMode:
        s->m_monitorAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m->isVisible(), kSlow);
        break;
    case Writer::EnableOn:
    case Writer::EnableOff: {
        // The drive stands disabled for "开使能", enabled for "关使能".
        const QString word = writer == Writer::EnableOn ? QStringLiteral("0001") : QStringLiteral("000A");
        QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(writerAddress(writer), word)), QStringLiteral("ok"));
        s->m_monitorAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(m->isVisible(), kSlow);
        break;
    }
    case Writer::AlarmMask:
        // The window reads the masks from the drive as it opens.
        s->m_alarmAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(s->m_alarmWindow->windowTitle().endsWith(QStringLiteral("刷新成功")), kSlow);
        break;
    case Writer::DiDo:
    case Writer::CommandBit:
        s->m_monitorAction->trigger();
        QTest::mouseClick(m->ui->pushButton_36, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m->m_dixDoxConfigDialog->isVisible(), kSlow);
        break;
    case Writer::WizardField: {
        // The first page shows the drive's motor and encoder values.
        s->showSubWindow(1, wizard());
        QTRY_VERIFY_WITH_TIMEOUT(wizard()->isVisible(), kSlow);
        BoxCloser yes(QStringLiteral("是"));
        yes.onlyQuestions();
        QTest::mouseClick(wizard()->ui->pushButton_11, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kSlow);
        break;
    }
    }
}

void TstE2eWrites::write(Writer writer, const QString &address, quint16 old, const std::function<void()> &watch)
{
    MainWindow1 *m = monitor();
    switch (writer) {
    case Writer::TableCell: {
        QWidget *editor = tableuser::openEditor(table(), address);
        QVERIFY(editor);
        tableuser::typeInto(editor, QString::number(old + 100));
        QTest::keyClick(editor, Qt::Key_Enter);
        break;
    }
    case Writer::SetPoint:
        enter(2, QString::number(qint16(old) + 1234));
        break;
    case Writer::SpeedLimit:
        enter(8, QString::number(qint16(old) == 2345 ? 2346 : 2345));
        break;
    case Writer::CurrentSetPoint:
        enter(1, QString::number(qint16(old) + 12));
        break;
    case Writer::PositionSetPoint:
        enter(3, QString::number(qint16(old) + 1234));
        break;
    case Writer::EnableOn:
        QTest::mouseClick(m->ui->pushButton_3, Qt::LeftButton);
        break;
    case Writer::EnableOff:
        QTest::mouseClick(m->ui->pushButton_4, Qt::LeftButton);
        break;
    case Writer::AlarmMask:
        configtexts::clickIndicator(shell->m_alarmWindow->m_faultMaskBoxMap.value(2));
        break;
    case Writer::DiDo: {
        DixDoxConfigDialog *d = m->m_dixDoxConfigDialog;
        configtexts::clickIndicator(d->m_rowCheckBoxMap.value(address));
        QVERIFY(d->m_functionComboMap.value(address)->isEnabled());
        // Functions 10 and 11: a hex letter in the word.
        d->m_functionComboMap.value(address)->setCurrentIndex(configwords::functionOf(old) == 10 ? 11 : 10);
        d->m_levelComboMap.value(address)->setCurrentIndex(configwords::levelOf(old) ? 0 : 1);
        QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
        break;
    }
    case Writer::OperationMode: {
        // "应用" leaves the dialog open: the user watches it, then closes it.
        operationModeDialog *d = m->m_operationModeDialog;
        const int mode = configwords::workModeOf(old) == 3 ? 4 : 3;
        whenModal(d, [d, mode, watch] {
            configtexts::clickIndicator(d->m_modeButtons.at(mode));
            QTest::mouseClick(d->pushButton_3, Qt::LeftButton);
            watch();
            QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
        });
        QTest::mouseClick(m->ui->pushButton_37, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        return;
    }
    case Writer::CommandBit:
        configtexts::clickIndicator(m->m_dixDoxConfigDialog->m_commandWord1Boxes.value(3));
        break;
    case Writer::WizardField: {
        QSpinBox *polePairs = wizard()->ui->spinBox_2;
        polePairs->setValue(old == 12 ? 13 : 12);
        QTest::mouseClick(wizard()->ui->pushButton_2, Qt::LeftButton);
        break;
    }
    }
    watch();
}

QString TstE2eWrites::writerDisagrees(Writer writer, const QString &address, const QString &drive) const
{
    QStringList wrong;
    const quint16 word = quint16(drive.toUInt(nullptr, 16));
    MainWindow1 *m = monitor();
    switch (writer) {
    case Writer::TableCell:
    case Writer::EnableOn:
    case Writer::EnableOff:
        break;
    case Writer::SetPoint:
    case Writer::SpeedLimit:
    case Writer::CurrentSetPoint:
    case Writer::PositionSetPoint:
        return disagreeing(setPointField(writer), address, drive);
    case Writer::AlarmMask: {
        AlarmMainWindow *a = shell->m_alarmWindow;
        for (int bit = 0; bit < 16; ++bit)
            if (a->m_faultMaskBoxMap.value(bit)->isChecked()
                != configwords::maskBoxTicked(configwords::MaskKind::Fault, word, bit))
                wrong << QStringLiteral("box %1").arg(bit);
        if (AlarmMainWindow::shownText(a->lcdNumber_2).toUpper() != drive)
            wrong << QStringLiteral("read-out ") + AlarmMainWindow::shownText(a->lcdNumber_2);
        break;
    }
    case Writer::DiDo: {
        const DixDoxConfigDialog *d = m->m_dixDoxConfigDialog;
        if (d->m_functionComboMap.value(address)->currentIndex() != configwords::functionOf(word))
            wrong << QStringLiteral("function ") + d->m_functionComboMap.value(address)->currentText();
        if (d->m_levelComboMap.value(address)->currentIndex() != (configwords::levelOf(word) ? 1 : 0))
            wrong << QStringLiteral("level ") + d->m_levelComboMap.value(address)->currentText();
        break;
    }
    case Writer::OperationMode: {
        const QString name = Edition::current().link.workModeNames.value(replydecode::workModeOf(drive));
        if (m->m_workModeLabel->text() != name)
            wrong << QStringLiteral("label ") + m->m_workModeLabel->text();
        const operationModeDialog *d = m->m_operationModeDialog;
        const int mode = configwords::workModeOf(word);
        if (d->isVisible() && (d->highlightedMode() != mode || !d->m_modeButtons.at(mode)->isChecked()))
            wrong << QStringLiteral("dialog mode %1").arg(d->highlightedMode());
        if (d->isVisible() && d->checkBox_2->isChecked() != (configwords::directionOf(word) == 1))
            wrong << QStringLiteral("dialog direction");
        break;
    }
    case Writer::CommandBit: {
        const DixDoxConfigDialog *d = m->m_dixDoxConfigDialog;
        for (int bit = 0; bit < 16; ++bit)
            if (d->m_commandWord1Boxes.value(bit)->isChecked() != bool((word >> bit) & 1))
                wrong << QStringLiteral("box %1").arg(bit);
        break;
    }
    case Writer::WizardField:
        if (wizard()->ui->spinBox_2->value() != word)
            wrong << QStringLiteral("field %1").arg(wizard()->ui->spinBox_2->value());
        break;
    }
    ParameterTable &t = table()->parameterTable();
    if (QStandardItemModel *model = t.modelOf(address)) {
        // A hexadecimal cell may show the drive's digits in either case.
        const QString cell = t.valueText(address);
        if (cell.compare(t.registerHexToDisplay(model, t.rowOf(address), drive), Qt::CaseInsensitive) != 0)
            wrong << QStringLiteral("cell ") + cell;
    }
    return wrong.join(QLatin1Char(' '));
}

// A write goes out to a drive that falls silent before it answers (and holds its old word
// when it answers again), or that answers every request 1.2 s late (and keeps the new word).
// (A write goes at its turn or never: the drive leaves out the write's echoes, and falls
// silent only once the write has landed.)
// The console says the write's fate is unknown, never sends it again, and once the link is
// back the window that wrote it and the table show what the drive holds.
void TstE2eWrites::lostWriteShowsWhatTheDriveHolds()
{
    QFETCH(int, writer);
    QFETCH(bool, late);
    QFETCH(bool, silentFirst);
    const Writer w = Writer(writer);
    const QString address = writerAddress(w);
    DriveLink *link = table()->link();
    openWriter(w);
    if (QTest::currentTestFailed())
        return;
    const QString old = reg(address);
    const auto shown = [&] { return writerDisagrees(w, address, reg(address)); };
    boxes.texts.clear();
    const bool silentLater = !late && !silentFirst;
    QCOMPARE(sim->command(late          ? QStringLiteral("fault delay 1200")
                          : silentLater ? QStringLiteral("fault dropwrites %1").arg(kHubSends)
                                        : QStringLiteral("fault silent on")),
             QStringLiteral("ok"));
    if (silentFirst) {
        // The write comes while an unanswered poll holds the hub's line: refused, it waits for
        // the line as the hub gives the drive up and offers the line.
        const int heard = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() > heard, kSlow);
        const auto watchSilence = [&] {
            const auto said = [this] { return boxes.texts.join(QLatin1Char('|')); };
            QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkLost, kSlow);
            QTRY_VERIFY_WITH_TIMEOUT(said().contains(QStringLiteral("未确认是否写入"))
                                         || said().contains(QStringLiteral("操作失败"))
                                         || said().contains(QStringLiteral("通讯异常"))
                                     || said().contains(QStringLiteral("当前通信异常")),
                                     kSlow);
            // Whatever reached the drive so far, it holds its old word now; the hub searches
            // the ports meanwhile, and the drive hears its probes.
            QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(address, old)), QStringLiteral("ok"));
            const int probed = requestsHeard();
            QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= probed + 3, kSlow);
            QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
            QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
            // Long after the drive answers again (the write that got out landed within
            // seconds), the drive holds its old word and the windows show it.
            const int back = requestsHeard();
            QTRY_VERIFY_WITH_TIMEOUT(reg(address) != old || requestsHeard() >= back + 40, 2 * kSlow);
            QCOMPARE(reg(address), old);
            QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::readBacksPending(link) == 0, kOnePoll);
            QTRY_COMPARE_WITH_TIMEOUT(shown(), QString(), kOnePoll);
            QCOMPARE(reg(address), old);
        };
        write(w, address, quint16(old.toUInt(nullptr, 16)), watchSilence);
        return;
    }
    // What follows the write runs while the user watches the window they wrote from.
    const auto watch = [&] {
        // The drive takes the write whatever it answers.
        QTRY_VERIFY_WITH_TIMEOUT(reg(address) != old, kSlow);
        if (silentLater)
            QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
        QString held = reg(address);
        // The frame that changed it, or one the hub sent after it.
        const QString heard = sim->command(QStringLiteral("last"));
        const auto said = [this] { return boxes.texts.join(QLatin1Char('|')); };
        if (!late) {
            QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkLost, kSlow);
            QTRY_VERIFY_WITH_TIMEOUT(said().contains(QStringLiteral("未确认是否写入")), kSlow);
            // The hub has done sending that request (it sends one at a time, repeating it
            // while unanswered) ...
            QTRY_VERIFY_WITH_TIMEOUT(sim->command(QStringLiteral("last")) != heard, kSlow);
            // ... and now, as if the write had never landed, the drive holds its old word:
            // the write the console gave up on must never change that.
            QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(address, old)), QStringLiteral("ok"));
            held = old;
            QCOMPARE(sim->command(QStringLiteral("clear")), QStringLiteral("ok"));
            QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
        } else {
            // The late echoes are in, or the link gave the write up: nothing is awaited any more.
            QTRY_VERIFY_WITH_TIMEOUT(table()->linkStatusLabel()->text() == kLinkOk && link->awaitedEchoes()->pending(5) == 0
                                         && link->awaitedEchoes()->pending(6) == 0
                                         && link->awaitedEchoes()->pending(7) == 0
                                         && link->awaitedEchoes()->pending(8) == 0,
                                     kSlow);
            QCOMPARE(sim->command(QStringLiteral("fault delay 0")), QStringLiteral("ok"));
        }
        // One poll after the link is back the windows show the drive's word.
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::readBacksPending(link) == 0, kOnePoll);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QString(), kOnePoll);
        // The write went out and may have landed: no window may call it failed.
        QVERIFY2(!said().contains(QStringLiteral("操作失败")), qPrintable(said()));
        // The line goes on; nothing the console gave up on reaches the drive later, and what
        // the windows show stays the drive's word.
        const int heardBefore = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= heardBefore + 5, kSlow);
        QCOMPARE(reg(address), held);
        QCOMPARE(shown(), QString());
    };
    write(w, address, quint16(old.toUInt(nullptr, 16)), watch);
}

void TstE2eWrites::writeToASilentDriveNeverLands_data()
{
    QTest::addColumn<int>("writer");
    for (const WriterRow &w : writerRows())
        if (w.lostAnswer)
            QTest::addRow("%s", w.name) << int(w.writer);
}

// The drive falls silent (it still takes every write it hears) and the user writes once the
// hub has had an exchange go unanswered, while the console still shows the link up. The write
// goes at its turn or never: never, to a drive that has not answered since. The console says
// it was not written, and long after the drive answers again it still holds its old word.
void TstE2eWrites::writeToASilentDriveNeverLands()
{
    QFETCH(int, writer);
    const Writer w = Writer(writer);
    const QString address = writerAddress(w);
    openWriter(w);
    if (QTest::currentTestFailed())
        return;
    const QString old = reg(address);
    boxes.texts.clear();
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    // One exchange of at most five sends has ended unanswered once the sixth request comes;
    // the second, which takes the link down, has not.
    const int heard = requestsHeard();
    QTRY_VERIFY_WITH_TIMEOUT(requestsHeard() >= heard + 6, kSlow);
    // A window that sees the link failing refuses the write in a box of its own
    // ("当前通信异常！…").
    BoxCloser shown;
    const auto said = [&] { return (boxes.texts + shown.texts()).join(QLatin1Char('|')); };
    const auto watch = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(said().contains(QStringLiteral("操作失败"))
                                     || said().contains(QStringLiteral("通讯异常"))
                                     || said().contains(QStringLiteral("当前通信异常")),
                                 kSlow);
        QCOMPARE(reg(address), old);
        QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkLost, kSlow);
        QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
        // The hub held it for seconds once: long after that, nothing of it has landed.
        const int back = requestsHeard();
        QTRY_VERIFY_WITH_TIMEOUT(reg(address) != old || requestsHeard() >= back + 40, 2 * kSlow);
        QCOMPARE(reg(address), old);
        QVERIFY2(!said().contains(QStringLiteral("未确认是否写入")), qPrintable(said()));
        // The window that wrote shows what the drive holds.
        QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::readBacksPending(table()->link()) == 0, kOnePoll);
        QTRY_COMPARE_WITH_TIMEOUT(writerDisagrees(w, address, old), QString(), kOnePoll);
        QCOMPARE(reg(address), old);
    };
    write(w, address, quint16(old.toUInt(nullptr, 16)), watch);
}

// The drive falls silent in the middle of a download: the message says how many rows went
// in, the first and the last, and those rows hold their values in the drive.
void TstE2eWrites::cutDownloadSaysWhatItWrote()
{
    const QString calibration = Edition::current().link.calibrationReg(table()->driveModel());
    const QString calibrationWord = reg(calibration);
    constexpr int kRows = 24;
    QVector<QStringList> rows{{calibration, QString::number(calibrationWord.toInt(nullptr, 16)), "Uint16", "D"}};
    // Read-write rows of the table, each given the word the drive holds: what they write
    // changes nothing in the drive.
    const ParameterTable &t = table()->parameterTable();
    const QStringList addresses = t.addresses();
    for (auto it = addresses.cbegin(); it != addresses.cend() && rows.size() < kRows; ++it) {
        const QStandardItem *value = t.valueItem(*it);
        if (t.typeOf(*it) != QLatin1String("Uint16") || *it == calibration || !value
            || !(value->flags() & Qt::ItemIsEditable))
            continue;
        rows.append({*it, reg(*it), "Uint16", "H"});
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
        QAction *transfer = table()->toolAction(MainWindow::ToolAction::Transfer);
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
