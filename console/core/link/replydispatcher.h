#pragma once
// The reply dispatcher turns each reply from the drive into what it changes in the table, the
// windows and the link's other parts.
//
// A drive's reply, from the link it came by to what it changes. The hub client and the direct
// links hand each reply over as a LinkReply value (kind, step, word count, frame); the
// dispatcher acts on its kind: a status read goes to the edition's status decoders, whose
// typed effects are applied here to the table cell, the read-only view, the monitor and the
// wizard; a pending command's reply, judged already where it came in, has its follow-ups run;
// write replies go to the command queue, the table transfer or the scope writer with their
// verdict. Then the poll cycle moves on.
// It reaches the link only through its host (replydispatcherhost.h). The signals the windows
// connect to stay on the link: the dispatcher emits its own, which the link passes on.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include "linkprofile.h"
#include "linkreply.h"
#include "monitorupdate.h"
#include "requestkind.h"

namespace statusdecode {
struct StatusEffect;
}
namespace pollplan {
enum class Transport;
}

class Edition;
class ParameterTable;
class ReplyDispatcherHost;

class ReplyDispatcher : public QObject
{
    Q_OBJECT

public:
    // `host`, `table` and `edition` outlive the dispatcher.
    ReplyDispatcher(ReplyDispatcherHost &host, ParameterTable &table, const Edition &edition,
                    QObject *parent = nullptr);

    // A hub reply, as its message carried it; `tableRead` for the table read's class.
    void dispatchHubReply(const LinkReply &reply, bool tableRead);
    // Acts on the reply's kind for a reply of `link`; false when the kind ends the dispatch
    // without the closing steps.
    bool dispatchReplyKind(requestkind::ReplyLink link, const LinkReply &reply);

    // A status read, decoded by the edition's status decoders: its word count checked, its
    // effects applied, the poll moved on.
    void decodeStatusBlock(const linkprofile::StatusRead &read, const LinkReply &reply);
    // The windows are told of a configuration the drive confirmed.
    void tellConfigDone(monitorupdate::ConfigDone done);
    // The reply's word count against the words its read asked for (always true on USB-SPI).
    bool passesWordCount(const LinkReply &reply) const;
    // Moves the poll step and sub-step on after a decoded reply of `kind`.
    void advancePoll(int kind);
    // The DI/DO assignment block is read with the next poll cycle; false when this link's
    // poll has no read of it.
    bool readDiDoAssignments();

    // Register access by role. A register the loaded table lacks is skipped with a debug
    // line; no row is touched.
    QString roleAddress(linkprofile::Reg role) const;
    QString roleValue(linkprofile::Reg role) const;
    bool storeValue(const QString &address, const QString &text);
    // Into the table unless the user is editing that cell, and into the read-only view.
    void storeShown(const QString &address, const QString &text);
    // The row's own conversion of a register text: what its table cell holds for it. The
    // register text itself when the table has no such row.
    QString rowConversion(const QString &address, const QString &hex) const;

    // The monitor in line with the table: the work mode and set values, a row's value, a
    // register's value text.
    void showWorkMode();
    void syncMonitorFromTable(int row, int column, QString categoryKey);
    void syncMonitorFromValue(const QString &address, const QString &text);
    // The work mode the monitor shows, by the table's mode names; -1 when none is shown.
    int currentWorkModeIndex() const;
    // The block read passes the throttle and motor offset on to the monitor only while these
    // are set.
    void setFollowThrottle(bool follow) { m_followThrottle = follow; }
    void setFollowMotorOffset(bool follow) { m_followMotorOffset = follow; }
    const QMap<int, QString> &workModeNames() const { return m_workModeNameMap; }

signals:
    // What the link tells the windows, emitted by the link as its own signals of the same
    // meaning: a link flag (emitFlag1), the monitor's updates (emitSignals), every hub reply
    // after the dispatch's closing steps, and the end of the DI/DO assignment read.
    void linkFlag(int flag);
    void monitorUpdates(monitorupdate::Actions updates);
    void hubReplyDispatched(QByteArray reply, bool tableRead);
    void diDoAssignmentsRead();

private:
    friend class LinkProbe;

    void runPendingCommand(requestkind::ReplyLink link, const linkprofile::PendingCommand &command,
                           const LinkReply &answer);
    // What the edition keeps of a confirmed command: a set value's entered text, the command
    // word the drive now holds.
    void storeCommandEcho(const linkprofile::PendingCommand &command, const QByteArray &reply);
    void showEepromSavedNotice(requestkind::ReplyLink link);
    void applyStatusEffects(const QVector<statusdecode::StatusEffect> &effects);
    void addEditableFlag(const QString &address);
    // The poll cycle of the link path in use.
    pollplan::Transport pollTransport() const;

    // A confirmed set value: the dial's entered text goes to the table.
    void storeSetpointEntry(linkprofile::Reg role, int dialKind);
    // 1 enable on, 2 enable off.
    void applyEnableEcho(int which);

    ReplyDispatcherHost &m_host;
    ParameterTable &m_table;
    const Edition &m_edition;
    bool m_followThrottle = true;
    bool m_followMotorOffset = true;
    // Work-mode names by mode number, as the table's registers give them.
    QMap<int, QString> m_workModeNameMap;
    // A DI/DO read asked for and not finished yet.
    bool m_diDoReadWanted = false;
};
