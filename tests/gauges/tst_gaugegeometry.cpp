// Scale numbers, needle angles and limit markers of the painted gauges.

#include <QtTest>
#include <cmath>

#include "edition.h"
#include "gauges/gaugegeometry.h"

using gauge::Dial;
// Dial is used as a column type below, so Qt Test has to know it as a meta type.
Q_DECLARE_METATYPE(gauge::Dial)

class GaugeGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void needleAngle_data();
    void needleAngle();
    void scaleNumbers_data();
    void scaleNumbers();
    void limitMarkers_data();
    void limitMarkers();
    void degenerateLimitsKeepFiniteAngles_data();
    void degenerateLimitsKeepFiniteAngles();
    void dialTextBoxes_data();
    void dialTextBoxes();
};

void GaugeGeometryTest::needleAngle_data()
{
    // Angles are in degrees, with 0 straight up and positive values to the right. On the current
    // and speed dials 72 degrees stand for A, three quarters of the limit: for a limit of 300 that
    // is 225, so 100 lies at 100 / 225 * 72 = 32.
    QTest::addColumn<Dial>("dial");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("angle");

    QTest::newRow("current limit 300, feedback 100") << Dial::Current << 300.0 << 100.0 << 32.0;
    QTest::newRow("current limit 300, set-point -200") << Dial::Current << 300.0 << -200.0 << -64.0;
    QTest::newRow("current limit 1000, feedback 900") << Dial::Current << 1000.0 << 900.0 << 86.4;
    QTest::newRow("current start, 0 straight up") << Dial::Current << 600.0 << 0.0 << 0.0;
    QTest::newRow("current start, A at +72") << Dial::Current << 600.0 << 450.0 << 72.0;
    QTest::newRow("current start, 2A at +144") << Dial::Current << 600.0 << 900.0 << 144.0;
    QTest::newRow("speed start, A at +72") << Dial::Speed << 6000.0 << 4500.0 << 72.0;
    QTest::newRow("speed limit 3000, -1125") << Dial::Speed << 3000.0 << -1125.0 << -36.0;
    // Voltage and position have fixed scales, so their limit of 0 plays no part. Voltage is
    // centred on 500 with 250 per 72 degrees, position on 0 with 1500000 per 72 degrees.
    QTest::newRow("voltage 500 straight up") << Dial::Voltage << 0.0 << 500.0 << 0.0;
    QTest::newRow("voltage 0 at -144") << Dial::Voltage << 0.0 << 0.0 << -144.0;
    QTest::newRow("voltage 1000 at +144") << Dial::Voltage << 0.0 << 1000.0 << 144.0;
    QTest::newRow("position 750000") << Dial::Position << 0.0 << 750000.0 << 36.0;
    QTest::newRow("position -1500000") << Dial::Position << 0.0 << -1500000.0 << -72.0;
    QTest::newRow("position 3000000") << Dial::Position << 0.0 << 3000000.0 << 144.0;
    // A dial that is not painted answers 0 for any value, here for 123.
    QTest::newRow("no painted gauge") << Dial::None << 600.0 << 123.0 << 0.0;
}

void GaugeGeometryTest::needleAngle()
{
    QFETCH(Dial, dial);
    QFETCH(double, limit);
    QFETCH(double, value);
    QFETCH(double, angle);
    // An absolute tolerance is used because the comparison of doubles in QCOMPARE is relative and
    // would reject a tiny rounding error where 0 is expected.
    QVERIFY2(std::abs(gauge::needleAngle(dial, value, limit) - angle) < 1e-9,
             qPrintable(QString::number(gauge::needleAngle(dial, value, limit))));
}

