// Opening the RS-485 port in the current MODBUS mode.
#include "tcpserver.h"

#include "lineport.h"
#include "serialsettings.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

// Opens the serial port with the framing that the current MODBUS mode calls for, whether for the
// normal start, the port search or a mode change. All three take their settings from
// m_lineSettings, go through configureAndOpen() and announce the result with portStatus. Only the
// normal start counts its success in m_openCount and logs m_openFailure. m_modbus_mode must be set
// before any of them runs, as the framing is chosen from it.
bool TcpServer::configureAndOpen(const QString &portName, const SerialSettings &settings)
{
    if (m_serialPort->isOpen())
        m_serialPort->close();
    m_serialPort->setPortName(portName);

    // Mode 1 passes over the configured data bits and parity and takes 8 data bits with odd
    // parity; speed, stop bits and flow control still come from the settings.
    const auto dataBits = m_modbus_mode == 1 ? QSerialPort::Data8
                                             : QSerialPort::DataBits(settings.dataBits);
    const auto parity = m_modbus_mode == 1 ? QSerialPort::OddParity
                                           : QSerialPort::Parity(settings.parity);
    // Every setting is given before the port opens, so that the open applies them all and
    // fails when the port refuses one.
    m_serialPort->setBaudRate(settings.baudRate);
    m_serialPort->setDataBits(dataBits);
    m_serialPort->setParity(parity);
    m_serialPort->setStopBits(QSerialPort::StopBits(settings.stopBits));
    m_serialPort->setFlowControl(QSerialPort::FlowControl(settings.flowControl));
    m_serialPort->setReadBufferSize(4096);
    bool opened = m_serialPort->open(QIODevice::ReadWrite);
    // A successful open is not enough: if the port did not keep the framing, it is closed again,
    // so that the pseudo-terminal retry below starts from a closed port.
    if (opened && !lineport::framingHeld(int(m_serialPort->handle()), dataBits, parity)) {
        opened = false;
        m_serialPort->close();
    }
    if (opened)
        return true;
    if (!lineport::isPseudoTerminal(portName)) {
        m_openFailure = QStringLiteral("does not open with %1 data bits, parity %2: %3")
                            .arg(int(dataBits))
                            .arg(int(parity))
                            .arg(m_serialPort->errorString());
        return false;
    }
    // A pseudo-terminal has no framing to set and refuses 7 data bits with parity; it is let
    // through with the framing it takes.
    m_serialPort->setDataBits(QSerialPort::Data8);
    m_serialPort->setParity(QSerialPort::NoParity);
    if (!m_serialPort->open(QIODevice::ReadWrite)) {
        m_openFailure = m_serialPort->errorString();
        return false;
    }
    m_serialPort->clearError();
    return true;
}

void TcpServer::openSerialPort()
{
    // Once an open here has been counted, further calls leave the port as it is.
    if (m_openCount > 0)
        return;
    if (m_serialPort->isOpen())
        m_serialPort->close();
    const SerialSettings settings = m_lineSettings;
    if (settings.portName.isEmpty())
        return;
    setReplyTimeouts(settings.baudRate);
    if (configureAndOpen(settings.portName, settings)) {
        ++m_openCount;
        emit portStatus(true, settings.portName);
    } else {
        emit portStatus(false, settings.portName);
        qWarning().noquote() << "openSerialPort:" << settings.portName << m_openFailure;
        emit portOpenFailed(settings.portName);
    }
}

bool TcpServer::openSearchPort(const QString &portName)
{
    // Only the port name differs from the normal open: m_lineSettings keeps its own, and
    // applyModbusMode() opens that one.
    const SerialSettings settings = m_lineSettings;
    m_searchTimer->setInterval(portSearchInterval(settings.baudRate));
    const bool opened = configureAndOpen(portName, settings);
    emit portStatus(opened, portName);
    return opened;
}

void TcpServer::applyModbusMode()
{
    const SerialSettings settings = m_lineSettings;
    m_searchTimer->setInterval(portSearchInterval(settings.baudRate));
    const bool opened = configureAndOpen(settings.portName, settings);
    emit portStatus(opened, settings.portName);
}
