#!/usr/bin/env python3
"""Writes the xlsx fixtures of tests/data/xlsx/ with other programs.

Each file comes from a different writer, so the reader is tested against
their habits rather than only against packages of our own making:

- xlsxwriter.xlsx: XlsxWriter, 1904 date system, a hidden sheet, a chart
  sheet, rich and plain shared strings, a date format, a defined name.
- openpyxl.xlsx: openpyxl, a very hidden and a hidden sheet, a chart sheet,
  fonts, fills and borders with theme, indexed and tinted colours.
- libreoffice.xlsx: LibreOffice's own export of a workbook with a hidden
  sheet and a date.

encrypted_agile.xlsx is not written here: the LibreOffice installed here
stores xlsx files unencrypted even when given a password, so it is a copy
of a corpus file (ExcelDataReader's agile_DES_MD5_CBC_pwd_password.xlsx).

    /usr/bin/python3 scripts/make_xlsx_fixtures.py

Needs python3-xlsxwriter, python3-openpyxl and LibreOffice (soffice).
LibreOffice stamps the time into its files, so its outputs differ between
runs; the tests only check what does not change.
"""
import datetime
import pathlib
import shutil
import subprocess
import tempfile

import openpyxl
import xlsxwriter
from openpyxl.chart import BarChart, Reference
from openpyxl.styles import Border, Color, Font, PatternFill, Side

out_dir = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "xlsx"
out_dir.mkdir(parents=True, exist_ok=True)


def write_xlsxwriter(path):
    wb = xlsxwriter.Workbook(str(path), {"date_1904": True})
    data = wb.add_worksheet("Data")
    bold = wb.add_format({"bold": True, "font_color": "#FF0000"})
    date = wb.add_format({"num_format": "yyyy-mm-dd"})
    data.write_string(0, 0, "Name")
    data.write_rich_string(0, 1, "Rich ", bold, "text")
    data.write_string(1, 0, "alpha")
    data.write_number(1, 1, 42.5)
    data.write_datetime(2, 1, datetime.datetime(2024, 2, 29), date)
    wb.define_name("Total", "=Data!$B$2")
    hidden = wb.add_worksheet("Hidden")
    hidden.write_string(0, 0, "not shown")
    hidden.hide()
    chart = wb.add_chart({"type": "column"})
    chart.add_series({"values": "=Data!$B$2:$B$3"})
    chartsheet = wb.add_chartsheet("Chart")
    chartsheet.set_chart(chart)
    wb.close()


def write_openpyxl(path):
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = "First"
    first["A1"] = "Header"
    first["A1"].font = Font(bold=True, color=Color(theme=4, tint=-0.25), name="Arial")
    first["A2"] = 3
    first["A2"].fill = PatternFill("solid", fgColor=Color(indexed=10))
    first["A3"] = datetime.date(2020, 5, 17)
    first["A3"].number_format = "dd/mm/yyyy"
    first["B3"] = datetime.timedelta(hours=30)
    first["B3"].number_format = "[h]:mm:ss"
    first["A4"].border = Border(left=Side(style="thin", color="FF00FF00"), diagonal=Side(style="dashed"),
                                diagonalUp=True)
    for i in range(5, 9):
        first.cell(row=i, column=1, value=i)
    secret = wb.create_sheet("Secret")
    secret["A1"] = "very hidden"
    secret.sheet_state = "veryHidden"
    hidden = wb.create_sheet("Hidden")
    hidden.sheet_state = "hidden"
    graph = wb.create_chartsheet("Graph")
    chart = BarChart()
    chart.add_data(Reference(first, min_col=1, min_row=5, max_row=8))
    graph.add_chart(chart)
    wb.save(str(path))


def libreoffice_convert(source, target, filter_name):
    with tempfile.TemporaryDirectory() as tmp:
        profile = pathlib.Path(tmp) / "profile"
        outdir = pathlib.Path(tmp) / "out"
        subprocess.run(["soffice", "-env:UserInstallation=" + profile.as_uri(), "--headless",
                        "--convert-to", filter_name, "--outdir", str(outdir), str(source)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        produced = next(outdir.iterdir())
        shutil.copyfile(produced, target)


def write_libreoffice(path):
    with tempfile.TemporaryDirectory() as tmp:
        source = pathlib.Path(tmp) / "source.xlsx"
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Sheet One"
        ws["A1"] = "LibreOffice"
        ws["A2"] = datetime.datetime(2021, 12, 31, 18, 30)
        ws["A2"].number_format = "yyyy-mm-dd hh:mm"
        ws["B1"] = "A & B"
        back = wb.create_sheet("Back")
        back.sheet_state = "hidden"
        back["A1"] = 1
        wb.save(str(source))
        libreoffice_convert(source, path, "xlsx:Calc MS Excel 2007 XML")


write_xlsxwriter(out_dir / "xlsxwriter.xlsx")
write_openpyxl(out_dir / "openpyxl.xlsx")
write_libreoffice(out_dir / "libreoffice.xlsx")
for f in sorted(out_dir.glob("*.xlsx")):
    print(f.name, f.stat().st_size)