void GaugeGeometryTest::scaleNumbers_data()
{
    QTest::addColumn<Dial>("dial");
    QTest::addColumn<double>("limit");
    QTest::addColumn<QStringList>("numbers"); // at 0, +72, +144, -144, -72

    QTest::newRow("current start") << Dial::Current << 600.0
                                   << QStringList{"0", "450", "900", "-900", "-450"};
    QTest::newRow("current 300") << Dial::Current << 300.0
                                 << QStringList{"0", "225", "450", "-450", "-225"};
    // Each number is cut on its own from the true limit: 301 * 0.75 = 225.75 gives 225 and 301 *
    // 1.5 = 451.5 gives 451. Doubling the cut 225 would give 450.
    QTest::newRow("current 301 truncates each number") << Dial::Current << 301.0
                                                       << QStringList{"0", "225", "451", "-451", "-225"};
    QTest::newRow("speed start") << Dial::Speed << 6000.0
                                 << QStringList{"0", "4500", "9000", "-9000", "-4500"};
    QTest::newRow("voltage") << Dial::Voltage << 0.0 << QStringList{"500", "750", "1000", "0", "250"};
    QTest::newRow("position") << Dial::Position << 0.0
                              << QStringList{"0", "1500000", "3000000", "-3000000", "-1500000"};
    // A limit of 1.5 still gives numbers of its own, 1.125 and 2.25, cut to 1 and 2. They look
    // like the smallest scale in the rows below, where the limit is not used for the numbers.
    QTest::newRow("smallest real scale") << Dial::Current << 1.5
                                         << QStringList{"0", "1", "2", "-2", "-1"};
    QTest::newRow("limit 0 keeps the smallest scale") << Dial::Current << 0.0
                                                      << QStringList{"0", "1", "2", "-2", "-1"};
    // Three quarters of 1 is 0.75, which would be cut to 0 and leave a dial full of zeros; the
    // scale stays at 1 and 2 instead.
    QTest::newRow("limit 1 keeps the smallest scale") << Dial::Speed << 1.0
                                                      << QStringList{"0", "1", "2", "-2", "-1"};
    QTest::newRow("negative limit keeps the smallest scale") << Dial::Speed << -5.0
                                                             << QStringList{"0", "1", "2", "-2", "-1"};
}

void GaugeGeometryTest::scaleNumbers()
{
    QFETCH(Dial, dial);
    QFETCH(double, limit);
    QFETCH(QStringList, numbers);
    QCOMPARE(gauge::scaleNumbers(dial, limit), numbers);
}

void GaugeGeometryTest::limitMarkers_data()
{
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<double>("angle");

    // The limit is 4/3 of the number at 72 degrees, so its marker lands on 96 degrees whatever the
    // limit, as long as nothing is cut.
    QTest::newRow("current start") << 600.0 << true << 96.0;
    QTest::newRow("speed start") << 6000.0 << true << 96.0;
    QTest::newRow("300") << 300.0 << true << 96.0;
    QTest::newRow("1000") << 1000.0 << true << 96.0;
    // Cutting shifts the marker slightly. A minor step is 7.2 degrees and a tenth of the cut 225,
    // so 22.5, and 301 comes out at about 96.3 instead of 96.
    QTest::newRow("301, not divisible by 4") << 301.0 << true << 301.0 / 22.5 * 7.2;
    // On the smallest scale 72 degrees stand for 1, so the marker of limit 1 sits there and not at
    // 96.
    QTest::newRow("1, smallest scale") << 1.0 << true << 72.0;
    // The angle in this row and the next only fills the column; the test does not look at it when
    // no marker is shown.
    QTest::newRow("0 has no limit") << 0.0 << false << 0.0;
    QTest::newRow("-5 has no limit") << -5.0 << false << 0.0;
}

void GaugeGeometryTest::limitMarkers()
{
    QFETCH(double, limit);
    QFETCH(bool, shown);
    QFETCH(double, angle);
    QCOMPARE(gauge::showsLimit(limit), shown);
    if (shown)
        QVERIFY(std::abs(gauge::limitMarkerAngle(limit) - angle) < 1e-9);
}

