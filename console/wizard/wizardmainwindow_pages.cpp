// The pages that load from the parameter table and write their changed fields: motor and
// encoder, currents, speeds, work mode, the three loop pages, confirmation and save.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "edition.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "modbus.h"
#include "tablemessagesink.h"
#include "timer5command.h"
#include "wizardrules.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>

using wizardrules::codeOf;
using wizardrules::itemCode;

// ---- the parameter table ----

static QString addressOf(wizardreg::Field field)
{
    return Edition::current().wizardRegisters.value(field);
}

bool WizardMainWindow::hasRegister(Field field) const
{
    return m_owner && m_owner->m_parameterTable.valueItem(addressOf(field));
}

QString WizardMainWindow::tableText(Field field) const
{
    return m_owner ? m_owner->m_parameterTable.valueText(addressOf(field)) : QString();
}

quint32 WizardMainWindow::registerWord(Field field) const
{
    const ParameterTable &table = m_owner->m_parameterTable;
    const QString address = addressOf(field);
    // While descriptions are shown the cell holds a choice line; its record keeps the word.
    for (int i = 0; i < table.m_optionRecordCount && i < table.m_optionRecords.size(); ++i) {
        const OptionRowRecord &rec = table.m_optionRecords.at(i);
        if (rec.address == address && rec.descriptionsShown)
            return quint32(rec.rawValue);
    }
    return tableText(field).trimmed().toUInt(nullptr, 16);
}

long long WizardMainWindow::tableNumber(Field field) const
{
    return wizardrules::wholeNumber(tableText(field));
}

// The one place the wizard hands a field to the drive link.
bool WizardMainWindow::writeRegister(Field field, const QString &text, QObject *flagKey, WriteKind kind)
{
    if (!hasRegister(field) || text.isEmpty())
        return false;
    if (kind == TestWrite)
        keepHeldValue(field);
    const QString address = addressOf(field);
    const QString before = tableText(field);
    const LinkPath path = m_owner->link()->linkPath();
    const bool direct = path == LinkPath::Usb || path == LinkPath::UsbSpi;
    // Directly the write is answered inside the call: its echo is the confirmation.
    bool echoed = false;
    QMetaObject::Connection echoes;
    if (direct) {
        echoes = connect(m_owner->link(), &DriveLink::directReplyDispatched, this,
                         [&echoed, &address](const QByteArray &reply, const QByteArray &request) {
                             const QByteArray function = request.mid(3, 2);
                             echoed = echoed
                                 || ((function == "06" || function == "10")
                                     && request.mid(5, 4).toUpper() == address.toLatin1()
                                     && modbus::confirmsRequest(request, reply));
                         });
    }
    // Rows shown in hexadecimal hold the register's digits already.
    const bool hexRow = m_owner->m_address_showFangshiMap.value(address) == QLatin1String("H");
    QByteArray frame;
    bool awaitingEcho = false;
    m_owner->link()->writeTableRegister(address, text, hexRow, &frame, &awaitingEcho);
    bool sent;
    if (direct) {
        disconnect(echoes);
        sent = echoed;
        if (!sent)
            m_owner->link()->withdrawDirectWrite(address);
    } else {
        // Sent only when the write now waits for its echo; a refusal has shown its own box.
        sent = awaitingEcho;
        if (sent) {
            m_awaitedWrites.append({address, frame, flagKey, before, tableText(field), field, kind});
            if (kind == RestoreWrite)
                ++m_restoresAwaited;
        }
    }
    if (!sent)
        m_owner->m_parameterTable.setValueText(address, before);
    else if (direct)
        writeConfirmed(field, text, kind);
    return sent;
}

void WizardMainWindow::writeFlagged(QObject *flagKey, Field field, const QString &text, WriteKind kind)
{
    if (!m_changed.value(flagKey, false))
        return;
    if (writeRegister(field, text, flagKey, kind))
        m_changed[flagKey] = false;
}

void WizardMainWindow::writeSpin(QSpinBox *box, Field field)
{
    // The value, never the text: at its minimum a field may show the drive's value as text.
    const bool changed = m_changed.value(box, false);
    writeFlagged(box, field, QString::number(box->value()));
    if (changed && !m_changed.value(box, false))
        clearOutOfRange(box);
}

