#pragma once

// The oscilloscope's plot and its companions on Qwt: the plot with its canvas, grid, markers,
// zoomer and panner, the channel curves, the legend drawn inside the canvas and the settings
// record that configures legends and curves.

#include <QString>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_legenditem.h>

class OSC_MAIN;
class QwtLegend;
class QwtPlotMarker;
class QwtPlotZoomer;
class QwtPlotPanner;
class QwtPlotGrid;

struct Settings
{
    Settings();

    struct
    {
        bool enabled;
        int position; // QwtPlot::LegendPosition 0..3; 4 or more: a separate legend window
    } legend;

    struct
    {
        bool enabled;
        int maxColumns;
        int alignment; // Qt::Alignment bits
        int backgroundMode; // QwtPlotLegendItem::BackgroundMode
        int fontPointSize;
    } legendItem;

    struct
    {
        int count;
        QString title;
    } curves;
};

class Curve : public QwtPlotCurve
{
public:
    explicit Curve(int index, const char *title = nullptr);
    ~Curve() override;

    int d_curveIndex;
};

class Canvas : public QwtPlotCanvas
{
public:
    Canvas();
    ~Canvas() override;

private:
    void setupCanvasPalette();
};

class LegendItem : public QwtPlotLegendItem
{
public:
    LegendItem();
    ~LegendItem() override;
};

// Pen colours of new curves, by slot modulo 9.
extern const char *const curveColours[9];
// Curves created so far in the program; never reset.
extern int g_curveCount;

class Plot : public QwtPlot
{
    Q_OBJECT

public:
    static constexpr int kCurveSlots = 100;
    static constexpr int kChannels = 6;

    explicit Plot(OSC_MAIN *owner);
    ~Plot() override;

    void replot() override;
    // Sets both axes (automatic steps) and has the window reload its curves. The caller
    // guarantees xMin < xMax and yMin < yMax.
    void setAxisRanges(int xMin, int xMax, int yMin, int yMax);

    OSC_MAIN *d_owner;
    Curve *d_curveSlots[kCurveSlots];
    QwtLegend *d_legendWindow;
    LegendItem *d_canvasLegend;
    QwtPlotMarker *d_markers[3];
    bool d_replotPending;

    QwtPlotZoomer *m_zoomer = nullptr;
    QwtPlotPanner *m_panner = nullptr;
    QwtPlotGrid *m_grid = nullptr;

public slots:
    void applySettings(const Settings &settings);

private:
    bool addCurve();
    void applyLegend(const Settings &settings);
    void applyLegendItem(const Settings &settings);
    void applyCurves(const Settings &settings);
};
