/*
 * Shows the scope's curves on a QwtPlot and turns a Settings record into its legends and curves.
 * The Plot constructor builds the fixed scene of canvas, scales, zoomer, panner, grid and markers,
 * but no curves; the first applySettings() makes those. It runs the legend, canvas legend and
 * curve steps with auto replot on, which replot() takes as a sign to note the request instead of
 * drawing. Curves live both in Qwt's item list and in d_curveSlots, so code that deletes one has
 * to clear its slot too.
 */
#include "plot.h"

#include "edition.h"
#include "osc_main.h"

#include <QLinearGradient>
#include <QStringList>
#include <qwt_legend.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_marker.h>
#include <qwt_plot_panner.h>
#include <qwt_plot_zoomer.h>
#include <qwt_symbol.h>

const char *const curveColours[9] = {"rgb(0,0,204)", "Yellow", "Fuchsia",  "PaleTurquoise", "Cornsilk",
                                     "HotPink",      "Peru",   "SkyBlue", "PaleTurquoise"};

int g_curveCount = 0;

namespace {

// QColor knows colour names and "#rrggbb"; the table also uses the style-sheet form "rgb(r,g,b)".
QColor colourFromName(const QString &name)
{
    // For "rgb(0,0,204)", 12 characters long, mid(4, 7) cuts out "0,0,204"; text that does not
    // split into three parts falls through to QColor's own parser.
    if (name.startsWith(QLatin1String("rgb("))) {
        const QStringList parts = name.mid(4, name.size() - 5).split(QLatin1Char(','));
        if (parts.size() == 3)
            return QColor(parts.at(0).trimmed().toInt(), parts.at(1).trimmed().toInt(), parts.at(2).trimmed().toInt());
    }
    return QColor(name);
}

} // namespace

Settings::Settings()
{
    legend.enabled = false;
    legend.position = 0;
    legendItem.enabled = true;
    legendItem.maxColumns = 1;
    legendItem.alignment = int(Qt::AlignLeft | Qt::AlignTop);
    legendItem.backgroundMode = 0;
    legendItem.fontPointSize = 11;
    curves.count = 8;
    curves.title = QStringLiteral(" ");
}

Curve::Curve(int index, const char *title)
    : QwtPlotCurve(title ? QString::fromUtf8(title) : QString()), d_curveIndex(index)
{
    setRenderHint(QwtPlotItem::RenderAntialiased);
}

Curve::~Curve() = default;

Canvas::Canvas() : QwtPlotCanvas(nullptr)
{
    // Without the backing store the canvas paints straight from the curves at every replot.
    setPaintAttribute(QwtPlotCanvas::BackingStore, false);
    setBorderRadius(20);
    setupCanvasPalette();
}

Canvas::~Canvas() = default;

void Canvas::setupCanvasPalette()
{
    QPalette pal = palette();
    QLinearGradient gradient;
    // In this mode the default gradient line from (0,0) to (1,1) spans the whole canvas, so the
    // colour runs from the top left to the bottom right corner at any size.
    gradient.setCoordinateMode(QGradient::StretchToDeviceMode);
    gradient.setColorAt(0.0, QColor(0, 90, 90));
    gradient.setColorAt(1.0, QColor(53, 166, 206));
    for (int i = 0; i < QPalette::NColorGroups; ++i) {
        const auto group = static_cast<QPalette::ColorGroup>(i);
        pal.setBrush(group, QPalette::Window, QBrush(gradient));
        pal.setBrush(group, QPalette::WindowText, QBrush(Qt::green));
    }
    setPalette(pal);
}

LegendItem::LegendItem()
{
    setRenderHint(QwtPlotItem::RenderAntialiased);
    setTextPen(QPen(Qt::white));
    setBorderPen(QPen(Qt::white));
    QColor background(Qt::gray);
    background.setAlpha(70);
    setBackgroundBrush(QBrush(background, Qt::SolidPattern));
}

LegendItem::~LegendItem() = default;

