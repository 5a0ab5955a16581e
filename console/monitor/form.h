#pragma once
// A gauge of the monitor: feedback and set-point values with the scales they are drawn on,
// and a label with the feedback value as text. Plain for now: it shows the label only.

#include <QWidget>

class QLabel;
class MainWindow1;

class Form : public QWidget
{
public:
    Form(QWidget *parent, int kind, MainWindow1 *owner);

    // The feedback value limited to the gauge's range, and its text as reported.
    void showFeedback(double value, const QString &text);
    // The set-point value limited to the gauge's range; shows at the next repaint.
    void setSetpoint(double value);

    int m_kind = 0;
    MainWindow1 *m_owner = nullptr;
    QLabel *m_valueLabel = nullptr;
    double m_feedbackValue = 0.0;
    double m_setpointValue = 0.0;
    double m_currentLimit = 600.0;
    double m_speedLimit = 6000.0;
};
