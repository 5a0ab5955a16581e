// Two consoles on one hub, one of them reading its table or downloading a workbook while its
// drive answers late: the other keeps polling its own drive and shows its changes promptly,
// and the transfer itself stays correct and not much slower than alone. A test class of the
// tst_e2e program (tst_e2e --share), built once per console.
#include "e2efixture.h"

#include "workbookwriter.h"

#include <QElapsedTimer>
#include <QtTest>

#include <functional>

namespace {

// How late console two's drive answers, and how many of console one's requests a stretch
// alone is measured over.
constexpr int kLateMs = 150;
constexpr int kPollsAlone = 40;
constexpr int kTransferWait = 180000;

} // namespace

class TstE2eShare : public QObject
{
    Q_OBJECT
public:
    explicit TstE2eShare(bool single) { m_e2e.m_single = single; }

private slots:
    void initTestCase() { m_e2e.initTestCase(); }
    void init() { m_e2e.init(); }
    void cleanup() { m_e2e.cleanup(); }
    void consoleKeepsItsShareBesideATransfer_data();
    void consoleKeepsItsShareBesideATransfer();

private:
    // Starts console two's transfer and waits for its end; its time (ms), -1 when it did not end.
    // `meanwhile` runs once it has started.
    qint64 transfer(Child *console, const QString &what, const std::function<void()> &meanwhile = {});
    // How long (ms) console one takes to show a new value of its live register.
    qint64 freshness(Child *console);
    // Requests per second that reached drive 01 while `during` ran.
    double rateWhile(const std::function<void()> &during);
    // A workbook of console two's drive's own words, each with its lowest bit turned, and its
    // calibration; the words it should hold afterwards are kept.
    QString writeDownloadWorkbook();
    // Console two's table against drive 02's words: "check ok N" or what differs.
    QString checkTable(Child *console);

    TstE2e m_e2e;
    QMap<QString, QString> m_downloaded;
    int m_liveValue = 0x64;
};

void TstE2eShare::consoleKeepsItsShareBesideATransfer_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("table read") << "read";
    QTest::newRow("download") << "download";
}

qint64 TstE2eShare::transfer(Child *console, const QString &what, const std::function<void()> &meanwhile)
{
    const QString command = what == QLatin1String("read") ? QStringLiteral("read")
                                                          : QStringLiteral("download ") + writeDownloadWorkbook();
    QElapsedTimer clock;
    clock.start();
    if (console->command(command) != QLatin1String("ok"))
        return -1;
    if (meanwhile)
        meanwhile();
    if (!QTest::qWaitFor([&] { return console->command(QStringLiteral("state")).startsWith(QStringLiteral("state 0 0")); },
                         kTransferWait))
        return -1;
    const qint64 took = clock.elapsed();
    if (what != QLatin1String("read")) {
        // The download offers the EEPROM save: declined, nothing else goes on the line.
        if (!QTest::qWaitFor([&] { return console->command(QStringLiteral("answer 否")) != QLatin1String("answer -"); },
                             kWait))
            return -1;
    }
    return took;
}

qint64 TstE2eShare::freshness(Child *console)
{
    const QString live = driveRegisters(m_e2e.m_single).live;
    const QString before = console->command(QStringLiteral("cell ") + live);
    m_liveValue = m_liveValue == 0x64 ? 0xC8 : 0x64;
    QElapsedTimer clock;
    clock.start();
    if (m_e2e.m_simA->command(QStringLiteral("set %1 %2").arg(live).arg(m_liveValue, 4, 16, QLatin1Char('0')))
        != QLatin1String("ok"))
        return -1;
    if (!QTest::qWaitFor([&] { return console->command(QStringLiteral("cell ") + live) != before; }, 60000))
        return -1;
    return clock.elapsed();
}

double TstE2eShare::rateWhile(const std::function<void()> &during)
{
    const int before = m_e2e.m_simA->requestCount();
    QElapsedTimer clock;
    clock.start();
    during();
    const qint64 ms = qMax<qint64>(1, clock.elapsed());
    return (m_e2e.m_simA->requestCount() - before) * 1000.0 / double(ms);
}

QString TstE2eShare::writeDownloadWorkbook()
{
    const bool single = m_e2e.m_single;
    // Plain words no poll reads and the drive does nothing with, and the current calibration.
    const int first = single ? 0x1040 : 0x1070;
    const QString calibration = single ? QStringLiteral("1281") : QStringLiteral("106A");
    const QStringList words = m_e2e.m_simB->values(QStringLiteral("get %1 24").arg(first, 4, 16, QLatin1Char('0')));
    const QString path = QDir::currentPath() + QStringLiteral("/share.xlsx");
    workbook::Writer w(path);
    const int sheet = w.addSheet();
    m_downloaded.clear();
    int row = 2;
    for (int i = 0; i < words.size(); ++i, ++row) {
        const QString address = QStringLiteral("%1").arg(first + i, 4, 16, QLatin1Char('0')).toUpper();
        const QString value = QStringLiteral("%1").arg(words.at(i).toInt(nullptr, 16) ^ 1, 4, 16, QLatin1Char('0')).toUpper();
        m_downloaded.insert(address, value);
        w.writeText(sheet, row, 1, address);
        w.writeText(sheet, row, 3, value);
        w.writeText(sheet, row, 5, QStringLiteral("Uint16"));
        w.writeText(sheet, row, 10, QStringLiteral("H"));
    }
    const QString calibrationWord = m_e2e.m_simB->values(QStringLiteral("get ") + calibration).value(0);
    w.writeText(sheet, row, 1, calibration);
    w.writeText(sheet, row, 3, QString::number(calibrationWord.toInt(nullptr, 16)));
    w.writeText(sheet, row, 5, QStringLiteral("Uint16"));
    w.writeText(sheet, row, 10, QStringLiteral("D"));
    return w.save() ? path : QString();
}

