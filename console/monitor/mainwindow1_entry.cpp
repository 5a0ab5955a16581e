// MainWindow1: the entry boxes. Enter in a set-point, limit or rewrite box writes the value to
// the drive; the captions, gauges and table cells change only when the drive's echo confirms
// the write, and a refused, lost or unanswered write shows a failure caption instead.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "commandframes.h"
#include "edition.h"
#include "form.h"
#include "gaugescale.h"
#include "knobbox.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "modbus.h"
#include "setpointentry.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

using linkprofile::Reg;
using monitorwrites::Write;
using setpointentry::EntryStep;

namespace {
const QString Confirmed = QStringLiteral("成功");
const QString Failed = QStringLiteral("失败");
const QString TitleRule = QStringLiteral("-------------");
const char *const FailedStyle = "color: rgb(255, 0, 0);";
} // namespace

void MainWindow1::initEntryWrites()
{
    if (m_MainWindow) {
        connect(m_MainWindow->link(), &DriveLink::registerReadBack, this, &MainWindow1::showReadBack);
        // A refused write is tried again on every link: it has failed only once the link gives
        // it up, or its echo could still land after the window said it failed.
        connect(m_MainWindow->link(), &DriveLink::writeEnded, this, &MainWindow1::takeWriteOutcome);
    }
}

void MainWindow1::showReadBack(const QString &address, const QString &hex)
{
    bool ok = false;
    const quint32 word = hex.toUInt(&ok, 16);
    if (!ok)
        return;
    const long long value = hex.size() > 4 ? qint32(word) : qint16(word);
    QSpinBox *const setpoints[] = {m_spinBox1, m_spinBox2, m_spinBox3, m_spinBox4, m_spinBox5, m_spinBox6};
    for (int kind = 1; kind <= 6; ++kind) {
        const setpointentry::SetpointKind *k = setpointentry::setpointKind(kind);
        if (!k || entryAddress(kind) != address)
            continue;
        setGaugeSetpoint(k->gaugeKind, value);
        if (QSpinBox *box = setpoints[kind - 1]; box && !m_entriesBeingTyped.contains(box))
            box->setValue(int(value));
    }
    for (const bool current : {true, false}) {
        if (entryAddress(current ? monitorwrites::CurrentLimit : monitorwrites::SpeedLimit) != address)
            continue;
        if (m_entriesBeingTyped.contains(current ? m_CurrentMaxOutputSpinBox : m_SpeedLimitSpinBox))
            setGaugeLimit(current, value);
        else
            showLimit(current, value);
    }
    // The work mode as the drive holds it; the next status read opens or locks the set-point
    // boxes by it.
    const linkprofile::LinkProfile &link = Edition::current().link;
    if (address == link.reg(linkprofile::Reg::WorkMode)) {
        const bool spi = m_MainWindow && m_MainWindow->link()->linkPath() == LinkPath::UsbSpi;
        setWorkModeLabel((spi ? link.workModeNamesSpi : link.workModeNames).value(int(word & 7)));
    }
}

QString MainWindow1::decimalToHexByType(QString type, QString text)
{
    return setpointentry::decimalToHexByType(type, text);
}

// ---- key filter ----

bool MainWindow1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        // Escape closes the monitor and ends there: passed on, it would reach the shell, whose
        // Escape asks to end the program.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (filteredGroups().contains(qobject_cast<QWidget *>(watched))) {
        return event->type() == QEvent::MouseButtonPress
            && (static_cast<QMouseEvent *>(event)->buttons() & Qt::LeftButton);
    }
    if (event->type() == QEvent::FocusOut)
        m_entriesBeingTyped.remove(qobject_cast<QSpinBox *>(watched));
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *box = qobject_cast<QSpinBox *>(watched);
        if (box && (key == Qt::Key_Return || key == Qt::Key_Enter) && entryField(box) != 0) {
            m_entriesBeingTyped.remove(box);
            return enterValue(box);
        }
        if (box && entryField(box) != 0)
            m_entriesBeingTyped.insert(box);
        // The user types again: the box is theirs, no longer the drive's.
        if (const setpointentry::SetpointKind *k = box ? setpointentry::setpointKind(entryField(box)) : nullptr)
            m_setpointsShowingDrive.remove(k->gaugeKind);
    }
    return QMainWindow::eventFilter(watched, event);
}