void WizardMainWindow::writeConfirmed(Field field, const QString &text, WriteKind kind)
{
    m_owner->link()->syncMonitorFromValue(addressOf(field), text);
    if (kind == UserWrite && m_keptValues.contains(field))
        m_keptValues[field] = text;
}

// ---- what the test pages change, and putting it back ----

QString WizardMainWindow::heldText(Field field) const
{
    // A row shown in hexadecimal is written back as its word, also while descriptions are shown.
    if (m_owner->m_address_showFangshiMap.value(addressOf(field)) == QLatin1String("H"))
        return QStringLiteral("%1").arg(registerWord(field), 4, 16, QLatin1Char('0')).toUpper();
    return tableText(field).trimmed();
}

void WizardMainWindow::keepHeldValue(Field field)
{
    if (!m_keptValues.contains(field) && hasRegister(field))
        m_keptValues.insert(field, heldText(field));
}

void WizardMainWindow::restoreTestWrites(bool thenSave)
{
    if (!m_owner)
        return;
    if (m_keptValues.isEmpty()) {
        // Nothing to put back, or it is on its way: the save follows the last confirmation.
        if (thenSave && m_restoresAwaited > 0)
            m_saveAfterRestore = true;
        else if (thenSave)
            m_owner->link()->saveEeprom(3);
        return;
    }
    m_saveAfterRestore = thenSave;
    const QMap<Field, QString> kept = m_keptValues;
    m_keptValues.clear();
    // The work mode first: the drive leaves its test mode before its set values change.
    QList<Field> order = kept.keys();
    if (order.removeOne(Field::WorkMode))
        order.prepend(Field::WorkMode);
    DriveLink *link = m_owner->link();
    const bool linkFree = !link->isLinkBroken() && !link->isReadingTable() && !link->isDownloading();
    for (Field field : qAsConst(order)) {
        if (linkFree && writeRegister(field, kept.value(field), nullptr, RestoreWrite))
            m_restoredAny = true;
        else
            m_restoreFailures << addressOf(field);
    }
    if (m_restoresAwaited == 0)
        finishRestore();
}

void WizardMainWindow::finishRestore()
{
    const bool save = m_saveAfterRestore;
    m_saveAfterRestore = false;
    if (!m_restoreFailures.isEmpty()) {
        m_owner->messageSink()->warning(
            QStringLiteral("警告"),
            QStringLiteral("测试时改写的参数未能恢复为测试前的值：%1%2")
                .arg(m_restoreFailures.join(QStringLiteral("、")),
                     save ? QStringLiteral("，EEPROM未保存！") : QStringLiteral("！")));
        m_restoreFailures.clear();
        return;
    }
    // The notice of the save comes with the drive's confirmation (dockWizardMonitor with 2).
    if (save)
        m_owner->link()->saveEeprom(3);
    if (m_restoredAny)
        m_owner->messageSink()->information(
            QStringLiteral("提示"), QStringLiteral("测试时改写的工作模式和给定值已恢复为测试前驱动器中的值。"));
    m_restoredAny = false;
}

void WizardMainWindow::takeWriteEcho(const QByteArray &reply)
{
    // The link has just taken the frame this reply answers off its awaited list; a refusal
    // of it comes as writeUnconfirmed.
    const QByteArray request = m_owner->link()->echoedFrame();
    for (int i = 0; i < m_awaitedWrites.size(); ++i) {
        const QByteArray &frame = m_awaitedWrites.at(i).frame;
        if (frame != request)
            continue;
        if (!modbus::confirmsRequest(frame, reply))
            return;
        const AwaitedWrite write = m_awaitedWrites.takeAt(i);
        writeConfirmed(write.field, write.written, write.kind);
        if (write.kind == RestoreWrite && --m_restoresAwaited == 0)
            finishRestore();
        return;
    }
}

