#pragma once
// The drive link's direct links, direct USB and the USB-SPI adapter: it makes and owns their
// transports, opens the one chosen (the supervision loop alternates between them while
// neither answers), sends the poll reads and the other parts' requests, which the transport
// exchanges one at a time after the send returned, hands each reply to the link's dispatch
// when it comes and then tells the senders the answer (`answered`, with the request, whose
// timer names its sender). The status reads only these links make are stored here too.
// The link keeps the poll and supervision timers, the failure count and the dispatch, which
// this part reaches through its host (directlinkshost.h); it tells its replies by signals.

#include <QByteArray>
#include <QObject>

#include <functional>

#include "directlink.h"
#include "linkpath.h"
#include "linkreply.h"

class DirectLinksHost;

class DirectLinks : public QObject
{
    Q_OBJECT

public:
    // `host` outlives this part.
    DirectLinks(DirectLinksHost &host, QObject *parent);

    // Makes both transports, closed; nothing when they are made already.
    void createDirectLinks();
    bool openUsbDevice();
    void closeUsbDevice();
    bool openUsbSpiDevice();
    // The USB transport is made (with the link's timers); and its device is open.
    bool usbLinkMade() const { return m_usbLink != nullptr; }
    bool usbOpen() const;
    // The device in use is held: the USB-SPI adapter once chosen, the USB device while open.
    bool deviceHeld() const;
    // The supervision loop's try: opens the device whose turn it is.
    void reconnectDirectLink();

    // The poll timer's tick on each link: counts a failure until a reply clears it. True
    // while its read is on the line: the link's pollReadAnswered follows its answer.
    bool pollStepUsb();
    bool handleTimer1Fun_usb_spi();
    // One request on the link in use (USB or USB-SPI), queued: its reply is decoded as
    // `request.what` says once it comes, then `answered` tells its sender. False when the
    // request has no form on that link.
    bool send(const LinkTransport::Request &request);
    // The link gave up the writes `givenUp` picks: queued, they never go out; the frames of
    // those that went out unanswered (their fate unknown) are returned.
    QList<QByteArray> withdrawWrites(const std::function<bool(const QByteArray &frame)> &givenUp);


    // Status reads of the direct links only (the later DO functions on USB and USB-SPI, the
    // rest USB-SPI).
    void handleDoAssignmentReply(const LinkReply &reply);
    void handleIoOutputReplySpi(const QByteArray &reply);
    void handleAnalogInputReplySpi(const QByteArray &reply);
    void storeDiAssignmentsDi4ToDi7(const LinkReply &reply);
    void storeDiDoAssignmentsDi8ToDo1(const LinkReply &reply);

signals:
    // A reply dispatched, with the request it answers; a refusal comes as its MODBUS ASCII
    // text.
    void replyDispatched(QByteArray reply, QByteArray request);
    // Every reply taken, after its dispatch, as the text it stands for (empty for a refusal
    // on USB-SPI): the transfers follow their requests by it.
    void replyTaken(int kind, QByteArray reply);
    // The drive confirmed the request sent (by modbus::confirmsRequest, judged once when its
    // reply came), after the reply's dispatch and before replyDispatched.
    void requestConfirmed(QByteArray request);
    // Every request's answer after its dispatch: `decoded` when the dispatch decoded the
    // reply (a USB-SPI refusal is taken undecoded), `confirmed` the verdict on it. The sender
    // named by the request's timer takes it; a request that never went out (the device
    // closed first) is told with outcome NoFrame, undispatched.
    void answered(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool decoded,
                  bool confirmed);

private:
    friend class LinkProbe;

    // Opens `transport` and polls through it as link `path`; otherwise the supervision loop
    // runs and tries the other direct link next.
    bool openDirectLink(DirectLinkTransport *transport, LinkPath path);
    // True when the read went out.
    bool sendUsbPollRead();
    bool sendSpiPollRead();
    // Sends on `link` (made), with what that device's exchange needs of the link.
    bool sendOn(LinkTransport *link, LinkTransport::Request request);
    // A transport's answer, decoded at once as its request says.
    void takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply);
    // Each true when it decoded the reply.
    bool dispatchUsbReply(const LinkTransport::Reply &reply, const LinkRequest &request);
    bool dispatchSpiReply(const LinkTransport::Reply &reply, const LinkRequest &request);
    // Where `request` stands among the unanswered; -1 when it is not there.
    int indexOfUnanswered(const LinkTransport::Request &request) const;
    // Stores `count` registers from `first` unchanged, then moves the poll on after `kind`.
    void storeReadBlock(const LinkReply &reply, int first, int count, int kind);

    // The poll reads carry the poll timer's number, which no other sender uses.
    static constexpr int kPollTimer = 1;

    DirectLinksHost &m_host;
    // A poll read is on the line, not answered yet: the poll waits for it.
    bool m_pollReadOut = false;

    // The transports, children of this part; null until the link's timers are made.
    DirectLinkTransport *m_usbLink = nullptr;
    DirectLinkTransport *m_spiLink = nullptr;
    // The device the supervision loop opens next: 0 USB, 1 USB-SPI.
    int m_reconnectTarget = 0;
    // The MODBUS ASCII request in flight, which a refusal answers, and the verdict on its reply.
    QByteArray m_directSentFrame;
    LinkReply::Verdict m_verdict = LinkReply::Verdict::NoRequest;
    // The request whose echo is judged on the awaited list: the ledger confirms it there.
    bool m_echoAwaited = false;
    // A request awaiting its echo that went out and got none, not sent again (yet).
    QList<LinkTransport::Request> m_unanswered;
};
