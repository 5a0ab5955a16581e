// The oscilloscope's plot on its own: the six channel curves, their pens, the legends the
// settings record asks for, the start scales, the zoom base and the curve slots. Built for
// each console, whose drive sets the start range of the Y axis.

#include <QPointer>
#include <QtTest>
#include <qwt_legend.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_div.h>

#include "plot.h"
#include "scopedrive.h"

namespace {

// Lists the curves attached to the plot and no other items, so a detached curve is missing even if
// a slot still points to it.
QList<QwtPlotItem *> attachedCurves(Plot &plot)
{
    return plot.itemList(QwtPlotItem::Rtti_PlotCurve);
}

} // namespace

// Each test starts from a new Plot with default Settings and then applies further settings or
// ranges where it needs them. What outlives a test is g_curveCount, a counter shared by all plots,
// so it is compared with an earlier reading and not with a fixed number.
class PlotTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultCurves_data();
    void defaultCurves();
    void secondApplyChangesNothing();
    void defaultLegends();
    void legendItemBackground_data();
    void legendItemBackground();
    void legendWindowAndPositions();
    void fewerCurvesKeepEveryChannelLive_data();
    void fewerCurvesKeepEveryChannelLive();
    void zoomBaseStaysOnTheStartScales();
};

// Slots count from 0 and channels from 1, so channel 1 is slot 0.
void PlotTest::defaultCurves_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("channel 1") << 0 << QColor(0, 0, 204);
    QTest::newRow("channel 2") << 1 << QColor("yellow");
    QTest::newRow("channel 3") << 2 << QColor("fuchsia");
    QTest::newRow("channel 4") << 3 << QColor("paleturquoise");
    QTest::newRow("channel 5") << 4 << QColor("cornsilk");
    QTest::newRow("channel 6") << 5 << QColor("hotpink");
}

void PlotTest::defaultCurves()
{
    QFETCH(int, slot);
    QFETCH(QColor, colour);

    // Read before the plot exists, since earlier rows in the same run may already have raised it.
    const int before = g_curveCount;
    Plot plot(nullptr);
    plot.applySettings(Settings());

    QCOMPARE(attachedCurves(plot).size(), 6);
    QCOMPARE(g_curveCount, before + 6);
    Curve *curve = plot.d_curveSlots[slot];
    QVERIFY(curve);
    QCOMPARE(curve->plot(), &plot);
    // Curve numbers continue across plots: with a starting count of 6, slot 2 holds number 8.
    QCOMPARE(curve->d_curveIndex, before + slot);
    QCOMPARE(curve->pen().color(), colour);
    QCOMPARE(curve->pen().widthF(), 2.0);
    QCOMPARE(curve->pen().style(), Qt::SolidLine);
    QVERIFY(curve->testRenderHint(QwtPlotItem::RenderAntialiased));
    QVERIFY(curve->title().text().isEmpty());
    QCOMPARE(curve->legendIconSize(), QSize(7, 7));
    // There are more slots than channels, and the first one beyond the six must stay null.
    QVERIFY(!plot.d_curveSlots[6]);
}

// Applying the same settings again must reuse the curves. Comparing pointers shows this, where
// equal counts and colours alone would also fit curves that had been replaced.
void PlotTest::secondApplyChangesNothing()
{
    Plot plot(nullptr);
    plot.applySettings(Settings());
    QVector<Curve *> first(plot.d_curveSlots, plot.d_curveSlots + 6);
    QVector<QColor> colours;
    for (Curve *c : first)
        colours << c->pen().color();
    const int count = g_curveCount;

    plot.applySettings(Settings());

    QCOMPARE(g_curveCount, count);
    QCOMPARE(attachedCurves(plot).size(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(plot.d_curveSlots[i], first.at(i));
        QCOMPARE(plot.d_curveSlots[i]->pen().color(), colours.at(i));
    }
}

void PlotTest::defaultLegends()
{
    Plot plot(nullptr);
    plot.applySettings(Settings());

    // By default the legend is drawn on the canvas, so there is neither a legend beside the plot
    // nor one in a window.
    QVERIFY(!plot.legend());
    QVERIFY(!plot.d_legendWindow);
    LegendItem *item = plot.d_canvasLegend;
    QVERIFY(item);
    QCOMPARE(item->plot(), &plot);
    QCOMPARE(item->maxColumns(), 1u);
    QCOMPARE(item->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(item->backgroundMode(), QwtPlotLegendItem::LegendBackground);
    QCOMPARE(item->font().pointSize(), 11);
    QCOMPARE(item->textPen().color(), QColor(Qt::white));
    QCOMPARE(item->borderPen().color(), QColor(Qt::white));
    QColor background(Qt::gray);
    // An alpha of 70 out of 255 lets curves behind the legend show through.
    background.setAlpha(70);
    QCOMPARE(item->backgroundBrush().color(), background);
    QCOMPARE(item->backgroundBrush().style(), Qt::SolidPattern);
}

// Mode 0 puts one background behind the whole legend and mode 1 one behind each entry, which moves
// the space from the outer margin (4 to 0) to the entries (0 to 2). The last row changes only the
// font, and the icon side grows with it from 7 to 10.
void PlotTest::legendItemBackground_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("radius");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("itemMargin");
    QTest::addColumn<int>("iconSide");
    QTest::newRow("whole legend") << 0 << 11 << 8 << 4 << 2 << 0 << 7;
    QTest::newRow("per entry") << 1 << 11 << 4 << 0 << 4 << 2 << 7;
    QTest::newRow("larger font") << 0 << 15 << 8 << 4 << 2 << 0 << 10;
}

void PlotTest::legendItemBackground()
{
    QFETCH(int, mode);
    QFETCH(int, fontSize);
    QFETCH(int, radius);
    QFETCH(int, margin);
    QFETCH(int, spacing);
    QFETCH(int, itemMargin);
    QFETCH(int, iconSide);

    Plot plot(nullptr);
    // The defaults go first, so the row's settings have to change an existing legend and not just
    // create one.
    plot.applySettings(Settings());
    Settings settings;
    settings.legendItem.backgroundMode = mode;
    settings.legendItem.fontPointSize = fontSize;
    plot.applySettings(settings);

    LegendItem *item = plot.d_canvasLegend;
    QCOMPARE(int(item->backgroundMode()), mode);
    QCOMPARE(item->borderRadius(), double(radius));
    QCOMPARE(item->margin(), margin);
    QCOMPARE(item->spacing(), spacing);
    QCOMPARE(item->itemMargin(), itemMargin);
    QCOMPARE(item->font().pointSize(), fontSize);
    // The icon size belongs to the curves, so every curve must follow the legend's font.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(plot.d_curveSlots[i]->legendIconSize(), QSize(iconSide, iconSide));

    settings.legendItem.enabled = false;
    plot.applySettings(settings);
    QVERIFY(!plot.d_canvasLegend);
    // The item must be gone from the plot as well, not merely forgotten by the pointer.
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotLegend).isEmpty());
}

