/*
 * Draws a dial gauge with a feedback needle and, depending on the dial, a set-point needle and
 * limit markers. showFeedback and markFeedbackStale change the state and call repaintIfChanged,
 * which compares it with the snapshot of the last full paint. paintEvent takes that snapshot and
 * hands over to paintDial, which draws the fixed parts from a cached picture and the moving ones
 * on top. The edition's dial layout says where things go. Double clicks show or hide the entry
 * widgets handed in by setEntryWidgets.
 */
#include "form.h"

#include "edition.h"
#include "gaugescale.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>

#include "gaugegeometry.h"

namespace {

const QSize kGaugeSize(240, 165);
const QColor kCoverColour(184, 216, 211);
const QColor kSetpointColour(245, 0, 184);
const QColor kFeedbackOutline(0, 0, 255);
const QColor kStaleNeedle(170, 170, 170);
const int kTextWeight = 65;


void setTextSize(QPainter &p, int pointSize)
{
    QFont f = p.font();
    f.setPointSize(pointSize);
    f.setWeight(kTextWeight);
    p.setFont(f);
}

// Asks isHidden and not isVisible, because a widget inside a window that is not on screen counts
// as not visible even if nobody hid it, and would then be shown instead of hidden.
void toggle(QWidget *w)
{
    if (w)
        w->setVisible(w->isHidden());
}

} // namespace

Form::Form(QWidget *parent, int kind, MainWindow1 *owner)
    : QWidget(parent), m_kind(kind), m_owner(owner)
{
    m_valueLabel = new QLabel(this);
    const gauge::Dial dial = gauge::dialOf(kind);
    // A kind without a dial stays a bare label: no fixed size, no opaque painting and no live
    // style, and markFeedbackStale passes it by.
    if (dial == gauge::Dial::None) {
        m_valueLabel->setStyleSheet(QStringLiteral("color: rgb(10, 10, 255);"));
        return;
    }
    setFixedSize(kGaugeSize);
    // The gauge paints all of itself (its cell's colour round the dial), so that a moving
    // needle repaints the gauge alone and not the window behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont f = m_valueLabel->font();
    f.setPointSize(12);
    f.setWeight(89);
    m_valueLabel->setFont(f);
    m_valueLabel->setAlignment(Qt::AlignHCenter);
    m_valueLabel->setText(QStringLiteral("-----"));
    m_liveLabelStyle = QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);");
    m_valueLabel->setStyleSheet(m_liveLabelStyle);
    // layout() works from the widget's size, so this must follow setFixedSize.
    m_valueLabel->setGeometry(layout().valueLabel);
}

QString Form::staleStyle()
{
    return QStringLiteral("color:rgb(120, 120, 120);background-color:rgb(215, 215, 215);");
}

Form::~Form() = default;

void Form::setEntryWidgets(QWidget *setpointCaption, QWidget *setpointBox, QWidget *limitBox,
                           QWidget *setpointEdit, QWidget *setpointCheck)
{
    m_setpointCaption = setpointCaption;
    m_setpointBox = setpointBox;
    m_limitBox = limitBox;
    m_setpointEdit = setpointEdit;
    m_setpointCheck = setpointCheck;
}

void Form::toggleSetpointRow()
{
    if (!m_setpointCaption)
        return;
    // The row follows its caption, so its widgets can never drift apart.
    const bool open = m_setpointCaption->isHidden();
    m_setpointCaption->setVisible(open);
    if (m_setpointBox)
        m_setpointBox->setVisible(open);
    // These two are hidden in both directions: opening the row brings up the caption and the box
    // only.
    for (QWidget *w : {m_setpointEdit.data(), m_setpointCheck.data()})
        if (w)
            w->hide();
}

Form::Layout Form::layout() const
{
    const int r = radius();
    return Edition::current().dialLayout(m_kind, r, r / 2);
}

void Form::showFeedback(double value, const QString &text)
{
    m_feedbackValue = gaugescale::clamp(m_kind, value);
    m_valueLabel->setText(text); // a label repaints itself only when its text changes
    if (m_feedbackStale) {
        m_feedbackStale = false;
        m_valueLabel->setStyleSheet(m_liveLabelStyle);
    }
    repaintIfChanged();
}

// Keeps the last value and greys the label and the needle; the next showFeedback ends it.
void Form::markFeedbackStale()
{
    if (m_feedbackStale || gauge::dialOf(m_kind) == gauge::Dial::None)
        return;
    m_feedbackStale = true;
    m_valueLabel->setStyleSheet(staleStyle());
    repaintIfChanged();
}

// The values that decide on a repaint. A new state that shows on the dial has to join them, or its
// change will not trigger a paint.
Form::Shown Form::current() const
{
    return {m_feedbackValue, m_setpointValue, m_currentLimit, m_speedLimit, size(), m_feedbackStale};
}

