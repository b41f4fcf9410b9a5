"""What a library cell becomes in Python.  The decisions are checked one by
one through the probe's convert_cells (library cells built directly, so
that every variant is reachable, also those no xlsx file produces), then
end to end on xlsx files whose cells carry each form."""

import datetime as dt
import math
import random
import warnings

import pytest

import python_lorvane as lv
from xlsx_package import Package, cell

LEAP_WARNING = "ignored leap-second, `datetime` does not support leap-seconds"


def convert(probe, *cells):
    return probe.convert_cells(list(cells))


def one(probe, *cell_form):
    (value,) = convert(probe, cell_form)
    return value


# (the probe's description of a cell, expected Python value)
CASES = [
    # plain values
    (("int", 7), 7),
    (("int", -(2**63)), -(2**63)),
    (("float", 2.5), 2.5),
    (("float", -0.0), -0.0),
    (("bool", True), True),
    (("bool", False), False),
    (("text", "h\u00e9llo"), "h\u00e9llo"),
    (("text", ""), ""),
    (("error", None), ""),
    (("empty", None), ""),
    # serial date-times: time from 0 up to 1.0, date when integral, date-time otherwise
    (("serial", 0.5), dt.time(12, 0)),
    (("serial", 0.0), dt.time(0, 0)),
    (("serial", 0.999988425925926), dt.time(23, 59, 59)),
    (("serial", 45000.0), dt.date(2023, 3, 15)),
    (("serial", 45000.5), dt.datetime(2023, 3, 15, 12, 0)),
    (("serial", 45000.25, False, True), dt.datetime(2027, 3, 16, 6, 0)),  # 1904 system
    (("serial", 1.0), dt.date(1900, 1, 1)),
    (("serial", 60.0), dt.date(1900, 2, 28)),
    (("serial", 61.0), dt.date(1900, 3, 1)),
    (("serial", 2958465.0), dt.date(9999, 12, 31)),
    (("serial", 3_000_000.0), 3_000_000.0),  # beyond the year 9999: the number
    (("serial", 3_000_000.5), 3_000_000.5),
    # negative serials are days before the epoch (1899-12-30), no time of day
    (("serial", -4.25), dt.datetime(1899, 12, 25, 18, 0)),
    (("serial", -1.2), dt.datetime(1899, 12, 28, 19, 12)),
    (("serial", -2.0), dt.date(1899, 12, 28)),
    (("serial", -700_000.0), -700_000.0),  # before the year 1: the number
    (("serial", -1e300), -1e300),  # no date-time at all
    (("serial", -700_000.25), -700_000.25),
    (("serial", -693593.0), dt.date(1, 1, 1)),
    (("serial", -693594.0), -693594.0),
    # the last day Python holds, in both systems, and what lies past it
    (("serial", 2957003.0, False, True), dt.date(9999, 12, 31)),
    (("serial", 2958465.0, False, True), 2958465.0),
    (("serial", 2958465.99999), dt.datetime(9999, 12, 31, 23, 59, 59, 136000)),
    (("serial", math.nextafter(2958465.0, 0)), dt.datetime(9999, 12, 31)),  # rounds to midnight
    (("serial", math.nextafter(2958466.0, 0)), math.nextafter(2958466.0, 0)),  # rounds into 10000
    # just below 1.0: still a time, rounded to the millisecond
    (("serial", 0.99999999), dt.time(23, 59, 59, 999000)),
    (("serial", 0.9999999999999), dt.time(0, 0)),
    (("serial", -0.0), dt.time(0, 0)),
    (("serial", -1462.5, False, True), dt.datetime(1899, 12, 29, 12, 0)),
    (("serial", -1.0, False, True), dt.date(1903, 12, 31)),
    (("serial", math.inf), math.inf),
    # durations
    (("serial", 1.5, True), dt.timedelta(days=1, seconds=43200)),
    (("serial", -1.5, True), -dt.timedelta(days=1, seconds=43200)),
    (("serial", 0.0, True), dt.timedelta(0)),
    (("serial", 1 / 86_400_000, True), dt.timedelta(milliseconds=1)),
    (("serial", 1e12, True), 1e12),  # more days than timedelta holds: the number
    (("serial", -1e300, True), -1e300),
    # ISO texts
    (("datetime_text", "2024-01-31T10:20:30.5"), dt.datetime(2024, 1, 31, 10, 20, 30, 500000)),
    (("datetime_text", "2024-01-31T10:20:30"), dt.datetime(2024, 1, 31, 10, 20, 30)),
    (("datetime_text", "10:20:30"), dt.time(10, 20, 30)),
    (("datetime_text", "10:20"), dt.time(10, 20)),
    (("datetime_text", "2024-01-31"), dt.date(2024, 1, 31)),
    (("datetime_text", "0000-01-01"), "0000-01-01"),
    (("datetime_text", "0000-01-01T00:00:00"), "0000-01-01T00:00:00"),
    (("datetime_text", "+10000-01-01"), "+10000-01-01"),
    (("datetime_text", "no digits"), "no digits"),
    (("datetime_text", "T"), "T"),
    (("datetime_text", "25:00"), "25:00"),
    (("duration_text", "PT10H30M00S"), dt.time(10, 30)),
    (("duration_text", "PT23H59M59.25S"), dt.time(23, 59, 59, 250000)),
    (("duration_text", "PT36H00M00S"), "PT36H00M00S"),
    (("duration_text", "P1D"), "P1D"),
]


