#!/usr/bin/env python3
"""Checks saved raw recordings against the frames the armband simulator sent.

    scripts/check-recorded-frames.py FRAME_LOG RAW_CSV...

FRAME_LOG is the simulator's --frame-log file (one line per frame sent: its gesture
pattern and its 208 bytes in hexadecimal); the RAW_CSV files are a session's
<stamp>raw_<gesture>.csv files in the order they were recorded, each recorded in one
start of transmission of a simulator run with `--schedule start` (each start sends
another gesture pattern). Every 20 rows of a file are turned back into the frame they
were decoded from (FSR volts to bytes, IMU values to single-precision floats), and the
file's frames must be the frames of its start, in order, from the first: none corrupt,
none missing, none twice. Frames sent after the last one recorded were still on their
way when the recording's time ended (the end of transmission drops them); they are
counted apart. Exits 1 when any file fails.
"""
import csv
import math
import struct
import sys

FRAME_SIZE = 208
ROWS_PER_FRAME = 20
FSR_COUNT = 8
IMU_COUNT = 12


def fsr_byte(volts):
    byte = round(volts * 255 / 3.3)
    if not 0 <= byte <= 255 or byte * 3.3 / 255 != volts:
        raise ValueError(f"{volts} is not the volts of an FSR byte")
    return byte


def imu_bytes(value):
    packed = struct.pack("<f", value)
    back = struct.unpack("<f", packed)[0]
    if not (back == value or (math.isnan(back) and math.isnan(value))):
        raise ValueError(f"{value} is not a single-precision float")
    return packed


def recorded_frames(path):
    with open(path, newline="") as file:
        rows = list(csv.reader(file))[1:]
    if len(rows) % ROWS_PER_FRAME:
        raise ValueError(f"{path}: {len(rows)} rows are not whole frames")
    frames = []
    for first in range(0, len(rows), ROWS_PER_FRAME):
        block = [[float(v) for v in row] for row in rows[first:first + ROWS_PER_FRAME]]
        fsr = bytes(fsr_byte(v) for row in block for v in row[:FSR_COUNT])
        imu = b"".join(imu_bytes(v) for v in block[0][FSR_COUNT:FSR_COUNT + IMU_COUNT])
        frames.append(fsr + imu)
    return frames


def sent_runs(log_path):
    """The frames sent, split where the gesture pattern changes: one run per start."""
    runs, gesture = [], None
    with open(log_path) as log:
        for line in log:
            pattern, hex_bytes = line.split()
            if pattern != gesture:
                runs.append([])
                gesture = pattern
            runs[-1].append(bytes.fromhex(hex_bytes))
    return runs


def main(arguments):
    if len(arguments) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    runs = sent_runs(arguments[0])
    files = arguments[1:]
    if len(runs) < len(files):
        print(f"{len(files)} files but only {len(runs)} starts in the frame log", file=sys.stderr)
        return 1
    failed = False
    for path, sent in zip(files, runs):
        got = recorded_frames(path)
        in_order = sum(1 for a, b in zip(got, sent) if a == b)
        corrupt = sum(1 for frame in got if frame not in set(sent))
        whole = in_order == len(got) and len(got) <= len(sent)
        failed |= not whole
        print(f"{path}: {len(sent)} frames sent, {len(got)} recorded, {in_order} in order, "
              f"{corrupt} corrupt, {len(got) - in_order} out of place, "
              f"{max(len(sent) - len(got), 0)} sent after the last recorded (in flight at "
              f"the end) -> {'OK' if whole else 'FAILED'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
