// The drive's CAN windows as a user drives them: the function choice opens the CAN settings
// arranged for that function and filled from the table, and what the buttons put on the wire
// through a scripted hub. Built once per console: each drive keeps these settings in its own
// registers.

#include "drivelink.h"
#include "../support/tableprobe.h"
#include "../support/linkprobe.h"
#include "awaitedechoes.h"
#include "hubwritetest.h"
#include "wizard_can2dialog.h"
#include "wizard_candialog.h"
#include "../support/whenmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// The registers the CAN windows write on each drive, and what the custom CAN function's
// activation puts into the CANopen control row.
struct CanRows
{
    QString node, bitRate, report, mode, startMode, openControl, speedSource, positionSource;
    QString customControlText;
};

const CanRows &rows()
{
    static const CanRows single{"10B5", "10B7", "10B8", "10B6", "1012", "1027", "1044", "1070", "9"};
    static const CanRows dual{"10BC", "10BE", "1104", "10BD", "105A", "1061", "1083", "109A", "0009"};
    return Edition::current().programName == QLatin1String("single-axis-console") ? single : dual;
}

} // namespace

class TestCanDialogs : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void chosenFunctionArrangesAndWrites_data();
    void chosenFunctionArrangesAndWrites();
    void cancelSendsNothing();
    void unansweredSettingsReportedWhenLinkBreaks();
    void activationButtonsWriteAtOnce_data();
    void activationButtonsWriteAtOnce();
    void missingRowIsNamed_data();
    void missingRowIsNamed();
    void otherLayoutOnlyFills();
    void unknownBitRateLeavesNothingToApply();

private:
    void openLinkAnswering();
    // Write frames sent, as register + value text.
    QStringList writes() const
    {
        QStringList out;
        for (const QByteArray &p : commands())
            out << QString::fromLatin1(p.mid(15 + 5, 8));
        return out;
    }
    Wizard_CAN_Dialog *settings() const { return qobject_cast<Wizard_CAN_Dialog *>(window->wizardCanDialog()); }
    Wizard_can2Dialog *chooser() const { return qobject_cast<Wizard_can2Dialog *>(window->wizardCan2Dialog()); }
};

void TestCanDialogs::initTestCase()
{
    linkShippedTables();
}

void TestCanDialogs::init()
{
    startWindow();
    QVERIFY(settings());
    QVERIFY(chooser());
    window->parameterTable().setValueText(rows().node, "7");
    window->parameterTable().setValueText(rows().bitRate, "2");
    window->parameterTable().setValueText(rows().report, "30");
}

void TestCanDialogs::cleanup()
{
    stopWindow();
}

void TestCanDialogs::openLinkAnswering()
{
    openLink();
    hub->autoReply = true;
}

void TestCanDialogs::chosenFunctionArrangesAndWrites_data()
{
    QTest::addColumn<int>("choice"); // radio button, top to bottom
    QTest::addColumn<bool>("nodeShown");
    QTest::addColumn<bool>("reportShown");
    QTest::addColumn<QStringList>("sent");
    const CanRows &r = rows();
    QTest::newRow("CANopen: node and bit rate")
        << 0 << true << false << QStringList{r.node + "0009", r.bitRate + "0004", r.mode + "0001"};
    QTest::newRow("custom CAN: all three")
        << 1 << true << true << QStringList{r.node + "0009", r.bitRate + "0004", r.report + "001E", r.mode + "0000"};
    QTest::newRow("oscilloscope: no node address")
        << 2 << false << true << QStringList{r.bitRate + "0004", r.report + "001E", r.mode + "0002"};
}