void PlotTest::legendWindowAndPositions()
{
    Plot plot(nullptr);
    plot.applySettings(Settings());

    Settings settings;
    settings.legend.enabled = true;
    // Position 4 asks for a separate window; 0 to 3 are the sides of the plot and match the
    // layout's own numbering.
    settings.legend.position = 4;
    plot.applySettings(settings);
    // A QPointer turns null when its object is deleted, which lets the loop below check the
    // deletion without touching freed memory.
    QPointer<QwtLegend> window = plot.d_legendWindow;
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Plot Legend"));
    QVERIFY(window->isVisible());
    QVERIFY(!plot.legend());

    plot.applySettings(settings);
    // The same settings again must keep the window that is already open.
    QCOMPARE(plot.d_legendWindow, window.data());

    // The first pass goes from the window to an inserted legend, the later ones from side to side.
    // Each position is applied twice, and the second time must keep the same legend.
    for (int position = 0; position <= 3; ++position) {
        settings.legend.position = position;
        plot.applySettings(settings);
        // Null straight after the call, so the window is deleted at once and not left to the event
        // loop.
        QVERIFY2(!window, "the separate legend window is deleted");
        QVERIFY(!plot.d_legendWindow);
        QVERIFY(plot.legend());
        QCOMPARE(int(plot.plotLayout()->legendPosition()), position);
        QPointer<QwtAbstractLegend> inserted = plot.legend();
        plot.applySettings(settings);
        QCOMPARE(plot.legend(), inserted.data());
    }

    settings.legend.enabled = false;
    plot.applySettings(settings);
    QVERIFY(!plot.legend());
}

void PlotTest::fewerCurvesKeepEveryChannelLive_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("three") << 3;
    QTest::newRow("five") << 5;
    QTest::newRow("six") << 6;
}

// The settings may ask for fewer curves than there are channels, even none, but all six must stay
// usable, because samples are handed over by slot.
void PlotTest::fewerCurvesKeepEveryChannelLive()
{
    QFETCH(int, count);

    Plot plot(nullptr);
    plot.applySettings(Settings());
    QVector<QColor> colours;
    for (int i = 0; i < 6; ++i)
        colours << plot.d_curveSlots[i]->pen().color();

    Settings settings;
    settings.curves.count = count;
    plot.applySettings(settings);

    // Every channel reaches a curve that is still attached to this plot, in its own colour.
    const QList<QwtPlotItem *> attached = attachedCurves(plot);
    QCOMPARE(attached.size(), 6);
    for (int i = 0; i < 6; ++i) {
        Curve *curve = plot.d_curveSlots[i];
        QVERIFY(curve);
        QVERIFY(attached.contains(curve));
        QCOMPARE(curve->pen().color(), colours.at(i));
        // Writing through the slot proves that the pointer leads to a working curve.
        curve->setSamples(QVector<double>{0, 1}, QVector<double>{2, 3});
        QCOMPARE(int(curve->dataSize()), 2);
    }
    // The slots beyond the six channels stay null up to the end of the array.
    for (int i = 6; i < Plot::kCurveSlots; ++i)
        QVERIFY(!plot.d_curveSlots[i]);
}

void PlotTest::zoomBaseStaysOnTheStartScales()
{
    Plot plot(nullptr);
    plot.applySettings(Settings());
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(0, 1000));
    // The drive's signal range.
    const int yMin = scopeDrive().yMin;
    const int yMax = scopeDrive().yMax;
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(yMin, yMax));
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time [ms]"));
    Qt::MouseButton button = Qt::NoButton;
    // Starts with a value other than the expected one, so the check fails if the panner does not
    // fill it in.
    Qt::KeyboardModifiers modifiers = Qt::ShiftModifier;
    plot.m_panner->getMouseButton(button, modifiers);
    QCOMPARE(button, Qt::MiddleButton);
    QCOMPARE(modifiers, Qt::KeyboardModifiers(Qt::NoModifier));

    // The order is X minimum, X maximum, Y minimum, Y maximum.
    plot.setAxisRanges(100, 5000, -50, 50);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(100, 5000));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(-50, 50));
    // New axis ranges must not move the zoom base: zooming all the way out still leads to 0 to
    // 1000 and the drive's Y range, not to 100 to 5000.
    QCOMPARE(plot.m_zoomer->zoomBase(), QRectF(QPointF(0, yMin), QPointF(1000, yMax)));
}

QTEST_MAIN(PlotTest)
#include "tst_plot.moc"
