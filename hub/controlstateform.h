#pragma once
// The hub's link status window: one row per console that holds a drive address, with the
// address, whether that drive answered last time and the address's error rate.

#include <QMap>
#include <QPoint>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTimer;
class Server;

class ControlStateForm : public QWidget
{
    Q_OBJECT
public:
    explicit ControlStateForm(Server *server);

    void refreshRows();

    Server *m_server = nullptr;
    int m_rowCount = 0;
    QMap<int, QDoubleSpinBox *> m_rateBoxes;
    QMap<int, QLabel *> m_addressLabels;
    QMap<int, QLabel *> m_stateLabels;
    QTimer *m_refreshTimer = nullptr;

    QLabel *label_8 = nullptr;
    QLabel *label_9 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QPushButton *pushButton_3 = nullptr;

public slots:
    void on_pushButton_clicked();
    void showSmall();
    void set_time1();
    void CheckBox_clicked(bool t_bool);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setupUi();
    // Moves the window wholly onto the screen it is on; it is placed below the main window,
    // which may sit at the screen's edge.
    void keepInsideScreen();

    QPoint m_pressOffset;
    bool m_dragging = false;
};
