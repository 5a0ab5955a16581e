/*
 * Shows each message as a message box over the parent window. Warnings, information and errors
 * block until the user answers, while a notice returns at once.
 */
#pragma once
// The table window's messages as boxes over the window: modal, but for the notices.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "tablemessagesink.h"

class TableWindowMessageSink : public TableMessageSink
{
public:
    explicit TableWindowMessageSink(QWidget *parent) : m_parent(parent) {}
    void warning(const QString &title, const QString &text) override
    {
        QMessageBox::warning(m_parent, title, text);
    }
    void information(const QString &title, const QString &text) override
    {
        QMessageBox::information(m_parent, title, text);
    }
    void error(const QString &title, const QString &text) override
    {
        QMessageBox::critical(m_parent, title, text);
    }
    void notice(const QString &title, const QString &text) override
    {
        // show() does not wait, so the box is made on the heap and deletes itself when closed.
        auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_parent);
        box->setObjectName(QStringLiteral("linkNotice"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    }

private:
    // Turns null when the parent is destroyed; later boxes then open without a parent.
    QPointer<QWidget> m_parent;
};
