#pragma once
// A table download as the peers leave it: a workbook chosen in the tool bar's "下载" dialog,
// its calibration value compared with the drive's as the scripted hub answers the reads, and
// its first row written and held back by the hub, so that the download stands between two
// rows, polling held for it. The user's stop ends it, and the hub's late echo of the held row
// clears the link's rings.

#include "linkprobe.h"
#include "peertransfers.h"
#include "tablecontrols.h"

#include "../link/scriptedhub.h"
#include "../monitor/windowtesthelpers.h"
#include "../table/recordingsink.h"

#include "drivelink.h"
#include "edition.h"
#include "mainwindow.h"

#include <QAction>
#include <QPushButton>
#include <QtTest>

namespace peerdownload {

// A workbook of two rows and the calibration value the hub's automatic reads give ("0000").
inline QString writeWorkbook(const QString &folder, const MainWindow *table)
{
    const QString path = folder + QStringLiteral("/peer-download.xlsx");
    QFile::remove(path);
    const QString calibration = Edition::current().link.calibrationReg(table->driveModel());
    const QVector<QStringList> rows = {paramRow(QStringLiteral("1070"), "Uint16", "1", "7"),
                                       paramRow(calibration, "Uint16", "1", "0"),
                                       paramRow(QStringLiteral("1071"), "Uint16", "1", "8")};
    return writeTable(path, rows, {}) ? path : QString();
}

// The download of a workbook written into `folder` started, its first row sent and held back.
inline bool betweenRows(ScriptedHub &hub, MainWindow *table, const QString &folder)
{
    const QString path = writeWorkbook(folder, table);
    if (path.isEmpty())
        return false;
    const bool answering = hub.autoReply;
    hub.holdClass = "04";
    hub.held.clear();
    hub.autoReply = true; // the calibration reads, and any poll read awaited
    const DriveLink *link = table->link();
    bool held = false;
    {
        ModalAnswerer files;
        files.saveAs = path;
        table->toolAction(MainWindow::ToolAction::Transfer)->trigger();
        // A poll read awaited since before the automatic replies holds the calibration reads
        // back: the drive answers it.
        int pollsAnswered = 0;
        held = QTest::qWaitFor([&] {
            if (!hub.held.isEmpty())
                return true;
            const QList<QByteArray> polls = peertransfer::pollRequests(hub);
            if (LinkProbe::pollReplyPending(link) && polls.size() > pollsAnswered) {
                pollsAnswered = polls.size();
                hub.send(ScriptedHub::replyFor(polls.last()));
            }
            return false;
        }, 10000) && files.boxes.isEmpty();
    }
    hub.autoReply = answering;
    return held && LinkProbe::downloading(link);
}

// The download held between rows stopped by its stop button; then the hub echoes the row it
// held back, which the stopped download leaves alone.
inline bool stopped(ScriptedHub &hub, MainWindow *table)
{
    const DriveLink *link = table->link();
    QPushButton *stop = tableControl<QPushButton>(table, "pushButton_21");
    if (!LinkProbe::downloading(link) || !stop || stop->text() != QStringLiteral("中断下载"))
        return false;
    stop->click();
    if (LinkProbe::downloading(link))
        return false;
    hub.holdClass.clear();
    for (const QByteArray &row : qAsConst(hub.held))
        hub.send(ScriptedHub::replyFor(row));
    hub.held.clear();
    const HubRings *rings = LinkProbe::hubRings(link);
    return QTest::qWaitFor([rings] { return !rings->commandReplyPending(); }, 10000);
}

} // namespace peerdownload
