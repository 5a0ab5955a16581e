#pragma once
// A link to the drive that does not go through the hub (direct USB, the USB-SPI adapter): it
// opens and closes its device and moves one request and its reply at a time. `send` only
// queues the request; the exchange runs from the event loop once the sender has returned, and
// its answer comes on `answered` with the request it answers, so that the part that sent it
// takes it back. The next queued request goes out only once the one before is answered or
// has timed out, so that no reply is taken for another request's. What a reply means is the
// drive link's business, not the transport's.

#include "linktransport.h"

#include <QList>

#include <functional>

class DirectLinkTransport : public LinkTransport
{
public:
    explicit DirectLinkTransport(QObject *parent = nullptr) : LinkTransport(parent) {}
    ~DirectLinkTransport() override = default;

    // Direct USB unless the transport says otherwise.
    LinkPath path() const override { return LinkPath::Usb; }
    // The request out and its reply in, now: the line's own exchange, run for each queued
    // request in turn (and by a transport that wraps this one).
    virtual Reply exchange(const Request &request) = 0;
    // Whether `request` has a form on this line; one without is refused by `send`.
    virtual bool carries(const Request &) const { return true; }
    // Requests sent and not answered yet, the one in its exchange included.
    int unanswered() const { return m_queue.size() + (m_exchanging ? 1 : 0); }
    // `request` went out and nothing trusted came back: it goes again before anything queued
    // after it, counted as one more try.
    void resend(Request request);
    // The queued requests `drop` picks never go out: taken off, in order.
    QList<Request> withdraw(const std::function<bool(const Request &)> &drop);

protected:
    bool post(const Request &request) override;

private:
    // Exchanges the oldest queued request and answers it; the next one follows from the
    // event loop.
    void exchangeNext();
    void scheduleNext();

    QList<Request> m_queue;
    bool m_exchanging = false;
    bool m_scheduled = false;
};
