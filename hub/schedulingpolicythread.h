#pragma once
// The turn scheduler: each start makes at most one round-robin pass over the server's table
// and grants the turn to the next console that holds a drive address.

#include <QThread>

class Server;

class SchedulingPolicyThread : public QThread
{
    Q_OBJECT
public:
    explicit SchedulingPolicyThread(Server *server);

    // One pass on the calling thread, under the server's lock; the grant still reaches the
    // console through the queued signal.
    void pass();

    Server *m_localServer = nullptr;
    // Sends on the line since the last grant; guarded by the server's lock.
    int m_sendCounter = 0;
    // Entry last granted the turn; guarded by the server's lock.
    int m_owner = 0;

signals:
    // (1, entry): the turn goes to that table entry.
    void emitHandleSwitchSchedulingPolicy(int, int);

protected:
    void run() override;
};