// Through the chooser as the tool bar's chooser opens it: choose, "确定选择", edit, "确定设置".
void TestCanDialogs::chosenFunctionArrangesAndWrites()
{
    QFETCH(int, choice);
    QFETCH(bool, nodeShown);
    QFETCH(bool, reportShown);
    QFETCH(QStringList, sent);
    openLinkAnswering();
    Wizard_can2Dialog *choose = chooser();
    Wizard_CAN_Dialog *dialog = settings();
    QRadioButton *radios[] = {choose->radioButton, choose->radioButton_2, choose->radioButton_3};
    bool filled = false, arranged = false, chooserClosed = false, applied = false;
    whenModal(choose, [&] {
        whenModal(dialog, [&] {
            chooserClosed = !choose->isVisible();
            filled = dialog->spinBox->value() == 7 && dialog->comboBox->currentIndex() == 2
                && dialog->spinBox_2->value() == 30;
            arranged = dialog->spinBox->isVisible() == nodeShown && dialog->label->isVisible() == nodeShown
                && dialog->spinBox_2->isVisible() == reportShown && dialog->label_3->isVisible() == reportShown
                && dialog->label_4->isVisible() == reportShown && dialog->comboBox->isVisible()
                && dialog->label_2->isVisible();
            dialog->spinBox->setValue(9);
            dialog->comboBox->setCurrentIndex(4);
            QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
            applied = true;
        });
        radios[choice]->click();
        QTest::mouseClick(choose->pushButton, Qt::LeftButton);
    });
    window->openComConfigDialog(1);
    QVERIFY(applied);
    QVERIFY(chooserClosed);
    QVERIFY(filled);
    QVERIFY(arranged);
    QVERIFY(!dialog->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), sent.size(), 10000);
    QCOMPARE(writes(), sent);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestCanDialogs::cancelSendsNothing()
{
    openLinkAnswering();
    Wizard_CAN_Dialog *dialog = settings();
    bool cancelled = false;
    whenModal(dialog, [&] {
        dialog->spinBox->setValue(100);
        QTest::mouseClick(dialog->pushButton_2, Qt::LeftButton);
        cancelled = true;
    });
    dialog->m_canFunction = 0;
    window->link()->loadCanDialogValues(1);
    QVERIFY(cancelled);
    QVERIFY(!dialog->isVisible());
    QVERIFY(noCommandQueued());
    QVERIFY(writes().isEmpty());
    QCOMPARE(window->parameterTable().valueText(rows().node), QString("7"));
}

// The dialog closes on "确定设置", but no echo means no success: the lost writes are reported.
void TestCanDialogs::unansweredSettingsReportedWhenLinkBreaks()
{
    openLink(); // the hub does not answer
    Wizard_CAN_Dialog *dialog = settings();
    whenModal(dialog, [&] { QTest::mouseClick(dialog->pushButton, Qt::LeftButton); });
    dialog->m_canFunction = 0;
    window->link()->loadCanDialogValues(1);
    // The hub link keeps all four until their echoes; the first is on the wire.
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 4);
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), 1, 10000);
    QVERIFY(sink.texts.isEmpty());
    hub->send("$04"); // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
    window->link()->holdPolling();
    window->link()->set_time();
    QVERIFY(!sink.texts.isEmpty());
    for (const QString &text : sink.texts)
        QCOMPARE(text, QStringLiteral("参数写入未确认是否写入，通讯恢复后将读回驱动器中的值。"));
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 0);
}

void TestCanDialogs::activationButtonsWriteAtOnce_data()
{
    QTest::addColumn<int>("button"); // 0 "激活CANOPEN功能", 1 "激活自定义CAN功能"
    QTest::addColumn<QStringList>("sent");
    const CanRows &r = rows();
    QTest::newRow("CANopen") << 0 << QStringList{r.startMode + "0003"};
    // The speed source is shown in hex: its first three digits stay, the fourth becomes 9.
    QTest::newRow("custom CAN") << 1
                                << QStringList{r.openControl + "0009", r.speedSource + "1239", r.positionSource + "0002"};
}

