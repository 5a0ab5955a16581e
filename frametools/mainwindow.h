#pragma once

#include <QMainWindow>
#include <QString>

namespace Ui {
class MainWindow;
}

// The one window of frame-tool and frame-tool-rtu: typed fields in, one frame out.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum class Kind { Ascii, Rtu };

    explicit MainWindow(Kind kind = Kind::Ascii, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The address text the builders use: "01" until a button is pressed, then lineEdit's text.
    QString addressText() const { return m_address; }

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void on_pushButton_4_clicked();
    void on_pushButton_5_clicked();

private:
    void showFrame(const QString &function);

    Ui::MainWindow *ui;
    Kind m_kind;
    QString m_address = QStringLiteral("01");
};