void WizardMainWindow::takeBackWrite(int timer, const QString &address)
{
    if (timer != 6)
        return;
    for (int i = 0; i < m_awaitedWrites.size(); ++i) {
        if (m_awaitedWrites.at(i).address != address)
            continue;
        const AwaitedWrite write = m_awaitedWrites.takeAt(i);
        // The drive kept its value: the table shows it again, unless a read or a newer write
        // has changed the cell since, and the field is written again at its page's next step.
        if (m_owner->m_parameterTable.valueText(address) == write.written)
            m_owner->m_parameterTable.setValueText(address, write.before);
        if (write.flagKey)
            m_changed[write.flagKey] = true;
        if (write.kind == RestoreWrite) {
            m_restoreFailures << address;
            if (--m_restoresAwaited == 0)
                finishRestore();
        }
        return;
    }
}

void WizardMainWindow::setSpin(Field field, QSpinBox *box)
{
    if (!hasRegister(field))
        return;
    const long long value = tableNumber(field);
    if (value < box->minimum() || value > box->maximum()) {
        showOutOfRange(box, QString::number(value));
        const QSignalBlocker quiet(box);
        box->setValue(box->minimum());
        return;
    }
    clearOutOfRange(box);
    box->setValue(int(value));
}

void WizardMainWindow::setTenths(Field field, QDoubleSpinBox *box)
{
    if (!hasRegister(field))
        return;
    const double amps = wizardrules::ampsFromTenths(tableText(field));
    if (amps < box->minimum() || amps > box->maximum()) {
        showOutOfRange(box, QString::number(amps, 'f', box->decimals()));
        const QSignalBlocker quiet(box);
        box->setValue(box->minimum());
        return;
    }
    clearOutOfRange(box);
    box->setValue(amps);
}

void WizardMainWindow::showOutOfRange(QAbstractSpinBox *box, const QString &driveText)
{
    // The field cannot hold the drive's value: it shows the value as text and is not written
    // until the user enters one of its own.
    box->setSpecialValueText(driveText);
    box->setToolTip(QStringLiteral("驱动器中的值%1超出本项范围，未改动时不写入").arg(driveText));
    m_changed[box] = false;
    // Typing the minimum over the drive's text changes no value, yet it is the user's own.
    if (QLineEdit *edit = box->findChild<QLineEdit *>(); edit && !m_typingWatched.contains(box)) {
        m_typingWatched.insert(box);
        connect(edit, &QLineEdit::textEdited, this, [this, box] {
            if (!box->specialValueText().isEmpty())
                m_changed[box] = true;
        });
    }
}

void WizardMainWindow::clearOutOfRange(QAbstractSpinBox *box)
{
    if (box->specialValueText().isEmpty())
        return;
    box->setSpecialValueText(QString());
    box->setToolTip(QString());
}

void WizardMainWindow::selectCode(QComboBox *box, const QMap<QString, QString> &texts,
                                  const QString &code)
{
    box->setCurrentText(texts.value(code));
}

void WizardMainWindow::loadFeedbackType(QComboBox *encoder, QComboBox *motor)
{
    if (!hasRegister(Field::FeedbackType))
        return;
    const QString text = tableText(Field::FeedbackType);
    encoder->setCurrentIndex(wizardrules::encoderIndex(text));
    motor->setCurrentIndex(wizardrules::motorIndex(text));
}

// ---- step 1: motor and encoder ----

void WizardMainWindow::loadWizardMotorPage()
{
    loadFeedbackType(ui->comboBox, ui->comboBox_2);
    for (const MotorField &f : qAsConst(m_form.motorFields)) {
        // A field with no register in the table can be neither shown nor written.
        const bool held = hasRegister(f.field);
        static const QString kNoRegister = QStringLiteral("参数表中没有本项的寄存器，本项不可用");
        for (QSpinBox *box : {f.edit, f.confirm}) {
            box->setEnabled(held);
            if (!held)
                box->setToolTip(kNoRegister);
            else if (box->toolTip() == kNoRegister)
                box->setToolTip(QString());
        }
        setSpin(f.field, f.edit);
    }
}

