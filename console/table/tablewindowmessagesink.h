#pragma once
// The table window's messages as modal boxes over the window.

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

private:
    QPointer<QWidget> m_parent;
};