// A limit below 4/3 once gave a minor step of 0 and needles at infinity or NaN.
void GaugeGeometryTest::degenerateLimitsKeepFiniteAngles_data()
{
    QTest::addColumn<Dial>("dial");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("angle");

    // All these limits fall back to the same smallest scale, with 0.1 per 7.2 degrees. The value
    // -0.2 therefore lies two steps to the left, at -14.4, and 2 lies at 144, whether the limit is
    // 1.3, 0 or negative.
    QTest::newRow("current 0, value 0") << Dial::Current << 0.0 << 0.0 << 0.0;
    QTest::newRow("current 0, value 1") << Dial::Current << 0.0 << 1.0 << 72.0;
    QTest::newRow("current 1, value 0.1") << Dial::Current << 1.0 << 0.1 << 7.2;
    QTest::newRow("current -5, value -0.2") << Dial::Current << -5.0 << -0.2 << -14.4;
    QTest::newRow("speed 1.3, value 2") << Dial::Speed << 1.3 << 2.0 << 144.0;
    QTest::newRow("speed -5, value 0.3") << Dial::Speed << -5.0 << 0.3 << 21.6;
}

void GaugeGeometryTest::degenerateLimitsKeepFiniteAngles()
{
    QFETCH(Dial, dial);
    QFETCH(double, limit);
    QFETCH(double, value);
    QFETCH(double, angle);
    // This pins the fallback step itself, which is what keeps the division for the angles away
    // from zero.
    QCOMPARE(gauge::limitScale(limit).tick, 0.1);
    const double got = gauge::needleAngle(dial, value, limit);
    // Checked separately so that an infinite or undefined angle is reported as such and not merely
    // as a wrong number.
    QVERIFY(std::isfinite(got));
    QVERIFY2(std::abs(got - angle) < 1e-6, qPrintable(QString::number(got)));
    // The marker angle must stay finite even for 0 and -5, for which showsLimit() says that no
    // marker is drawn.
    QVERIFY(std::isfinite(gauge::limitMarkerAngle(limit)));
}

using Rects = QVector<QRect>;
// The alias gives the column, the fetch and this declaration one common type name.
Q_DECLARE_METATYPE(Rects)

