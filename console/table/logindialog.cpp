/*
 * Asks for the back-end account and password and reports the outcome through emitIsLogin. The
 * button, Return in either line edit and Return on the button all end in on_pushButton_clicked(),
 * which refuses empty fields, holds back a try made too early and then asks logincredential for
 * the verdict. The failure count and the time of the next permitted try live in the dialog, which
 * hides instead of closing, so both outlast a closed dialog.
 */
#include "logindialog.h"

#include "edition.h"
#include "logincredential.h"
#include "tablemessagesink.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

namespace {

QSettings consoleSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("servo-console"));
}

qint64 steadyMs()
{
    // Started by the first call and shared by all dialogs, so times count from that call and a
    // change of the system date does not shift a wait.
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

loginDialog::loginDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("loginDialog"));
    setWindowTitle(QStringLiteral("参数表后台登陆"));

    label = new QLabel(QStringLiteral("后台登陆"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(180, 20, 101, 31);
    QFont titleFont = label->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    label->setFont(titleFont);

    label_2 = new QLabel(QStringLiteral("账户名"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(110, 70, 44, 12);
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setGeometry(160, 67, 113, 20);

    label_3 = new QLabel(QStringLiteral("密码"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setGeometry(120, 110, 34, 12);
    lineEdit_2 = new QLineEdit(this);
    lineEdit_2->setObjectName(QStringLiteral("lineEdit_2"));
    lineEdit_2->setGeometry(160, 106, 113, 20);
    lineEdit_2->setEchoMode(QLineEdit::Password);
    lineEdit->setPlaceholderText(Edition::current().tableWindow.loginAccountHint);
    lineEdit_2->setPlaceholderText(Edition::current().tableWindow.loginPasswordHint);

    pushButton = new QPushButton(QStringLiteral("登录"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(180, 150, 75, 23);
    QFont buttonFont = pushButton->font();
    buttonFont.setPointSize(10);
    buttonFont.setBold(true);
    pushButton->setFont(buttonFont);
    pushButton->setCursor(Qt::PointingHandCursor);

    m_waitLabel = new QLabel(this);
    m_waitLabel->setObjectName(QStringLiteral("waitLabel"));
    m_waitLabel->setGeometry(20, 176, 360, 20);
    m_waitLabel->setAlignment(Qt::AlignCenter);

    // The casts give the braced list one element type; a button and line edits together would not
    // deduce one.
    for (QWidget *w : {static_cast<QWidget *>(pushButton), static_cast<QWidget *>(lineEdit),
                       static_cast<QWidget *>(lineEdit_2)})
        w->setFocusPolicy(Qt::StrongFocus);

    connect(pushButton, &QPushButton::clicked, this, &loginDialog::on_pushButton_clicked);
    connect(lineEdit, &QLineEdit::returnPressed, this, &loginDialog::lineEditReturnPressed);
    connect(lineEdit_2, &QLineEdit::returnPressed, this, &loginDialog::lineEdit_2ReturnPressed);
    // The dialog filters its own events to catch Escape, and the button's to catch Return, which a
    // button without autoDefault does not turn into a click.
    installEventFilter(this);
    pushButton->installEventFilter(this);
    // Return in a line edit is theirs; the button must not be the dialog's default as well.
    pushButton->setAutoDefault(false);

    setFixedSize(400, 200);
    hide();
}

loginDialog::~loginDialog() = default;

qint64 loginDialog::now() const
{
    return m_clock ? m_clock() : steadyMs();
}

void loginDialog::refuse(const QString &text)
{
    if (m_sink)
        m_sink->error(QStringLiteral("警告"), text);
    else
        QMessageBox::critical(this, QStringLiteral("警告"), text, QMessageBox::Ok);
}

void loginDialog::on_pushButton_clicked()
{
    const QString account = lineEdit->text();
    const QString password = lineEdit_2->text();
    if (account.isEmpty() || password.isEmpty()) {
        refuse(QStringLiteral("账户或者密码为空，请重新输入！"));
        return;
    }
    // m_nextTryAt starts at 0, so the first try does not wait. A try made too early is not counted
    // as a failure and leaves the typed password in place.
    const qint64 wait = m_nextTryAt - now();
    if (wait > 0) {
        // Rounded up to whole seconds: 1 ms left shows 1 and 1001 ms shows 2, so 0 is never shown
        // while a wait is on.
        m_waitLabel->setText(QStringLiteral("请等待%1秒后再试").arg((wait + 999) / 1000));
        return;
    }
    QSettings settings = consoleSettings();
    if (logincredential::accepts(logincredential::load(settings), account, password)) {
        m_failures = 0;
        m_nextTryAt = 0;
        m_waitLabel->clear();
        lineEdit_2->clear();
        emit emitIsLogin(true);
        // Must be set before close(), because closeEvent() would otherwise emit emitIsLogin(false)
        // right after the success.
        m_loginSucceeded = true;
        // Hidden, the success stays noted until the dialog is next closed.
        if (Edition::current().tableWindow.loginHidesOnSuccess)
            hide();
        else
            close();
        return;
    }
    ++m_failures;
    const int delay = logincredential::delayAfterFailures(m_failures);
    // Set before refuse(), whose message box blocks until it is dismissed; the time the box stays
    // open counts towards the wait.
    m_nextTryAt = now() + delay;
    m_waitLabel->setText(QStringLiteral("登录失败，请等待%1秒后再试").arg(delay / 1000));
    lineEdit_2->clear();
    refuse(QStringLiteral("账户或者密码错误，请重新输入！"));
}

void loginDialog::lineEditReturnPressed()
{
    on_pushButton_clicked();
}

void loginDialog::lineEdit_2ReturnPressed()
{
    on_pushButton_clicked();
}

bool loginDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == pushButton && (key == Qt::Key_Return || key == Qt::Key_Enter))
            on_pushButton_clicked();
        else if (watched == this && key == Qt::Key_Escape)
            close();
    }
    return QDialog::eventFilter(watched, event);
}

void loginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    lineEdit_2->setFocus();
}

void loginDialog::closeEvent(QCloseEvent *event)
{
    // Closing without a login counts as a refusal. After a success the flag suppresses that signal
    // once and is then cleared, so the next closing reports false again unless a new login came
    // first.
    if (!m_loginSucceeded)
        emit emitIsLogin(false);
    m_loginSucceeded = false;
    event->ignore();
    hide();
}