void TestCanDialogs::activationButtonsWriteAtOnce()
{
    QFETCH(int, button);
    QFETCH(QStringList, sent);
    openLinkAnswering();
    window->parameterTable().setValueText(rows().speedSource, "1234");
    Wizard_can2Dialog *choose = chooser();
    choose->show();
    QCOMPARE(choose->pushButton_2->text(), QString("激活CANOPEN功能"));
    QCOMPARE(choose->pushButton_3->text(), QString("激活自定义CAN功能"));
    // Whatever function is chosen: the oscilloscope here.
    choose->radioButton_3->click();
    QTest::mouseClick(button == 0 ? choose->pushButton_2 : choose->pushButton_3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), sent.size(), 10000);
    QCOMPARE(writes(), sent);
    QVERIFY(choose->isVisible());
    QVERIFY(!settings()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    if (button == 1)
        QCOMPARE(window->parameterTable().valueText(rows().openControl), rows().customControlText);
}

void TestCanDialogs::missingRowIsNamed_data()
{
    QTest::addColumn<int>("button"); // -1 the settings' "确定设置" (custom CAN), 1 "激活自定义CAN功能"
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QStringList>("sent");
    const CanRows &r = rows();
    QTest::newRow("settings without the report time")
        << -1 << r.report << QStringList{r.node + "0007", r.bitRate + "0002", r.mode + "0000"};
    QTest::newRow("custom CAN without the position-loop source")
        << 1 << r.positionSource << QStringList{r.openControl + "0009", r.speedSource + "1239"};
}

// A row the loaded table lacks cannot be written: the others go out, and the user is told
// which one did not.
void TestCanDialogs::missingRowIsNamed()
{
    QFETCH(int, button);
    QFETCH(QString, missing);
    QFETCH(QStringList, sent);
    openLinkAnswering();
    window->parameterTable().setValueText(rows().speedSource, "1234");
    TableProbe::forgetRegister(window->parameterTable(), missing);
    if (button < 0) {
        Wizard_CAN_Dialog *dialog = settings();
        whenModal(dialog, [&] { QTest::mouseClick(dialog->pushButton, Qt::LeftButton); });
        dialog->m_canFunction = 0;
        window->link()->loadCanDialogValues(1);
        QVERIFY(!dialog->isVisible());
    } else {
        chooser()->show();
        QTest::mouseClick(chooser()->pushButton_3, Qt::LeftButton);
    }
    QCOMPARE(sink.texts, QStringList{QStringLiteral("参数表内没有该地址，未写入驱动器：") + missing});
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), sent.size(), 10000);
    QCOMPARE(writes(), sent);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
}

void TestCanDialogs::otherLayoutOnlyFills()
{
    Wizard_CAN_Dialog *dialog = settings();
    window->link()->loadCanDialogValues(3);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->spinBox->value(), 7);
    QCOMPARE(dialog->comboBox->currentText(), QString("2: 250Kbps"));
    QCOMPARE(dialog->spinBox_2->value(), 30);
    QCOMPARE(dialog->windowTitle(), QString("CAN配置"));
    QCOMPARE(chooser()->windowTitle(), QString("CAN接口功能选择"));
    QVERIFY(chooser()->radioButton->isChecked());
}

// A code the six entries do not hold must not be written as some other entry's code.
void TestCanDialogs::unknownBitRateLeavesNothingToApply()
{
    window->parameterTable().setValueText(rows().bitRate, "9");
    window->link()->loadCanDialogValues(3);
    QCOMPARE(settings()->comboBox->currentIndex(), -1);
    QVERIFY(!settings()->pushButton->isEnabled());
    window->parameterTable().setValueText(rows().bitRate, "5");
    window->link()->loadCanDialogValues(3);
    QCOMPARE(settings()->comboBox->currentText(), QString("5: 50Kbps"));
    QVERIFY(settings()->pushButton->isEnabled());
}

QTEST_MAIN(TestCanDialogs)
#include "tst_candialogs.moc"