Plot::Plot(OSC_MAIN *owner)
    : QwtPlot(nullptr), d_owner(owner), d_legendWindow(nullptr), d_canvasLegend(nullptr),
      d_replotPending(false)
{
    // addCurve() takes a null slot as free, so the array has to be cleared before the first curve
    // is made.
    for (Curve *&slot : d_curveSlots)
        slot = nullptr;

    // setCanvas() deletes the previous canvas, and the zoomer and panner below are bound to
    // canvas(), so this has to come first.
    setCanvas(new Canvas);

    const ScopeProfile &scope = Edition::current().scope;
    // Both scales have to be set before the zoomer is made, because it replots on construction and
    // then reads its base from the axes.
    setAxisScale(QwtPlot::yLeft, scope.yMin, scope.yMax);
    setAxisScale(QwtPlot::xBottom, 0, 1000);
    setAxisTitle(QwtPlot::xBottom, QStringLiteral("Time [ms]"));

    // The zoom base is taken from the start scales here and never set again.
    m_zoomer = new QwtPlotZoomer(canvas(), true);
    m_zoomer->setRubberBandPen(QPen(Qt::black));
    m_zoomer->setTrackerPen(QPen(Qt::black));
    // Ctrl with the right button returns to the zoom base; the right button alone steps back one
    // zoom level.
    m_zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    m_zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);

    m_panner = new QwtPlotPanner(canvas());
    m_panner->setMouseButton(Qt::MiddleButton);

    m_grid = new QwtPlotGrid;
    m_grid->setPen(Qt::gray, 0, Qt::DotLine);
    m_grid->enableX(true);
    m_grid->enableXMin(true);
    m_grid->enableY(true);
    m_grid->enableYMin(false);
    m_grid->attach(this);

    auto *cross = new QwtPlotMarker;
    cross->setLineStyle(QwtPlotMarker::Cross);
    cross->setValue(500, 0);
    cross->setLinePen(Qt::gray, 0, Qt::DashLine);
    cross->attach(this);

    auto *vertical = new QwtPlotMarker;
    vertical->setValue(500, 0);
    vertical->setLineStyle(QwtPlotMarker::VLine);
    vertical->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
    vertical->setLinePen(Qt::green, 0, Qt::DashDotLine);
    vertical->attach(this);

    auto *horizontal = new QwtPlotMarker;
    horizontal->setLineStyle(QwtPlotMarker::HLine);
    horizontal->setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
    horizontal->setLinePen(QColor(200, 150, 0), 0, Qt::DashDotLine);
    horizontal->setSymbol(new QwtSymbol(QwtSymbol::Diamond, QBrush(Qt::yellow), QPen(Qt::green), QSize(8, 8)));
    horizontal->attach(this);

    d_markers[0] = cross;
    d_markers[1] = vertical;
    d_markers[2] = horizontal;

    setAutoFillBackground(false);
}

Plot::~Plot()
{
    delete d_legendWindow;
}

// Qwt calls this itself when an item or axis changes while auto replot is on, so the flag gathers
// those calls as well as direct ones. With auto replot off the plot is drawn at once.
void Plot::replot()
{
    // While settings are applied, requests are only noted: the batch replots once at its end.
    if (autoReplot()) {
        d_replotPending = true;
        return;
    }
    QwtPlot::replot();
}

void Plot::setAxisRanges(int xMin, int xMax, int yMin, int yMax)
{
    setAxisScale(QwtPlot::yLeft, yMin, yMax);
    setAxisScale(QwtPlot::xBottom, xMin, xMax);
    updateAxes();
    if (d_owner)
        d_owner->refreshCurves();
}

void Plot::applySettings(const Settings &settings)
{
    d_replotPending = false;
    setAutoReplot(true);

    applyLegend(settings);
    applyLegendItem(settings);
    applyCurves(settings);

    // Auto replot has to go off before the drawing below, as replot() would otherwise only set the
    // flag again.
    setAutoReplot(false);
    if (d_replotPending) {
        d_replotPending = false;
        replot();
    }
}

