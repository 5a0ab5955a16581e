#pragma once

// A read-only dial with a fixed scale for one of the nine gauge types. The monitor keeps them
// hidden behind the painted gauges; the two angle dials take the rotor angles from the link.

#include <QList>
#include <QString>
#include <QWidget>

class MainWindow1;
class QLabel;
class QwtKnob;

class KnobBox : public QWidget
{
    Q_OBJECT

public:
    KnobBox(QWidget *parent, int type, MainWindow1 *owner);

    // Angle dials: the knob turns so that angle 0 points up and the value text stays as it is.
    // Other dials: the knob and its value text follow the value.
    void setValue(double v);

    int m_type = 0;
    QwtKnob *m_knob = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *d_label = nullptr;
    QList<QLabel *> m_scaleLabels;
    QString m_text;
    MainWindow1 *m_owner = nullptr;

public slots:
    void setNum(double v);
    // Asks the owner monitor to write set-point kind `t_type` (1 to 6) with the decimal text;
    // false when the monitor refused it (the link is down or busy) and said so.
    bool recSignal1(QString t_data, int t_type);

protected:
    // Where the edition has it, a double click on a feedback dial opens or closes that
    // quantity's set-point row, as one on its painted gauge does.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // The dial only shows; its children paint themselves.
    void keyPressEvent(QKeyEvent *) override {}
    void paintEvent(QPaintEvent *) override {}

private:
    QwtKnob *buildKnob(int type);
    void placeLabels();
    void placeScaleLabels();
};
