#!/usr/bin/env python3
"""Compares the form of two sets of session files saved from the same simulator schedule,
e.g. by the Windows and the Linux program (scripts/run-windows-session.sh):

    scripts/compare-session-files.py DIR_A DIR_B

The time stamps in the names and the wall-clock column `t` differ between any two runs;
everything else about the files must match: the same files, the same header lines, the
same line ends, every number written in the same way (shortest round trip, the same forms
for integers, decimals, exponents and non-numbers), the same columns on every line. The
armband's values themselves are compared row by row where both runs recorded the same
frames. Prints a report; exits 1 when a difference in form is found.
"""
import re
import sys
from pathlib import Path

STAMP = re.compile(r"\d{4}_\d{2}_\d{2}_\d{4}_")


def kind_of(path):
    """The file's name without its time stamp: raw_<gesture>.csv, svm_input.csv, ..."""
    return STAMP.sub("", path.name)


def number_form(field):
    """How a field is written, without its value."""
    if re.fullmatch(r"-?\d+", field):
        return "integer"
    if re.fullmatch(r"-?\d+\.\d+", field):
        return "decimal"
    if re.fullmatch(r"-?\d+(\.\d+)?e[+-]\d+", field):
        return "exponent"
    if field in ("nan", "inf", "-inf"):
        return field
    return "text"


def shortest(field):
    """Whether a decimal field is the shortest text that reads back as its value."""
    try:
        value = float(field)
    except ValueError:
        return True
    digits = re.sub(r"e.*", "", field).lstrip("-").replace(".", "").lstrip("0")
    # Python's repr is the shortest round trip; compare the significant digits.
    reference = re.sub(r"e.*", "", repr(value)).lstrip("-").replace(".", "").lstrip("0")
    return digits.rstrip("0") == reference.rstrip("0")


def describe(path):
    data = path.read_bytes()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    text = [line.decode("utf-8") for line in lines]
    forms = {}
    widths = set()
    not_shortest = 0
    for line in text[1:]:
        fields = line.split(",")
        widths.add(len(fields))
        for field in fields:
            form = number_form(field)
            forms[form] = forms.get(form, 0) + 1
            if form in ("decimal", "exponent") and not shortest(field):
                not_shortest += 1
    return {
        "crlf": data.count(b"\r\n"),
        "ends_with_newline": data.endswith(b"\n"),
        "header": text[0] if text else "",
        "rows": len(text) - 1,
        "widths": widths,
        "forms": set(forms),
        "not_shortest": not_shortest,
        "lines": text,
    }


def same_values(a, b):
    """Leading data rows equal in every column but the time `t`."""
    header = a["header"].split(",")
    skip = {header.index("t")} if "t" in header else set()
    same = 0
    for line_a, line_b in zip(a["lines"][1:], b["lines"][1:]):
        fields_a = [f for i, f in enumerate(line_a.split(",")) if i not in skip]
        fields_b = [f for i, f in enumerate(line_b.split(",")) if i not in skip]
        if fields_a != fields_b:
            break
        same += 1
    return same


def gestures_in_class_order(directory):
    """The gestures of the model report, class 1 first: the order they were recorded in."""
    for path in directory.glob("*model_report.csv"):
        gestures = []
        for row in path.read_text(encoding="utf-8").split("\n")[1:]:
            if not row or row.startswith("true/"):
                break  # the confusion matrix follows
            gestures.append(row.split(",")[0])
        return gestures
    return []


def session_files(directory):
    """Kind -> file. The two programs may list the pictures in another order and so record
    other gestures under the same clicks: gestures are named by class number instead."""
    files = {}
    classes = {name: i + 1 for i, name in enumerate(gestures_in_class_order(directory))}
    for path in directory.iterdir():
        if path.suffix not in (".csv", ".sav"):
            continue
        kind = kind_of(path)
        match = re.fullmatch(r"(raw|rms)_(.*)\.csv", kind)
        if match and match.group(2) in classes:
            kind = f"{match.group(1)}_class{classes[match.group(2)]}.csv"
        files[kind] = path
    return files


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    a_dir, b_dir = Path(sys.argv[1]), Path(sys.argv[2])
    a_files = session_files(a_dir)
    b_files = session_files(b_dir)
    problems = []
    if set(a_files) != set(b_files):
        problems.append(f"different files: {sorted(set(a_files) ^ set(b_files))}")
    print(f"{'file':28} {'rows A':>7} {'rows B':>7}  line ends  header  forms  same rows")
    for kind in sorted(set(a_files) & set(b_files)):
        a, b = describe(a_files[kind]), describe(b_files[kind])
        checks = {
            "line ends": a["crlf"] == 0 and b["crlf"] == 0 and a["ends_with_newline"]
            and b["ends_with_newline"],
            "header": a["header"] == b["header"],
            "forms": a["widths"] == b["widths"] and a["not_shortest"] == 0
            and b["not_shortest"] == 0
            and (a["forms"] <= b["forms"] | {"exponent"} or kind.endswith(".sav")),
        }
        for name, ok in checks.items():
            if not ok:
                problems.append(f"{kind}: {name} differ")
        same = same_values(a, b) if kind.endswith(".csv") else "-"
        marks = ["\\n" if checks["line ends"] else "DIFFER"] + [
            "same" if checks[name] else "DIFFER" for name in ("header", "forms")
        ]
        print(f"{kind:28} {a['rows']:>7} {b['rows']:>7}  {marks[0]:9}  {marks[1]:6}  "
              f"{marks[2]:5}  {same}")
    if problems:
        print("Differences in form:")
        for problem in problems:
            print("  " + problem)
        return 1
    print("Same form: the same files, headers, line ends (\\n) and number formatting.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
