#!/usr/bin/env python3
"""A plain MODBUS master straight on the simulator's line, for the hub benchmark's reference.

Usage: direct_client.py PORT ascii|rtu BAUD STATION REGISTER COUNT EXCHANGES
Prints the exchanges per second, or a line starting with "skip:" when pymodbus is missing.
"""
import sys
import time

try:
    from pymodbus.client import ModbusSerialClient
    from pymodbus.framer.ascii_framer import ModbusAsciiFramer
    from pymodbus.framer.rtu_framer import ModbusRtuFramer
except ImportError as error:  # the benchmark runs without it and says so
    print("skip: pymodbus is not installed (%s)" % error)
    sys.exit(0)


def main():
    port, mode, baud, station, register, count, exchanges = sys.argv[1:8]
    framer = ModbusAsciiFramer if mode == "ascii" else ModbusRtuFramer
    client = ModbusSerialClient(port, framer=framer, baudrate=int(baud), timeout=2)
    if not client.connect():
        print("failed: cannot open %s" % port)
        return 1
    register, count, station = int(register, 16), int(count), int(station, 16)
    # One exchange first: the port's opening is not the line's pace.
    client.read_holding_registers(register, count, slave=station)
    start = time.perf_counter()
    for _ in range(int(exchanges)):
        reply = client.read_holding_registers(register, count, slave=station)
        if reply.isError():
            print("failed: %s" % reply)
            return 1
    elapsed = time.perf_counter() - start
    client.close()
    print("%.3f" % (int(exchanges) / elapsed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