int MainWindow1::entryField(QSpinBox *box) const
{
    const QSpinBox *const setpoints[] = {m_spinBox1, m_spinBox2, m_spinBox3, m_spinBox4, m_spinBox5, m_spinBox6};
    for (int kind = 1; kind <= 6; ++kind)
        if (box == setpoints[kind - 1])
            return kind;
    if (box == m_CurrentMaxOutputSpinBox)
        return monitorwrites::CurrentLimit;
    if (box == m_SpeedLimitSpinBox)
        return monitorwrites::SpeedLimit;
    if (box && box == rewriteBox(1))
        return monitorwrites::Throttle;
    if (box && box == rewriteBox(2))
        return monitorwrites::MotorOffset;
    return 0;
}

bool MainWindow1::enterValue(QSpinBox *box)
{
    if (setpointentry::readEntry(box->text()).step == EntryStep::Empty)
        return true;
    if (box->isReadOnly()) {
        // The work mode leaves this value to the drive: nothing typed here is written.
        warnEntry(QStringLiteral("当前工作模式下不能设定该值！"));
        return true;
    }
    const Edition &edition = Edition::current();
    const int field = entryField(box);
    const bool speed = field == 2 || field == 5; // set-point kinds of the two speed boxes
    const bool transferGuard = field == monitorwrites::Setpoint1 && edition.currentEntryAsksTransferGuard;
    if ((transferGuard ? checkTransferBusy(this) : checkLinkBusy(this)) != 0) {
        if (const setpointentry::SetpointKind *k = setpointentry::setpointKind(field))
            showDriveValueInstead(k->gaugeKind);
        return false;
    }
    const setpointentry::Entry entry = setpointentry::readEntry(box->text());
    if (entry.step == EntryStep::SignOnly)
        return speed && edition.speedEntryKeepsSignOnly;
    if (entry.step != EntryStep::Value)
        return true;
    const setpointentry::TypedValue typed = setpointentry::checkTyped(entryDataType(field), entry.text);
    if (!typed.ok) {
        warnEntry(typed.message);
        return true;
    }
    if (field >= monitorwrites::Setpoint1 && field <= monitorwrites::Setpoint6) {
        KnobBox *const knobs[] = {m_knobBox1, m_knobBox2, m_knobBox3, m_knobBox6, m_knobBox7, m_knobBox8};
        if (KnobBox *knob = knobs[field - 1]) {
            if (!knob->recSignal1(QString::number(typed.value), field)) {
                // Refused before it went out: the box shows the drive's word again, not the typed one.
                showDriveValueInstead(setpointentry::setpointKind(field)->gaugeKind);
                return false;
            }
        }
        // Enter goes on to the other set-point boxes; the speed boxes keep it.
        return speed;
    }
    enterSingleWrite(field, typed.value);
    return true;
}

void MainWindow1::showDriveValueInstead(int gaugeKind)
{
    m_setpointsShowingDrive.insert(gaugeKind);
    QSpinBox *box = setpointSpinBox(gaugeKind);
    if (!box)
        return;
    long long value = box->value();
    const auto known = m_driveSetpoints.constFind(gaugeKind);
    if (known != m_driveSetpoints.cend()) {
        value = known.value();
    } else {
        bool ok = false;
        for (const gaugescale::SetpointGauge &s : gaugescale::setpointGauges) {
            if (s.kind != gaugeKind)
                continue;
            const long long table = tableValue(s.reg).trimmed().toLongLong(&ok, 10);
            if (ok)
                value = table;
        }
    }
    // Set even when unchanged: the box's text shows the value again over what was typed.
    box->setValue(int(value));
}

void MainWindow1::warnEntry(const QString &message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), message, QMessageBox::Ok, this);
    box.exec();
}

QString MainWindow1::entryAddress(int field) const
{
    const linkprofile::LinkProfile &profile = Edition::current().link;
    if (const setpointentry::SetpointKind *k = setpointentry::setpointKind(field))
        return profile.reg(k->reg);
    switch (field) {
    case monitorwrites::CurrentLimit: return profile.reg(Reg::CurrentMaxOutput);
    case monitorwrites::SpeedLimit: return profile.reg(Reg::SpeedLimit);
    case monitorwrites::Throttle: return profile.reg(Reg::Throttle);
    case monitorwrites::MotorOffset: return profile.reg(Reg::MotorOffset);
    default: return QString();
    }
}

QString MainWindow1::entryDataType(int field) const
{
    // The box writes one register, or two for a wide set-point; the table's type counts only
    // when it has that width and the write converts it (a wide set-point is written signed).
    const setpointentry::SetpointKind *k = setpointentry::setpointKind(field);
    const bool wide = k && k->wide;
    QString fallback = QStringLiteral("Int16");
    if (wide)
        fallback = QStringLiteral("Int32");
    else if (field == monitorwrites::CurrentLimit || field == monitorwrites::SpeedLimit)
        fallback = QStringLiteral("Uint16");
    const QString type =
        m_MainWindow ? m_MainWindow->parameterTable().typeOf(entryAddress(field)) : QString();
    const QStringList fitting = wide ? QStringList{QStringLiteral("Int32")}
                                     : QStringList{QStringLiteral("Int16"), QStringLiteral("Uint16")};
    return fitting.contains(type) ? type : fallback;
}