// At most one of two legends exists afterwards: the one in the plot's own layout for positions
// below 4, or the separate window from 4 on.
void Plot::applyLegend(const Settings &settings)
{
    if (!settings.legend.enabled) {
        insertLegend(nullptr);
        delete d_legendWindow;
        d_legendWindow = nullptr;
        return;
    }
    if (settings.legend.position < 4) {
        delete d_legendWindow;
        d_legendWindow = nullptr;
        // A legend already at the right position is kept. legend() is tested too, because the
        // layout holds a position even without a legend.
        if (!legend() || plotLayout()->legendPosition() != settings.legend.position)
            insertLegend(new QwtLegend, QwtPlot::LegendPosition(settings.legend.position), -1);
        return;
    }
    if (legend())
        insertLegend(nullptr);
    if (!d_legendWindow) {
        d_legendWindow = new QwtLegend;
        d_legendWindow->setWindowTitle(QStringLiteral("Plot Legend"));
        // The connection has to come before updateLegend(), which emits legendDataChanged for the
        // plot's items and so fills the new window.
        connect(this, SIGNAL(legendDataChanged(const QVariant &, const QList<QwtLegendData> &)), d_legendWindow,
                SLOT(updateLegend(const QVariant &, const QList<QwtLegendData> &)));
        d_legendWindow->show();
        updateLegend();
    }
}

void Plot::applyLegendItem(const Settings &settings)
{
    if (!settings.legendItem.enabled) {
        delete d_canvasLegend;
        d_canvasLegend = nullptr;
        return;
    }
    if (!d_canvasLegend) {
        d_canvasLegend = new LegendItem;
        d_canvasLegend->attach(this);
    }
    d_canvasLegend->setMaxColumns(settings.legendItem.maxColumns);
    d_canvasLegend->setAlignment(Qt::Alignment(settings.legendItem.alignment));
    d_canvasLegend->setBackgroundMode(QwtPlotLegendItem::BackgroundMode(settings.legendItem.backgroundMode));
    if (settings.legendItem.backgroundMode == QwtPlotLegendItem::ItemBackground) {
        d_canvasLegend->setBorderRadius(4);
        d_canvasLegend->setMargin(0);
        d_canvasLegend->setSpacing(4);
        d_canvasLegend->setItemMargin(2);
    } else {
        d_canvasLegend->setBorderRadius(8);
        d_canvasLegend->setMargin(4);
        d_canvasLegend->setSpacing(2);
        d_canvasLegend->setItemMargin(0);
    }
    QFont font = d_canvasLegend->font();
    font.setPointSize(settings.legendItem.fontPointSize);
    d_canvasLegend->setFont(font);
}

// The count decides how many old curves are thrown away, not how many remain: with six curves and
// a count of 4, two are deleted and two empty ones are made in their slots. With the default of 8
// none of the six is deleted; on the first call the loop makes all six.
void Plot::applyCurves(const Settings &settings)
{
    QwtPlotItemList curves = itemList(QwtPlotItem::Rtti_PlotCurve);
    if (curves.size() != settings.curves.count) {
        while (curves.size() > settings.curves.count) {
            // The list is a copy, so the curve is taken out of it here, while its destructor
            // detaches it from the plot.
            QwtPlotItem *first = curves.takeFirst();
            // The slot must not keep pointing at the deleted curve.
            for (Curve *&slot : d_curveSlots)
                if (slot == first)
                    slot = nullptr;
            delete first;
        }
        // The channels are fixed at six: removed curves are made again.
        while (itemList(QwtPlotItem::Rtti_PlotCurve).size() < kChannels && addCurve()) {
        }
    }

    // The icon follows the legend's font: at 11 points, 7.7 is cut to a square of 7 pixels.
    const int side = int(settings.legendItem.fontPointSize * 0.7);
    for (QwtPlotItem *item : itemList(QwtPlotItem::Rtti_PlotCurve))
        static_cast<QwtPlotCurve *>(item)->setLegendIconSize(QSize(side, side));
}

// Returns false when every slot is taken, which also ends the loop in applyCurves().
bool Plot::addCurve()
{
    // A new curve takes the lowest free slot, so that a curve made again after a removal
    // serves the same channel, in that channel's colour.
    int slot = 0;
    while (slot < kCurveSlots && d_curveSlots[slot])
        ++slot;
    if (slot == kCurveSlots)
        return false;

    // The index is the running count, not the slot: the seventh curve made in the program gets
    // index 6 even when it refills slot 0.
    auto *curve = new Curve(g_curveCount);
    d_curveSlots[slot] = curve;
    curve->setPen(colourFromName(QString::fromLatin1(curveColours[slot % 9])), 2, Qt::SolidLine);
    curve->attach(this);
    ++g_curveCount;
    return true;
}
