/*
 * Declares an oscilloscope interface of per-channel samples, a channel query and a replot, with
 * closing left to the shell.
 */
#pragma once

// Oscilloscope window (stand-in).

#include <QMainWindow>
#include <QPointF>
#include <QVector>

class MainMainWindow;

class OSC_MAIN : public QMainWindow
{
    Q_OBJECT

public:
    explicit OSC_MAIN(QWidget *parent);

    void setChannelSamples(int channel, QVector<QPointF> samples);
    bool isScopeChannelSet(int channel);
    void replotScope();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Null when the constructor's parent is no MainMainWindow; closeEvent then only ignores the
    // request.
    MainMainWindow *m_shell = nullptr;
};