void MainWindow1::applyEntryRanges()
{
    // A box holds what its register's type holds: a value shown from the drive is never
    // clipped to the box.
    QList<QSpinBox *> boxes{m_spinBox1, m_spinBox2, m_spinBox3, m_spinBox4, m_spinBox5, m_spinBox6,
                            m_CurrentMaxOutputSpinBox, m_SpeedLimitSpinBox, rewriteBox(1), rewriteBox(2)};
    for (QSpinBox *box : boxes) {
        const int field = entryField(box);
        if (!box || field == 0)
            continue;
        const setpointentry::Range range = setpointentry::registerRange(entryDataType(field));
        box->setRange(int(qMax<long long>(range.low, INT_MIN)), int(qMin<long long>(range.high, INT_MAX)));
    }
}

// ---- set-points: pending commands of the command timer ----

void MainWindow1::requestSetpointWrite(int kind, const QString &text)
{
    const setpointentry::SetpointKind *k = setpointentry::setpointKind(kind);
    if (!k || !m_MainWindow)
        return;
    MainWindow *link = m_MainWindow;
    const linkprofile::LinkProfile &profile = Edition::current().link;
    const QString hex = setpointentry::decimalToHexByType(
        k->wide ? QStringLiteral("Int32") : QStringLiteral("Int16"), text);
    DriveLink::Timer5Request request;
    request.code = k->command;
    request.operationMode = link->link()->currentCommand().operationMode;
    if (k->wide)
        request.text = setpointentry::lowWordFirst(hex);
    else
        request.data = int(hex.toUInt(nullptr, 16));
    const linkprofile::PendingCommand *command = profile.pendingCommandByCode(k->command);
    if (!command)
        return;
    m_setpointEntryText.insert(k->gaugeKind, text);
    // A waiting command keeps its values and this one is sent after it; the very same one
    // still waiting goes out once, and its echo is already awaited.
    if (!link->link()->queueCommand(request, k->wide ? 1 : 0))
        return;
    const QByteArray frame = commandframe::build(
        *command, profile, g_485Address,
        commandframe::CommandValues{request.data, request.text, request.operationMode});
    awaitWrite(kind, frame, profile.reg(k->reg), text, text.toLongLong());
}

// ---- limits and rewrite values: prepared single writes ----

QString MainWindow1::tableCellText(const QString &address, long long value) const
{
    // The register's own display form, so that a later read, save or download sees the same
    // number; decimal when the table has no row for it.
    const ParameterTable &table = m_MainWindow->parameterTable();
    QStandardItemModel *model = table.modelOf(address);
    const int row = table.rowOf(address);
    if (!model || row < 0)
        return QString::number(value);
    return table.registerHexToDisplay(model, row, setpointentry::registerHex4(value));
}

void MainWindow1::enterSingleWrite(int field, long long value)
{
    if (!m_MainWindow || m_MainWindow->link()->linkFailureCount() >= busyguard::BrokenLinkThreshold)
        return;
    const QString address = entryAddress(field);
    sendSingleWrite(field, address, value, tableCellText(address, value));
}

void MainWindow1::sendSingleWrite(int field, const QString &address, long long value, const QString &cell)
{
    MainWindow *link = m_MainWindow;
    const QByteArray frame = modbus::buildWriteSingleFrame(g_485Address, quint64(address.toUInt(nullptr, 16)),
                                                           quint64(quint16(value)));
    link->link()->writePreparedSingle(frame);
    awaitWrite(field, frame, address, cell, value);
}

// ---- confirmation by the drive ----

void MainWindow1::awaitWrite(int field, const QByteArray &frame, const QString &address,
                             const QString &tableText, long long value)
{
    if (frame.isEmpty() || !m_MainWindow)
        return;
    Write write;
    write.field = field;
    write.address = address;
    write.tableText = tableText;
    write.value = value;
    const bool setpoint = field >= monitorwrites::Setpoint1 && field <= monitorwrites::Setpoint6;
    // Only an outcome of this very frame is this write's: the ledger pairs it with its reply.
    const int id = m_MainWindow->link()->expectWrite(this, setpoint ? 5 : 6, address, quint16(value), frame,
                                                     WriteLedger::kLastResortMs);
    m_awaitedWrites.insert(id, write);
}

