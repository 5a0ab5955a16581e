#pragma once

// The oscilloscope window: the plot of the six channels, the side panel with the channel
// factors and axis bounds, and the curve-settings panel under the plot.

#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QVector>

#include "monitorstatus.h"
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
class QScrollArea;
class QSpinBox;
class QTimer;
class QToolButton;
class MainWindow;
class MainWindow1;

class OSC_MAIN : public QMainWindow, public OscSettingsView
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

    // The styles of a ticked and an unticked command-bit box.
    static QString commandBoxOnStyle();
    static QString commandBoxOffStyle();

    MainMainWindow *m_owner = nullptr;
private:
    // The buffers of a window without a monitor (tests); declared before the reference to them.
    ScopeSamples m_ownSamples;
public:
    // The samples, factors, recording length and pause flag the receive path fills and reads:
    // the monitor's.
    ScopeSamples &m_scopeSamples;

    Plot *d_plot = nullptr;
    QwtPlotPicker *d_picker = nullptr;

    QWidget *m_titleStrip = nullptr; // null where the window has no strip of its own
    // Holds the window's controls; scrolls where the window is smaller than they need.
    QScrollArea *m_contentScroll = nullptr;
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

    // The address fields were edited since their last accepted send.
    bool m_vout4Dirty = true;
    bool m_vout5Dirty = true;
    // Changed since the last write: sampling time, peak, valley, waveform, period.
    bool m_samplingTimeChanged = false;
    bool m_peakChanged = false;
    bool m_valleyChanged = false;
    bool m_waveformChanged = false;
    bool m_periodChanged = false;

    // The monitor's read-back of one register into the panel.
    void showOscSetting(const monitorstatus::OscSetting &setting) override;

public slots:
    void m_cureButtonClick();
    void m_SurePushButtonClicked();
    void m_clearScreenButtonClicked();
    void m_configFactorClicked();
    void m_cm_oscIsStopQPushButtonClicked();
    void setTimer2();

    void m_can_configl_QPushButtonClicked();
    void m_ReadCureDataClicked();
    void m_vout4_QLineEditReturnPressed();
    void m_vout5_QLineEditReturnPressed();
    void m_vout4_QLineEditEditValueChange(QString t_data);
    void m_vout5_QLineEditEditValueChange(QString t_data);
    void m_vout5_QCheckBox_click(bool t_check);
    void m_cureConfigOkClicked();
    void m_cureRecordCheckBoxClicked(bool checked);
    void m_cureSampingTimeLineEditReturnPressed();
    void m_curePeakLineEditReturnPressed();
    void m_cureValleyLineEditReturnPressed();
    void m_cureSampingTimeLineEditChange(QString t_data);
    void m_curePeakLineEditValueChange(QString t_data);
    void m_cureValleyLineEditChange(QString t_data);
    void m_cure_WaveformChooseCurrentIndexChanged(QString t_data);
    void m_cure_Waveform_CycleChooseCurrentIndexChanged(QString t_data);
    void m_cure_WaveformChooseQPushButtonClicked();
    void m_cure_Waveform_CycleChooseQPushButtonClicked();

private slots:
    // The drive's answer to one of this window's writes.
    void scopeWriteFinished(int what, bool ok);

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
    // The name of channel 1..6 beside its factor and on its curve in the legend.
    void showChannelName(int channel, const QString &name);
    // The frame grows, as far as the work area lets it, until the content has its room.
    void growToFitContent();
    void loadChannel(int channel);

    // The monitor and the table window, which holds the link; null for a window without a shell.
    MainWindow1 *monitor() const;
    MainWindow *tableWindow() const;
    void connectLink();
    void connectCurveTestPanel();
    // 0 when a drive write may go; else the guard has shown its refusal.
    int checkLinkBusy();
    void voutAddressReturn(int channel);
    void curveTestValueReturn(int index);
    // Writes the curve word (waveform and cycle count) with what the combo box shows.
    void writeTestWord(QComboBox *choice, const QString &message);
    // A mirrored field (1..4 the test waveform, 5..8 the channel contents) and the text its
    // table cell takes once the drive confirmed the write.
    struct PendingCell
    {
        int which;
        QString text;
    };
    struct AwaitedWrite
    {
        QString success;
        QString failure;
        QList<PendingCell> cells;
    };
    // Remembers what to say, and which cells change, when the drive answers the write of `what`.
    void awaitWrite(int what, const QString &success, const QString &failure,
                    const QList<PendingCell> &cells = {});
    // The cells of a confirmed write take their new texts; after a failure the fields show the
    // table's values again.
    void settleCells(const QList<PendingCell> &cells, bool confirmed);
    // The text of mirrored field `which` as the drive will hold it: the latest write still
    // awaited, else the table's.
    QString latestCellText(int which) const;
    // Per register, oldest first.
    QMap<int, QList<AwaitedWrite>> m_awaitedTitles;
};