void Form::repaintIfChanged()
{
    // Until the first full paint the snapshot means nothing, so a match with it does not count.
    if (m_painted && m_shown == current())
        return;
    // Queued, so that a reply that changes the feedback and the set-point paints once.
    update();
}

void Form::setSetpoint(double value)
{
    // Stored without asking for a paint; the next repaintIfChanged, as from showFeedback, sees the
    // difference.
    m_setpointValue = gaugescale::clamp(m_kind, value);
}

void Form::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    switch (Edition::current().gaugeDoubleClick(m_kind, event->pos())) {
    case gauge::Toggle::SetpointRow:
        toggleSetpointRow();
        break;
    case gauge::Toggle::LimitBox:
        toggle(m_limitBox);
        break;
    case gauge::Toggle::None:
        break;
    }
}

// A partial paint leaves the snapshot alone, since the rest of the dial may still show older
// values; repaintIfChanged then goes on asking for a paint.
void Form::paintEvent(QPaintEvent *event)
{
    // Only a paint of all that is seen of the dial shows every field.
    if ((visibleRegion() - event->region()).isEmpty()) {
        m_shown = current();
        m_painted = true;
    }
    switch (gauge::dialOf(m_kind)) {
    case gauge::Dial::Voltage:
        paintDial(layout(), 0.0);
        break;
    case gauge::Dial::Current:
        paintDial(layout(), m_currentLimit);
        break;
    case gauge::Dial::Speed:
        paintDial(layout(), m_speedLimit);
        break;
    case gauge::Dial::Position:
        paintDial(layout(), 0.0);
        break;
    case gauge::Dial::None:
        break;
    }
}

void Form::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        // The picture holds the drawn texts, and neither font nor language is among the things
        // paintDial checks before reusing it.
        m_dialCache = QPixmap();
        update();
    }
    QWidget::changeEvent(event);
}

int Form::radius() const
{
    // At 240 by 165 this is the smaller of 126 and 88.5, cut to 88.
    return static_cast<int>(std::min(width() / 2.0 + 6, height() / 2.0 + 6));
}

void Form::paintDial(const Layout &layout, double limit)
{
    const gauge::Dial dial = gauge::dialOf(m_kind);
    if (layout.limitNumbers)
        m_tickValue = gauge::limitScale(limit).tick;

    // Rings, marks and texts change only with the scale: they are drawn once into a picture and
    // the needles over it on each paint.
    const qreal ratio = devicePixelRatioF();
    if (m_dialCache.isNull() || m_dialCacheSize != size() || m_dialCacheLimit != limit
        || m_dialCache.devicePixelRatio() != ratio) {
        // Sized in device pixels, so that the picture stays sharp: at a ratio of 2 the 240 by 165
        // gauge gets 480 by 330.
        m_dialCache = QPixmap(size() * ratio);
        m_dialCache.setDevicePixelRatio(ratio);
        // With the opaque attribute set, Qt clears nothing beforehand, so the picture has to cover
        // the whole gauge.
        m_dialCache.fill(kCoverColour);
        QPainter cache(&m_dialCache);
        cache.setFont(font());
        cache.setRenderHint(QPainter::Antialiasing);
        cache.translate(layout.centre);
        paintFrame(cache);
        paintTexts(cache, layout, limit);
        m_dialCacheSize = size();
        m_dialCacheLimit = limit;
    }

    QPainter p(this);
    // Drawn before the translation, as the picture starts at the widget's corner. What follows is
    // layered: the set-point needle over the feedback needle, the hub over both.
    p.drawPixmap(0, 0, m_dialCache);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(layout.centre);
    paintNeedle(p, gauge::needleAngle(dial, m_feedbackValue, limit), false);
    if (dial != gauge::Dial::Voltage)
        paintNeedle(p, gauge::needleAngle(dial, m_setpointValue, limit), true);
    if (layout.limitNumbers)
        paintLimitMarkers(p, limit);
    paintHubAndCover(p, layout);
}

