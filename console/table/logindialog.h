#pragma once
// "参数表后台登陆": the back-end account check. The password is compared as a salted hash
// (logincredential); each failed try makes the next one wait longer.

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TableMessageSink;

class loginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit loginDialog(QWidget *parent = nullptr);
    ~loginDialog() override;

    // Where the two refusal boxes go; tests record them. Null: boxes on the dialog.
    void setMessageSink(TableMessageSink *sink) { m_sink = sink; }
    // Milliseconds of a steady clock; tests move it on by hand.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *lineEdit = nullptr;
    QLabel *label_3 = nullptr;
    QLineEdit *lineEdit_2 = nullptr;
    QPushButton *pushButton = nullptr;
    // Says how long the next try has to wait.
    QLabel *m_waitLabel = nullptr;

signals:
    void emitIsLogin(bool t_isLogin);

public slots:
    void on_pushButton_clicked();
    void lineEditReturnPressed();
    void lineEdit_2ReturnPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refuse(const QString &text);
    qint64 now() const;

    bool m_loginSucceeded = false;
    int m_failures = 0;
    qint64 m_nextTryAt = 0;
    TableMessageSink *m_sink = nullptr;
    std::function<qint64()> m_clock;
};
