#!/usr/bin/env python3
"""Writes the workbooks that bench/python_read.py reads, with XlsxWriter and
fixed seeds (written once, then reused from the output folder):

  mixed.xlsx    100,000 x 20: whole numbers, floats, shared strings from a
                vocabulary of 2,000, booleans, dates, date-times; 10% empty
  strings.xlsx  20,000 x 50: 90% unique strings, the rest numbers
  small.xlsx    50 x 10 mixed, for start-up cost

    /usr/bin/python3 bench/python_read_data.py OUT_DIR [--scale F]

--scale shrinks the row counts (the smoke run uses a small fraction).
"""
import argparse
import datetime
import os
import random
import sys

import xlsxwriter

SPECS = {
    "mixed": (100_000, 20),
    "strings": (20_000, 50),
    "small": (50, 10),
}


def write_mixed(path, rows, columns, seed=1):
    rnd = random.Random(seed)
    vocabulary = [f"item {i:04d} {rnd.choice(['red', 'green', 'blue'])}" for i in range(2000)]
    wb = xlsxwriter.Workbook(path)
    date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
    stamp_fmt = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    ws = wb.add_worksheet("Data")
    base = datetime.datetime(2000, 1, 1)
    for r in range(rows):
        for c in range(columns):
            if rnd.random() < 0.10:
                continue
            kind = c % 6
            if kind == 0:
                ws.write_number(r, c, rnd.randint(-100_000, 1_000_000))
            elif kind == 1:
                ws.write_number(r, c, rnd.uniform(-1e6, 1e6))
            elif kind == 2:
                ws.write_string(r, c, rnd.choice(vocabulary))
            elif kind == 3:
                ws.write_boolean(r, c, rnd.random() < 0.5)
            elif kind == 4:
                ws.write_datetime(r, c, base + datetime.timedelta(days=rnd.randint(0, 9000)), date_fmt)
            else:
                ws.write_datetime(r, c, base + datetime.timedelta(seconds=rnd.randint(0, 700_000_000)), stamp_fmt)
    wb.close()


def write_strings(path, rows, columns, seed=2):
    rnd = random.Random(seed)
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Texts")
    n = 0
    for r in range(rows):
        for c in range(columns):
            if rnd.random() < 0.10:
                ws.write_number(r, c, rnd.random() * 1000)
            else:
                n += 1
                ws.write_string(r, c, f"text {n} {rnd.getrandbits(40):x}")
    wb.close()


WRITERS = {"mixed": write_mixed, "strings": write_strings, "small": write_mixed}


def ensure(out_dir, scale=1.0):
    """The three workbooks' paths, writing those not yet written."""
    os.makedirs(out_dir, exist_ok=True)
    paths = {}
    for name, (rows, columns) in SPECS.items():
        rows = max(1, int(rows * scale)) if name != "small" else rows
        path = os.path.join(out_dir, f"{name}-{rows}x{columns}.xlsx")
        if not os.path.exists(path):
            print(f"writing {path}", file=sys.stderr)
            WRITERS[name](path + ".tmp", rows, columns)
            os.replace(path + ".tmp", path)
        paths[name] = path
    return paths


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    for name, path in ensure(args.out_dir, args.scale).items():
        print(name, path)
