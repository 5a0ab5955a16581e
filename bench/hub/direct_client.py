#!/usr/bin/env python3
"""A plain MODBUS master straight on the simulator's line, for the hub benchmark's reference.

Usage: direct_client.py PORT ascii|rtu BAUD STATION REGISTER COUNT
Prints "ready" once the port is open and one exchange has gone, then reads a number of
exchanges a line from stdin, runs them and prints their exchanges per second (or a line
starting with "failed:"), until stdin ends. Prints a line starting with "skip:" instead of
"ready" when pymodbus is missing. Kept running between rounds, so that the benchmark can put
its rounds side by side with the hub's without a Python start-up in each.
"""
import sys
import time

try:
    from pymodbus.client import ModbusSerialClient
    from pymodbus.framer.ascii_framer import ModbusAsciiFramer
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
except ImportError as error:  # the benchmark runs without it and says so
    print("skip: pymodbus is not installed (%s)" % error, flush=True)
    sys.exit(0)


def main():
    port, mode, baud, station, register, count = sys.argv[1:7]
    framer = ModbusAsciiFramer if mode == "ascii" else ModbusRtuFramer
    client = ModbusSerialClient(port, framer=framer, baudrate=int(baud), timeout=2)
    if not client.connect():
        print("failed: cannot open %s" % port, flush=True)
        return 1
    register, count, station = int(register, 16), int(count), int(station, 16)
    # One exchange first: the port's opening is not the line's pace.
    client.read_holding_registers(register, count, slave=station)
    print("ready", flush=True)
    for line in sys.stdin:
        exchanges = int(line)
        # The hub left the line just now: what it may have left unread is not ours.
        client.read_holding_registers(register, count, slave=station)
        start = time.perf_counter()
        failed = None
        for _ in range(exchanges):
            reply = client.read_holding_registers(register, count, slave=station)
            if reply.isError():
                failed = reply
                break
        elapsed = time.perf_counter() - start
        if failed is not None:
            print("failed: %s" % failed, flush=True)
        else:
            print("%.3f" % (exchanges / elapsed), flush=True)
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
