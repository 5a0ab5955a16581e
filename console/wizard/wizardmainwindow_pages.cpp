// The pages that load from the parameter table and write their changed fields: motor and
// encoder, currents, speeds, work mode, the three loop pages, confirmation and save.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "edition.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "tablemessagesink.h"
#include "timer5command.h"
#include "wizardrules.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

#include <utility>

using wizardrules::codeOf;
using wizardrules::itemCode;

// ---- the parameter table ----

static QString addressOf(wizardreg::Field field)
{
    return Edition::current().wizardRegisters.value(field);
}

// A start mode with what it means on this drive.
static QString startModeText(const QString &value)
{
    const QString name = Edition::current().wizardStartModeNames.value(value.toInt());
    return name.isEmpty() ? value : value + QStringLiteral("（") + name + QStringLiteral("）");
}

bool WizardMainWindow::hasRegister(Field field) const
{
    return m_owner && m_owner->parameterTable().valueItem(addressOf(field));
}

QString WizardMainWindow::tableText(Field field) const
{
    return m_owner ? m_owner->parameterTable().valueText(addressOf(field)) : QString();
}

quint32 WizardMainWindow::registerWord(Field field) const
{
    const ParameterTable &table = m_owner->parameterTable();
    const QString address = addressOf(field);
    // While descriptions are shown the cell holds a choice line; its record keeps the word.
    const OptionRowRecord *rec = table.optionRecordOf(address);
    if (rec && rec->descriptionsShown)
        return quint32(rec->rawValue);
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
    else if (kind == UserWrite)
        noteRunOriginal(field);
    const QString address = addressOf(field);
    const QString before = tableText(field);
    // Rows shown in hexadecimal hold the register's digits already.
    const bool hexRow = m_owner->parameterTable().displayMethodOf(address) == QLatin1String("H");
    QByteArray frame;
    bool awaitingEcho = false;
    m_owner->link()->writeTableRegister(address, text, hexRow, &frame, &awaitingEcho);
    // Sent only when the write now waits for its echo; a refusal has shown its own box.
    const bool sent = awaitingEcho;
    if (sent) {
        const int id = m_owner->link()->expectWrite(this, 6, address, 0, frame);
        m_awaitedWrites.append({id, address, frame, flagKey, before, tableText(field), field, kind});
        if (kind == RestoreWrite)
            ++m_restoresAwaited;
    } else {
        m_owner->parameterTable().setValueText(address, before);
    }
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
    // The work mode put back or chosen: the monitor shows the mode the drive now holds, read
    // from it. A link that cannot read one register so (a direct one) has just echoed it.
    if (field == Field::WorkMode && !m_owner->link()->readRegisters({addressOf(field)}))
        m_owner->showWorkModeFromText(m_owner->parameterTable().descriptionShown(), tableText(field));
    if (kind != UserWrite)
        return;
    // The drive now holds the user's value: the tests put that back, not the old one.
    m_driveValues[field] = text;
    m_unreadFields.remove(field);
    if (m_keptValues.contains(field)) {
        m_keptValues[field] = text;
        m_keptFromTable.remove(field);
    }
}

// ---- what the test pages change, and putting it back ----

QString WizardMainWindow::heldText(Field field) const
{
    // A row shown in hexadecimal is written back as its word, also while descriptions are shown.
    if (m_owner->parameterTable().displayMethodOf(addressOf(field)) == QLatin1String("H"))
        return QStringLiteral("%1").arg(registerWord(field), 4, 16, QLatin1Char('0')).toUpper();
    return tableText(field).trimmed();
}

void WizardMainWindow::noteRunOriginal(Field field)
{
    if (!m_runOriginals.contains(field) && hasRegister(field)) {
        m_runOriginals.insert(field, driveText(field));
        if (m_unreadFields.contains(field))
            m_runOriginalsFromTable.insert(field);
    }
}

void WizardMainWindow::keepHeldValue(Field field)
{
    noteRunOriginal(field);
    if (!m_keptValues.contains(field) && hasRegister(field)) {
        m_keptValues.insert(field, driveText(field));
        if (m_unreadFields.contains(field))
            m_keptFromTable.insert(field);
    }
}

void WizardMainWindow::restoreTestWrites(bool thenSave)
{
    m_wholeRunRestore = false;
    m_pageFieldsInRestore = false;
    m_runOriginals.clear();
    m_runOriginalsFromTable.clear();
    putBack(std::exchange(m_keptValues, {}), std::exchange(m_keptFromTable, {}), thenSave);
}

