/*
 * Searches the profile's rows for one link, both to choose the next status read and to move the
 * poll position once its reply is decoded. The pick goes by step or sub-step and yields a request
 * kind; the move afterwards finds a row again by that kind and writes the caller's two counters.
 * No position is kept here between calls, so the caller owns both counters and passes them in each
 * time.
 */
#include "pollplan.h"

#include "requestkind.h"

namespace pollplan {

using linkprofile::LinkProfile;
using linkprofile::PollPlan;
using linkprofile::PollRow;

namespace {

// With duplicate kinds the first row wins, so advance follows that row's successors whichever row
// picked the read. The pointer refers to the profile's own row.
const PollRow *rowOfKind(const PollPlan &rows, int kind)
{
    for (const PollRow &row : rows)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

} // namespace

const PollPlan &plan(const LinkProfile &link, Transport transport)
{
    switch (transport) {
    case Transport::Usb:
        return link.usbPoll;
    case Transport::Spi:
        return link.spiPoll;
    case Transport::Hub:
        break;
    }
    return link.hubPoll;
}

PollRead pick(const LinkProfile &link, Transport transport, int step, int subStep)
{
    // A row tests just one of the two counters, so a sub-step row matches at any step; where
    // several rows match, their order decides.
    for (const PollRow &row : plan(link, transport))
        if ((row.test == linkprofile::PollTest::Step ? step : subStep) == row.value)
            return PollRead{true, link.address(row.first), row.count, row.kind, row.interval};
    return PollRead{};
}

bool isAssignmentKind(int kind)
{
    return kind == requestkind::DiDoConfig || kind == requestkind::DiDoAssignA
        || kind == requestkind::DiDoAssignB || kind == requestkind::DoConfig;
}

int assignmentSubStep(const LinkProfile &link, Transport transport)
{
    const PollRow *row = rowOfKind(plan(link, transport), requestkind::DiDoConfig);
    // A row tested on the step gives -1 too, since its value is no sub-step.
    return row && row->test == linkprofile::PollTest::SubStep ? row->value : -1;
}

bool readsAssignments(const LinkProfile &link, Transport transport, int subStep)
{
    // The first sub-step match settles the answer, even if a later row has the same value.
    for (const PollRow &row : plan(link, transport))
        if (row.test == linkprofile::PollTest::SubStep && row.value == subStep)
            return isAssignmentKind(row.kind);
    return false;
}

bool isStatusKind(const LinkProfile &link, Transport transport, int kind)
{
    return rowOfKind(plan(link, transport), kind) != nullptr;
}

void advance(const LinkProfile &link, Transport transport, int kind, int *step, int *subStep)
{
    const PollRow *row = rowOfKind(plan(link, transport), kind);
    if (!row)
        return;
    if (row->nextStep != linkprofile::kStepUnchanged)
        *step = row->nextStep;
    if (row->nextSubStep != linkprofile::kSubStepUnchanged)
        *subStep = row->nextSubStep;
}

std::array<int, 7> replyTimeouts(int baudRate)
{
    switch (baudRate) {
    case 4800: return {70, 90, 110, 130, 150, 170, 280};
    case 19200: return {26, 45, 55, 70, 90, 100, 200};
    case 38400:
    case 57600: return {25, 40, 45, 55, 60, 80, 160};
    case 115200: return {10, 28, 33, 40, 50, 60, 100};
    default: return {55, 65, 80, 90, 110, 125, 230};
    }
}

} // namespace pollplan
