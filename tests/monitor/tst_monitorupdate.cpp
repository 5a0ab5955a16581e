// What each console's monitor makes of one value the link sends it: the update kind decoded
// into display actions, over both profiles.
#include "edition.h"
#include "monitorupdate.h"

#include <QtTest>

using monitorupdate::Action;
using monitorupdate::Actions;

Q_DECLARE_METATYPE(Actions)

namespace {
QStringList described(const Actions &actions)
{
    QStringList out;
    for (const Action &a : actions)
        out << monitorupdate::describe(a);
    return out;
}
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
} // namespace

class TestMonitorUpdate : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void profilesHoldTheirDecoder();
};

void TestMonitorUpdate::decode_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Actions>("expected");

    // Single-axis: every link sends the words as four hex digits and the temperatures as texts.
    QTest::newRow("single status") << "single" << 1 << "0002" << Actions{{Action::StatusWord, 0, "0002"}};
    QTest::newRow("single fault") << "single" << 9 << "8001"
                                  << Actions{{Action::FaultWord, 0, "8001"},
                                             {Action::AlarmFaultWord, 0, "8001"},
                                             {Action::FaultHistory, 0, "8001", "8001"}};
    QTest::newRow("single drive temperature, plain")
        << "single" << 2 << "36"
        << Actions{{Action::DriveTemperature, 0, "36", QString(), 36}, {Action::MotorTemperature, 0, "0", QString(), 0}};
    QTest::newRow("single drive temperature with the motor's in hex")
        << "single" << 2 << "36         FFEC"
        << Actions{{Action::DriveTemperature, 0, "36         FFEC", QString(), 0},
                   {Action::MotorTemperature, 0, "-20", QString(), -20}};
    QTest::newRow("single motor temperature") << "single" << 10 << "41"
                                              << Actions{{Action::MotorTemperature, 0, "41", QString(), 41}};
    QTest::newRow("single not a number") << "single" << 10 << "--"
                                         << Actions{{Action::MotorTemperature, 0, "--", QString(), 0}};
    QTest::newRow("single fault word 2") << "single" << 11 << "0010" << Actions{{Action::AlarmFaultWord, 1, "0010"}};
    QTest::newRow("single fault word 3") << "single" << 12 << "0200" << Actions{{Action::AlarmFaultWord, 2, "0200"}};
    QTest::newRow("single alarm refresh")
        << "single" << 3 << "00000000"
        << Actions{{Action::AlarmRefill}, {Action::ConfigTitle, 0, "警报配置" + blanks(58) + "刷新成功"}};
    QTest::newRow("single DI control") << "single" << 4 << "00000"
                                       << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(46) + "激活外部DIx控制成功"}};
    QTest::newRow("single DI run") << "single" << 5 << "00000"
                                   << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(45) + "设置DIx配置成功"}};
    QTest::newRow("single command bits") << "single" << 6 << "00000"
                                         << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "激活软件命令成功"}};
    QTest::newRow("single DO run") << "single" << 7 << "00000"
                                   << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "设置DOx配置成功"}};
    QTest::newRow("single filter time")
        << "single" << 8 << "00000" << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "DIx滤波响应时间设置成功"}};
    QTest::newRow("single kind 13") << "single" << 13 << "0001" << Actions{};
    QTest::newRow("single kind 0") << "single" << 0 << "0001" << Actions{};
    QTest::newRow("single kind -1") << "single" << -1 << "0001" << Actions{};
    QTest::newRow("single kind 15") << "single" << 15 << "0001" << Actions{};

    // Two-axis: kinds 1 and 2 carry the read reply.
    QTest::newRow("dual fault and state")
        << "dual" << 1 << ":0103040004000255"
        << Actions{{Action::FaultWord, 0, "0004"},
                   {Action::AlarmFaultWord, 0, "0004"},
                   {Action::FaultHistory, 0, "0004", ":0103040004000255"},
                   {Action::StatusWord, 0, "0002"}};
    QTest::newRow("dual other reply") << "dual" << 1 << ":0103060004000255" << Actions{};
    QTest::newRow("dual temperatures") << "dual" << 2 << ":01030600240029FF"
                                       << Actions{{Action::DriveTemperature, 0, "36", QString(), 36},
                                                  {Action::MotorTemperature, 0, "41", QString(), 41}};
    QTest::newRow("dual right fault") << "dual" << 9 << "0100" << Actions{{Action::FaultWord, 1, "0100"}};
    QTest::newRow("dual alarm word 2") << "dual" << 15 << "0100" << Actions{{Action::AlarmFaultWord, 1, "0100"}};
    QTest::newRow("dual rewrite") << "dual" << 10 << "FFFE" << Actions{{Action::RewriteValue, 1, QString(), QString(), -2}};
    QTest::newRow("dual alarm refresh")
        << "dual" << 3 << "00000000"
        << Actions{{Action::AlarmRefill}, {Action::ConfigTitle, 0, "警报配置" + blanks(34) + "刷新成功"}};
    QTest::newRow("dual kind 12") << "dual" << 12 << "0001" << Actions{};
}

void TestMonitorUpdate::decode()
{
    QFETCH(QString, edition);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(Actions, expected);
    const Edition &e = edition == QLatin1String("single") ? Edition::singleAxis() : Edition::dualAxis();
    // The decoders run inside their own console: the window titles' texts are its own.
    Edition::setCurrent(e);
    QCOMPARE(described(e.decodeMonitorUpdate(text, kind)), described(expected));
}

void TestMonitorUpdate::profilesHoldTheirDecoder()
{
    // The single-axis status word at kind 1 is four digits; the two-axis one a reply.
    QCOMPARE(Edition::singleAxis().decodeMonitorUpdate(QStringLiteral("0400"), 1).size(), 1);
    QVERIFY(Edition::dualAxis().decodeMonitorUpdate(QStringLiteral("0400"), 1).isEmpty());
}

QTEST_MAIN(TestMonitorUpdate)
#include "tst_monitorupdate.moc"
