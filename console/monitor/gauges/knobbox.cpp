/*
 * Builds a read-only Qwt knob from the fixed scale that gaugegeometry gives for its type, and lays
 * a title, a value text and printed scale numbers over it. Values come in through setValue, which
 * turns the knob and, except on the angle dials, rewrites the text. Requests go out through the
 * owner monitor: recSignal1 passes on a set-point write, and a double click looks up the painted
 * gauge of the same type to toggle its set-point row. Without an owner both do nothing.
 */
#include "knobbox.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <qwt_knob.h>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_transform.h>

#include "edition.h"
#include "form.h"
#include "gaugegeometry.h"
#include "mainwindow1.h"

namespace {

const QString kDialColour = QStringLiteral("color:rgb(0, 0, 138);");

bool isAngleDial(int type)
{
    return type == gauge::ElectricalAngle || type == gauge::MechanicalAngle;
}

// Works on a copy, so the caller's font keeps its size and weight while the family and other
// traits carry over.
QFont weighted(QFont f, int pointSize, int weight)
{
    f.setPointSize(pointSize);
    f.setWeight(weight);
    return f;
}

// A number printed on a dial's scale.
struct ScaleMark
{
    // Only the text to print: the rectangle alone decides where it stands, in the coordinates of
    // the KnobBox, so a change to knobScale does not move or renumber the marks.
    int value;
    QRect rect;
    Qt::Alignment align;
};

QList<ScaleMark> scaleMarks(int type)
{
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    const Qt::Alignment centred = Qt::AlignCenter;
    switch (type) {
    case gauge::SupplyVoltage:
        return {{1000, {136, 132, 70, 22}, left}, {500, {70, 17, 60, 16}, centred}};
    case gauge::LeftCurrent:
    case gauge::RightCurrent:
        return {{0, {70, 20, 60, 16}, centred}};
    case gauge::LeftSpeed:
    case gauge::RightSpeed:
        return {{-3000, {-20, 62, 67, 20}, right}, {3000, {153, 60, 120, 20}, left},
                {-6000, {0, 132, 70, 20}, right}, {6000, {138, 132, 120, 20}, left},
                {0, {56, 20, 90, 14}, centred}};
    case gauge::LeftPosition:
    case gauge::RightPosition:
        return {{-1500000, {-70, 60, 140, 20}, right}, {1500000, {180, 60, 120, 20}, left},
                {-3000000, {-35, 134, 120, 20}, right}, {3000000, {163, 132, 120, 25}, left},
                {0, {80, 14, 90, 18}, centred}};
    case gauge::ElectricalAngle:
        return {{300, {-14, 36, 45, 22}, right}, {60, {116, 34, 45, 24}, left},
                {240, {-14, 91, 45, 22}, right}, {120, {115, 91, 45, 22}, left},
                {0, {50, 10, 50, 16}, centred}, {180, {50, 128, 50, 15}, centred}};
    case gauge::MechanicalAngle:
        return {{300, {-14, 36, 47, 30}, right}, {60, {118, 36, 47, 30}, left},
                {240, {-14, 91, 42, 30}, right}, {120, {115, 93, 42, 25}, left},
                {0, {45, 10, 60, 14}, centred}, {180, {45, 128, 60, 16}, centred}};
    default:
        return {};
    }
}

} // namespace

// The knob must exist before the labels, which are its children, and the labels need their base
// font before placeLabels refines it.
KnobBox::KnobBox(QWidget *parent, int type, MainWindow1 *owner)
    : QWidget(parent), m_type(type), m_owner(owner)
{
    m_knob = buildKnob(type);
    m_knob->setKnobWidth(isAngleDial(type) ? 75 : 96);

    d_label = new QLabel(m_knob);
    m_titleLabel = new QLabel(m_knob);
    d_label->setAlignment(Qt::AlignLeft);
    const QFont labelFont = weighted(font(), 10, 65);
    d_label->setFont(labelFont);
    m_titleLabel->setFont(labelFont);
    placeLabels();

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_knob);
    setNum(m_knob->value());
    m_knob->setReadOnly(true);
    // Replaces the number setNum has just written, so the dial shows dashes until a first value
    // arrives.
    d_label->setText(QStringLiteral("------"));
    m_knob->setFont(weighted(m_knob->font(), 10, 70));
    m_knob->setStyleSheet(kDialColour);
    d_label->setStyleSheet(QStringLiteral("color: rgb(0, 51, 255);"));

    // Angle dials show neither title nor value text. The knob starts at 180 on its scale, which is
    // where angle 0 belongs.
    if (isAngleDial(type)) {
        d_label->hide();
        m_titleLabel->hide();
        m_knob->setValue(gauge::knobPosition(type, 0.0));
    }
    // Runs after the layout has made the knob a child of this widget, so the number labels are
    // stacked above it and stay visible.
    placeScaleLabels();
}

