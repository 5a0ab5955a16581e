/*
 * Declares a small dialog that leaves a yes-or-no answer for its caller to read after it has
 * closed.
 */
#pragma once

// Modal exit confirmation run by the shell's close handling.

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

class ExitDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ExitDialog(QWidget *parent);

    // Starts false, so closing the window without pressing a button counts as no.
    bool m_exitConfirmed = false;
    QWidget *m_shell = nullptr;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setupUi();
    void retranslateUi();

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    bool m_dragging = false;
    // Cursor position relative to the window's corner at the last press.
    QPoint m_dragOffset;
};
