#pragma once

// The read-only parameter view: every "读" row of the table in one list, refreshed as the
// drive reports the values. A sub-window of the shell; closing hides it.

#include <QMainWindow>
#include <QPoint>
#include <QRect>

class QLabel;
class QTableView;
class QToolButton;
class MainWindow;

class ReadOnlyParaTableMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    ReadOnlyParaTableMainWindow(MainWindow *owner, QWidget *parent);

    // Shows the table window's read-only model with address, name, value and unit.
    void setupModel();

    QTableView *tableView = nullptr;
    MainWindow *m_mainWindow = nullptr;
    bool m_isDragging = false;
    QPoint m_dragOffset;
    bool m_isMaximized = false;
    QRect m_normalGeometry;
    int m_resizeCount = 0;

    // Drawn title strip: built, then hidden; the MDI sub-window frames the view.
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QToolButton *toolButton = nullptr;
    QToolButton *toolButton_2 = nullptr;
    QToolButton *toolButton_3 = nullptr;

public slots:
    void showMaxRestore();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
