/*
 * Shows version, contact and website details together with buttons that open manuals from disk.
 * Texts, positions and the set of manual buttons come from the current edition, and the drive
 * model, reached through the shell, decides which buttons are visible and which file each one
 * opens. setupUi has to run first, because it fills the button map that the constructor then
 * walks. Closing is refused here and passed to the shell.
 */
#include "helpmainwindow.h"

#include "edition.h"
#include "escclose.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QUrl>

namespace {

QLabel *addLabel(QWidget *parent, const char *name, const QRect &geometry, const QString &text)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setText(text);
    return l;
}

} // namespace

HelpMainWindow::HelpMainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi();
    // Must be set before driveModel() is called below, which starts from it.
    m_shell = parent;
    installEventFilter(this);
    setStyleSheet(QStringLiteral("border-image: url(:/images1/log21.png);"));

    const Edition &edition = Edition::current();
    const QString model = driveModel();
    // Visibility is decided once, for the model known at construction; openManual() asks for the
    // model anew on each click.
    for (auto it = m_manualButtons.cbegin(); it != m_manualButtons.cend(); ++it)
        it.value()->setVisible(edition.helpButtonVisible(it.key(), model));

    setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowIcon(QIcon(edition.windowIcon));
    setFixedSize(607, 308);
}

void HelpMainWindow::setupUi()
{
    setObjectName(QStringLiteral("HelpMainWindow"));
    resize(607, 308);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    const Edition &edition = Edition::current();

    // A name absent from the edition's map gives an empty rectangle, which leaves that widget
    // without a visible area.
    const auto place = [&edition](const char *name) { return edition.helpGeometry.value(QLatin1String(name)); };
    addLabel(central, "label_3", place("label_3"), edition.helpThanksText);
    addLabel(central, "label_2", place("label_2"), QStringLiteral("软件版本:"));
    addLabel(central, "label_4", place("label_4"), edition.shellTitle);
    addLabel(central, "label_5", place("label_5"), QStringLiteral("联系方式:"));
    addLabel(central, "label_6", place("label_6"), edition.helpContactText);
    addLabel(central, "label", place("label"), QStringLiteral("公司官网:"));
    QLabel *link = addLabel(central, "label_7", place("label_7"),
                            QStringLiteral("<a href=\"https://www.example.com\">www.example.com</a>"));
    link->setStyleSheet(QStringLiteral("color: rgb(20, 60, 225);"));
    QFont linkFont;
    linkFont.setPointSize(12);
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    // Without this a click on the anchor would only emit linkActivated and open nothing.
    link->setOpenExternalLinks(true);

    for (const HelpManualButton &b : edition.helpButtons) {
        auto *button = new QPushButton(central);
        button->setObjectName(b.objectName);
        button->setGeometry(b.geometry);
        button->setText(b.text);
        QFont f;
        f.setPointSize(b.pointSize);
        f.setUnderline(true);
        button->setFont(f);
        button->setCursor(Qt::PointingHandCursor);
        // All manual buttons share this slot, which tells them apart by object name, so the names
        // must be the ones helpManualFile() knows.
        connect(button, &QPushButton::clicked, this, &HelpMainWindow::openManual);
        m_manualButtons.insert(b.objectName, button);
    }

    pushButton = new QPushButton(central);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(place("pushButton"));
    pushButton->setText(QStringLiteral("关闭"));
    // A size of 0 or less keeps the default font; QFont does not accept such point sizes.
    if (edition.helpClosePointSize > 0) {
        QFont f;
        f.setPointSize(edition.helpClosePointSize);
        f.setBold(true);
        pushButton->setFont(f);
    }
    setCentralWidget(central);
    QMetaObject::connectSlotsByName(this);
}

// Follows shell, monitor and main window in turn and gives an empty string as soon as one of them
// is absent.
QString HelpMainWindow::driveModel() const
{
    auto *shell = qobject_cast<MainMainWindow *>(m_shell);
    if (shell && shell->m_monitor && shell->m_monitor->m_MainWindow)
        return shell->m_monitor->m_MainWindow->driveModel();
    return QString();
}

void HelpMainWindow::on_pushButton_clicked()
{
    close();
}

void HelpMainWindow::openManual()
{
    // sender() is null when the slot is called directly and not through a signal.
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QString relative = Edition::current().helpManualFile(button->objectName(), driveModel());
    if (relative.isEmpty())
        return;
    // Built from the process's working directory, not the program's own: started in /opt/app,
    // "a.pdf" becomes /opt/app/file/a.pdf.
    const QString path = QDir::currentPath() + QStringLiteral("/file/") + relative;
    if (!QFileInfo(path).isFile()) {
        // Where the edition says so, a missing manual is named; else nothing happens.
        if (Edition::current().helpTellsMissingManual)
            QMessageBox::warning(this, QStringLiteral("帮助"),
                                 QStringLiteral("手册文件不存在：%1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool HelpMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Closes on Esc but lets the key pass on; keyPressEvent then accepts it, so it does not travel
    // further.
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void HelpMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void HelpMainWindow::closeEvent(QCloseEvent *event)
{
    // Refused so that the shell, not Qt, decides what happens to this window.
    event->ignore();
    if (auto *shell = qobject_cast<MainMainWindow *>(m_shell))
        shell->showSubWindow(0, this);
}

// QWidget's own handlers would ignore these events and so let them pass to a parent; the empty
// overrides leave them accepted, so they end here.
void HelpMainWindow::mousePressEvent(QMouseEvent *) {}
void HelpMainWindow::mouseReleaseEvent(QMouseEvent *) {}
void HelpMainWindow::mouseMoveEvent(QMouseEvent *) {}
