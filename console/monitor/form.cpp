/*
 * Shows a reading as text on a fixed-size gauge widget and keeps the clamped feedback and
 * set-point numbers; `kind` picks both the clamping range and the label's place.
 */
#include "form.h"

#include "gaugescale.h"

#include <QFont>
#include <QLabel>

Form::Form(QWidget *parent, int kind, MainWindow1 *owner)
    : QWidget(parent), m_kind(kind), m_owner(owner)
{
    setFixedSize(240, 165);
    m_valueLabel = new QLabel(QStringLiteral("-----"), this);
    QFont font;
    font.setPointSize(12);
    font.setWeight(89);
    m_valueLabel->setFont(font);
    m_valueLabel->setAlignment(Qt::AlignHCenter);
    m_valueLabel->setStyleSheet(QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);"));
    switch (kind) {
    case gaugescale::Voltage: m_valueLabel->setGeometry(70, 114, 60, 18); break;
    case gaugescale::LeftCurrent:
    case gaugescale::RightCurrent: m_valueLabel->setGeometry(69, 122, 65, 18); break;
    case gaugescale::LeftSpeed:
    case gaugescale::RightSpeed: m_valueLabel->setGeometry(70, 122, 65, 18); break;
    default: m_valueLabel->setGeometry(48, 122, 105, 18); break;
    }
}

void Form::showFeedback(double value, const QString &text)
{
    // Only the number is limited; the text is shown as given, even for a reading beyond the range.
    m_feedbackValue = gaugescale::clamp(m_kind, value);
    m_valueLabel->setText(text);
    // Repaints at once, while setSetpoint below only stores its value.
    repaint();
}

void Form::setSetpoint(double value)
{
    m_setpointValue = gaugescale::clamp(m_kind, value);
}