void MainWindow1::takeWriteOutcome(const WriteOutcome &outcome)
{
    if (outcome.owner != this || !m_awaitedWrites.contains(outcome.id))
        return;
    finishWrite(m_awaitedWrites.take(outcome.id), outcome.confirmed());
}

void MainWindow1::failAwaitedWrites()
{
    // Lost with the link: their records go, so that no later word of the link ends them twice.
    if (m_MainWindow)
        m_MainWindow->link()->forgetWrites(this);
    for (const Write &write : std::exchange(m_awaitedWrites, {}))
        finishWrite(write, false);
}

void MainWindow1::finishWrite(const Write &write, bool confirmed)
{
    const QString outcome = confirmed ? Confirmed : Failed;
    if (write.field >= monitorwrites::Setpoint1 && write.field <= monitorwrites::Setpoint6) {
        QLabel *const captions[] = {m_setOkLabel1, m_setOkLabel2, m_setOkLabel3,
                                    m_setOkLabel4, m_setOkLabel5, m_setOkLabel6};
        QLabel *caption = captions[write.field - 1];
        caption->setText(QStringLiteral("设定") + outcome);
        caption->setStyleSheet(confirmed ? QString() : QString::fromLatin1(FailedStyle));
        caption->show();
        // The notices go 800 ms after the first of them: a later echo does not keep them up.
        if (!m_setOkTimer->isActive())
            m_setOkTimer->start();
        const int gaugeKind = setpointentry::setpointKind(write.field)->gaugeKind;
        if (confirmed)
            setGaugeSetpoint(gaugeKind, write.value);
        else
            showDriveValueInstead(gaugeKind);
        return;
    }
    if (confirmed && m_MainWindow)
        m_MainWindow->link()->storeValue(write.address, write.tableText);
    if (write.field == monitorwrites::CurrentLimit || write.field == monitorwrites::SpeedLimit) {
        const bool current = write.field == monitorwrites::CurrentLimit;
        if (confirmed)
            setGaugeLimit(current, write.value);
        // The drawn title strip is hidden inside the shell; the window title is what shows.
        const QString title = (current ? QStringLiteral("监视器") : QStringLiteral("参数监视器")) + TitleRule + outcome;
        m_titleLabel->setText(title);
        setWindowTitle(title);
        m_titleRestoreTimer->start();
        return;
    }
    showRewriteOutcome(outcome);
    m_rewriteTitleTimer->start();
}

void MainWindow1::showLimit(bool current, long long value)
{
    if (QSpinBox *box = current ? m_CurrentMaxOutputSpinBox : m_SpeedLimitSpinBox)
        box->setValue(int(value));
    setGaugeLimit(current, value);
}

void MainWindow1::setGaugeLimit(bool current, long long value)
{
    // Both motors' gauges of the quantity, where the panel has two.
    const QVector<Form *> forms = current ? QVector<Form *>{m_form1, m_form6} : QVector<Form *>{m_form2, m_form7};
    for (Form *form : forms) {
        if (!form)
            continue;
        if (current)
            form->m_currentLimit = double(value / 10);
        else
            form->m_speedLimit = double(value);
        form->repaintIfChanged();
    }
}

// ---- set-point rows: line edits ----

void MainWindow1::enterSetpointText(QLineEdit *edit, long long low, long long high, const QString &message,
                                    int kind)
{
    if (!edit)
        return;
    const QString text = edit->text();
    if (text.isEmpty())
        return;
    bool ok = false;
    const long long value = text.toLongLong(&ok, 10);
    // Digits beyond what a 64-bit number holds are out of range too.
    const bool tooLong = !ok && text.contains(QRegularExpression(QStringLiteral("^-?[0-9]+$")));
    if (tooLong || (ok && (value < low || value > high))) {
        QMessageBox::warning(this, QStringLiteral("警告"), message, QMessageBox::Ok);
        return;
    }
    KnobBox *const knobs[] = {m_knobBox1, m_knobBox2, m_knobBox3};
    if (KnobBox *knob = knobs[kind - 1])
        knob->recSignal1(setpointentry::decimalForm(text), kind);
}

void MainWindow1::lineEdit1ReturnPressed()
{
    enterSetpointText(m_currentSetpointEdit, -32768, 32767, QStringLiteral("输入数值应在-32768----32767之间！"), 1);
}

void MainWindow1::lineEdit2ReturnPressed()
{
    enterSetpointText(m_speedSetpointEdit, -32768, 32767, QStringLiteral("输入数值应在-32768----32767"), 2);
}

void MainWindow1::lineEdit3ReturnPressed()
{
    enterSetpointText(m_positionSetpointEdit, -2147483648ll, 2147483647ll,
                      QStringLiteral("输入数值应在-2147483648----- 2147483647之间！"), 3);
}
