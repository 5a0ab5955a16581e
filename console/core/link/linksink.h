#pragma once
// What the drive link shows in the table window: the link label, notices, boxes, the
// read-only view, and the few facts of the window a transfer depends on (the transfer bar
// follows the table transfer's signals). The table window implements it; tests put a
// recorder here.

#include "tablemessagesink.h"

#include <QString>

class QWidget;

class LinkSink : public TableMessageSink
{
public:
    // A question with "是" and "否"; true for "是".
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
    // The workbook a download is to send; empty when the user chose none.
    virtual QString chooseDownloadFile() = 0;
    // The window busy guards and boxes stand over.
    virtual QWidget *askingWindow() = 0;
    // The shell's busy guard: 0 when the link is free.
    virtual int checkLinkBusy() = 0;

    // The stop button's text: it names the transfer the button ends.
    virtual QString transferStopText() const = 0;

    // The link label: "通讯正常" or "通讯超时", in `style`.
    virtual void showLinkState(bool normal, const QString &style) = 0;
    // The table window's notice panel, placed as MonitorLink::showNotice places the monitor's.
    virtual void showNotice(const QString &text, int leftOfCentre, int below) = 0;
    // Station shown normal (2) or as in conflict (3).
    virtual void checkAddressConflict(int source) = 0;

    // The drive model the table is for, and the workbook its initialisation downloads.
    virtual QString driveModel() const = 0;
    virtual QString initTablePath() const = 0;

    // The description column is shown: transfers are refused.
    virtual bool descriptionShown() const = 0;
    // Refuses with a warning while the description column is shown; true when it refused.
    virtual bool refuseWhileDescriptionShown() = 0;
    // True while a polled value must leave the register's value cell alone (an open editor).
    virtual bool holdsEditedCell(const QString &address) const = 0;
    // A value read or polled, for the read-only view.
    virtual void setReadOnlyValue(const QString &address, const QString &value) = 0;
};
