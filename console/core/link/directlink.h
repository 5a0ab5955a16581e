#pragma once
// A link to the drive that does not go through the hub (direct USB, the USB-SPI adapter): it
// opens and closes its device and moves one request and its reply at a time, inside the
// caller's timer slot. What a reply means is the drive link's business, not the transport's.

#include <QByteArray>
#include <QObject>

class DirectLinkTransport : public QObject
{
public:
    struct Request
    {
        QByteArray frame; // MODBUS ASCII, as on the hub link
        int endpoint = 1; // USB: the endpoint written to (2 is answered on 0x82)
        int writeTimeoutMs = 0; // USB
        bool awaitSave = false; // USB: the EEPROM save's reply, which takes seconds
        bool acceptUnmatched = false; // USB-SPI: a marked reply is taken unchecked
    };
    struct Reply
    {
        enum class Outcome {
            Replied, // an answer came: `reply` (empty when it answers no request sent)
            NoFrame, // USB-SPI: the request has no frame on this link; nothing went out
            Silent, // nothing came back
            Lost, // USB: silent once too often since the last trusted reply
            Gone, // USB: the device went away
            Failed, // USB: the read failed otherwise
            Settling, // USB: a reply right after a save, not trusted yet
        };
        Outcome outcome = Outcome::Silent;
        // USB: the bytes read; USB-SPI: the reply as the MODBUS ASCII text it stands for.
        QByteArray reply;
        // USB-SPI: the drive's refusal as its MODBUS ASCII exception, when `reply` is empty.
        QByteArray refusal;
        // USB: the exchange moved the settling count (a silent read or a dropped reply).
        bool settleMoved = false;
    };

    explicit DirectLinkTransport(QObject *parent = nullptr) : QObject(parent) {}
    ~DirectLinkTransport() override = default;

    // Opens the device (a device still held is let go first); false when none answers.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The poll interval right after opening.
    virtual int openPollIntervalMs() const = 0;
    virtual Reply exchange(const Request &request) = 0;
};