void WizardMainWindow::restoreWholeRun()
{
    m_wholeRunRestore = true;
    // A field no test wrote is a page's: the message then names every register put back.
    m_pageFieldsInRestore = false;
    for (auto it = m_runOriginals.cbegin(); it != m_runOriginals.cend(); ++it)
        m_pageFieldsInRestore = m_pageFieldsInRestore || !m_keptValues.contains(it.key());
    m_keptValues.clear();
    m_keptFromTable.clear();
    // The stop the wizard set at opening stays: under DI control the motor could start at once.
    if (!m_startModeBefore.isEmpty() && m_startModeBefore != QLatin1String("1"))
        m_startModeNote = QStringLiteral("启动方式保持为%1，未恢复为向导开始前的%2。")
                              .arg(startModeText(QStringLiteral("1")), startModeText(m_startModeBefore));
    putBack(std::exchange(m_runOriginals, {}), std::exchange(m_runOriginalsFromTable, {}), false);
}

void WizardMainWindow::putBack(const QMap<Field, QString> &values, const QSet<Field> &fromTable, bool thenSave)
{
    if (!m_owner)
        return;
    if (values.isEmpty()) {
        // Nothing to put back, or it is on its way: the save follows the last confirmation.
        if (thenSave && m_restoresAwaited > 0) {
            m_saveAfterRestore = true;
        } else if (m_restoresAwaited == 0) {
            m_saveAfterRestore = thenSave;
            finishRestore();
        }
        return;
    }
    m_saveAfterRestore = thenSave;
    // The work mode first: the drive leaves its test mode before its set values change.
    QList<Field> order = values.keys();
    if (order.removeOne(Field::WorkMode))
        order.prepend(Field::WorkMode);
    // The start mode last, once the drive holds everything else.
    if (order.removeOne(Field::StartMode))
        order.append(Field::StartMode);
    DriveLink *link = m_owner->link();
    const bool linkFree = !link->isLinkBroken() && !link->isReadingTable() && !link->isDownloading();
    for (Field field : qAsConst(order)) {
        if (linkFree && writeRegister(field, values.value(field), nullptr, RestoreWrite)) {
            m_restoredAny = m_restoredAny || field != Field::StartMode;
            if (m_wholeRunRestore)
                m_restoredPageFields << addressOf(field);
            if (fromTable.contains(field))
                m_restoredFromTable << addressOf(field);
        } else {
            m_restoreFailures << addressOf(field);
        }
    }
    if (m_restoresAwaited == 0)
        finishRestore();
}

void WizardMainWindow::finishRestore()
{
    const bool save = m_saveAfterRestore;
    m_saveAfterRestore = false;
    const QString startModeNote = std::exchange(m_startModeNote, QString());
    const QStringList restored = std::exchange(m_restoredPageFields, {});
    const bool restoredAny = std::exchange(m_restoredAny, false);
    const QStringList fromTable = std::exchange(m_restoredFromTable, {});
    if (!m_restoreFailures.isEmpty()) {
        m_owner->messageSink()->warning(
            QStringLiteral("警告"),
            QStringLiteral("测试时改写的参数未能恢复为测试前的值：%1%2")
                .arg(m_restoreFailures.join(QStringLiteral("、")),
                     save ? QStringLiteral("，EEPROM未保存！") : QStringLiteral("！"))
                + (save ? QString() : startModeNote));
        m_restoreFailures.clear();
        return;
    }
    // The notice of the save comes with the drive's confirmation (dockWizardMonitor with 2).
    if (save)
        m_owner->link()->saveEeprom(3);
    // A value the drive never gave is named as the table's, not passed off as the drive's.
    const QString tableNote = fromTable.isEmpty()
        ? QString()
        : QStringLiteral("其中%1未能从驱动器读取，写回的是参数表中的值，请核对！").arg(fromTable.join(QStringLiteral("、")));
    const QString held = fromTable.isEmpty() ? QStringLiteral("驱动器中的") : QStringLiteral("的");
    QString told;
    if (!restored.isEmpty() && std::exchange(m_pageFieldsInRestore, false))
        told = QStringLiteral("本次向导写入的参数已恢复为向导开始前%1值：%2。").arg(held, restored.join(QStringLiteral("、")));
    else if (restoredAny)
        told = QStringLiteral("测试时改写的工作模式和给定值已恢复为测试前%1值。").arg(held);
    if (!told.isEmpty())
        told += tableNote;
    told += startModeNote;
    if (!told.isEmpty())
        m_owner->messageSink()->information(QStringLiteral("提示"), told);
}

void WizardMainWindow::takeWriteOutcome(const WriteOutcome &outcome)
{
    if (outcome.writer != WriteLedger::Writer::Link)
        return;
    // The command timer's enable commands write the start mode.
    if (outcome.timer == 5 && m_awaitedEnable.step >= 0
        && outcome.address.compare(addressOf(Field::StartMode), Qt::CaseInsensitive) == 0) {
        if (!outcome.confirmed())
            giveUpEnable();
        else
            followEnableEcho(outcome.digits.left(4).toUInt(nullptr, 16) == 10);
        return;
    }
    if (outcome.owner != this || outcome.id == 0)
        return;
    for (int i = 0; i < m_awaitedWrites.size(); ++i) {
        if (m_awaitedWrites.at(i).id != outcome.id)
            continue;
        const AwaitedWrite write = m_awaitedWrites.takeAt(i);
        if (!outcome.confirmed()) {
            takeBackWrite(write);
            return;
        }
        writeConfirmed(write.field, write.written, write.kind);
        if (write.kind == RestoreWrite && --m_restoresAwaited == 0)
            finishRestore();
        return;
    }
}

