/*
 * Declares a draggable panel that reports progress through widgets shared by key, and that reaches
 * the running read through its owner.
 */
#pragma once

// Progress panel of the whole-table read at start-up, embedded in the monitor.

#include <QMainWindow>
#include <QMap>
#include <QPoint>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class MainWindow1;

class InitReadTableWindow : public QMainWindow
{
    Q_OBJECT

public:
    InitReadTableWindow(MainWindow1 *owner, QWidget *parent);

    // Not owned, and may be null; the stop slot tests it before use.
    MainWindow1 *m_owner = nullptr;
    // Holds the same bar as progressBar, under key 0, for code outside the class.
    QMap<int, QProgressBar *> m_progressBarMap;
    QMap<int, QPushButton *> m_stopButtonMap;
    QTimer *m_closeTimer = nullptr;

public slots:
    // Public, so the panel can also be closed directly, without waiting for the timer.
    void setTimer1();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupUi();

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    bool m_dragging = false;
    // Cursor position minus panel position, taken at the press; meaningful while m_dragging is
    // set.
    QPoint m_dragOffset;
};
