#pragma once

// Alarm window (stand-in).

#include <QMainWindow>
#include <QString>

class MainMainWindow;

class AlarmMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit AlarmMainWindow(QWidget *parent);

    // The fault word of group 0 (1005) or 1 (1007) as four hexadecimal digits; the stand-in
    // only keeps it.
    void showFaultWord(const QString &word, int group) { m_faultWords[group & 1] = word; }
    QString m_faultWords[2];

    void refreshAlarmIndicators(QString v1005, QString v1046, QString v1047, QString v10CF,
                                QString v1007, QString unused);

public slots:
    void on_pushButton_17_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MainMainWindow *m_shell = nullptr;
};