void WizardMainWindow::takeBackWrite(const AwaitedWrite &write)
{
    // The drive kept its value: the table shows it again, unless a read or a newer write
    // has changed the cell since, and the field is written again at its page's next step.
    const QString &address = write.address;
    if (m_owner->parameterTable().valueText(address) == write.written)
        m_owner->parameterTable().setValueText(address, write.before);
    if (write.flagKey)
        m_changed[write.flagKey] = true;
    if (write.kind == RestoreWrite) {
        m_restoreFailures << address;
        if (--m_restoresAwaited == 0)
            finishRestore();
    }
}

void WizardMainWindow::setSpin(Field field, QSpinBox *box)
{
    if (!hasRegister(field))
        return;
    // Loaded from the drive: no change of the user's.
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_changed[box] = false;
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
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_changed[box] = false;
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
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_changed[box] = false;
    // A code the list lacks is shown as the drive's, an item that cannot be chosen: nothing is
    // written for it unless the user chooses one of the list.
    static const QString kDriveItem = QStringLiteral("drive");
    const int earlier = box->findData(kDriveItem);
    if (earlier >= 0)
        box->removeItem(earlier);
    if (texts.contains(code) || code.isEmpty()) {
        box->setCurrentIndex(box->findText(texts.value(code)));
        return;
    }
    box->addItem(QStringLiteral("%1: 驱动器中的值").arg(code), kDriveItem);
    if (auto *model = qobject_cast<QStandardItemModel *>(box->model()))
        model->item(box->count() - 1)->setEnabled(false);
    box->setCurrentIndex(box->count() - 1);
}

void WizardMainWindow::loadFeedbackType(QComboBox *encoder, QComboBox *motor)
{
    if (!hasRegister(Field::FeedbackType))
        return;
    const QString text = tableText(Field::FeedbackType);
    const QScopedValueRollback<bool> loading(m_loading, true);
    m_changed[encoder] = false;
    m_changed[motor] = false;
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
    if (m_runningStep >= 0 || m_awaitedEnable.step >= 0) {
        afterMotorOff([this] { on_pushButton_38_clicked(); });
        return;
    }
    if (guardRefuses())
        return;
    // The mode the drive keeps after the tests, also one the list lacks.
    selectCode(ui->comboBox_8, m_workModeTexts, codeOf(keptText(Field::WorkMode)));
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
            registerWord(Field::WorkMode), m_owner->parameterTable().choiceBitsOf(address),
            code.toInt(nullptr, 16));
        if (text.isEmpty()) {
            // The table's field of the mode is too narrow for the code: nothing can be written.
            m_owner->messageSink()->warning(
                QStringLiteral("警告"),
                QStringLiteral("参数表中工作模式（地址%1）的取值位不能表示“%2”，工作模式未写入驱动器！请选择其他工作模式。")
                    .arg(address, ui->comboBox_8->currentText()));
            return;
        }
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
    m_saveAsked = true;
    // The stop the wizard set at opening is saved only when the user says so.
    QString kept = QStringLiteral("1");
    if (!m_startModeBefore.isEmpty() && m_startModeBefore != kept && hasRegister(Field::StartMode)) {
        QString warning;
        if (m_startModeBefore == QLatin1String("0"))
            warning = QStringLiteral("\n注意：启动方式%1下由DI信号控制使能，DI信号有效时电机可能在恢复后立即使能！")
                          .arg(startModeText(m_startModeBefore));
        else if (m_startModeBefore == QLatin1String("10"))
            warning = QStringLiteral("\n注意：恢复后电机将立即使能！");
        QMessageBox ask(QMessageBox::Question, QStringLiteral("提示"),
                        QStringLiteral("打开向导时驱动器的启动方式为%1，向导已将其改为%2以关闭电机使能。保存前是否恢复为%1？%3"
                                       "\n选择“否”则驱动器保存启动方式%2。")
                            .arg(startModeText(m_startModeBefore), startModeText(kept), warning),
                        QMessageBox::NoButton, this);
        QPushButton *restore = ask.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        ask.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        ask.exec();
        if (ask.clickedButton() == restore) {
            kept = m_startModeBefore;
            noteRunOriginal(Field::StartMode);
            m_keptValues.insert(Field::StartMode, m_driveValues.value(Field::StartMode, m_startModeBefore));
            if (m_unreadFields.contains(Field::StartMode))
                m_keptFromTable.insert(Field::StartMode);
        }
        m_startModeNote = QStringLiteral("驱动器保存的启动方式为%1。").arg(startModeText(kept));
    }
    restoreTestWrites(true);
}
