/*
 * Answers from the system's own view of a device whether it is a pseudo-terminal, whether its
 * settings kept the character size and parity (speed and stop bits are not compared), and whether
 * it has gone.
 */
#include "lineport.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>

namespace lineport {

bool isPseudoTerminal(const QString &path)
{
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int m = major(st.st_rdev);
    // Unix98 pseudo-terminal slaves use majors 136..143, the old BSD ones 3.
    return (m >= 136 && m <= 143) || m == 3;
}

bool framingHeld(const termios &settings, int dataBits, int parity)
{
    tcflag_t size = CS8;
    switch (dataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    default: size = CS8; break;
    }
    // CSIZE masks a field of several bits, so the masked value is compared as a whole.
    if ((settings.c_cflag & CSIZE) != size)
        return false;
    const bool parityOn = (settings.c_cflag & PARENB) != 0;
    const bool odd = (settings.c_cflag & PARODD) != 0;
    switch (parity) {
    case 0: return !parityOn;
    case 2: return parityOn && !odd;
    case 3: return parityOn && odd;
    default: return parityOn; // mark and space: parity is on, its sense is the driver's
    }
}

bool framingHeld(int descriptor, int dataBits, int parity)
{
    termios settings {};
    if (::tcgetattr(descriptor, &settings) != 0)
        return false;
    return framingHeld(settings, dataBits, parity);
}

bool hungUp(int descriptor)
{
    pollfd entry {};
    entry.fd = descriptor;
    entry.events = POLLIN;
    // The zero time-out makes poll() return at once; if the call itself fails, the device counts
    // as still there.
    if (::poll(&entry, 1, 0) < 0)
        return false;
    // poll() reports these three flags whether or not `events` asks for them.
    return (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace lineport
