#pragma once

// A temperature gauge: a thermometer whose liquid and colour follow a value held by a wheel
// squeezed to one pixel, so that setting the wheel moves the thermometer and keeps the value
// inside the scale.

#include <QWidget>

class QLabel;
class QwtThermo;
class QwtWheel;

class WheelBox : public QWidget
{
    Q_OBJECT

public:
    WheelBox(Qt::Orientation orientation, int type, QWidget *parent);

    QwtWheel *m_wheel = nullptr;
    QwtThermo *m_thermo = nullptr;
    QLabel *m_label = nullptr;

    // The link is lost: the liquid is greyed until the next value.
    void markStale();
    bool isStale() const { return m_stale; }

public slots:
    void recSignal1(double t_data);

private:
    QWidget *buildWheel(Qt::Orientation orientation, int type);
    bool m_stale = false;
};
