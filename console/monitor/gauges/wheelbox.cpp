/*
 * Shows a temperature on a thermometer driven by a tiny wheel. recSignal1 sets the wheel, the
 * wheel limits the value to its range and emits valueChanged, and the thermometer follows that
 * signal. Staleness changes only the colours, so the last reading stays in place.
 */
#include "wheelbox.h"

#include <QBoxLayout>
#include <QLabel>
#include <qwt_color_map.h>
#include <qwt_thermo.h>
#include <qwt_wheel.h>

#include "gaugegeometry.h"

WheelBox::WheelBox(Qt::Orientation orientation, int type, QWidget *parent) : QWidget(parent)
{
    QWidget *box = buildWheel(orientation, type);
    box->setFixedHeight(145);

    m_label = new QLabel(this);
    m_label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    box->setGeometry(-3, -5, 78, 135);
    m_label->hide();
    m_label->setText(QStringLiteral(" "));
}

QWidget *WheelBox::buildWheel(Qt::Orientation orientation, int type)
{
    m_wheel = new QwtWheel(this);
    // 25 lies inside both ranges of thermoRange, so it survives setRange below and is the first
    // reading shown.
    m_wheel->setValue(25);
    m_wheel->setWheelWidth(20);
    m_wheel->setMass(1.0);

    m_thermo = new QwtThermo(this);
    m_thermo->setOrientation(orientation);
    if (orientation == Qt::Horizontal) {
        m_thermo->setScalePosition(QwtThermo::LeadingScale);
        m_wheel->setOrientation(Qt::Vertical);
    } else {
        m_thermo->setScalePosition(QwtThermo::TrailingScale);
        m_wheel->setOrientation(Qt::Horizontal);
    }

    // A type without a range skips this block, and the thermometer then takes the wheel's default
    // range as its scale.
    const gauge::ThermoRange range = gauge::thermoRange(type);
    if (range.valid) {
        m_wheel->setRange(range.lower, range.upper);
        m_wheel->setSingleStep(1.0);
        m_wheel->adjustSize();
        m_wheel->setAutoFillBackground(true);
        m_wheel->setFixedSize(1, 1);
        m_thermo->adjustSize();
        m_thermo->setFixedSize(56, 135);
        m_thermo->setScaleMaxMinor(5);
        // The origin is stored only: the liquid still rises from the scale's minimum.
        if (range.hasOrigin)
            m_thermo->setOrigin(range.origin);
    }

    m_thermo->setColorMap(new QwtLinearColorMap(Qt::blue, Qt::red));
    QPalette pal = palette();
    pal.setBrush(QPalette::ButtonText, QBrush(QColor(QStringLiteral("darkKhaki"))));
    m_thermo->setPalette(pal);
    QFont f = m_thermo->font();
    f.setPointSize(10);
    f.setWeight(QFont::Bold);
    m_thermo->setFont(f);

    double lower = m_wheel->minimum();
    double upper = m_wheel->maximum();
    if (m_wheel->isInverted())
        std::swap(lower, upper);
    // Set by hand because the signal is connected only afterwards and would not bring the starting
    // value.
    m_thermo->setScale(lower, upper);
    m_thermo->setValue(m_wheel->value());

    connect(m_wheel, SIGNAL(valueChanged(double)), m_thermo, SLOT(setValue(double)));

    // The layout moves the thermometer and the wheel from this widget into the box, which this
    // widget owns.
    auto *box = new QWidget(this);
    QBoxLayout *layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box))
                                                       : new QVBoxLayout(box);
    layout->addWidget(m_thermo);
    layout->addWidget(m_wheel);
    return box;
}

void WheelBox::markStale()
{
    if (m_stale)
        return;
    m_stale = true;
    const QColor grey(190, 190, 190);
    // Equal ends give one grey at every height. The thermometer owns its map and deletes the old
    // one, so each change needs a new object.
    m_thermo->setColorMap(new QwtLinearColorMap(grey, grey));
}

void WheelBox::recSignal1(double t_data)
{
    // The colours come back before the value is set, and not through the signal: the wheel emits
    // nothing when the new value equals the old one.
    if (m_stale) {
        m_stale = false;
        m_thermo->setColorMap(new QwtLinearColorMap(Qt::blue, Qt::red));
    }
    m_wheel->setValue(t_data);
}
