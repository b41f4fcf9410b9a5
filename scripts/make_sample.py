#!/usr/bin/env python3
"""Writes examples/sample.xlsx, the workbook the quick start reads.

Written with XlsxWriter so that the bundled sample comes from another
program than ours: dates, times and a duration, merged cells, a table and
document properties.

    /usr/bin/python3 scripts/make_sample.py
"""
import datetime
import pathlib

import xlsxwriter

out = pathlib.Path(__file__).resolve().parent.parent / "examples" / "sample.xlsx"
wb = xlsxwriter.Workbook(str(out))
wb.set_properties({
    "title": "Quarterly sales",
    "author": "Ann Example",
    "company": "Example Ltd",
    "created": datetime.datetime(2024, 1, 2, 3, 4, 5),
})
wb.set_custom_property("Region", "North")

date_fmt = wb.add_format({"num_format": "yyyy-mm-dd"})
time_fmt = wb.add_format({"num_format": "hh:mm"})
dur_fmt = wb.add_format({"num_format": "[h]:mm:ss"})
title_fmt = wb.add_format({"bold": True, "align": "center"})

sales = wb.add_worksheet("Sales")
sales.merge_range("A1:E1", "Sales by day", title_fmt)
rows = [
    (datetime.date(2024, 1, 15), "Widgets", 12, 3.5, True),
    (datetime.date(2024, 2, 29), "Gadgets", 7, 12.25, False),
    (datetime.date(2024, 3, 1), "Gizmos", 30, 0.99, True),
]
sales.add_table("A2:E5", {
    "name": "SalesTable",
    "columns": [{"header": h} for h in ("Day", "Item", "Units", "Price", "Paid")],
})
for r, (day, item, units, price, paid) in enumerate(rows, start=2):
    sales.write_datetime(r, 0, datetime.datetime.combine(day, datetime.time()), date_fmt)
    sales.write_string(r, 1, item)
    sales.write_number(r, 2, units)
    sales.write_number(r, 3, price)
    sales.write_boolean(r, 4, paid)

times = wb.add_worksheet("Shifts")
times.write_row(0, 0, ["Start", "Length", "Note"])
times.write_datetime(1, 0, datetime.time(8, 30), time_fmt)
times.write_number(1, 1, 1.5, dur_fmt)
times.write_string(1, 2, "a day and a half")

wb.close()
print(out)
