#pragma once
// Writes that go straight to the descriptor. A buffered write of Qt's arms the device's write
// notifier and disarms it on the next pass of the event loop: two wake-ups and two passes for
// every request and every reply. When nothing waits in the device's own buffer the bytes go
// out at once; what the descriptor does not take, or a failure, is left to the device's
// buffered write, which keeps the order and reports errors as before.

#include <QByteArray>

class QLocalSocket;
class QSerialPort;

namespace writethrough {

void toPort(QSerialPort *port, const QByteArray &bytes);
void toSocket(QLocalSocket *socket, const QByteArray &bytes);

} // namespace writethrough
