#!/usr/bin/env python3
"""Writes the xlsx fixtures of the reader tests with other programs' writers:

- xlsxwriter_1900.xlsx, xlsxwriter_1904.xlsx: XlsxWriter, one per date
  system: typed cells (numbers, texts, booleans, dates, date-times, times,
  durations, formula results, an error), merged cells, a table with a totals
  row on a second sheet, core, app and custom document properties.
- openpyxl_book.xlsx: openpyxl, the same kinds of cells, merged cells, a
  table and properties, in the 1904 date system.
- libreoffice_book.xlsx: xlsxwriter_1900.xlsx saved again by LibreOffice.

The tests (tests/unit/xlsx_written_files_test.cpp) check every cell against the
values written here.

    /usr/bin/python3 scripts/make_xlsx_sheet_fixtures.py
"""
import datetime
import pathlib
import shutil
import subprocess
import tempfile

import openpyxl
import xlsxwriter
from openpyxl.worksheet.table import Table

HERE = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "xlsx"

HEADERS = ["Int", "Float", "Text", "Bool", "Date", "DateTime", "Time", "Duration"]
ROWS = [
    (1, 1.5, "alpha", True, datetime.date(2024, 1, 15), datetime.datetime(2024, 1, 15, 12, 30, 0),
     datetime.time(6, 0, 0), datetime.timedelta(hours=36)),
    (-42, 0.1, "beta & <gamma>", False, datetime.date(1904, 3, 1), datetime.datetime(1999, 12, 31, 23, 59, 59),
     datetime.time(23, 59, 59), datetime.timedelta(minutes=90)),
    (1000000, -2.5e-05, "\u65e5\u672c\u8a9e \u00e9", True, datetime.date(2000, 2, 29),
     datetime.datetime(2024, 2, 29, 0, 0, 0), datetime.time(0, 0, 1), datetime.timedelta(days=400, seconds=30)),
]
FORMATS = ["0", "0.00", None, None, "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", "hh:mm:ss", "[h]:mm:ss"]
PROPERTIES = {
    "title": "Fixture workbook",
    "subject": "Reader tests",
    "author": "Ann Example",
    "manager": "Meg Manager",
    "company": "Example & Co",
    "category": "Tests",
    "keywords": "xlsx, fixture",
    "comments": "Written by a script",
}
CREATED = datetime.datetime(2024, 1, 2, 3, 4, 5)


def write_xlsxwriter(path, date_1904):
    wb = xlsxwriter.Workbook(str(path), {"date_1904": date_1904})
    props = dict(PROPERTIES)
    props["created"] = CREATED
    wb.set_properties(props)
    wb.set_custom_property("Region", "North")
    wb.set_custom_property("Count", 42)
    wb.set_custom_property("Checked", True)

    formats = [wb.add_format({"num_format": f}) if f else None for f in FORMATS]
    ws = wb.add_worksheet("Data")
    ws.write_row(0, 0, HEADERS)
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row):
            if isinstance(value, (datetime.date, datetime.time, datetime.timedelta)):
                ws.write_datetime(r, c, value, formats[c])
            else:
                ws.write(r, c, value, formats[c])
    ws.write_formula("A6", "=A2+A3", None, -41)
    ws.write_formula("B6", '="x"&"y"', None, "xy")
    ws.write_formula("C6", "=1/0", None, "#DIV/0!")
    ws.write_formula("D6", "=TRUE()", None, True)
    ws.merge_range("A8:C9", "merged", None)
    ws.merge_range("E8:F8", 7, None)

    tab = wb.add_worksheet("Tables")
    tab.add_table("B2:D5", {
        "name": "Sales",
        "total_row": True,
        "columns": [
            {"header": "Item", "total_string": "Total"},
            {"header": "Units", "total_function": "sum"},
            {"header": "Price"},
        ],
        "data": [["Widgets", 12, 3.5], ["Gadgets", 7, 12.25]],
    })
    wb.close()


def write_openpyxl(path):
    wb = openpyxl.Workbook()
    wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Data"
    ws.append(HEADERS)
    for row in ROWS:
        ws.append(list(row))
    for r in range(2, 2 + len(ROWS)):
        for c, f in enumerate(FORMATS, start=1):
            if f:
                ws.cell(row=r, column=c).number_format = f
    ws["A8"] = "merged"
    ws.merge_cells("A8:C9")
    tab = wb.create_sheet("Tables")
    tab["B2"], tab["C2"], tab["D2"] = "Item", "Units", "Price"
    tab.append([])
    tab["B3"], tab["C3"], tab["D3"] = "Widgets", 12, 3.5
    tab["B4"], tab["C4"], tab["D4"] = "Gadgets", 7, 12.25
    tab.add_table(Table(displayName="Sales", ref="B2:D4"))
    wb.properties.title = PROPERTIES["title"]
    wb.properties.creator = PROPERTIES["author"]
    wb.properties.created = CREATED
    wb.properties.keywords = PROPERTIES["keywords"]
    wb.save(str(path))


def write_libreoffice(source, path):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile",
                        "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", tmp, str(source)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(pathlib.Path(tmp) / source.name, path)


def main():
    write_xlsxwriter(HERE / "xlsxwriter_1900.xlsx", False)
    write_xlsxwriter(HERE / "xlsxwriter_1904.xlsx", True)
    write_openpyxl(HERE / "openpyxl_book.xlsx")
    with tempfile.TemporaryDirectory() as tmp:
        src = pathlib.Path(tmp) / "libreoffice_book.xlsx"
        shutil.copy(HERE / "xlsxwriter_1900.xlsx", src)
        write_libreoffice(src, HERE / "libreoffice_book.xlsx")


if __name__ == "__main__":
    main()
