#!/usr/bin/env python3
"""Compares every cell of xls files as python_lorvane's XLS reader reads them
(through bench's xls_sweep --dump) with what xlrd (Debian python3-xlrd)
reads, and prints the agreement.

    /usr/bin/python3 bench/xls_compare.py SWEEP_BINARY FILE... [--details]

For each file both readers open, sheets are matched by name and cells by
position.  A cell agrees when both hold the same value of the same kind:
numbers compare as floats (our Int and Float against xlrd's number), dates
as serial numbers, texts exactly, booleans and error values by value.  Files
that one reader opens and the other refuses are listed apart.
"""
import collections
import math
import os
import subprocess
import sys

import xlrd

ERRORS = {0x00: "#NULL!", 0x07: "#DIV/0!", 0x0F: "#VALUE!", 0x17: "#REF!", 0x1D: "#NAME?",
          0x24: "#NUM!", 0x2A: "#N/A", 0x2B: "#DATA!"}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def ours(sweep, path):
    """{sheet name: {(row, col): (kind, value)}}, or the error text."""
    done = subprocess.run([sweep, "--dump", path], stdout=subprocess.PIPE, check=True)
    sheets, current = {}, None
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        if line.startswith("error "):
            if current is None:
                return unescape(line[6:])
            continue
        if line.startswith("sheet "):
            name = unescape(line[6:].rsplit(" ", 2)[0])
            current = sheets[name] = {}
            continue
        if line.startswith("merged "):
            continue
        row, col, kind, value = (line.split(" ", 3) + [""])[:4]
        value = unescape(value)
        if kind in "ifd":
            value = float(value)
        elif kind == "b":
            value = value == "1"
        current[(int(row), int(col))] = ({"i": "n", "f": "n"}.get(kind, kind), value)
    return sheets


def theirs(path):
    try:
        with open(os.devnull, "w") as quiet:
            book = xlrd.open_workbook(path, logfile=quiet)
    except Exception as e:  # noqa: BLE001 - any refusal counts
        return "%s: %s" % (type(e).__name__, e)
    sheets = {}
    for sheet in book.sheets():
        cells = {}
        for r in range(sheet.nrows):
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                t = cell.ctype
                if t in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                    continue
                if t == xlrd.XL_CELL_TEXT:
                    cells[(r, c)] = ("s", cell.value)
                elif t == xlrd.XL_CELL_NUMBER:
                    cells[(r, c)] = ("n", float(cell.value))
                elif t == xlrd.XL_CELL_DATE:
                    cells[(r, c)] = ("d", float(cell.value))
                elif t == xlrd.XL_CELL_BOOLEAN:
                    cells[(r, c)] = ("b", bool(cell.value))
                elif t == xlrd.XL_CELL_ERROR:
                    cells[(r, c)] = ("e", ERRORS.get(cell.value, "code %d" % cell.value))
        sheets[sheet.name] = cells
    return sheets


def main(argv):
    details = "--details" in argv
    argv = [a for a in argv if a != "--details"]
    sweep, paths = argv[1], argv[2:]
    totals = collections.Counter()
    kinds = collections.Counter()
    for path in paths:
        a, b = ours(sweep, path), theirs(path)
        if isinstance(a, str) or isinstance(b, str):
            if isinstance(a, str) and isinstance(b, str):
                totals["both refuse"] += 1
            elif isinstance(a, str):
                totals["only xlrd opens"] += 1
                print("only xlrd opens %s: %s" % (path, a))
            else:
                totals["only we open"] += 1
                print("only we open %s: %s" % (path, b))
            continue
        totals["files compared"] += 1
        file_diffs = 0
        for name, theirs_cells in b.items():
            if name not in a:
                totals["sheets only xlrd has"] += 1
                continue
            totals["sheets compared"] += 1
            ours_cells = a[name]
            for pos in set(ours_cells) | set(theirs_cells):
                x, y = ours_cells.get(pos), theirs_cells.get(pos)
                totals["cells compared"] += 1
                if x == y or (x and y and x[0] == y[0] == "n" and math.isnan(x[1]) and math.isnan(y[1])):
                    totals["cells equal"] += 1
                    continue
                file_diffs += 1
                kind = "%s vs %s" % (x[0] if x else "none", y[0] if y else "none")
                kinds[kind] += 1
                if details:
                    print("  %s %s %s: ours %r, xlrd %r" % (path, name, pos, x, y))
        for name in a:
            if name not in b:
                totals["sheets only we have"] += 1
        if file_diffs:
            totals["files with a difference"] += 1
            print("differs %s: %d cells" % (path, file_diffs))
    for key in ["files compared", "both refuse", "only we open", "only xlrd opens", "sheets compared",
                "sheets only we have", "sheets only xlrd has", "cells compared", "cells equal",
                "files with a difference"]:
        print("%s: %d" % (key, totals[key]))
    for kind, n in kinds.most_common():
        print("  differing cells, ours vs xlrd %s: %d" % (kind, n))


if __name__ == "__main__":
    main(sys.argv)
