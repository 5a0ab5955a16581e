#pragma once
// The requests a direct far end of drive-sim took, as its "log" command tells them.

#include "simprocess.h"

#include <QtTest>

// Requests the far end `link` ("usb" or "spi") took since the last call, waiting until there
// are at least `n` (twenty seconds at most). `which` "transfers": the USB transfers instead,
// each with the time-out the console allowed.
inline QStringList takeFarEndLog(SimProcess &sim, const QString &link, int n,
                                 const QString &which = QStringLiteral("log"))
{
    const QString command = link + QLatin1Char(' ') + which;
    QStringList log = sim.values(command);
    // Short of `n` after the wait, the caller's own checks tell what is missing.
    const bool enough = QTest::qWaitFor([&] {
        if (log.size() >= n)
            return true;
        log += sim.values(command);
        return log.size() >= n;
    }, 20000);
    Q_UNUSED(enough)
    return log;
}
