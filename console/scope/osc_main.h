#pragma once

// The oscilloscope window: the plot of the six channels, the side panel with the channel
// factors and axis bounds, and the curve-settings panel under the plot.

#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QVector>

#include "scopesamples.h"

class MainMainWindow;
class Plot;
class QwtPlotPicker;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

class OSC_MAIN : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kChannels = ScopeSamples::kChannels;

    explicit OSC_MAIN(QWidget *parent);
    ~OSC_MAIN() override;

    // Loads channel 1..6 from the shared sample vectors (the points argument is not drawn);
    // the caller replots.
    void setChannelSamples(int channel, QVector<QPointF> samples);
    // Reloads channels 1 to 4 and replots.
    void refreshCurves();
    // Channels 1-4 while their content choice shows a text, 5 and 6 while their address field
    // is not empty; any other number counts as assigned.
    bool isScopeChannelSet(int channel);
    void replotScope();
    // The window's name, the run of blanks and the message; the plain name returns 1000 ms
    // after the first of a burst of messages.
    void showTitleMessage(const QString &message);

    MainMainWindow *m_owner = nullptr;
    // The samples, factors, recording length and pause flag the receive path fills and reads.
    ScopeSamples m_scopeSamples;

    Plot *d_plot = nullptr;
    QwtPlotPicker *d_picker = nullptr;

    QWidget *m_titleStrip = nullptr;
    QLabel *m_voutLabels[kChannels] = {};
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox = nullptr;
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox2 = nullptr;
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox3 = nullptr;
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox4 = nullptr;
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox5 = nullptr;
    QDoubleSpinBox *m_oscChannelAmplificationFactorSpinBox6 = nullptr;
    QPushButton *m_configFactorButton = nullptr;
    QPushButton *m_can_configl_QPushButton = nullptr;
    QSpinBox *m_xMinSpinBox = nullptr;
    QSpinBox *m_xMaxSpinBox = nullptr;
    QSpinBox *m_yMinSpinBox = nullptr;
    QSpinBox *m_yMaxSpinBox = nullptr;
    QPushButton *m_SurePushButton = nullptr;
    QPushButton *m_clearScreenButton = nullptr;
    QPushButton *m_cureButton = nullptr;
    QWidget *m_curePanel = nullptr;
    QPushButton *m_cm_oscIsStopQPushButton = nullptr;
    bool m_oscPaused = false;
    QTimer *m_titleTimer = nullptr;

    // Curve-settings panel.
    QCheckBox *m_cureRecordCheckBox = nullptr;
    QLabel *m_readProgressLabel = nullptr;
    QProgressBar *m_readProgressBar = nullptr;
    QComboBox *m_cure_WaveformChoose = nullptr;
    QPushButton *m_cure_WaveformChooseQPushButton = nullptr;
    QComboBox *m_cure_Waveform_CycleChoose = nullptr;
    QPushButton *m_cure_Waveform_CycleChooseQPushButton = nullptr;
    QLineEdit *m_curePeakLineEdit = nullptr;
    QLineEdit *m_cureValleyLineEdit = nullptr;
    QLineEdit *m_cureSampingTimeLineEdit = nullptr;
    QComboBox *m_vout0_QComboBox = nullptr;
    QComboBox *m_vout1_QComboBox = nullptr;
    QComboBox *m_vout2_QComboBox = nullptr;
    QComboBox *m_vout3_QComboBox = nullptr;
    QLineEdit *m_vout4_QLineEdit = nullptr;
    QLineEdit *m_vout5_QLineEdit = nullptr;
    QCheckBox *m_vout5_QCheckBox = nullptr;
    QPushButton *m_ReadCureDataButton = nullptr;
    QPushButton *m_cureConfigOkQPushButton = nullptr;

public slots:
    void m_cureButtonClick();
    void m_SurePushButtonClicked();
    void m_clearScreenButtonClicked();
    void m_configFactorClicked();
    void m_cm_oscIsStopQPushButtonClicked();
    void setTimer2();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTitleStrip();
    QWidget *buildSidePanel();
    QWidget *buildAxisGroup();
    void buildCurveTestPanel();
    QDoubleSpinBox *factorSpinBox(int channel) const;
    void loadChannel(int channel);
};
