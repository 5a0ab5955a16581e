// The drive-address scan: every address from "01" to "FA" probed in turn, the answering
// ones listed in the result window.
#include "tcpserver.h"

#include "lineport.h"

#include <QSerialPort>
#include <QTimer>

namespace {
// Walks m_scanIndex through the address list, probing the current address and moving on when it
// answers or its tries run out. startAddressScan() resets the counters and sets m_addressing,
// which makes handReply() pass replies to handleScanReply(). sendAddressProbe() ends the scan past
// the last address or when the port is lost.
constexpr int kAddressCount = 250;
constexpr int kTriesPerAddress = 3;
} // namespace

void TcpServer::logLine(const QString &text)
{
    emit logged(text);
}

void TcpServer::startAddressScan()
{
    m_addressing = true;
    m_scanIndex = 0;
    m_scanTries = 0;
    m_scanFound = 0;
    m_replyTimer->setInterval(linetiming::scanInterval(m_serialPort->baudRate()));
    if (!m_replyTimer->isActive())
        m_replyTimer->start();
}

void TcpServer::stopAddressScan()
{
    m_addressing = false;
    m_replyTimer->stop();
    // The busy watchdog counts afresh from here.
    m_idleTicks = 0;
    m_localServer->lineFreedUntold();
}

bool TcpServer::linePortUsable() const
{
    return m_serialPort->isOpen() && m_serialPort->error() != QSerialPort::ResourceError
           && !lineport::hungUp(int(m_serialPort->handle()));
}

void TcpServer::finishAddressScan(const QString &outcome)
{
    stopAddressScan();
    emit scanEnded(outcome);
}

void TcpServer::sendAddressProbe()
{
    // Counted before sending: from a count of 0, the first two calls probe the same address, and
    // the third moves on and probes the next one in that same call.
    if (++m_scanTries >= kTriesPerAddress) {
        ++m_scanIndex;
        m_scanTries = 0;
    }
    emit scanProgress(m_scanIndex);
    if (m_scanIndex >= kAddressCount) {
        // An empty outcome means that at least one drive answered.
        finishAddressScan(m_scanFound == 0 ? QStringLiteral("没有驱动器应答") : QString());
        return;
    }
    m_replyBuffer.clear();
    writeProbe(m_addressTexts.value(m_scanIndex));
    if (!linePortUsable()) {
        finishAddressScan(QStringLiteral("串口") + m_serialPort->portName()
                          + QStringLiteral("已断开，寻址停止"));
        return;
    }
    if (m_modbus_mode == 0)
        logLine(QStringLiteral("send data  ") + QString::fromLatin1(m_probeFrame));
}

void TcpServer::handleScanReply(const QByteArray &reply)
{
    const QString text = m_modbus_mode == 0 ? QString::fromLatin1(reply)
                                            : QString::fromLatin1(reply.toHex(' ').toUpper());
    logLine(QStringLiteral("76 readData()  equal ") + text);
    const QString address = m_addressTexts.value(m_scanIndex);
    // ASCII compares the two characters after the leading one, RTU the first byte as a number, so
    // "1F" matches 31.
    const bool equal = m_scanIndex < kAddressCount
                       && (m_modbus_mode == 0
                               ? reply.mid(1, 2) == address.toLatin1()
                               : int(quint8(reply.at(0))) == address.toInt(nullptr, 16));
    if (!equal) {
        logLine(QStringLiteral("78 "));
        return;
    }
    ++m_scanFound;
    emit scanFound(address);
    // Moving on at once keeps a repeated reply from being counted twice: it is compared with the
    // next address.
    ++m_scanIndex;
    m_scanTries = 0;
    logLine(QStringLiteral("77 readData()  equal ") + text);
}