void WizardMainWindow::on_pushButton_2_clicked()
{
    if (guardRefuses())
        return;
    setTenths(Field::RatedCurrent, ui->doubleSpinBox_6);
    setTenths(Field::MaxCurrent, ui->doubleSpinBox_3);
    setTenths(Field::OverloadCurrent, ui->doubleSpinBox_4);
    setSpin(Field::OverloadTime, ui->spinBox_17);

    // A type the lists do not hold leaves its box empty: nothing can be written for it, and
    // the user is told so; the other fields go on.
    const QString feedback =
        wizardrules::feedbackTypeText(ui->comboBox_2->currentText(), ui->comboBox->currentText());
    if (feedback.isEmpty() && isChanged(ui->comboBox) && m_owner)
        m_owner->messageSink()->warning(QStringLiteral("警告"),
                                        QStringLiteral("编码器类型或电机类型未选择，反馈类型未写入驱动器！"));
    writeFlagged(ui->comboBox, Field::FeedbackType, feedback);
    for (const MotorField &f : qAsConst(m_form.motorFields))
        writeSpin(f.edit, f.field);
    showPage(ui->groupBox_2);
}

// ---- step 2: currents ----

void WizardMainWindow::on_pushButton_5_clicked()
{
    if (guardRefuses())
        return;
    setSpin(Field::RatedSpeed, ui->spinBox_5);
    setSpin(Field::MaxSpeed, ui->spinBox_4);
    writeFlagged(ui->doubleSpinBox_6, Field::RatedCurrent, wizardrules::tenthsText(ui->doubleSpinBox_6->value()));
    writeFlagged(ui->doubleSpinBox_3, Field::MaxCurrent, wizardrules::tenthsText(ui->doubleSpinBox_3->value()));
    writeFlagged(ui->doubleSpinBox_4, Field::OverloadCurrent,
                 wizardrules::tenthsText(ui->doubleSpinBox_4->value()));
    writeSpin(ui->spinBox_17, Field::OverloadTime);
    showPage(ui->groupBox_3);
}

// ---- step 3: speeds, then the current-loop test is prepared ----

void WizardMainWindow::on_pushButton_8_clicked()
{
    if (guardRefuses())
        return;
    writeSpin(ui->spinBox_5, Field::RatedSpeed);
    writeSpin(ui->spinBox_4, Field::MaxSpeed);
    sendWorkMode(2); // mode 6, the current-loop test

    const double test = wizardrules::ampsFromTenths(tableText(Field::RatedCurrent)) * 0.5;
    for (const auto &testCurrent : qAsConst(m_form.testCurrents)) {
        testCurrent.first->setValue(test);
        writeRegister(testCurrent.second, wizardrules::tenthsText(test), nullptr, TestWrite);
    }

    prepareTestPage(CurrentTestPage);
    showPage(ui->groupBox_4);
}

// ---- step 7: work mode ----

void WizardMainWindow::on_pushButton_38_clicked()
{
    if (guardRefuses())
        return;
    // The mode the drive keeps after the tests; a code the list lacks leaves the choice alone.
    const QString code = codeOf(keptText(Field::WorkMode));
    if (m_workModeTexts.contains(code))
        selectCode(ui->comboBox_8, m_workModeTexts, code);
    showPage(ui->groupBox_16);
}

void WizardMainWindow::on_pushButton_72_clicked()
{
    if (guardRefuses())
        return;
    if (isChanged(ui->comboBox_8) && m_owner) {
        const QString code = itemCode(ui->comboBox_8->currentText());
        if (code.isEmpty())
            return;
        // The mode is one field of its register: the others (the direction) keep the drive's bits.
        const QString address = addressOf(Field::WorkMode);
        const QString text = wizardrules::fieldWordText(
            registerWord(Field::WorkMode), m_owner->m_parameterTable.m_addressChoiceBitsMap.value(address),
            code.toInt(nullptr, 16));
        if (!text.isEmpty())
            writeFlagged(ui->comboBox_8, Field::WorkMode, text);
    }
    showPage(ui->groupBox_12);
}

// ---- application parameters and the loop pages ----

void WizardMainWindow::on_pushButton_63_clicked()
{
    if (guardRefuses())
        return;
    selectCode(ui->comboBox_7, m_currentSourceTexts, codeOf(keptText(Field::CurrentSource)));
    showPage(ui->groupBox_13);
}

