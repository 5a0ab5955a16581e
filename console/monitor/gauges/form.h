#pragma once

// The painted dial the monitor shows for each live quantity: rings, marks, scale numbers, the
// feedback and set-point needles and the limit markers, drawn from a few public fields that the
// link's reply handlers and the set-point entries write.

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "gaugegeometry.h"

class MainWindow1;
class QLabel;
class QPainter;

class Form : public QWidget
{
public:
    Form(QWidget *parent, int kind, MainWindow1 *owner);
    ~Form() override;

    // The set-point entry widgets the gauge panel lays over this gauge; what a double click
    // opens is the edition's. The row opens as caption and box; it closes with its line edit
    // and check box too, where it has them.
    void setEntryWidgets(QWidget *setpointCaption, QWidget *setpointBox, QWidget *limitBox,
                         QWidget *setpointEdit = nullptr, QWidget *setpointCheck = nullptr);
    void toggleSetpointRow();

    // The feedback value limited to the gauge's range and its text as reported; repaints.
    // A stale gauge is live again.
    void showFeedback(double value, const QString &text);
    // The link is lost: the feedback needle and value are greyed until the next value.
    void markFeedbackStale();
    bool feedbackStale() const { return m_feedbackStale; }
    // How a readout the link no longer refreshes looks.
    static QString staleStyle();
    // The set-point value limited to the gauge's range; shows at the next repaint.
    void setSetpoint(double value);
    // Asks for a paint only when a field differs from what the last paint showed, so a poll
    // that brings the same values again costs no painting.
    void repaintIfChanged();

    int m_kind = 0;
    MainWindow1 *m_owner = nullptr;
    QLabel *m_valueLabel = nullptr;
    double m_feedbackValue = 0.0;
    double m_setpointValue = 0.0;
    double m_currentLimit = 600.0;
    double m_speedLimit = 6000.0;
    double m_tickValue = 0.0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // A new font or language draws the texts of the dial afresh.
    void changeEvent(QEvent *event) override;

private:
    using Layout = gauge::DialLayout;
    Layout layout() const;
    void paintDial(const Layout &layout, double limit);

    void paintFrame(QPainter &p) const;
    void paintTexts(QPainter &p, const Layout &layout, double limit) const;
    void paintNeedle(QPainter &p, double angle, bool setpoint) const;
    void paintLimitMarkers(QPainter &p, double limit) const;
    void paintHubAndCover(QPainter &p, const Layout &layout) const;

    int radius() const;

    // What the last paint drew.
    struct Shown
    {
        double feedback, setpoint, currentLimit, speedLimit;
        QSize size;
        bool stale;
        bool operator==(const Shown &o) const
        {
            return feedback == o.feedback && setpoint == o.setpoint && currentLimit == o.currentLimit
                && speedLimit == o.speedLimit && size == o.size && stale == o.stale;
        }
    };
    Shown current() const;
    Shown m_shown{};
    QPixmap m_dialCache;
    QSize m_dialCacheSize;
    double m_dialCacheLimit = 0.0;
    bool m_painted = false;
    bool m_feedbackStale = false;
    QString m_liveLabelStyle;

    QPointer<QWidget> m_setpointCaption;
    QPointer<QWidget> m_setpointBox;
    QPointer<QWidget> m_limitBox;
    QPointer<QWidget> m_setpointEdit;
    QPointer<QWidget> m_setpointCheck;
};
