/*
 * Sends bytes straight to the descriptor of a serial port or local socket and passes the unsent
 * rest to the Qt device. Both entry points try this only while the device has nothing waiting,
 * since new bytes would otherwise overtake the queued ones.
 */
#include "writethrough.h"

#include <QLocalSocket>
#include <QSerialPort>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace writethrough {

namespace {

// Bytes of `bytes` the descriptor took at once; a socket is written without raising SIGPIPE
// when its peer has gone.
qint64 writeNow(qintptr descriptor, bool socket, const QByteArray &bytes)
{
    qint64 done = 0;
    while (descriptor >= 0 && done < bytes.size()) {
        const char *from = bytes.constData() + done;
        const size_t left = size_t(bytes.size() - done);
        const ssize_t n = socket ? ::send(int(descriptor), from, left, MSG_NOSIGNAL)
                                 : ::write(int(descriptor), from, left);
        // Of 10 bytes with 6 taken, the next turn offers 4 from offset 6. A signal only repeats
        // the call; any other failure ends the loop with the count so far.
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return done;
}

} // namespace

void toPort(QSerialPort *port, const QByteArray &bytes)
{
    const qint64 done = port->bytesToWrite() == 0 ? writeNow(port->handle(), false, bytes) : 0;
    if (done < bytes.size()) {
        port->write(bytes.constData() + done, bytes.size() - done);
        port->flush();
    }
}

void toSocket(QLocalSocket *socket, const QByteArray &bytes)
{
    const qint64 done =
        socket->bytesToWrite() == 0 ? writeNow(socket->socketDescriptor(), true, bytes) : 0;
    if (done < bytes.size()) {
        socket->write(bytes.constData() + done, bytes.size() - done);
        socket->flush();
    }
}

} // namespace writethrough
