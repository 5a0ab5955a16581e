// The gauge widgets as the monitor uses them: painted gauges rendered offscreen, their
// double-click toggles, the hidden dials and the temperature gauges.

#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSpinBox>
#include <QtTest>
#include <cmath>
#include <qwt_knob.h>
#include <qwt_scale_div.h>
#include <qwt_thermo.h>
#include <qwt_wheel.h>

#include "gauges/form.h"
#include "gauges/knobbox.h"
#include "gauges/wheelbox.h"

namespace {

// Must differ clearly from the needle, marker and cover colours the tests look for, since every
// pixel the gauge leaves unpainted keeps this value.
const QColor kBackground(117, 186, 255);
// The hub in widget pixels, from which colourAlong() measures. It is a fixed position, so it holds
// only while the gauge keeps the size checked in paintedGaugeShowsItsNeedles().
const QPointF kCentre(100, 92);

QImage render(Form &form)
{
    QImage image(form.size(), QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, and DrawChildren without DrawWindowBackground does
    // not paint them either. Without this fill, stray memory could pass for a needle or marker.
    image.fill(kBackground);
    // Only what the gauge paints: its container's colour shows through.
    form.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Compares channel by channel, limits included, so that antialiased edges still count. Alpha is
// ignored.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether a pixel of the colour lies within two pixels of the point at the given radius along
// a needle turned by angle degrees clockwise from straight up.
bool colourAlong(const QImage &image, double angle, double radius, const QColor &colour)
{
    const double rad = angle * M_PI / 180.0;
    // y grows downwards in an image, hence the minus before the cosine. Angle -72 at radius 30
    // gives (100 - 28.5, 92 - 9.3), which rounds to (71, 83).
    const QPoint p = (kCentre + QPointF(radius * std::sin(rad), -radius * std::cos(rad))).toPoint();
    // The 5 by 5 window absorbs rounding and thin, blended strokes. The rect test keeps
    // pixelColor() from being asked for a coordinate outside the image.
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QPoint q = p + QPoint(dx, dy);
            if (image.rect().contains(q) && near(image.pixelColor(q), colour, 30))
                return true;
        }
    }
    return false;
}

} // namespace

// Qt Test runs a slot once per row of its _data partner, and each run builds its own widgets, so
// no state passes between rows. The tests set and read the widgets' member fields directly, which
// ties them to those names.
class GaugesTest : public QObject
{
    Q_OBJECT

private slots:
    void paintedGaugeShowsItsNeedles_data();
    void paintedGaugeShowsItsNeedles();
    void limitMarkersFollowTheLimit_data();
    void limitMarkersFollowTheLimit();
    void doubleClickTogglesEntryWidgets_data();
    void doubleClickTogglesEntryWidgets();
    void knobScale_data();
    void knobScale();
    void angleDialTurnsHalfARevolution_data();
    void angleDialTurnsHalfARevolution();
    void setNumRoundsPerType_data();
    void setNumRoundsPerType();
    void newTemperatureGauge_data();
    void newTemperatureGauge();
    void temperatureStaysOnTheScale_data();
    void temperatureStaysOnTheScale();
    void thermometerColourFollowsTheValue();
};

