/*
 * Plays the hub over a local socket: it asks a new connection for its claim until one comes, cuts
 * the incoming bytes into messages, records each one and then reacts to it. Requests pass through
 * handle(), which holds them back, refuses them or answers them by the public switches, read anew
 * for each message. Replies are built by the static functions from the request's own fields, so
 * tests can also build them and pass them to send() by hand. Everything hangs on the event loop
 * and on the current connection in m_socket.
 */
#include "scriptedhub.h"

#include "modbus.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {
// Counts the hubs made in this process; with the process id it keeps server names apart, as in
// `linktest-4711-2` for the second hub of process 4711.
int serial = 0;
}

ScriptedHub::ScriptedHub(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this)), m_query(new QTimer(this))
{
    m_name = QStringLiteral("linktest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    // On Unix a socket file left by a crashed run would make listen() fail.
    QLocalServer::removeServer(m_name);
    // Takes effect only if set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(m_name);
    connect(m_server, &QLocalServer::newConnection, this, &ScriptedHub::onConnection);
    m_query->setInterval(300);
    connect(m_query, &QTimer::timeout, this, [this] {
        // Looked at on each tick, so a test can switch the queries on or off while the timer runs.
        if (sendClaimQueries)
            send("@FCG00");
    });
}

ScriptedHub::~ScriptedHub() = default;

bool ScriptedHub::connected() const
{
    // The pointer stays set after a connection ends, so the state has to be asked too.
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void ScriptedHub::onConnection()
{
    QLocalSocket *connection = m_server->nextPendingConnection();
    ++connections;
    // A connection turned away counts in both counters and leaves m_socket alone.
    if (refuseForRoom) {
        ++turnedAway;
        connection->write("$01");
        // Must come before abort(), which discards whatever is still unwritten.
        connection->flush();
        connection->abort();
        connection->deleteLater();
        return;
    }
    m_socket = connection;
    disconnected = false;
    // Drops half a message left by the previous connection, which would otherwise be glued to the
    // first one of this connection.
    m_buffer.clear();
    connect(m_socket, &QLocalSocket::readyRead, this, &ScriptedHub::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, [this] { disconnected = true; });
    if (sendClaimQueries)
        send("@FCG00");
    m_query->start();
}

void ScriptedHub::endConnection()
{
    m_query->stop();
    if (m_socket)
        m_socket->abort();
}

void ScriptedHub::send(const QByteArray &bytes)
{
    // With no connection yet, the bytes are dropped, not kept for later.
    if (!m_socket)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

bool ScriptedHub::waitForMessageAlone(int ms)
{
    // Bytes alone are not enough: if only part of a line arrives, no message is added and the
    // result is false.
    const int before = messages.size();
    // The wait hands what it read to onReadyRead() through the socket's own signal.
    return m_socket && m_socket->waitForReadyRead(ms) && messages.size() > before;
}

QList<QByteArray> ScriptedHub::requests() const
{
    return controls("#");
}

QList<QByteArray> ScriptedHub::controls(const QByteArray &prefix) const
{
    QList<QByteArray> out;
    for (const QByteArray &m : messages)
        if (m.startsWith(prefix))
            out.append(m);
    return out;
}

void ScriptedHub::onReadyRead()
{
    m_buffer += m_socket->readAll();
    // The console writes control messages without line ends; split them by their lengths.
    while (!m_buffer.isEmpty()) {
        int take = 0;
        if (m_buffer.startsWith('#')) {
            // A request ends at its line feed; until that arrives the part stays buffered for the
            // next readyRead.
            const int lf = m_buffer.indexOf('\n');
            if (lf < 0)
                return;
            take = lf + 1;
        } else if (m_buffer.startsWith("@FCG")) {
            if (m_buffer.size() < 6)
                return;
            // Two digits follow the prefix, and sometimes a further `00`: `@FCG0100` is taken as 8
            // characters, while `@FCG01` followed by a request is taken as 6.
            take = m_buffer.mid(6, 2) == "00" ? 8 : 6;
        } else if (m_buffer.startsWith("@FEPY")) {
            take = 7;
        } else if (m_buffer.startsWith("@FFY")) {
            take = 6;
        } else {
            // Anything unknown is taken as one message with all that is buffered, so the loop
            // always moves on.
            take = m_buffer.size();
        }
        if (take > m_buffer.size())
            return;
        const QByteArray message = m_buffer.left(take);
        m_buffer.remove(0, take);
        // Recorded before it is handled and signalled, so a slot on messageReceived() already
        // finds it in the list.
        messages.append(message);
        handle(message);
        emit messageReceived(message);
    }
}

void ScriptedHub::handle(const QByteArray &message)
{
    if (message.startsWith("@FCG")) {
        // The claim has come, so the repeated query ends, even if the claim is then refused.
        m_query->stop();
        const QByteArray station = message.mid(4, 2);
        send((acceptClaims ? "@FCY" : "@FCN") + station);
    } else if (message.startsWith("@FEPY")) {
        if (echoProbes)
            send("@FEPY" + message.mid(5, 2));
    } else if (message.startsWith('#') && !holdClass.isEmpty() && message.mid(5, 2) == holdClass) {
        // Tested before the automatic replies, so holding works with autoReply off or the drive
        // silent too.
        held.append(message);
    } else if (message.startsWith('#') && autoReply && !silent) {
        // The header is `#` and seven two-character fields, 15 characters; the frame starts at its
        // colon, with the function at 3 and the register at 5.
        const QByteArray frame = message.mid(15);
        const bool write = frame.mid(3, 2) == "06" || frame.mid(3, 2) == "10";
        if (write && refuseWrites > 0 && (refuseAddress.isEmpty() || frame.mid(5, 4).toUpper() == refuseAddress)) {
            --refuseWrites;
            answer(refusalFor(message));
        } else if (!answerAs.isEmpty()) {
            QByteArray reply = replyFor(message, {}, readWord);
            // Changes the station inside the frame only, which makes the old LRC wrong; it is
            // renewed before sending.
            reply.replace(reply.indexOf(':') + 1, 2, answerAs);
            answer(withFreshLrc(reply));
        } else {
            answer(replyFor(message, {}, readWord));
        }
    }
}

void ScriptedHub::answer(const QByteArray &reply)
{
    const QByteArray bytes = answerTwice ? reply + reply : reply;
    // The timer is bound to this object, so a late reply is dropped if the hub is destroyed first.
    if (replyDelayMs > 0)
        QTimer::singleShot(replyDelayMs, this, [this, bytes] { send(bytes); });
    else
        send(bytes);
}

QByteArray ScriptedHub::withFreshLrc(const QByteArray &packet)
{
    const int colon = packet.indexOf(':');
    const int end = packet.indexOf("\r\n", colon);
    if (colon < 0 || end < colon + 3)
        return packet;
    // Leaves out the two LRC digits before the line end; finishAsciiFrame() is given the count of
    // characters after the colon.
    const QByteArray body = packet.mid(colon, end - 2 - colon);
    return packet.left(colon) + modbus::finishAsciiFrame(body, body.size() - 1) + packet.mid(end + 2);
}

QByteArray ScriptedHub::replyFor(const QByteArray &request, const QByteArray &station, const QByteArray &word)
{
    // A replacement station goes into both the routing field and the frame.
    const QByteArray st = station.isEmpty() ? request.mid(3, 2) : station;
    const QByteArray frame = request.mid(15);
    QByteArray reply;
    if (frame.mid(3, 2) == "03") {
        // The byte count is twice the register count: 2 registers give `04` and two words. `word`
        // must be four digits for the two to agree.
        const int count = frame.mid(9, 4).toInt(nullptr, 16);
        reply = ":" + st + "03" + modbus::padHex(QString::number(2 * count, 16), 2).toLatin1()
            + word.repeated(count);
        reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    } else if (frame.mid(3, 2) == "10") {
        // A write of several registers is answered by its register and count.
        reply = ":" + st + "10" + frame.mid(5, 8);
        reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    } else {
        // Echoes the frame without its colon and station (3 characters) and without LRC and line
        // end (4): 10 of a 17-character single write.
        reply = ":" + st + frame.mid(3, frame.size() - 3 - 4);
        reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    }
    // The length field has two hex digits: 15 becomes `0f`, and 256 or more, which needs three,
    // becomes `00`.
    QByteArray length = QByteArray::number(reply.size(), 16);
    if (length.size() == 1)
        length.prepend('0');
    else if (length.size() > 2)
        length = "00";
    return "#" + request.mid(1, 2) + st + request.mid(5, 6) + length + request.mid(13, 2) + reply;
}

QByteArray ScriptedHub::refusalFor(const QByteArray &request)
{
    const QByteArray frame = request.mid(15);
    const int function = frame.mid(3, 2).toInt(nullptr, 16);
    // The top bit marks the exception: function 06 comes back as `86`, and 10 as `90`.
    QByteArray reply = ":" + request.mid(3, 2) + modbus::padHex(QString::number(function | 0x80, 16), 2).toLatin1().toUpper() + "04";
    reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    return "#" + request.mid(1, 2) + request.mid(3, 2) + request.mid(5, 6) + QByteArray::number(reply.size(), 16).rightJustified(2, '0')
        + request.mid(13, 2) + reply;
}
