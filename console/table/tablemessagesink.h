#pragma once
// Where the table's data core sends the messages its windows show as modal boxes.
// The windows put up QMessageBox; tests record what was said.

#include <QString>

class TableMessageSink
{
public:
    virtual ~TableMessageSink() = default;
    virtual void warning(const QString &title, const QString &text) = 0;
    virtual void information(const QString &title, const QString &text) = 0;
    virtual void error(const QString &title, const QString &text) = 0; // a critical box
    // A warning that must not hold its caller up: the link's reply handlers and ticks tell
    // of a write that failed this way, so that the link goes on while the box is open.
    virtual void notice(const QString &title, const QString &text) { warning(title, text); }
};
