"""xlsx input that other writers produce, or that a damaged file holds, and
that was once refused, misread or opened as if nothing were wrong: values
with white space around them, negative serial dates, Excel 4 macro sheets,
values spelled with character references or CDATA, shared-string indexes
that are no numbers, row and column numbers past 32 bits, a package
without its workbook part.  Each fixture is read from a path and from a
file object."""

import datetime as dt
import io

import pytest

import python_lorvane as lv
from xlsx_package import NS, Package, STYLE_FORMATS, cell

STRINGS = ["first", "second"]


@pytest.fixture(params=["path", "file"])
def load(request, tmp_path):
    """Opens a package from a path or from a file object."""

    def opened(book):
        path = book.write(tmp_path / "book.xlsx")
        if request.param == "path":
            return lv.load_workbook(path)
        return lv.load_workbook(io.BytesIO(path.read_bytes()))

    return opened


def raw_sheet(*cells):
    """A package with one worksheet whose cells are written as given, in
    one row, and the shared strings "first" and "second"."""
    book = Package()
    for text in STRINGS:
        book.shared(text)
    body = "".join(cells)
    xml = f'<?xml version="1.0"?><worksheet xmlns="{NS}"><sheetData><row r="1">{body}</row></sheetData></worksheet>'
    return book.sheet("S", xml=xml)


def first_row(load, book):
    return load(book).get_sheet_by_index(0).to_python()[0]


def test_white_space_around_numbers_and_indexes(load):
    book = raw_sheet(
        '<c r="A1"><v>\n0.7</v></c>',
        '<c r="B1" t="n"><v>\n6</v></c>',
        '<c r="C1" t="s"><v>\n1</v></c>',
        '<c r="D1" t="n"><v>\r\n  2.5e1\t</v></c>',
        '<c r="E1"><v> 1 2 </v></c>',  # no number: the text as written
    )
    assert first_row(load, book) == [0.7, 6.0, "second", 25.0, " 1 2 "]


def dated(value, fmt):
    return f'<c s="{STYLE_FORMATS[fmt]}"><v>{value}</v></c>'


def test_negative_serial_dates_count_back_from_the_epoch(load):
    book = raw_sheet(
        dated(-1.2, "datetime"),
        dated(-2, "date"),
        dated(-0.5, "time"),
        dated(-700000, "date"),  # before the year 1: the number
        dated(-1.5, "duration"),
        dated(0.5, "time"),
        dated(0, "date"),
        dated(1, "date"),
    )
    assert first_row(load, book) == [
        dt.datetime(1899, 12, 28, 19, 12),
        dt.date(1899, 12, 28),
        dt.datetime(1899, 12, 29, 12, 0),
        -700000.0,
        -dt.timedelta(days=1, hours=12),
        dt.time(12, 0),
        dt.time(0, 0),
        dt.date(1900, 1, 1),
    ]


def test_negative_serial_dates_in_the_1904_system(load):
    book = raw_sheet(dated(-1463, "date"), dated(-1, "date"), dated(-0.25, "datetime"))
    book.date1904 = True
    assert first_row(load, book) == [dt.date(1899, 12, 29), dt.date(1903, 12, 31), dt.datetime(1903, 12, 31, 18, 0)]


@pytest.mark.parametrize("kind", ["macrosheet", "intlmacrosheet"])
def test_excel4_macro_sheets_are_listed_and_read(load, kind):
    book = Package().sheet("Data", [cell("A1", 1)])
    book.sheet("Macro1", [cell("A1", "=RETURN()"), cell("B2", 2)], merged=["A1:A2"], state="hidden", kind=kind)
    wb = load(book)
    assert wb.sheet_names == ["Data", "Macro1"]
    meta = wb.sheets_metadata[1]
    assert (meta.typ, meta.visible) == (lv.SheetTypeEnum.MacroSheet, lv.SheetVisibleEnum.Hidden)
    assert wb.sheets_metadata[0].typ == lv.SheetTypeEnum.WorkSheet
    macro = wb.get_sheet_by_name("Macro1")
    assert macro.to_python() == [["=RETURN()", ""], ["", 2.0]]
    assert macro.merged_cell_ranges == [((0, 0), (1, 0))]
    assert wb.get_sheet_by_index(0).to_python() == [[1.0]]


def test_other_unknown_sheet_types_still_fail(load):
    book = Package().sheet("Data", [cell("A1", 1)])
    book.parts["xl/_rels/workbook.xml.rels"] = (
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://example.com/relationships/pivotsheet" Target="worksheets/sheet1.xml"/>'
        "</Relationships>"
    )
    with pytest.raises(lv.LorvaneError, match=r"^Unrecognized sheet:type: xl/worksheets/sheet1\.xml$"):
        load(book)


def test_values_spelled_with_references_or_cdata(load):
    book = raw_sheet(
        '<c r="A1"><v>1&#48;</v></c>',
        '<c r="B1"><v>&#49;&#50;</v></c>',
        '<c r="C1" t="n"><v>&#x37;</v></c>',
        '<c r="D1"><v><![CDATA[42]]></v></c>',
        '<c r="E1" t="b"><v>&#49;</v></c>',
        '<c r="F1" t="s"><v>&#49;</v></c>',
        '<c r="G1" t="e"><v>#N&#47;A</v></c>',
        '<c r="H1"><v>a&amp;b</v></c>',
    )
    assert first_row(load, book) == [10.0, 12.0, 7.0, 42.0, True, "second", "", "a&b"]


@pytest.mark.parametrize("index", ["-1", "abc", "1.0", "+1", "1" * 23, "2", " "])
def test_shared_string_indexes_that_are_no_index_fail(load, index):
    book = raw_sheet(f'<c r="A1" t="s"><v>{index}</v></c>')
    wb = load(book)
    with pytest.raises(lv.LorvaneError, match="^Cell string index not found in shared strings table$"):
        wb.get_sheet_by_index(0)


@pytest.mark.parametrize(
    "cells, merged, message",
    [
        ([cell("A1", 1), cell("A4294967297", 2)], [], "row number overflow"),
        ([cell("A1", 1), cell("MWLQKWW1", 2)], [], "column number overflow"),
        ([cell("A1", 1)], ["A1:A99999999999"], "row number overflow"),
    ],
)
def test_row_and_column_numbers_past_32_bits_fail(load, cells, merged, message):
    wb = load(Package().sheet("S", cells, merged=merged))
    with pytest.raises(lv.LorvaneError, match=f"^{message}$"):
        wb.get_sheet_by_index(0)


def test_dimension_past_32_bits_fails(load):
    wb = load(Package().sheet("S", [cell("A1", 1)], dimension="A1:B4294967297"))
    with pytest.raises(lv.LorvaneError, match="^row number overflow$"):
        wb.get_sheet_by_index(0)


def test_the_last_row_of_32_bits_is_read_where_it_is(load):
    wb = load(Package().sheet("S", [cell("A4294967296", 1)]))
    sheet = wb.get_sheet_by_index(0)
    assert (sheet.start, sheet.end) == ((4294967295, 0), (4294967295, 0))
    assert sheet.to_python() == [[1.0]]


def test_a_package_without_its_workbook_part_does_not_open(load):
    book = Package().sheet("S", [cell("A1", 1)])
    book.omitted.add("xl/workbook.xml")
    with pytest.raises(lv.LorvaneError, match=r"^File not found 'xl/workbook\.xml'$"):
        load(book)
