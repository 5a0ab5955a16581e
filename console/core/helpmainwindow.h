/*
 * A main window class that takes over its own key, mouse and close handling, can filter the events
 * of other objects, and keeps a set of buttons looked up by text.
 */
#pragma once

// Help window: version, contact and the buttons that open the PDF manuals under file/.

#include <QMainWindow>
#include <QMap>

class QLabel;
class QPushButton;

class HelpMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit HelpMainWindow(QWidget *parent);

    QWidget *m_shell = nullptr;

private slots:
    // The name fits the on_object_signal pattern that QMetaObject::connectSlotsByName matches, so
    // renaming it can cut such a connection.
    void on_pushButton_clicked();
    void openManual();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setupUi();
    QString driveModel() const;

    QPushButton *pushButton = nullptr;
    QMap<QString, QPushButton *> m_manualButtons;
};
