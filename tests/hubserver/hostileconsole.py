#!/usr/bin/env python3
"""Local clients that misuse the hub's console socket, each bounded in bytes and time.

    hostileconsole.py SOCKET flood BYTES       send BYTES of tiny messages, then a probe;
                                               exit 0 when its echo comes back
    hostileconsole.py SOCKET noread BYTES      send probes (each answered) and never read;
                                               exit 0 when the hub ends the connection
    hostileconsole.py SOCKET churn COUNT       COUNT short connections, each waiting for
                                               the echo of one probe; exit 0 when all got it
    hostileconsole.py SOCKET reconnect COUNT   COUNT connections that read and never write,
                                               each opened again as soon as the hub ends it;
                                               until killed or the time limit (exit 0)
    hostileconsole.py SOCKET claims COUNT FIRST HOW
                                               COUNT connections, each claiming one station
                                               from FIRST (hex) on; HOW: "release" gives each
                                               claim back, "keep" holds it in silence, "talk"
                                               holds it and probes every half second; prints
                                               "claimed" once all are taken, then holds them
                                               until killed or the time limit (exit 0)

Exit 1 when the hub did not behave, 2 when the time limit passed first.
"""
import selectors
import socket
import sys
import time

TIME_LIMIT = 90.0  # seconds for the whole run, whatever the mode


def connect(path, deadline):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(max(0.1, deadline - time.monotonic()))
    s.connect(path)
    return s


def wait_for(s, text, deadline):
    got = b""
    while text not in got:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        s.settimeout(left)
        try:
            chunk = s.recv(65536)
        except socket.timeout:
            return False
        if not chunk:
            return False
        got += chunk
    return True


def send_blocks(s, block, size, deadline):
    """Sends `block` until `size` bytes went out; False when the time limit came first."""
    sent = 0
    while sent < size:
        if time.monotonic() > deadline:
            return False
        s.settimeout(max(0.1, deadline - time.monotonic()))
        s.sendall(block)
        sent += len(block)
    return True


def flood(path, size, deadline):
    s = connect(path, deadline)
    # An "@" message the hub does not know: it costs the hub a parse and no answer.
    if not send_blocks(s, b"@Z" * 32768, size, deadline):
        return 2
    s.sendall(b"@FEPY77")
    return 0 if wait_for(s, b"@FEPY77", deadline) else 2


def noread(path, size, deadline):
    s = connect(path, deadline)
    try:
        if not send_blocks(s, b"@FEPY01" * 4096, size, deadline):
            return 2
    except (BrokenPipeError, ConnectionResetError):
        return 0
    except socket.timeout:
        return 2
    # Everything went out: the hub kept reading and answering a client that never reads.
    return 1


def churn(path, count, deadline):
    for i in range(count):
        if time.monotonic() > deadline:
            return 2
        s = connect(path, deadline)
        tail = b"%02d" % (i % 100)
        s.sendall(b"@FEPY" + tail)
        ok = wait_for(s, b"@FEPY" + tail, deadline)
        s.close()
        if not ok:
            return 1
    return 0


def reconnect(path, count, deadline):
    sel = selectors.DefaultSelector()
    closed = count  # connections to open (again)

    def open_one():
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.connect(path)
        except OSError:  # the hub's backlog is full: again on the next pass
            s.close()
            return False
        sel.register(s, selectors.EVENT_READ)
        return True

    while time.monotonic() < deadline:
        while closed and open_one():
            closed -= 1
        for key, _ in sel.select(timeout=0.005 if closed else 0.5):
            s = key.fileobj
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                sel.unregister(s)
                s.close()
                closed += 1
    return 0


def claims(path, count, deadline, first, how):
    held = []
    for i in range(count):
        station = b"%02X" % (first + i)
        s = connect(path, deadline)
        s.sendall(b"@FCG" + station + b"00")
        if not wait_for(s, b"@FCY" + station, deadline):
            return 1
        if how == "release":
            s.sendall(b"@FFY" + station)
        s.setblocking(False)
        held.append(s)
    print("claimed", flush=True)
    next_probe = time.monotonic()
    while time.monotonic() < deadline:
        talk = how == "talk" and time.monotonic() >= next_probe
        if talk:
            next_probe += 0.5
        for s in held:
            try:
                if talk:
                    s.sendall(b"@FEPY01")
                while s.recv(65536):
                    pass
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                pass
        time.sleep(0.05)
    return 0


def main():
    path, mode, amount = sys.argv[1], sys.argv[2], int(sys.argv[3])
    deadline = time.monotonic() + TIME_LIMIT
    if mode == "claims":
        sys.exit(claims(path, amount, deadline, int(sys.argv[4], 16), sys.argv[5]))
    modes = {"flood": flood, "noread": noread, "churn": churn, "reconnect": reconnect}
    sys.exit(modes[mode](path, amount, deadline))


if __name__ == "__main__":
    main()
