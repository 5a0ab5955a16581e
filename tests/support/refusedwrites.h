#pragma once
// A drive that refuses a write the console sent through a scripted hub, one answer at a time:
// short of the refusal limit each refusal must bring the same packet back on the wire at once.

#include "../link/scriptedhub.h"

#include <QByteArray>
#include <QtTest>

#include <functional>

// The hub's latest command packet is answered `times` times in a row with `refusal`'s answer
// to it (the drive's exception reply, a wrong echo). Each answer must be followed by the packet
// going out again, with nothing else in between, except the last when `givenUp`: then the
// function returns at once, so the caller sees what the console does with the last refusal.
// Resends of the hub client must be held, so that every packet is one the console chose.
inline void refuseLatestCommand(ScriptedHub &hub, int times, bool givenUp,
                                const std::function<QByteArray(const QByteArray &)> &refusal)
{
    const QList<QByteArray> sent = hub.controls("#03");
    QVERIFY(!sent.isEmpty());
    const QByteArray request = sent.last();
    for (int n = 1; n <= times; ++n) {
        const int before = hub.controls("#03").size();
        hub.send(refusal(request));
        if (n == times && givenUp)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(hub.controls("#03").size() > before, 10000);
        QCOMPARE(hub.controls("#03").mid(before), QList<QByteArray>{request});
    }
}