void GaugesTest::paintedGaugeShowsItsNeedles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("feedback");
    QTest::addColumn<double>("setpoint");
    // Both angles are degrees clockwise from straight up, as colourAlong() takes them, so values
    // left of the top are negative.
    QTest::addColumn<double>("feedbackAngle");
    QTest::addColumn<double>("setpointAngle");

    QTest::newRow("voltage 250") << 0 << 0.0 << 250.0 << 0.0 << -72.0 << 0.0;
    // These rows put the limit at 96 degrees and scale linearly: 100 / 300 * 96 = 32 and -200 /
    // 300 * 96 = -64.
    QTest::newRow("left current, limit 300") << 1 << 300.0 << 100.0 << -200.0 << 32.0 << -64.0;
    QTest::newRow("right current, limit 1000") << 6 << 1000.0 << 900.0 << -375.0 << 86.4 << -36.0;
    QTest::newRow("left speed, start limit") << 2 << 6000.0 << 4500.0 << -2250.0 << 72.0 << -36.0;
    QTest::newRow("right speed, limit 3000") << 7 << 3000.0 << -1125.0 << 2250.0 << -36.0 << 72.0;
    // Positions do not depend on a limit. The expected angles amount to 144 degrees for 3000000,
    // so 750000 gives 36.
    QTest::newRow("left position") << 3 << 0.0 << 750000.0 << -1500000.0 << 36.0 << -72.0;
    QTest::newRow("right position") << 8 << 0.0 << -750000.0 << 1500000.0 << -36.0 << 72.0;
    // Limits below 4/3 once divided by zero; the gauge keeps the scale 0, 1, 2.
    QTest::newRow("current limit 0") << 1 << 0.0 << 0.5 << -1.0 << 36.0 << -72.0;
    // On the 0, 1, 2 scale one unit is 72 degrees, so 1.0 lands at 72 and not at the 96 degrees
    // that larger limits get.
    QTest::newRow("current limit 1") << 6 << 1.0 << 1.0 << -0.5 << 72.0 << -36.0;
    QTest::newRow("speed limit -5") << 2 << -5.0 << -0.5 << 1.0 << -36.0 << 72.0;
}

void GaugesTest::paintedGaugeShowsItsNeedles()
{
    QFETCH(int, kind);
    QFETCH(double, limit);
    QFETCH(double, feedback);
    QFETCH(double, setpoint);
    QFETCH(double, feedbackAngle);
    QFETCH(double, setpointAngle);

    Form form(nullptr, kind, nullptr);
    // The hub position, the probe radii and the cover pixel at (100, 160) are all fixed pixels. A
    // changed size should fail here first and not as a missing needle.
    QCOMPARE(form.size(), QSize(240, 165));
    // One limit column serves both the current and the speed kinds, so both fields get it.
    form.m_currentLimit = limit;
    form.m_speedLimit = limit;
    form.m_feedbackValue = feedback;
    form.m_setpointValue = setpoint;
    form.m_valueLabel->setText(QString::number(feedback));
    const QImage image = render(form);
    QString name = QString::fromLatin1(QTest::currentDataTag());
    // Each run of other characters becomes one dash, which makes the row name fit for a file name:
    // "left current, limit 300" turns into "left-current-limit-300".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), QStringLiteral("-"));
    // Saved ahead of the colour checks, so that a row failing one of them still leaves its picture
    // in the working directory.
    QVERIFY(image.save(QStringLiteral("gauge-%1-%2.png").arg(kind).arg(name)));

    // The kinds whose scale comes from a limit. The tick value has to stay positive even for the
    // rows with limit 0 and -5.
    if (kind == 1 || kind == 2 || kind == 6 || kind == 7)
        QVERIFY(form.m_tickValue > 0.0);
    QVERIFY2(colourAlong(image, feedbackAngle, 30, Qt::black), "feedback needle missing");
    // The voltage row has no set-point needle to look for; its set-point columns are only
    // placeholders.
    if (kind != 0)
        QVERIFY2(colourAlong(image, setpointAngle, 40, QColor(245, 0, 184)), "set-point needle missing");
    // The hub hides the needles' feet, the cover box the gap at the bottom.
    QVERIFY(near(image.pixelColor(kCentre.toPoint()), Qt::black, 30));
    // An exact comparison, unlike the needle checks: this point lies inside a flat fill, where no
    // blending is expected.
    QCOMPARE(image.pixelColor(100, 160), QColor(184, 216, 211));
}

void GaugesTest::limitMarkersFollowTheLimit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("limit");
    QTest::addColumn<double>("markerAngle");
    // Ordinary limits are marked at 96 degrees on either side; limit 1 is marked at 72 because of
    // the small fixed scale.
    QTest::newRow("current start") << 1 << 600.0 << 96.0;
    QTest::newRow("speed start") << 7 << 6000.0 << 96.0;
    QTest::newRow("current limit 1") << 6 << 1.0 << 72.0;
}

