// What each console's monitor is told when the drive confirmed a configuration: the windows'
// success titles, over both profiles.
#include "edition.h"
#include "monitorupdate.h"

#include <QtTest>

using monitorupdate::Action;
using monitorupdate::Actions;
using monitorupdate::ConfigDone;

// The data table stores each column's value in a QVariant, so this enum has to be known to Qt's
// metatype system before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(ConfigDone)

namespace {
// Gives one text per action in the same order, so QCOMPARE works on string lists and a failure
// prints the texts that differ.
QStringList described(const Actions &actions)
{
    QStringList out;
    for (const Action &a : actions)
        out << monitorupdate::describe(a);
    return out;
}
// The titles hold long runs of spaces that count as part of the text. Passing the number keeps it
// readable: one blank more or less fails the row.
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
} // namespace

class TestMonitorUpdate : public QObject
{
    Q_OBJECT

private slots:
    void configDone_data();
    void configDone();
    void profilesHoldTheirTitles();
};

void TestMonitorUpdate::configDone_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<ConfigDone>("done");
    QTest::addColumn<Actions>("expected");

    // Two actions are expected, and their order matters: the refill comes before the title.
    QTest::newRow("single alarm refresh")
        << "single" << ConfigDone::AlarmRefreshed
        << Actions{{Action::AlarmRefill}, {Action::ConfigTitle, 0, "警报配置" + blanks(58) + "刷新成功"}};
    QTest::newRow("single DI control") << "single" << ConfigDone::ExternalDiControl
                                       << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(46) + "激活外部DIx控制成功"}};
    // The gap is 45 blanks here, 46 for the external control row and 58 for the other one-motor
    // rows, so the widths cannot be merged into one constant.
    QTest::newRow("single DI run") << "single" << ConfigDone::DiRun
                                   << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(45) + "设置DIx配置成功"}};
    QTest::newRow("single command bits") << "single" << ConfigDone::SoftwareCommand
                                         << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "激活软件命令成功"}};
    QTest::newRow("single DO run") << "single" << ConfigDone::DoRun
                                   << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "设置DOx配置成功"}};
    QTest::newRow("single filter time")
        << "single" << ConfigDone::DiFilterTime
        << Actions{{Action::ConfigTitle, 1, "DI/DO配置" + blanks(58) + "DIx滤波响应时间设置成功"}};
    // Same two actions as the one-motor row, but with 34 blanks instead of 58.
    QTest::newRow("dual alarm refresh")
        << "dual" << ConfigDone::AlarmRefreshed
        << Actions{{Action::AlarmRefill}, {Action::ConfigTitle, 0, "警报配置" + blanks(34) + "刷新成功"}};
}

void TestMonitorUpdate::configDone()
{
    QFETCH(QString, edition);
    QFETCH(ConfigDone, done);
    QFETCH(Actions, expected);
    // Any text other than "single" selects the two-motor profile, so a new row must spell its
    // edition exactly.
    const Edition &e = edition == QLatin1String("single") ? Edition::singleAxis() : Edition::dualAxis();
    // The titles are made inside their own console: the window titles' texts are its own.
    Edition::setCurrent(e);
    // Compares the whole list, so a surplus or missing action fails as well as a wrong title.
    QCOMPARE(described(e.configDoneUpdates(done)), described(expected));
}

void TestMonitorUpdate::profilesHoldTheirTitles()
{
    // configDone() calls this member without testing it first; here each profile is shown to have
    // it set.
    QVERIFY(bool(Edition::singleAxis().configDoneUpdates));
    QVERIFY(bool(Edition::dualAxis().configDoneUpdates));
}

QTEST_MAIN(TestMonitorUpdate)
#include "tst_monitorupdate.moc"
