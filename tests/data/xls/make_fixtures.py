#!/usr/bin/env python3
"""Writes the small .xls fixtures of the library tests, once.

    python3 tests/data/xls/make_fixtures.py

xlwt_basic.xls comes from xlwt (Debian python3-xlwt); libreoffice_basic.xls
is a LibreOffice conversion (soffice --headless --convert-to xls) of a small
CSV file.  Both programs only write the files here; the results are
committed so the tests need neither.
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


if __name__ == "__main__":
    write_xlwt(os.path.join(HERE, "xlwt_basic.xls"))
    write_libreoffice(os.path.join(HERE, "libreoffice_basic.xls"))