void GaugesTest::limitMarkersFollowTheLimit()
{
    QFETCH(int, kind);
    QFETCH(double, limit);
    QFETCH(double, markerAngle);
    Form form(nullptr, kind, nullptr);
    form.m_currentLimit = limit;
    form.m_speedLimit = limit;
    const QImage image = render(form);
    const QColor red(255, 0, 0);
    QVERIFY(colourAlong(image, markerAngle, 77, red));
    QVERIFY(colourAlong(image, -markerAngle, 77, red));
    // A control beyond the markers: at radius 77, 110 degrees is about 19 pixels from a marker at
    // 96. It fails if red is spread along the rim, which would satisfy the two checks above.
    QVERIFY(!colourAlong(image, 110, 77, red));

    // No limit, no markers.
    form.m_currentLimit = 0;
    form.m_speedLimit = 0;
    // The same form is rendered again, so the markers must follow the fields at each paint and not
    // be fixed at construction.
    const QImage none = render(form);
    QVERIFY(!colourAlong(none, markerAngle, 77, red));
    QVERIFY(!colourAlong(none, -markerAngle, 77, red));
}

void GaugesTest::doubleClickTogglesEntryWidgets_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withLimitBox");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("buttonNumber");
    QTest::addColumn<bool>("pairToggles");
    QTest::addColumn<bool>("limitToggles");

    // The rows describe one rule for the left button: y above 90 toggles the caption and set-point
    // box; otherwise x from 100 up toggles the limit box, if one was given; anything else does
    // nothing.
    QTest::newRow("left speed, lower part") << 2 << true << QPoint(60, 120) << int(Qt::LeftButton) << true << false;
    QTest::newRow("left speed, upper right") << 2 << true << QPoint(150, 40) << int(Qt::LeftButton) << false << true;
    QTest::newRow("left speed, upper left") << 2 << true << QPoint(40, 40) << int(Qt::LeftButton) << false << false;
    QTest::newRow("left speed, right button") << 2 << true << QPoint(60, 120) << int(Qt::RightButton) << false << false;
    // No limit box is handed over here, so the click must leave the caption and set-point box
    // alone as well.
    QTest::newRow("right speed, upper right") << 7 << false << QPoint(150, 40) << int(Qt::LeftButton) << false << false;
    QTest::newRow("left position, lower part") << 3 << false << QPoint(100, 150) << int(Qt::LeftButton) << true << false;
    QTest::newRow("left current, upper right") << 1 << true << QPoint(100, 90) << int(Qt::LeftButton) << false << true;
    // Either side of the split at 90 px down and 100 px across.
    QTest::newRow("left current, just below the split") << 1 << true << QPoint(100, 91) << int(Qt::LeftButton) << true << false;
    QTest::newRow("left speed, just left of the split") << 2 << true << QPoint(99, 90) << int(Qt::LeftButton) << false << false;
}

void GaugesTest::doubleClickTogglesEntryWidgets()
{
    QFETCH(int, kind);
    QFETCH(bool, withLimitBox);
    QFETCH(QPoint, at);
    QFETCH(int, buttonNumber);
    const auto button = static_cast<Qt::MouseButton>(buttonNumber);
    QFETCH(bool, pairToggles);
    QFETCH(bool, limitToggles);

    // Declared before its children so that it is destroyed after them. The other way round, the
    // parent would try to delete widgets that live on the stack.
    QWidget cell;
    cell.resize(186, 186);
    Form form(&cell, kind, nullptr);
    QLabel caption(QStringLiteral("速度设定值:"), &cell);
    QSpinBox setpointBox(&cell);
    QSpinBox limitBox(&cell);
    // Showing a parent also shows every child not explicitly hidden. Without these calls the entry
    // widgets would start visible and the first double-click would be judged the wrong way round.
    caption.hide();
    setpointBox.hide();
    limitBox.hide();
    form.setEntryWidgets(&caption, &setpointBox, withLimitBox ? &limitBox : nullptr);
    cell.show();
    // isVisible() is true only when the ancestors are shown too, so the cell has to be up before
    // the checks mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&cell));

    QTest::mouseDClick(&form, button, Qt::NoModifier, at);
    QCOMPARE(caption.isVisible(), pairToggles);
    QCOMPARE(setpointBox.isVisible(), pairToggles);
    QCOMPARE(limitBox.isVisible(), limitToggles);

    // A second double-click at the same place hides again.
    QTest::mouseDClick(&form, button, Qt::NoModifier, at);
    QVERIFY(!caption.isVisible());
    QVERIFY(!setpointBox.isVisible());
    QVERIFY(!limitBox.isVisible());
}