void GaugeGeometryTest::dialTextBoxes_data()
{
    // The value label is measured from the corner of the gauge, the other boxes from its centre.
    // In the first row the label runs from 70 to 130, around the centre at 100, while the box of
    // the top number runs from -10 to 10.
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("centre");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("unit");
    // Value label, title, unit, then the numbers at 0, +72, +144, -144 and -72 degrees, for the
    // 240 x 165 gauge: ring radius r 88, its half m 44.
    QTest::addColumn<Rects>("boxes");
    QTest::addColumn<QColor>("hub");
    QTest::addColumn<int>("hubWidth");
    // In these rows the hub is pink for the single-axis speed gauge and for the two-axis gauges
    // other than voltage. The voltage hub is the only one with a width of 2.
    const QColor grey(100, 100, 100), pink(245, 0, 184);
    QTest::newRow("single voltage") << true << 0 << QPoint(100, 92) << "功率电压" << "V"
        << Rects{{70, 114, 60, 18}, {-48, -53, 100, 22}, {-40, -31, 80, 20},
                 {-10, -68, 20, 10}, {44, -24, 26, 10}, {21, 49, 28, 10}, {-44, 49, 26, 10}, {-64, -24, 26, 10}}
        << grey << 2;
    QTest::newRow("single current") << true << 1 << QPoint(100, 92) << "电流反馈" << "A"
        << Rects{{69, 114, 65, 18}, {-35, -53, 100, 18}, {-40, -31, 80, 20},
                 {-13, -68, 35, 10}, {39, -24, 35, 10}, {24, 49, 35, 10}, {-44, 49, 35, 10}, {-69, -24, 35, 10}}
        << grey << 1;
    QTest::newRow("single speed") << true << 2 << QPoint(100, 92) << "速度反馈" << "RPM"
        << Rects{{70, 114, 65, 18}, {-36, -53, 100, 18}, {-40, -28, 80, 20},
                 {-10, -68, 20, 10}, {34, -24, 36, 10}, {19, 49, 36, 10}, {-44, 49, 36, 10}, {-64, -24, 36, 10}}
        << pink << 1;
    // This is the one row whose centre is not at 100: the wider value label, 109 instead of 60 to
    // 65, moves along with it to stay around 130.
    QTest::newRow("single position") << true << 3 << QPoint(130, 92) << "位置反馈" << ""
        << Rects{{76, 114, 109, 18}, {-36, -53, 100, 18}, {-40, -31, 80, 20},
                 {-13, -68, 30, 10}, {24, -24, 50, 10}, {6, 48, 56, 10}, {-57, 48, 56, 10}, {-73, -24, 56, 10}}
        << grey << 1;
    QTest::newRow("dual voltage") << false << 0 << QPoint(100, 92) << "功率电压" << "V"
        << Rects{{70, 114, 60, 18}, {-40, -48, 80, 20}, {-40, -28, 80, 20},
                 {-10, -68, 20, 10}, {44, -24, 26, 10}, {21, 49, 28, 10}, {-44, 49, 26, 10}, {-64, -24, 26, 10}}
        << grey << 2;
    QTest::newRow("dual right current") << false << 6 << QPoint(100, 92) << "电流反馈值" << "A"
        << Rects{{69, 122, 65, 18}, {-35, -48, 80, 18}, {-40, -28, 80, 20},
                 {-13, -68, 28, 10}, {44, -24, 28, 10}, {24, 49, 28, 10}, {-44, 49, 28, 10}, {-64, -24, 28, 10}}
        << pink << 1;
    QTest::newRow("dual speed") << false << 2 << QPoint(100, 92) << "速度反馈值" << "RPM"
        << Rects{{70, 122, 65, 18}, {-36, -48, 80, 18}, {-40, -28, 80, 20},
                 {-10, -68, 20, 10}, {34, -24, 36, 10}, {19, 49, 36, 10}, {-44, 49, 36, 10}, {-69, -24, 36, 10}}
        << pink << 1;
    QTest::newRow("dual position") << false << 3 << QPoint(100, 92) << "位置反馈值" << ""
        << Rects{{48, 122, 105, 18}, {-36, -48, 80, 18}, {-40, -28, 80, 20},
                 {-13, -68, 30, 10}, {24, -24, 50, 10}, {6, 48, 56, 10}, {-57, 48, 56, 10}, {-73, -24, 56, 10}}
        << pink << 1;
}

// Where each edition's painted gauges put their texts.
void GaugeGeometryTest::dialTextBoxes()
{
    QFETCH(bool, single);
    QFETCH(int, kind);
    QFETCH(QPoint, centre);
    QFETCH(QString, title);
    QFETCH(QString, unit);
    QFETCH(Rects, boxes);
    QFETCH(QColor, hub);
    QFETCH(int, hubWidth);
    const Edition &edition = single ? Edition::singleAxis() : Edition::dualAxis();
    // The expected boxes hold only for this radius of 88 and its half, so another size needs new
    // numbers.
    const gauge::DialLayout l = edition.dialLayout(kind, 88, 44);
    QCOMPARE(l.centre, centre);
    QCOMPARE(l.title, title);
    QCOMPARE(l.unit, unit);
    // The order has to match the boxes column. The five numbers stand at 0, +72, +144, -144 and
    // -72 degrees, the same order in which scaleNumbers() returns its texts, so a box and its text
    // share an index.
    const Rects shown{l.valueLabel, l.titleRect, l.unitRect, l.numberRects[0], l.numberRects[1],
                      l.numberRects[2], l.numberRects[3], l.numberRects[4]};
    QCOMPARE(shown, boxes);
    QCOMPARE(l.hubColour, hub);
    QCOMPARE(l.hubWidth, hubWidth);
    // Only the two-axis gauges name their motor, and not on the voltage gauge.
    QCOMPARE(l.motorName.isEmpty(), single || kind == 0);
}

// No application object is created, so the geometry and both edition profiles have to work without
// one. Code that needs fonts or widgets would call for QTEST_MAIN.
QTEST_APPLESS_MAIN(GaugeGeometryTest)
#include "tst_gaugegeometry.moc"