void Form::paintFrame(QPainter &p) const
{
    const int r = radius();
    p.setPen(QPen(QColor(0, 46, 182), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPoint(0, 0), r, r);
    p.drawEllipse(QPoint(0, 0), r - 8, r - 8);

    // Four coloured quarter arcs, one per major step of the scale.
    static const struct { double turn; QColor colour; } rings[] = {
        {72, QColor(255, 51, 102)}, {0, QColor(0, 153, 204)},
        {-72, QColor(77, 153, 0)}, {-144, QColor(128, 128, 128)}};
    const QRect ringRect(-86, 4 - r, r + 80, r + 65);
    for (const auto &ring : rings) {
        p.save();
        p.rotate(ring.turn);
        p.setPen(QPen(ring.colour, 8));
        // drawArc counts sixteenths of a degree anticlockwise from three o'clock, while rotate
        // turns clockwise. Each arc spans 70 of the 72 degrees between turns, which leaves a gap
        // of 2.
        p.drawArc(ringRect, 15 * 16, 70 * 16);
        p.restore();
    }

    // Minor marks every 7.2 degrees round one turn, leaving the bottom gap (steps 21 to 29)
    // empty.
    p.setPen(QPen(QColor(0, 0, 255), 2));
    // 50 steps of 7.2 degrees make the full turn; step 20 lies at 144 degrees and step 30 at 216,
    // the two ends of the scale.
    for (int i = 0; i < 50; ++i) {
        if (i >= 21 && i <= 29)
            continue;
        p.save();
        p.rotate(i * gauge::kMinorStepDegrees);
        p.drawLine(0, 4 - r, 0, 8 - r);
        p.restore();
    }
    p.setPen(QPen(QColor(204, 0, 0), 3));
    for (int i = -2; i <= 2; ++i) {
        p.save();
        p.rotate(i * gauge::kMajorStepDegrees);
        p.drawLine(0, 2 - r, 0, 12 - r);
        p.restore();
    }
}

void Form::paintTexts(QPainter &p, const Layout &layout, double limit) const
{
    const int r = radius();
    const int m = r / 2;
    // A text a little wider than its box runs over rather than losing its last letters.
    const int topLeft = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    const int centred = Qt::AlignCenter | Qt::TextDontClip;
    p.setPen(Qt::black);
    setTextSize(p, 13);
    p.drawText(layout.titleRect, layout.titleCentred ? centred : topLeft, layout.title);
    if (!layout.motorName.isEmpty()) {
        setTextSize(p, 11);
        p.drawText(layout.motorNameRect, topLeft, layout.motorName);
    }
    if (!layout.unit.isEmpty()) {
        setTextSize(p, 15);
        p.drawText(layout.unitRect, centred, layout.unit);
    }
    setTextSize(p, 8);
    const QStringList numbers = gauge::scaleNumbers(gauge::dialOf(m_kind), limit);
    // Stops at the end of the list or at five, whichever comes first, so a scale with fewer
    // numbers leaves places blank.
    for (int i = 0; i < numbers.size() && i < 5; ++i)
        p.drawText(layout.numberRects[i], centred, numbers.at(i));
    if (layout.limitNumbers && gauge::showsLimit(limit)) {
        const int l = static_cast<int>(limit);
        p.drawText(QRect(m - 10, 45 - m, 35, 10), centred, QString::number(l));
        p.drawText(QRect(-m - 20, 45 - m, 35, 10), centred, QString::number(-l));
    }
}

void Form::paintNeedle(QPainter &p, double angle, bool setpoint) const
{
    const int r = radius();
    // The set-point needle is the narrower one, so the feedback needle beneath it still shows on
    // both sides when they meet.
    const int half = setpoint ? 2 : 5;
    p.save();
    p.rotate(angle);
    if (setpoint) {
        p.setPen(QPen(kSetpointColour, 1));
        p.setBrush(kSetpointColour);
    } else if (m_feedbackStale) {
        p.setPen(QPen(kStaleNeedle, 2));
        p.setBrush(kStaleNeedle);
    } else {
        p.setPen(QPen(kFeedbackOutline, 2));
        p.setBrush(Qt::black);
    }
    // With r at 88 the tip lies 74 above the hub, and the second triangle adds a tail of 15 below
    // it.
    p.drawPolygon(QPolygon({QPoint(-half, 0), QPoint(half, 0), QPoint(0, 14 - r)}));
    p.drawPolygon(QPolygon({QPoint(-half, 0), QPoint(half, 0), QPoint(0, 15)}));
    p.restore();
}

void Form::paintLimitMarkers(QPainter &p, double limit) const
{
    if (!gauge::showsLimit(limit))
        return;
    const int r = radius();
    const double angle = gauge::limitMarkerAngle(limit);
    // The first point is repeated at the end because drawPolyline does not close a shape.
    const QPolygon outline({QPoint(0, 10 - r), QPoint(5, 20 - r), QPoint(-5, 20 - r), QPoint(0, 10 - r)});
    p.setPen(QPen(QColor(255, 0, 0), 2));
    p.setBrush(Qt::NoBrush);
    for (double a : {angle, -angle}) {
        p.save();
        p.rotate(a);
        p.drawPolyline(outline);
        p.restore();
    }
}

void Form::paintHubAndCover(QPainter &p, const Layout &layout) const
{
    const int m = radius() / 2;
    p.setPen(QPen(layout.hubColour, layout.hubWidth));
    p.setBrush(Qt::black);
    p.drawEllipse(QPoint(0, 0), 5, 5);

    // Hides the lower ends of the rings in the scale gap.
    p.setPen(kCoverColour);
    p.setBrush(kCoverColour);
    // With a radius of 88, m is 44: the rectangle starts at x -43 and is 86 wide, so it sits
    // centred below the hub, from 64 downwards.
    p.drawRect(QRect(1 - m, m + 20, 86, 50));
}