void WizardMainWindow::on_pushButton_61_clicked()
{
    if (guardRefuses())
        return;
    selectCode(ui->comboBox_11, m_speedSourceTexts, codeOf(keptText(Field::SpeedSource)));
    setSpin(Field::Acceleration, ui->spinBox_26);
    setSpin(Field::Deceleration, ui->spinBox_27);
    showPage(ui->groupBox_14);
}

void WizardMainWindow::on_pushButton_62_clicked()
{
    if (guardRefuses())
        return;
    selectCode(ui->comboBox_12, m_positionSourceTexts, keptText(Field::PositionSource).trimmed());
    setSpin(Field::GearNumerator, ui->spinBox_29);
    setSpin(Field::GearDenominator, ui->spinBox_28);
    setSpin(Field::PositionWindow, ui->spinBox_30);
    showPage(ui->groupBox_15);
}

void WizardMainWindow::on_pushButton_67_clicked()
{
    if (guardRefuses())
        return;
    if (isChanged(ui->comboBox_7)) {
        const QString code = itemCode(ui->comboBox_7->currentText());
        if (code.isEmpty())
            return;
        writeFlagged(ui->comboBox_7, Field::CurrentSource, code);
    }
    showPage(ui->groupBox_12);
}

void WizardMainWindow::on_pushButton_68_clicked()
{
    if (guardRefuses())
        return;
    const QString code = itemCode(ui->comboBox_11->currentText());
    if (!code.isEmpty())
        writeFlagged(ui->comboBox_11, Field::SpeedSource,
                     wizardrules::speedSourceText(keptText(Field::SpeedSource), code));
    writeSpin(ui->spinBox_26, Field::Acceleration);
    writeSpin(ui->spinBox_27, Field::Deceleration);
    showPage(ui->groupBox_12);
}

void WizardMainWindow::on_pushButton_70_clicked()
{
    if (guardRefuses())
        return;
    const QString code = itemCode(ui->comboBox_12->currentText());
    if (!code.isEmpty())
        writeFlagged(ui->comboBox_12, Field::PositionSource, code);
    writeSpin(ui->spinBox_29, Field::GearNumerator);
    writeSpin(ui->spinBox_28, Field::GearDenominator);
    writeSpin(ui->spinBox_30, Field::PositionWindow);
    showPage(ui->groupBox_12);
}

// ---- confirmation ----

void WizardMainWindow::on_pushButton_54_clicked()
{
    ui->groupBox_12->hide();
    loadAllWizardValues();
}

void WizardMainWindow::on_pushButton_57_clicked()
{
    on_pushButton_54_clicked();
}

void WizardMainWindow::loadAllWizardValues()
{
    setTenths(Field::RatedCurrent, ui->doubleSpinBox_9);
    setTenths(Field::MaxCurrent, ui->doubleSpinBox_5);
    setTenths(Field::OverloadCurrent, ui->doubleSpinBox_10);
    setSpin(Field::RatedSpeed, ui->spinBox_8);
    setSpin(Field::MaxSpeed, ui->spinBox_7);
    loadFeedbackType(ui->comboBox_4, ui->comboBox_3);
    for (const MotorField &f : qAsConst(m_form.motorFields))
        setSpin(f.field, f.confirm);
    // What the drive keeps once the wizard has put back its tests' values.
    selectCode(ui->comboBox_5, m_workModeTexts, codeOf(keptText(Field::WorkMode)));
    selectCode(ui->comboBox_6, m_currentSourceTexts, codeOf(keptText(Field::CurrentSource)));
    selectCode(ui->comboBox_9, m_speedSourceTexts, codeOf(keptText(Field::SpeedSource)));
    setSpin(Field::Acceleration, ui->spinBox_21);
    setSpin(Field::Deceleration, ui->spinBox_22);
    selectCode(ui->comboBox_10, m_positionSourceTexts, keptText(Field::PositionSource).trimmed());
    setSpin(Field::GearNumerator, ui->spinBox_23);
    setSpin(Field::GearDenominator, ui->spinBox_24);
    setSpin(Field::PositionWindow, ui->spinBox_25);
    showPage(ui->groupBox_9);
}

// ---- save ----

void WizardMainWindow::on_pushButton_30_clicked()
{
    if (guardRefuses() || !m_owner)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否保存EEPROM数据？"),
                    QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    restoreTestWrites(true);
}