void GaugesTest::knobScale_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("majorStep");
    QTest::addColumn<double>("minorStep");

    // Both ends are major ticks in each row. Here 0 to 1000 in steps of 25 makes 41 ticks: 5 major
    // and 36 minor.
    QTest::newRow("voltage") << 0 << 0.0 << 1000.0 << 250.0 << 25.0;
    QTest::newRow("left current") << 1 << -600.0 << 600.0 << 300.0 << 30.0;
    QTest::newRow("right current") << 6 << -600.0 << 600.0 << 300.0 << 30.0;
    QTest::newRow("left speed") << 2 << -6000.0 << 6000.0 << 3000.0 << 300.0;
    QTest::newRow("right position") << 8 << -3000000.0 << 3000000.0 << 1500000.0 << 150000.0;
    QTest::newRow("electrical angle") << 4 << 0.0 << 360.0 << 60.0 << 5.0;
}

// The minor ticks are the multiples of the minor step strictly inside the scale that are not
// major ticks; there are no medium ticks.
void GaugesTest::knobScale()
{
    QFETCH(int, type);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, majorStep);
    QFETCH(double, minorStep);

    KnobBox box(nullptr, type, nullptr);
    const QwtScaleDiv div = box.m_knob->scaleDiv();
    QCOMPARE(div.lowerBound(), lower);
    QCOMPARE(div.upperBound(), upper);

    QList<double> major, minor;
    // Adding up the step is exact because every bound and step is a whole number. A fractional
    // step would drift, and both the end test and the comparison with 0.0 could then miss.
    for (double v = lower; v <= upper; v += minorStep) {
        // Measured from the lower end, not from zero. For -600 to 600, v = -570 gives fmod(30,
        // 300) = 30, a minor tick; v = -300 gives 0, a major one.
        if (std::fmod(v - lower, majorStep) == 0.0)
            major << v;
        else
            minor << v;
    }
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), major);
    QCOMPARE(div.ticks(QwtScaleDiv::MinorTick), minor);
    QVERIFY(div.ticks(QwtScaleDiv::MediumTick).isEmpty());
    QVERIFY(box.m_knob->isReadOnly());
    QCOMPARE(box.d_label->text(), QStringLiteral("------"));
}

void GaugesTest::angleDialTurnsHalfARevolution_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("knob");
    // The knob shows the angle plus 180, less 360 once it passes 360: 270 gives 450 and so 90,
    // while 180 gives exactly 360 and is not wrapped to 0.
    QTest::newRow("electrical 0") << 4 << 0.0 << 180.0;
    QTest::newRow("electrical 180") << 4 << 180.0 << 360.0;
    QTest::newRow("electrical 270") << 4 << 270.0 << 90.0;
    QTest::newRow("mechanical 90") << 5 << 90.0 << 270.0;
}

void GaugesTest::angleDialTurnsHalfARevolution()
{
    QFETCH(int, type);
    QFETCH(double, angle);
    QFETCH(double, knob);
    KnobBox box(nullptr, type, nullptr);
    QCOMPARE(box.m_knob->value(), 180.0); // angle 0 at start
    box.setValue(angle);
    QCOMPARE(box.m_knob->value(), knob);
    // For the angle types setValue() moves the knob but leaves the label's text alone, unlike the
    // types checked in setNumRoundsPerType().
    QCOMPARE(box.d_label->text(), QStringLiteral("------"));
    // The box is never shown, so isVisible() would be false whatever the code did. isHidden()
    // tells whether the label itself was hidden.
    QVERIFY(box.d_label->isHidden());
    QVERIFY(box.m_titleLabel->isHidden());
}

void GaugesTest::setNumRoundsPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    // Indexed by type, so the loop's bound must match the nine entries. Types 0, 3 and 8 show
    // whole numbers, the rest one decimal.
    const char *expected[] = {"12", "12.3", "12.3", "12", "12.3", "12.3", "12.3", "12.3", "12"};
    for (int type = 0; type <= 8; ++type)
        QTest::addRow("type %d", type) << type << QString::fromLatin1(expected[type]);
}