@pytest.mark.parametrize("cell_form, expected", CASES, ids=[repr(c[0]) for c in CASES])
def test_cell_conversion(probe, cell_form, expected):
    got = one(probe, *cell_form)
    assert type(got) is type(expected)
    assert got == expected
    if isinstance(got, float):
        assert math.copysign(1, got) == math.copysign(1, expected)


def serial_sweep():
    """Serials around every edge of the date conversion, and a spread of
    ordinary ones, as (value, is_1904)."""
    edges = [0.0, 1.0, 59.0, 60.0, 61.0, -1.0, -1462.0, 1462.0, 2957003.0, 2958465.0, 2958466.0,
             -693594.0, -693595.0, 1e11, -1e11, 1e15]
    values = set()
    for e in edges:
        for delta in (0.0, 0.5, -0.5, 0.25, 1 / 86_400_000, -1 / 86_400_000, 0.5 / 86_400_000):
            v = e + delta
            values.update((v, math.nextafter(v, math.inf), math.nextafter(v, -math.inf)))
    rnd = random.Random(7)
    values.update(rnd.uniform(-800_000, 3_100_000) for _ in range(2000))
    values.update(float(rnd.randint(-800_000, 3_100_000)) for _ in range(500))
    values.update(rnd.uniform(-2, 2) for _ in range(500))
    values.update((math.nan, math.inf, -math.inf, 5e-324, -5e-324))
    return [(v, is_1904) for v in sorted(values, key=repr) for is_1904 in (False, True)]


def test_row_conversion_of_serials_agrees_with_the_general_road(probe):
    cells = [("serial", v, duration, is_1904) for v, is_1904 in serial_sweep() for duration in (False, True)]
    fast = probe.convert_cells(cells)
    general = probe.convert_cells_by_value(cells)
    for cell, a, b in zip(cells, fast, general):
        assert type(a) is type(b), cell
        assert a == b or (a != a and b != b), cell


def test_serial_nan_is_a_datetime_at_the_epoch(probe):
    # NaN is neither below 1.0 nor integral.
    assert one(probe, "serial", math.nan) == dt.datetime(1899, 12, 30)
    assert math.isnan(one(probe, "float", math.nan))


def test_datetimes_are_naive_and_microseconds_round_down(probe):
    got = one(probe, "datetime_text", "2024-01-31T10:20:30.9999999")
    assert got == dt.datetime(2024, 1, 31, 10, 20, 30, 999999)
    assert got.tzinfo is None


@pytest.mark.parametrize(
    "cell_form, expected",
    [
        (("datetime_text", "2016-12-31T23:59:60.5"), dt.datetime(2016, 12, 31, 23, 59, 59, 500000)),
        (("datetime_text", "23:59:60"), dt.time(23, 59, 59)),
        (("duration_text", "PT23H59M60S"), dt.time(23, 59, 59)),
    ],
)
def test_leap_second_is_dropped_with_a_warning(probe, cell_form, expected):
    with pytest.warns(UserWarning) as record:
        assert one(probe, *cell_form) == expected
    assert [str(w.message) for w in record] == [LEAP_WARNING]


def test_leap_second_warning_as_error_abandons_the_conversion(probe):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning, match="ignored leap-second"):
            convert(probe, ("int", 1), ("datetime_text", "23:59:60"), ("int", 2))


def test_empty_and_error_cells_share_one_empty_str(probe):
    row = convert(probe, ("empty", None), ("error", None), ("text", ""), ("empty", None))
    assert row == ["", "", "", ""]
    assert all(v is row[0] for v in row)


def test_a_shared_text_becomes_one_str_object(probe):
    row = convert(probe, ("text", "repeated text"), ("int", 1), ("text", "repeated text"), ("text", "other"))
    assert row[0] == row[2] == "repeated text"
    assert row[0] is row[2]
    assert row[3] == "other"


def test_booleans_are_never_ints(probe):
    assert [type(v) for v in convert(probe, ("bool", True), ("bool", False))] == [bool, bool]


# ---- the same decisions, read from xlsx files -----------------------------------

def read_cells(tmp_path, cells, **package):
    book = Package()
    for key, value in package.items():
        setattr(book, key, value)
    path = book.sheet("S", cells).write(tmp_path / "cells.xlsx")
    return lv.load_workbook(path).get_sheet_by_index(0).to_python()


