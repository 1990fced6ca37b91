#!/usr/bin/env python3
"""folder_churn.py PID FOLDER COUNT RATE: makes and removes the folder
FOLDER/0busy COUNT times in all, RATE changes a second, and prints what the
process PID did meanwhile: "CPU_SECONDS DURATION_SECONDS READS", READS being
how often a directory listing opened FOLDER (inotify's open events on it)."""
import ctypes
import os
import sys
import time

IN_OPEN = 0x20
IN_NONBLOCK = os.O_NONBLOCK


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the line (after pid and comm: 12 and 13).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    pid, folder, count, rate = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(IN_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_OPEN) < 0:
        sys.exit("no inotify watch on " + folder)
    reads = 0

    def drain():
        nonlocal reads
        while True:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                return
            off = 0
            while off < len(data):
                length = int.from_bytes(data[off + 12:off + 16], "little")
                reads += 1
                off += 16 + length

    busy = os.path.join(folder, "0busy")
    before = cpu_seconds(pid)
    start = time.monotonic()
    for i in range(count):
        if i % 2 == 0:
            os.mkdir(busy)
        else:
            os.rmdir(busy)
        if i % 100 == 0:
            drain()
        # Paced: change i + 1 is due at (i + 1) / rate.
        ahead = start + (i + 1) / rate - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
    if os.path.isdir(busy):
        os.rmdir(busy)
    duration = time.monotonic() - start
    after = cpu_seconds(pid)
    drain()
    print(f"{after - before:.3f} {duration:.3f} {reads}")


main()
