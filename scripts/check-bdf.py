#!/usr/bin/python3
"""Reads an exported BDF+ file with MNE (an independent reader, Debian's python3-mne) and
compares it with the raw files it was made from.

    scripts/check-bdf.py FILE.bdf RAW.csv...

The raw files may be given in any order: they are taken in the order the gestures were
first recorded (by the time of each file's first row, files without rows last by name), as
the export lays them out; the gesture's name is the part of the file name after "raw_". Prints, per channel, the
largest difference from the raw values next to the channel's resolution (physical range /
(2^24 - 1)), then the annotations next to the gestures' places. Exits with 1 when a value
is further off than its resolution or an annotation differs.
"""
import csv
import os
import subprocess
import sys

try:
    import mne
except ImportError:
    # The checker's own reader, installed as the other scripts install their tools.
    subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "install-deps.sh"),
                    "python3-mne"], check=True)
    import mne
import numpy as np

# BDF labels hold 16 characters: the longer column names are shortened (bdf_export.h).
SHORT_PREFIXES = {"ANGULAR_VELOCITY_": "ANG_VELOCITY_", "LINEAR_ACCELERATION_": "LIN_ACCEL_"}


def bdf_label(column):
    for long_prefix, short_prefix in SHORT_PREFIXES.items():
        if column.startswith(long_prefix):
            return short_prefix + column[len(long_prefix):]
    return column


def read_raw(path):
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle))
    # Save Session's raw file: a header of column names, one row per sample (an index
    # column first when the header has one more name than a row has values).
    header, body = rows[0], rows[1:]
    table = np.array([[float(v) for v in row] for row in body], dtype=float)
    if table.shape[1] == len(header) + 1:
        table = table[:, 1:]
    elif header and header[0] == "":
        header, table = header[1:], table[:, 1:]
    return header, table


def recorded_order(paths):
    def first_time(path):
        header, table = read_raw(path)
        if len(table) == 0:
            return (1, 0.0, os.path.basename(path))
        return (0, table[0, header.index("t")], "")
    return sorted(paths, key=first_time)


def gesture_name(path):
    name = os.path.basename(path)
    return name[name.index("raw_") + 4:-len(".csv")]


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    raw = mne.io.read_raw_bdf(argv[1], preload=True, verbose="error")
    extras = raw._raw_extras[0]
    physical_range = np.asarray(extras["physical_max"]) - np.asarray(extras["physical_min"]) \
        if "physical_min" in extras else None
    data = raw.get_data()
    # MNE scales volts by its unit; the values come back in the file's units.
    units = np.asarray(extras["units"], dtype=float)
    data = data / units[:, None]

    paths = recorded_order(argv[2:])
    tables = [read_raw(path) for path in paths]
    header = tables[0][0]
    signal_columns = [c for c in header if c != "t"]
    values = np.vstack([table for _, table in tables])
    onsets = np.cumsum([0] + [len(table) for _, table in tables])[:-1]
    rate = raw.info["sfreq"]
    print(f"{argv[1]}: {len(raw.ch_names)} channels at {rate:g} Hz, {data.shape[1]} samples "
          f"({values.shape[0]} from {len(tables)} raw files), start {raw.info['meas_date']}")

    failed = False
    cal = np.asarray(extras["cal"], dtype=float) if "cal" in extras else None
    print(f"{'channel':<22} {'label':<16} {'max error':>12} {'resolution':>12}")
    for column in signal_columns:
        label = bdf_label(column)
        if label not in raw.ch_names:
            print(f"{column:<22} missing")
            failed = True
            continue
        k = raw.ch_names.index(label)
        expected = values[:, header.index(column)]
        error = np.max(np.abs(data[k, :len(expected)] - expected))
        # One digital step: MNE's calibration of the channel, in the file's units.
        resolution = cal[k] / units[k] if cal is not None else float("nan")
        bad = error > resolution * 1.0001
        failed |= bad
        print(f"{column:<22} {label:<16} {error:12.4g} {resolution:12.4g}{'  TOO FAR' if bad else ''}")

    print("annotations (onset s, duration s, name) vs the raw files:")
    annotations = list(raw.annotations)
    for i, path in enumerate(paths):
        name = gesture_name(path)
        onset, duration = onsets[i] / rate, len(tables[i][1]) / rate
        found = annotations[i] if i < len(annotations) else None
        same = found is not None and found["description"] == name and \
            abs(found["onset"] - onset) < 0.5 / rate and abs(found["duration"] - duration) < 0.5 / rate
        failed |= not same
        got = f"{found['onset']:.6g} {found['duration']:.6g} {found['description']!r}" if found else "none"
        print(f"  file: {got:<40} raw: {onset:.6g} {duration:.6g} {name!r}{'' if same else '  DIFFERS'}")
    if len(annotations) != len(argv) - 2:
        print(f"  {len(annotations)} annotations for {len(argv) - 2} raw files")
        failed = True
    print("FAILED" if failed else "OK: every value within its resolution, every annotation in place")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
