#pragma once
// The hub's main window: a small frameless window with a drawn title bar and a colour-cycling
// header; it lives in the tray while hidden.

#include "modeltable.h"

#include <QMainWindow>
#include <QMap>
#include <QSystemTrayIcon>

class ColorBlock;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProcess;
class QPushButton;
class QTextEdit;
class QTimer;
class TcpServer;

namespace Ui {
struct HubMainWindow
{
    QWidget *centralWidget, *widget, *widget_2;
    ColorBlock *widget_3, *widget_4;
    QLabel *label_8, *label_9, *label, *label_2, *label_3, *label_5;
    QPushButton *pushButton_5, *pushButton_4, *pushButton_2, *pushButton_3, *pushButton;
    QComboBox *comboBox, *comboBox_2, *comboBox_3;
    QTextEdit *textEdit;
    QMenuBar *menuBar;
    void setupUi(QMainWindow *window);
};
} // namespace Ui

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr int kTileCount = 14;

    QSystemTrayIcon *m_trayIcon = nullptr;
    QAction *m_quitAction = nullptr;
    ColorBlock *m_tiles[kTileCount] = {};
    QTimer *m_colorTimer = nullptr;
    int m_colorStep = 0;
    QMap<int, QString> m_familyNames;
    int m_familyCount = 0;
    QString m_modelTablePath;
    QMap<QString, ModelFamily> m_families;
    QMap<int, QProcess *> m_processes;
    int m_processCount = 0;
    QLineEdit *m_familyLineEdit = nullptr;
    QLineEdit *m_modelLineEdit = nullptr;
    QLineEdit *m_linkLineEdit = nullptr;
    TcpServer *m_engine = nullptr;
    QString m_controlName;
    int m_dragOffset[2] = {0, 0};
    bool m_dragging = false;
    Ui::HubMainWindow *ui = nullptr;
    // Where the consoles are looked up: the hub's own program folder. They run in the hub's
    // working directory.
    QString m_programDir;

    void loadModelTable();

    // "QJX_" + the time formatted "yyyy-MM-dd hh:mm:ss".
    static QString controlNameFor(const QDateTime &startTime);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void mainHide();
    void set_time1();
    void on_pushButton_2_clicked();
    void on_comboBox_activated(const QString &family);
    void on_comboBox_2_activated(int index);
    void on_pushButton_clicked();
    void showSmall();
    void on_comboBox_3_activated(int index);
    void openMain();
    void queryControlState();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void on_pushButton_3_clicked();

private:
    void initTitleBar();
    void initTiles();
    void createTrayIcon();
    // Where the settings form opens: 20 left of and 120 below the hub's corner, moved no
    // further than needed to show it whole on the hub's screen (the status window keeps
    // itself on the screen).
    QPoint placeBelow(const QWidget *window) const;
    void showSettingsFormBelow();
    void fillModelList(const QString &family);
    void hideHubWindows();
    void reportStartFailure(const QString &program, const QString &why);
    // A line edit that shows a list's current entry centred and read-only.
    QLineEdit *centredDisplay(QComboBox *list);
    // The blocks of the colour cycle in table order: icon block, tiles, button block.
    ColorBlock *cycleBlock(int index) const;
};