def test_xlsx_cell_forms(tmp_path):
    rows = read_cells(
        tmp_path,
        [
            cell("A1", 0.5, s="time"),
            cell("B1", 45000, s="date"),
            cell("C1", 45000.5, s="datetime"),
            cell("D1", 1.5, s="duration"),
            cell("E1", 3_000_000, s="date"),
            cell("F1", "#DIV/0!"),
            cell("G1", True),
            cell("H1", "shared"),
            cell("I1", "inline", inline=True),
            cell("J1", "2024-01-31T10:20:30.5", t="d"),
            cell("K1", "2024-01-31", t="d"),
            cell("L1", 42),
            cell("M1", "0000-01-01", t="d"),
        ],
    )
    assert rows == [
        [
            dt.time(12, 0),
            dt.date(2023, 3, 15),
            dt.datetime(2023, 3, 15, 12, 0),
            dt.timedelta(days=1, seconds=43200),
            3_000_000.0,
            "",
            True,
            "shared",
            "inline",
            dt.datetime(2024, 1, 31, 10, 20, 30, 500000),
            dt.date(2024, 1, 31),
            42.0,
            "0000-01-01",
        ]
    ]


def test_xlsx_1904_date_system(tmp_path):
    rows = read_cells(tmp_path, [cell("A1", 0, s="date"), cell("B1", 1.5, s="datetime")], date1904=True)
    # 0 is below 1.0: a time, whatever the date system.
    assert rows == [[dt.time(0, 0), dt.datetime(1904, 1, 2, 12, 0)]]


def test_xlsx_shared_strings_become_one_str_per_string(tmp_path):
    rows = read_cells(tmp_path, [cell(f"A{r}", "same") for r in range(1, 6)] + [cell("B1", "other")])
    column = [row[0] for row in rows]
    assert column == ["same"] * 5
    assert all(v is column[0] for v in column)
    assert rows[1][1] == rows[2][1] == ""
    assert rows[1][1] is rows[2][1]  # the filler "" is shared as well


# Texts whose widest character takes each width of str storage, and their edges.
TEXTS_OF_EVERY_WIDTH = [
    "plain ascii",
    "\x7f edge",
    "caf\u00e9",
    "\u0080 and \u00ff",
    "\u0100",
    "\u00e9 then \u20ac",
    "\uffff",
    "\U0001f600",
    "\u00e9 \u20ac \U0010ffff mixed",
    "\u4e1c\u4eac" * 40,
]


@pytest.mark.parametrize("keep_book", [False, True])
def test_texts_of_every_width_become_equal_strs(tmp_path, keep_book):
    # Shared (each twice: the second cell shows the same str) and inline,
    # with the workbook dropped before the conversion and kept open.
    cells = []
    for r, text in enumerate(TEXTS_OF_EVERY_WIDTH, start=1):
        cells += [cell(f"A{r}", text), cell(f"B{r}", text, inline=True), cell(f"C{r}", text)]
    book = Package()
    path = book.sheet("S", cells).write(tmp_path / "widths.xlsx")
    workbook = lv.load_workbook(path)
    sheet = workbook.get_sheet_by_index(0)
    if not keep_book:
        del workbook
    for rows in (sheet.to_python(), list(sheet.iter_rows())):
        assert rows == [[t, t, t] for t in TEXTS_OF_EVERY_WIDTH]
        for row in rows:
            assert all(type(v) is str for v in row)
            assert row[0] is row[2]


def test_many_distinct_shared_texts_with_the_workbook_open(tmp_path):
    # Every text shown once but one shown in every row; the workbook stays
    # open, so the shared-strings table holds each text too.
    from xlsx_package import NS

    distinct = 5000
    book = Package()
    book.strings = ["every row"] + [f"text {i} \u00e9" for i in range(distinct)]
    rows = "".join(
        f'<row r="{r + 1}"><c r="A{r + 1}" t="s"><v>{r + 1}</v></c><c r="B{r + 1}" t="s"><v>0</v></c></row>'
        for r in range(distinct)
    )
    book.sheet("S", xml=f'<worksheet xmlns="{NS}"><sheetData>{rows}</sheetData></worksheet>')
    workbook = lv.load_workbook(book.write(tmp_path / "distinct.xlsx"))
    got = workbook.get_sheet_by_index(0).to_python()
    assert got == [[f"text {i} \u00e9", "every row"] for i in range(distinct)]
    assert all(row[1] is got[0][1] for row in got)


def test_iterator_over_more_distinct_texts_than_it_keeps(tmp_path):
    # An iterator keeps a bounded number of texts alive and starts over when
    # it has made that many; every row still holds the right texts.
    from xlsx_package import NS

    distinct = 70_000
    book = Package()
    book.strings = [f"text {i}" for i in range(distinct)]
    rows = "".join(
        f'<row r="{r + 1}"><c r="A{r + 1}" t="s"><v>{r % distinct}</v></c><c r="B{r + 1}" t="s"><v>{(r * 7) % distinct}</v></c></row>'
        for r in range(2 * distinct)
    )
    book.sheet("S", xml=f'<worksheet xmlns="{NS}"><sheetData>{rows}</sheetData></worksheet>')
    sheet = lv.load_workbook(book.write(tmp_path / "texts.xlsx")).get_sheet_by_index(0)
    for r, row in enumerate(sheet.iter_rows()):
        assert row == [f"text {r % distinct}", f"text {(r * 7) % distinct}"]
    assert r == 2 * distinct - 1
