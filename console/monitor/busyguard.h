#pragma once
// The monitor's busy guards as plain rules: which refusal a state gives and which box tells
// the user. No widgets here; MainWindow1 shows the box and returns the code.

#include <QString>

// 0 free, -1 link broken, -2 whole-table read, -3 download, -4 oscilloscope read.
enum BusyCheckResult {
    BusyFree = 0,
    BusyLinkBroken = -1,
    BusyTableRead = -2,
    BusyDownload = -3,
    BusyOscRead = -4,
};

// What the guards look at, copied from the table window and the monitor.
struct LinkBusyState
{
    int tongXun = 0;          // link-failure counter; 20 or more is a broken link
    int linkMode = 1;         // 1 hub, 2 direct USB, 3 USB-SPI, 5 USB not yet open
    bool readingTable = false;
    bool downloading = false;
    bool readingOscData = false;
    int startupReadState = 0; // 2 while the start-up table read may run
};

struct BusyVerdict
{
    BusyCheckResult result = BusyFree;
    bool showBox = false; // a refusal normally tells the user; one case stays silent
};

struct BusyMessage
{
    QString title;
    QString text;
    bool critical = false; // critical icon, else warning
};

namespace busyguard {

constexpr int BrokenLinkThreshold = 20;

// Link, then (in link modes 1 and 2 only) table read, download, oscilloscope read.
BusyVerdict checkLink(const LinkBusyState &s);
// Table read, download, oscilloscope read, in every link mode.
BusyVerdict checkTransfer(const LinkBusyState &s);
// Table read and download only.
BusyVerdict checkTableTransfer(const LinkBusyState &s);
// As checkTransfer, but a table read during the start-up read is refused without a box.
BusyVerdict checkTableRead(const LinkBusyState &s);

// The box of a refusal; empty texts for 0 or an unknown code.
BusyMessage messageFor(int result);

} // namespace busyguard