void GaugesTest::setNumRoundsPerType()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    KnobBox box(nullptr, type, nullptr);
    box.setNum(12.34);
    QCOMPARE(box.d_label->text(), text);
    // Types 4 and 5 are left out because their knob is turned by 180 and setValue() does not write
    // their label.
    if (type != 4 && type != 5) {
        // Replaces the text left by the first setNum(), so that the last comparison proves
        // setValue() wrote the label itself.
        box.setNum(0);
        box.setValue(12.34);
        // Only the text is rounded; the knob keeps the full 12.34.
        QCOMPARE(box.m_knob->value(), 12.34);
        QCOMPARE(box.d_label->text(), text);
    }
}

void GaugesTest::newTemperatureGauge_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("upper");
    QTest::newRow("motor") << 0 << 200.0;
    QTest::newRow("drive") << 1 << 120.0;
}

void GaugesTest::newTemperatureGauge()
{
    QFETCH(int, type);
    QFETCH(double, upper);
    QWidget cell;
    WheelBox box(Qt::Vertical, type, &cell);
    QCOMPARE(box.m_thermo->value(), 25.0);
    QCOMPARE(box.m_thermo->lowerBound(), -50.0);
    QCOMPARE(box.m_thermo->upperBound(), upper);
    // The wheel still carries the value, as temperatureStaysOnTheScale() checks, but is shrunk to
    // one pixel so that the thermometer is what shows.
    QCOMPARE(box.m_wheel->size(), QSize(1, 1));
    QCOMPARE(box.m_thermo->size(), QSize(56, 135));
    QVERIFY(box.m_label->isHidden());
}

void GaugesTest::temperatureStaysOnTheScale_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("shown");
    // Values are clamped to the scale of the type: 150 is cut to 120 here, yet stays for the
    // motor, whose scale ends at 200.
    QTest::newRow("drive 150 -> 120") << 1 << 150.0 << 120.0;
    QTest::newRow("drive -60 -> -50") << 1 << -60.0 << -50.0;
    QTest::newRow("motor -60 -> -50") << 0 << -60.0 << -50.0;
    QTest::newRow("motor 150 stays") << 0 << 150.0 << 150.0;
    QTest::newRow("motor 250 -> 200") << 0 << 250.0 << 200.0;
    QTest::newRow("drive 37 stays") << 1 << 37.0 << 37.0;
}

void GaugesTest::temperatureStaysOnTheScale()
{
    QFETCH(int, type);
    QFETCH(double, value);
    QFETCH(double, shown);
    WheelBox box(Qt::Vertical, type, nullptr);
    box.recSignal1(value);
    // The wheel and the thermometer must both hold the clamped value; checking only one would miss
    // the two drifting apart.
    QCOMPARE(box.m_wheel->value(), shown);
    QCOMPARE(box.m_thermo->value(), shown);
}

// The liquid runs from blue at the scale's minimum to red at its maximum.
void GaugesTest::thermometerColourFollowsTheValue()
{
    QWidget cell;
    cell.resize(80, 141);
    // White differs from red by 255 in green and blue, so the background can never count as red in
    // the scan below.
    cell.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    WheelBox box(Qt::Vertical, 1, &cell);
    box.setGeometry(1, 0, 79, 151);
    const auto hasRed = [&cell](const QString &name) {
        QImage image(cell.size(), QImage::Format_RGB32);
        // The default render flags paint the cell's own background too, so this image needs no
        // fill first, unlike the one in render().
        cell.render(&image);
        image.save(name);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (near(image.pixelColor(x, y), Qt::red, 40))
                    return true;
        return false;
    };
    // The starting 25 degrees is (25 + 50) / 170, about 44 % of the scale, where the liquid must
    // not yet be red.
    QVERIFY(!hasRed(QStringLiteral("thermometer-25.png")));
    // 150 is clamped to 120, the top of this scale, hence the number in the next picture's name.
    box.recSignal1(150);
    QVERIFY(hasRed(QStringLiteral("thermometer-120.png")));
}

// Supplies main() with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(GaugesTest)
#include "tst_gauges.moc"
