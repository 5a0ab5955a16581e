#pragma once
// What the console would have said in its message boxes: a sink that records them instead of
// showing them (and answers the link's yes/no questions as told), and, for the boxes that still
// come up on screen, a closer that answers them as a user would and records what they said.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include "tablemessagesink.h"

struct RecordedMessage
{
    QString kind; // "warning", "information", "error", "question"
    QString title;
    QString text;
};

// Put in place of the table window's message sink (MainWindow::setMessageSink) or, through
// ShellFixture::recordLinkBoxes, of the link's boxes and questions.
class MessageRecorder : public TableMessageSink
{
public:
    void warning(const QString &title, const QString &text) override { record("warning", title, text); }
    void information(const QString &title, const QString &text) override { record("information", title, text); }
    void error(const QString &title, const QString &text) override { record("error", title, text); }
    // A question with "是" and "否": recorded, and answered with `answerYes`.
    bool askYesNo(const QString &title, const QString &text)
    {
        record("question", title, text);
        return answerYes;
    }

    void clear()
    {
        messages.clear();
        texts.clear();
    }

    QVector<RecordedMessage> messages;
    // The messages' texts alone, in order.
    QStringList texts;
    bool answerYes = true;

private:
    void record(const char *kind, const QString &title, const QString &text)
    {
        messages.append({QLatin1String(kind), title, text});
        texts << text;
    }
};

// Answers every message box that comes up on screen while it lives, and records its title and
// text. How a box is answered: its button with the text `answer` when it has one; otherwise
// closed as its frame's close button does (Closing) or with its first button (FirstButton).
class BoxCloser : public QObject
{
public:
    enum Fallback { Closing, FirstButton };

    explicit BoxCloser(Fallback fallback = Closing, const QString &answer = QString(), int intervalMs = 20)
        : m_fallback(fallback), m_answer(answer)
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &BoxCloser::poll);
        m_timer.start();
    }
    explicit BoxCloser(const QString &answer) : BoxCloser(Closing, answer) {}
    // Answers only the boxes that have `button`, with it.
    explicit BoxCloser(QMessageBox::StandardButton button) : BoxCloser() { onlyBoxesWith(button); }

    // Only boxes with `button` are answered, with that button; others are left to the test.
    void onlyBoxesWith(QMessageBox::StandardButton button) { m_only = button; }
    // Only question boxes are answered; others are left to the test.
    void onlyQuestions() { m_onlyQuestions = true; }
    void stop() { m_timer.stop(); }
    // Times out at each look at the screen: a test may wait for the next one.
    QTimer *looks() { return &m_timer; }
    void clear() { boxes.clear(); }

    QStringList texts() const
    {
        QStringList out;
        for (const RecordedMessage &box : boxes)
            out << box.text;
        return out;
    }
    // Each box as "title|text".
    QStringList asked() const
    {
        QStringList out;
        for (const RecordedMessage &box : boxes)
            out << box.title + QLatin1Char('|') + box.text;
        return out;
    }

    QVector<RecordedMessage> boxes;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The link's notices are boxes that leave the window usable: they are answered too.
        if (!box)
            box = shownNotice();
        if (!box || !box->isVisible() || (m_only != QMessageBox::NoButton && !box->button(m_only))
            || (m_onlyQuestions && box->icon() != QMessageBox::Question))
            return;
        boxes.append({QString(), box->windowTitle(), box->text()});
        if (m_only != QMessageBox::NoButton) {
            box->button(m_only)->click();
            return;
        }
        const QList<QAbstractButton *> buttons = box->buttons();
        for (QAbstractButton *b : buttons)
            if (!m_answer.isEmpty() && b->text() == m_answer) {
                b->click();
                return;
            }
        if (m_fallback == FirstButton && !buttons.isEmpty())
            buttons.first()->click();
        else
            box->close();
    }

    static QMessageBox *shownNotice()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w);
                box && box->isVisible() && box->objectName() == QLatin1String("linkNotice"))
                return box;
        return nullptr;
    }

    Fallback m_fallback;
    QString m_answer;
    QMessageBox::StandardButton m_only = QMessageBox::NoButton;
    bool m_onlyQuestions = false;
    QTimer m_timer;
};
