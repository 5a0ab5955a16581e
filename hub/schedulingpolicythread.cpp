/*
 * Copies the server's turn state into an input, lets turnpass::run decide, and writes the result
 * back under one hold of the server's mutex, so the table cannot change in between. Owner and send
 * counter persist here from pass to pass.
 */
#include "schedulingpolicythread.h"

#include "server.h"
#include "turnpass.h"

SchedulingPolicyThread::SchedulingPolicyThread(Server *server)
    : QThread(nullptr), m_localServer(server)
{
    m_sendCounter = turnpass::kCounterAtStart;
    m_owner = 0;
}

void SchedulingPolicyThread::run()
{
    pass();
}

void SchedulingPolicyThread::pass()
{
    Server *s = m_localServer;
    int granted = -1;
    bool passMade = false;
    {
        QMutexLocker lock(&s->m_mutex);
        turnpass::Input in;
        in.owner = m_owner;
        in.sendCounter = m_sendCounter;
        in.forcePass = s->m_forcePass;
        in.tableReadHold = s->m_tableReadHold;
        in.eligible.resize(s->m_clientCount);
        for (int i = 0; i < s->m_clientCount; ++i) {
            const ClientSlot &slot = s->m__TcpClientSocketMap[i];
            // Valid entries "01", "00", "0A" give true, false, true.
            in.eligible[i] = slot.isValid && slot.address != QLatin1String("00");
        }
        const turnpass::Result r = turnpass::run(in);
        if (!r.passMade)
            return;
        passMade = true;
        // A turn handed on in the usual rotation is told once the line is free; a forced one
        // (no reply, a holder gone or idle) at once.
        s->m_grantWaitsForLine = !in.forcePass;
        // Reached only when a pass was made: after the early return above, a forced pass stays
        // requested for the next start.
        s->m_forcePass = false;
        s->m_unansweredSends = 0;
        m_owner = r.owner;
        m_sendCounter = r.sendCounter;
        // With a negative grantTo, owner and counter still advance, but the turn records stay as
        // they were and no signal goes out.
        if (r.grantTo >= 0) {
            granted = r.grantTo;
            for (auto it = s->m_turns.begin(); it != s->m_turns.end(); ++it)
                it->hasTurn = false;
            TurnRecord &turn = s->m_turns[granted];
            turn.noReplyCount = TurnRecord::kNotAnswered;
            turn.hasTurn = true;
            turn.address = s->m__TcpClientSocketMap[granted].address;
            turn.lastHeardMs = s->clockMs(); // a fresh holder is not idle
        }
    }
    // Emitted after the lock's scope, so a directly connected slot does not run under this pass's
    // lock.
    if (passMade && granted >= 0)
        emit emitHandleSwitchSchedulingPolicy(1, granted);
}