// The knob has no parent yet; the constructor's layout gives it one. It takes ownership of the
// scale engine, and the engine of its transformation, so neither is deleted here.
QwtKnob *KnobBox::buildKnob(int type)
{
    const gauge::KnobScale scale = gauge::knobScale(type);
    auto *knob = new QwtKnob();
    knob->setTracking(true);

    auto *engine = new QwtLinearScaleEngine();
    // An exponent of 1 leaves values unchanged, so the scale is linear.
    engine->setTransformation(new QwtPowerTransform(1.0));
    knob->setScaleEngine(engine);
    // The empty list stands for the medium ticks, which come between the minor and major ones in
    // the argument order.
    knob->setScale(QwtScaleDiv(scale.lower, scale.upper, scale.minorTicks, QList<double>(),
                               scale.majorTicks));
    if (scale.totalAngle > 0.0)
        knob->setTotalAngle(scale.totalAngle);
    knob->setTotalSteps(scale.totalSteps);
    knob->setStepAlignment(false);
    knob->setSingleSteps(1);
    knob->setPageSteps(scale.pageSteps);

    knob->setMarkerStyle(QwtKnob::Triangle);
    knob->setKnobStyle(QwtKnob::Styled);
    return knob;
}

// Angle dials get only their title and its alignment, since the constructor hides both labels.
// Position dials get a wider value box and a smaller font than the rest, 84 wide at 11 points
// against 55 at 12, for numbers as long as -3000000.
void KnobBox::placeLabels()
{
    m_titleLabel->setText(gauge::knobScale(m_type).title);
    if (isAngleDial(m_type)) {
        m_titleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return;
    }
    const bool position = m_type == gauge::LeftPosition || m_type == gauge::RightPosition;
    const int titleWidth = m_type == gauge::SupplyVoltage ? 62 : 64;
    m_titleLabel->setFont(weighted(m_titleLabel->font(), 9, 66));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setGeometry(position ? QRect(86, 61, 60, 20) : QRect(60, 59, titleWidth, 20));
    d_label->setFont(position ? weighted(d_label->font(), 11, 70) : weighted(d_label->font(), 12, 89));
    d_label->setAlignment(Qt::AlignCenter);
    d_label->setGeometry(position ? QRect(72, 84, 84, 14) : QRect(65, 84, 55, 14));
}

// Meant to run once: each call creates another set of labels and appends it to m_scaleLabels. The
// widget owns the labels, the list only points to them.
void KnobBox::placeScaleLabels()
{
    const QFont markFont = weighted(font(), isAngleDial(m_type) ? 9 : 11, 70);
    for (const ScaleMark &mark : scaleMarks(m_type)) {
        auto *label = new QLabel(QString::number(mark.value), this);
        label->setGeometry(mark.rect);
        label->setAlignment(mark.align);
        label->setFont(markFont);
        label->setStyleSheet(kDialColour);
        m_scaleLabels.append(label);
    }
}

void KnobBox::setNum(double v)
{
    d_label->setText(gauge::knobValueText(m_type, v));
}

// The knob stops at the ends of its scale, but the text shows the value as given: 1200 on the
// voltage dial leaves the knob at 1000 and prints 1200.
void KnobBox::setValue(double v)
{
    m_knob->setValue(gauge::knobPosition(m_type, v));
    if (!isAngleDial(m_type))
        setNum(v);
}

bool KnobBox::recSignal1(QString t_data, int t_type)
{
    // A refused request leaves m_text as it was. A return of true means the request was handed to
    // the owner, not that the write has succeeded.
    if (!m_owner || m_owner->checkLinkBusy(m_owner) != 0)
        return false;
    m_text = t_data;
    m_owner->requestSetpointWrite(t_type, t_data);
    return true;
}

void KnobBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_owner || !Edition::current().knobTogglesSetpointRow)
        return;
    // Supply voltage and the angle dials stop here, as they have no set-point row to toggle.
    const gauge::Dial dial = gauge::dialOf(m_type);
    if (dial != gauge::Dial::Current && dial != gauge::Dial::Speed && dial != gauge::Dial::Position)
        return;
    if (Form *form = m_owner->gauge(m_type))
        form->toggleSetpointRow();
}
