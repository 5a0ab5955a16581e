#pragma once

// Notice panel embedded in its owner; closes itself one second after it is shown.

#include <QDialog>
#include <QMap>

class QLabel;
class QPushButton;
class QRect;
class QTimer;

class InformationDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InformationDialog(QWidget *parent);

    // The caller sets the text of m_labelMap[0] first.
    void showNotice();
    // Sets the text and shows the notice with its left edge `leftOfCentre` pixels left of the
    // centre of `frame` and `below` pixels under its top.
    void showOver(const QRect &frame, const QString &text, int leftOfCentre, int below);

    QMap<int, QLabel *> m_labelMap;
    QTimer *m_closeTimer = nullptr;

private slots:
    void setTimer1();
    void on_pushButton_clicked();

private:
    void setupUi();

    QLabel *label = nullptr;
    QPushButton *pushButton = nullptr;
};
