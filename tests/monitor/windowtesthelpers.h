#pragma once
// Helpers for tests that drive the monitor and the table window as a user would.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

// Clicks as the user makes them: on the window, at the widget's centre (or `at` in its own
// coordinates), so that whatever lies on top there gets the click and the focus.
inline void userClick(QWidget *target, QPoint at = QPoint())
{
    if (at.isNull())
        at = target->rect().center();
    QWindow *window = target->window()->windowHandle();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(target->mapToGlobal(at)));
}

inline void userDoubleClick(QWidget *target, QPoint at)
{
    QWindow *window = target->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, window->mapFromGlobal(target->mapToGlobal(at)));
}

// A working folder with file/ holding the shipped tables, made current for the test.
class ShippedTableFolder
{
public:
    ShippedTableFolder() : m_previous(QDir::currentPath())
    {
        const QString file = m_dir.path() + QStringLiteral("/file");
        QDir().mkpath(file);
        const QDir shipped(QStringLiteral(SUITE_RUN_DIR "/file"));
        for (const QString &name : shipped.entryList(QDir::Files))
            QFile::copy(shipped.filePath(name), file + QLatin1Char('/') + name);
        QDir::setCurrent(m_dir.path());
    }
    ~ShippedTableFolder() { QDir::setCurrent(m_previous); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.path() + QStringLiteral("/file/") + name; }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Closes every message box that comes up, as a user pressing its first button, and
// remembers what it said. File dialogs are answered with `saveAs` (empty: cancelled),
// other dialogs cancelled.
class ModalAnswerer : public QObject
{
public:
    ModalAnswerer()
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        m_timer.start();
    }
    QList<SeenBox> boxes;
    QList<QPoint> boxPositions; // where each box stood
    int fileDialogs = 0;
    QString saveAs;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The link's notices leave the windows usable: they are answered too.
        if (!modal)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("linkNotice"))
                    modal = w;
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << SeenBox{box->windowTitle(), box->text(), box->icon()};
            boxPositions << box->pos();
            const QList<QAbstractButton *> buttons = box->buttons();
            if (!buttons.isEmpty())
                buttons.first()->click();
            else
                box->close();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (m_answered != dialog)
                ++fileDialogs;
            if (saveAs.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed as a full path, as a user may: no wait for the dialog's folder scan. A
            // dialog still open at the next look is closed with what was typed.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(saveAs);
            else
                dialog->selectFile(saveAs);
            if (m_answered == dialog)
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            else
                static_cast<QDialog *>(dialog)->accept();
            m_answered = dialog;
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            // Any other dialog (the print dialog, for one) is cancelled.
            dialog->reject();
        }
    }
    QTimer m_timer;
    QPointer<QFileDialog> m_answered;
};
