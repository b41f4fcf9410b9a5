#!/usr/bin/env python3
"""Writes the small .xls fixtures of the library tests, once.

    python3 tests/data/xls/make_fixtures.py [NAME...]   # all of them by default

xlwt_basic.xls comes from xlwt (Debian python3-xlwt); libreoffice_basic.xls
is a LibreOffice conversion (soffice --headless --convert-to xls) of a small
CSV file, libreoffice_book.xls one of a workbook that openpyxl writes
(several sheets, one hidden, values of every kind, a formula, merged cells,
a text long enough to continue the shared-string table, document
properties).  The programs only write the files here; the results are
committed so the tests need none of them.
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def write_xlwt(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Data")
    sheet.write(0, 0, "name")
    sheet.write(0, 1, "value")
    sheet.write(1, 0, "caf\u00e9")
    sheet.write(1, 1, 1.5)
    sheet.write(2, 0, "\u65e5\u672c")
    sheet.write(2, 1, 42)
    sheet.write(3, 0, datetime.date(2024, 2, 29), xlwt.easyxf(num_format_str="YYYY-MM-DD"))
    book.add_sheet("Second").write(0, 0, True)
    book.save(path)


def write_libreoffice(path):
    tmp = tempfile.mkdtemp()
    try:
        csv = os.path.join(tmp, "libreoffice_basic.csv")
        with open(csv, "w", encoding="utf-8") as f:
            f.write("name,value\nalpha,1\nbeta,2.5\n")
        subprocess.run(
            ["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
             "--convert-to", "xls", "--outdir", tmp, csv],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "libreoffice_basic.xls"), path)
    finally:
        shutil.rmtree(tmp)


def write_libreoffice_book(path):
    import openpyxl

    tmp = tempfile.mkdtemp()
    try:
        xlsx = os.path.join(tmp, "libreoffice_book.xlsx")
        book = openpyxl.Workbook()
        numbers = book.active
        numbers.title = "Numbers"
        numbers.append(["int", "float", "negative", "big", "date", "datetime", "time", "bool", "formula"])
        numbers.append([7, 2.25, -3.5, 123456789012, datetime.date(2024, 2, 29),
                        datetime.datetime(2021, 6, 1, 12, 30), datetime.time(18, 15), True, "=A2*2"])
        numbers.append([0, 1e-5, -1, 2 ** 31, datetime.date(1900, 3, 1), datetime.datetime(1999, 12, 31, 23, 59, 59),
                        datetime.time(0, 0, 1), False, '=IF(H3,"yes","no")'])
        numbers["A10"] = "merged"
        numbers.merge_cells("A10:C11")
        hidden = book.create_sheet("Hidden")
        hidden["B2"] = "not shown"
        hidden.sheet_state = "hidden"
        texts = book.create_sheet("Texts")
        texts["A1"] = "\u65e5\u672c\u8a9e \u0394 caf\u00e9"
        texts["A2"] = "long " + "x" * 9000
        for r in range(3, 200):
            texts.cell(r, 1, "text %d" % r)
        book.properties.title = "Fixture"
        book.properties.creator = "tests"
        book.save(xlsx)
        subprocess.run(
            ["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
             "--convert-to", "xls", "--outdir", tmp, xlsx],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "libreoffice_book.xls"), path)
    finally:
        shutil.rmtree(tmp)


WRITERS = {
    "xlwt_basic.xls": write_xlwt,
    "libreoffice_basic.xls": write_libreoffice,
    "libreoffice_book.xls": write_libreoffice_book,
}

if __name__ == "__main__":
    import sys

    for name in sys.argv[1:] or WRITERS:
        WRITERS[name](os.path.join(HERE, name))
