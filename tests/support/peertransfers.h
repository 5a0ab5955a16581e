#pragma once
// A whole-table read as the peers leave it: started from the table window's tool bar, polling
// held for it, it stands before its first block until its timer ticks; on a scripted hub that
// holds back its blocks' replies, between two blocks for as long as the test needs. The
// user's stop ends it, and the hub's late answer to the held block clears the link's rings.

#include "linkprobe.h"
#include "tablecontrols.h"

#include "../link/scriptedhub.h"

#include "drivelink.h"
#include "hubrings.h"
#include "mainwindow.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

namespace peertransfer {

// The requests of the poll ring that are no block of a table read.
inline QList<QByteArray> pollRequests(const ScriptedHub &hub)
{
    QList<QByteArray> polls;
    for (const QByteArray &request : hub.requests())
        if ((request.mid(1, 2) == "01" || request.mid(1, 2) == "02") && request.mid(5, 2) != "02")
            polls << request;
    return polls;
}

// The drive answers each poll read the link awaits, until none is awaited or queued.
inline bool pollsAnswered(ScriptedHub &hub, const DriveLink *link)
{
    int pollsAnswered = 0;
    return QTest::qWaitFor([&] {
        const HubRings *rings = LinkProbe::hubRings(link);
        if (!rings)
            return false;
        if (!rings->pollReplyPending() && rings->unsentPolls() == 0)
            return true;
        const QList<QByteArray> polls = pollRequests(hub);
        if (rings->pollReplyPending() && polls.size() > pollsAnswered) {
            pollsAnswered = polls.size();
            hub.send(ScriptedHub::replyFor(polls.last()));
        }
        return false;
    }, 10000);
}

// The read started by the tool bar's "读取": on every link it stands before its first block
// until its timer ticks.
inline bool readStarted(MainWindow *table)
{
    table->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    return LinkProbe::readingTable(table->link());
}

// The read, if it still runs, stopped by its stop button.
inline bool readEnded(MainWindow *table)
{
    const DriveLink *link = table->link();
    if (LinkProbe::readingTable(link)) {
        QPushButton *stop = tableControl<QPushButton>(table, "pushButton_21");
        if (!stop || stop->text() != QStringLiteral("中断读取"))
            return false;
        stop->click();
    }
    return !LinkProbe::readingTable(link);
}

// The read started, its first block sent and held back by the scripted hub. A poll read still
// awaited when the read begins holds the first block back: the drive answers it.
inline bool readBetweenBlocks(ScriptedHub &hub, MainWindow *table)
{
    hub.holdClass = "02";
    hub.held.clear();
    if (!readStarted(table))
        return false;
    const DriveLink *link = table->link();
    int pollsAnswered = 0;
    return QTest::qWaitFor([&] {
        if (!hub.held.isEmpty())
            return true;
        const QList<QByteArray> polls = pollRequests(hub);
        if (LinkProbe::pollReplyPending(link) && polls.size() > pollsAnswered) {
            pollsAnswered = polls.size();
            hub.send(ScriptedHub::replyFor(polls.last()));
        }
        return false;
    }, 10000) && LinkProbe::readingTable(link);
}

// The read held between blocks stopped by its stop button; then the hub answers the block it
// held back, which the stopped read leaves alone.
inline bool readStopped(ScriptedHub &hub, MainWindow *table)
{
    const DriveLink *link = table->link();
    if (!LinkProbe::readingTable(link) || !readEnded(table))
        return false;
    hub.holdClass.clear();
    for (const QByteArray &block : qAsConst(hub.held))
        hub.send(ScriptedHub::replyFor(block));
    hub.held.clear();
    return QTest::qWaitFor([link] { return !LinkProbe::pollReplyPending(link); }, 10000);
}

} // namespace peertransfer
