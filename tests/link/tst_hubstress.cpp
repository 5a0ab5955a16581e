// Thousands of packets pumped to a scripted hub that answers each one, while the GUI thread
// keeps queueing more. Run under ThreadSanitizer by scripts/sanitize.sh.

#include "fakehost.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "tcpclient.h"

#include <QTimer>
#include <QtTest>

class TestHubStress : public QObject
{
    Q_OBJECT

private slots:
    void pumpUnderLoad();
};

// Register (poll) or value (command) of each request, repeats of the same packet folded.
static QList<int> sequence(const QList<QByteArray> &requests, const QByteArray &code)
{
    // `last` changes only for packets of the wanted code, so a resend is folded even when a packet
    // of the other code came between. Two equal packets in a row count once.
    QList<int> out;
    QByteArray last;
    for (const QByteArray &r : requests) {
        if (r.mid(1, 2) != code || r == last)
            continue;
        last = r;
        const QByteArray frame = r.mid(15);
        // The frame starts after 15 characters. A poll has its register in the four hex digits at
        // offset 5. A command has its value at offset 9, behind the register, so 000A there gives
        // 10.
        out << frame.mid(code == "01" ? 5 : 9, 4).toInt(nullptr, 16);
    }
    return out;
}

void TestHubStress::pumpUnderLoad()
{
    const int polls = 3000;
    const int commands = 500;

    ScriptedHub hub;
    hub.autoReply = true;
    hub.sendClaimQueries = false; // no claim: no resend tick, so every repeat is the pump's
    FakeHost host(hub.serverName());
    TcpClient client(&host);
    // Queued, so the write runs in the client's thread from its event loop, not inside the pump's
    // emit.
    connect(&host.pump, &HubPump::sendTcpDataPacket, &client,
            [&](const QString &packet, const QString &station) {
                client.writeHubPacket(hubpacket::readdressHubPacket(packet, station));
            }, Qt::QueuedConnection);
    connect(&host.pump, &HubPump::resendCommandInFlight, &client,
            &TcpClient::resendCommandInFlight, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(hub.connected(), 10000);

    int nextPoll = 0, nextCommand = 0, refused = 0;
    QTimer feeder;
    feeder.setInterval(0);
    connect(&feeder, &QTimer::timeout, [&] {
        for (int i = 0; i < 4 && nextPoll < polls && host.rings.unsentPolls() < 90; ++i) {
            // The number moves on only when the frame was taken. A refused frame is offered again
            // with the same number, so the expected sequence has no gaps.
            const auto r = host.queue(modbus::buildReadFrame("01", quint64(nextPoll), 1), 1,
                                      nextPoll & 0xFF, 1, 1);
            if (r == HubRings::Enqueued::Queued)
                ++nextPoll;
            else
                ++refused;
        }
        // 3000 divides by 6, so this gate stays open once the polls are done and the remaining
        // commands still go in. With a poll count that does not, the feeder could run until the
        // timeout.
        if (nextCommand < commands && (nextPoll % 6) == 0 && host.rings.unsentCommands() < 90) {
            const auto r = host.queue(
                modbus::buildWriteSingleFrame("01", 0x10E5, quint64(nextCommand)), 5, 8, 42, 1);
            if (r == HubRings::Enqueued::Queued)
                ++nextCommand;
        }
        if (nextPoll >= polls && nextCommand >= commands)
            feeder.stop();
    });
    feeder.start();

    QTRY_VERIFY_WITH_TIMEOUT(!feeder.isActive(), 240000);
    // Empty rings are not enough: the last packet sent may still wait for its reply.
    QTRY_VERIFY_WITH_TIMEOUT(host.rings.unsentPolls() == 0 && host.rings.unsentCommands() == 0
                                 && !host.rings.pollReplyPending()
                                 && !host.rings.commandReplyPending(),
                             240000);

    QList<int> expectedPolls, expectedCommands;
    for (int i = 0; i < polls; ++i)
        expectedPolls << i;
    for (int i = 0; i < commands; ++i)
        expectedCommands << i;
    QCOMPARE(sequence(hub.requests(), "01"), expectedPolls);
    const QList<int> got = sequence(hub.requests(), "03");
    // The comparison below reports little of a long list, so the whole sequence is logged first.
    if (got != expectedCommands)
        qInfo() << got;
    QCOMPARE(got, expectedCommands);
    qInfo() << "requests on the wire:" << hub.requests().size() << "refused while full:" << refused;
}

QTEST_MAIN(TestHubStress)
#include "tst_hubstress.moc"
