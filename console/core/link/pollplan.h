#pragma once
// The status poll cycle: which read the poll step and sub-step pick on each link, and where
// a decoded reply moves them. The rows are the edition's data (`LinkProfile`); the poll timer
// and the reply handlers call these with the link's edition profile.

#include <array>

#include "linkprofile.h"

namespace pollplan {

enum class Transport { Hub, Usb, Spi };

struct PollRead
{
    bool valid = false;
    int reg = 0;
    int count = 0;
    int kind = 0;
    // Hub: index into the reply time-out table used as the next poll interval.
    // Direct USB: the bulk write time-out in ms. USB-SPI: the poll interval it sets, 0 none.
    int timing = 0;
};

// The link's rows in the profile.
const linkprofile::PollPlan &plan(const linkprofile::LinkProfile &link, Transport transport);

// The first row of the link's order that the step (`m_timer1SendFlag`) and sub-step
// (`m_startUpdateFlag`) match; invalid when none does.
PollRead pick(const linkprofile::LinkProfile &link, Transport transport, int step, int subStep);

// Moves step and sub-step on after a decoded reply of `kind`; kinds that do not steer the
// cycle on that link leave both alone.
void advance(const linkprofile::LinkProfile &link, Transport transport, int kind, int *step,
             int *subStep);

// Whether a read of that kind is part of the DI/DO assignment block.
bool isAssignmentKind(int kind);
// The sub-step whose read starts the DI/DO assignment block on that link; -1 when none does.
int assignmentSubStep(const linkprofile::LinkProfile &link, Transport transport);
// Whether the read the sub-step picks is part of the DI/DO assignment block.
bool readsAssignments(const linkprofile::LinkProfile &link, Transport transport, int subStep);

// Whether `kind` is one of the status reads of the cycle on that link.
bool isStatusKind(const linkprofile::LinkProfile &link, Transport transport, int kind);

// Reply time-outs by request size (ms) for a baud rate; 9600 also stands for unlisted rates.
std::array<int, 7> replyTimeouts(int baudRate);

} // namespace pollplan
