#pragma once
// The console's two packet rings (polls and table reads; commands and writes) with the
// flags the request pump and the hub client share. Every access takes the one mutex, so the
// GUI thread and the pump thread see a consistent state.

#include "hubpacket.h"

#include <functional>
#include <mutex>
#include <QVector>

struct HubRing
{
    QVector<HubPacketRecord> records;
    int readIndex = 0;  // next record to send
    int sentIndex = 0;  // record last sent: what a resend repeats
    int writeIndex = 0; // next free slot
    int unsent = 0;     // records queued and not yet sent
    bool replyPending = false;
    bool anySent = false;
    quint64 sendSerial = 0; // counts sends, so a late resend request can tell stale from current
};

class HubRings
{
public:
    static constexpr int SaveResendThreshold = 80;
    static constexpr int NormalResendThreshold = 5;

    enum class Enqueued { Queued, NotConnected, RingFull, NoRing };

    struct PumpStep
    {
        enum Action { Nothing, Send, ResendCommand } action = Nothing;
        HubPacketRecord record;
        quint64 serial = 0; // ResendCommand: the send the resend is meant for
    };

    // `ringSize` slots per ring: the edition's `LinkTraits::hubRingSize`.
    explicit HubRings(int ringSize);

    int ringSize() const { return m_ringSize; }
    // The slot of the packet in flight is never reused, so one slot less holds unsent ones.
    int maxUnsent() const { return m_ringSize - 1; }

    // Empties both rings and clears every flag; the threshold goes back to 5.
    void reset();

    // GUI thread: queue a built packet of `transferClass`.
    Enqueued enqueue(int transferClass, const HubPacketRecord &record);

    // Pump thread: one pass. Commands go first and alone; a poll only while no poll reply is
    // pending. With a command reply pending the pass asks for a resend of that command,
    // except while the EEPROM save is awaited.
    PumpStep pumpPass(bool hubLinkMode);

    // Whether the command send `serial` is still the one waiting for its reply.
    bool isCommandInFlight(quint64 serial) const;

    // The record a resend repeats: the command in flight, else the last poll sent.
    bool resendRecord(HubPacketRecord *record) const;

    // The record whose reply the command ring (or the poll ring) awaits; false when that
    // ring awaits none, so that a reply then answers nothing.
    bool awaitedRecord(bool command, HubPacketRecord *record) const;

    // A reply was parsed: code "01"/"02" frees the poll ring, "03" both.
    void replyParsed(bool commandCode);

    // GUI thread: the console gave up on the commands and writes that `givenUp` names. Those
    // unsent are dropped, the others keep their order; the one in flight, when named, is never
    // resent: its record goes to `inFlight` (true returned), since the drive may have taken it.
    bool withdrawCommands(const std::function<bool(const HubPacketRecord &)> &givenUp,
                          HubPacketRecord *inFlight);

    bool isConnectCalvenor() const;
    void setConnectCalvenor(bool connected);
    int resendThreshold() const;
    void setResendThreshold(int ticks);
    bool pollReplyPending() const;
    bool commandReplyPending() const;
    int unsentPolls() const;
    int unsentCommands() const;

    // A pass now would send nothing and repeat nothing, in a state that only an enqueue or a
    // parsed reply (each asking for a pass of its own) ends.
    bool passWouldIdle() const;

    // Pump requests made while a pass runs are not lost: the pump loops while one is open.
    void requestPump();
    bool takePumpRequest();
    bool pumpRequested() const;

private:
    bool takeNext(HubRing &ring, HubPacketRecord *record) const;

    const int m_ringSize;
    mutable std::mutex m_mutex;
    HubRing m_pollQueue;
    HubRing m_commandQueue;
    bool m_isConnectCalvenor = false;
    int m_resendThreshold = NormalResendThreshold;
    bool m_pumpRequested = false;
};