QString TstE2eShare::checkTable(Child *console)
{
    const QStringList range = console->command(QStringLiteral("range")).split(QLatin1Char(' '));
    const int start = range.value(1).toInt(nullptr, 16), max = range.value(2).toInt(nullptr, 16);
    const QStringList words = m_e2e.m_simB->values(
        QStringLiteral("get %1 %2").arg(start, 4, 16, QLatin1Char('0')).arg(max - start + 1));
    return console->command(QStringLiteral("check %1 %2").arg(start, 4, 16, QLatin1Char('0')).arg(words.join(QLatin1Char(' '))));
}

// Console one polls drive 01 alone, then beside console two's transfer with drive 02 answering
// late, and console two transfers once more after console one has gone. Console one keeps a
// good part of its rate and shows a changed value within a few of its cycles; the transfer is
// correct and at most about half as long again as alone.
void TstE2eShare::consoleKeepsItsShareBesideATransfer()
{
    QFETCH(QString, what);
    QVERIFY(m_e2e.startLine(QStringLiteral("ascii")));
    QVERIFY2(m_e2e.startHub(QStringLiteral("ascii")), qPrintable(m_e2e.m_hub->errors()));
    QCOMPARE(m_e2e.m_simB->command(QStringLiteral("fault delay %1").arg(kLateMs)), QStringLiteral("ok"));
    auto *one = new Child;
    auto *two = new Child;
    m_e2e.m_consoles << one << two;
    auto ready = [](Child *console) {
        return QTest::qWaitFor([&] { return linkText(*console) == kLinkOk; }, kWait)
               && QTest::qWaitFor([&] {
                      return console->command(QStringLiteral("state")).startsWith(QStringLiteral("state 0 0 10"));
                  }, kTransferWait);
    };
    QVERIFY(m_e2e.startProbe(one, QStringLiteral("01"), QStringLiteral("ascii")));
    QVERIFY(ready(one));

    // Console one alone.
    const double alone = rateWhile([&] {
        const int from = m_e2e.m_simA->requestCount();
        QTRY_VERIFY_WITH_TIMEOUT(m_e2e.m_simA->requestCount() >= from + kPollsAlone, kWait);
    });
    const qint64 freshAlone = qMax(freshness(one), freshness(one));
    QVERIFY(alone > 0 && freshAlone > 0);

    // Console two comes, and its start-up read ends.
    QVERIFY(m_e2e.startProbe(two, QStringLiteral("02"), QStringLiteral("ascii")));
    QVERIFY(ready(two));

    qint64 beside = -1, freshBeside = -1;
    const double shared = rateWhile([&] {
        // A value changed while the transfer runs.
        const int sentToTwo = m_e2e.m_simB->requestCount();
        beside = transfer(two, what, [&] {
            // well under way
            if (QTest::qWaitFor([&] { return m_e2e.m_simB->requestCount() >= sentToTwo + 3; }, kWait))
                freshBeside = freshness(one);
        });
    });
    QVERIFY2(beside > 0, qPrintable(two->command(QStringLiteral("state"))));
    if (what == QLatin1String("read")) {
        const QString check = checkTable(two);
        QVERIFY2(check.startsWith(QStringLiteral("check ok")), qPrintable(check));
    } else {
        QVERIFY2(two->command(QStringLiteral("state")).contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")),
                 qPrintable(two->command(QStringLiteral("state"))));
        for (auto it = m_downloaded.cbegin(); it != m_downloaded.cend(); ++it)
            QCOMPARE(m_e2e.m_simB->values(QStringLiteral("get ") + it.key()).value(0), it.value());
    }
    QCOMPARE(linkText(*one), kLinkOk);

    // Console two alone.
    QCOMPARE(one->command(QStringLiteral("quit")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(one->process.state(), QProcess::NotRunning, kWait);
    const qint64 twoAlone = transfer(two, what);
    QVERIFY2(twoAlone > 0, qPrintable(two->command(QStringLiteral("state"))));

    const QString said = QStringLiteral("%1 requests/s alone, %2 beside; a change shown in %3 ms alone, %4 ms beside; "
                                        "the %5 took %6 ms beside, %7 ms alone")
                             .arg(alone).arg(shared).arg(freshAlone).arg(freshBeside).arg(what).arg(beside).arg(twoAlone);
    // Each of console one's requests waits for at most one of console two's exchanges, which
    // are many times its own: a quarter of its rate is what a fair line still gives it.
    qInfo("%s", qPrintable(said));
    QVERIFY2(shared >= alone / 4, qPrintable(said));
    QVERIFY2(freshBeside > 0 && freshBeside <= 4 * freshAlone, qPrintable(said));
    QVERIFY2(2 * beside <= 3 * twoAlone, qPrintable(said));
}

int runShareTests(int argc, char **argv, bool single)
{
    TstE2eShare test(single);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2eshare.moc"
