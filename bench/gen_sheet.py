#!/usr/bin/env python3
"""Writes the sheet the xlsx benchmark reads: ROWS x 20 cells of mixed
types (whole numbers, floats, shared strings, inline strings, booleans,
dates), 30% of them left empty, all from a fixed seed.

XlsxWriter writes every string to the shared-strings table; a second pass
over the package turns the cells of the inline-string columns into inline
strings ("inlineStr" with an "is" child), so both string paths are read.

    /usr/bin/python3 bench/gen_sheet.py OUT.xlsx [ROWS]
"""
import datetime
import random
import re
import sys
import zipfile

import xlsxwriter

from make_sheet import column as column_letters

COLUMNS = 20
# Column kinds, in order; the pattern repeats across the 20 columns.
KINDS = ["int", "float", "shared", "inline", "bool", "date"]
EMPTY_SHARE = 0.30
SHEET_PART = "xl/worksheets/sheet1.xml"


def column_kind(col):
    return KINDS[col % len(KINDS)]


def write_book(path, rows):
    rnd = random.Random(20240101)
    words = ["word%05d" % i for i in range(20000)]
    wb = xlsxwriter.Workbook(path)
    date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
    ws = wb.add_worksheet("Data")
    base = datetime.date(2000, 1, 1)
    for r in range(rows):
        for c in range(COLUMNS):
            if rnd.random() < EMPTY_SHARE:
                continue
            kind = column_kind(c)
            if kind == "int":
                ws.write_number(r, c, rnd.randint(-100000, 1000000))
            elif kind == "float":
                ws.write_number(r, c, rnd.uniform(-1e6, 1e6))
            elif kind in ("shared", "inline"):
                ws.write_string(r, c, rnd.choice(words))
            elif kind == "bool":
                ws.write_boolean(r, c, rnd.random() < 0.5)
            else:
                ws.write_datetime(r, c, base + datetime.timedelta(days=rnd.randint(0, 9000)), date_fmt)
    wb.close()


def inline_strings(path):
    """Rewrites the inline-string columns' shared-string cells."""
    with zipfile.ZipFile(path) as zin:
        parts = {i.filename: zin.read(i.filename) for i in zin.infolist()}
    strings = re.findall(rb"<si><t[^>]*>([^<]*)</t></si>", parts["xl/sharedStrings.xml"])
    letters = {column_letters(c).encode() for c in range(COLUMNS) if column_kind(c) == "inline"}
    cell = re.compile(rb'<c r="([A-Z]+)(\d+)"( s="\d+")? t="s"><v>(\d+)</v></c>')

    def repl(m):
        if m.group(1) not in letters:
            return m.group(0)
        return (b'<c r="' + m.group(1) + m.group(2) + b'"' + (m.group(3) or b"") +
                b' t="inlineStr"><is><t>' + strings[int(m.group(4))] + b"</t></is></c>")

    parts[SHEET_PART] = cell.sub(repl, parts[SHEET_PART])
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as zout:
        for name, data in parts.items():
            zout.writestr(name, data)


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    write_book(out, rows)
    inline_strings(out)


if __name__ == "__main__":
    main()
