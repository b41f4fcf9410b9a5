"""xlsb workbooks end to end: cell values of every record form, sheets and
their metadata, paths and file-like objects, and the errors a caller meets."""

import datetime as dt
import io
import shutil

import pytest

import python_lorvane as lv
from xlsb_package import Date, Duration, Error, Inline, XlsbPackage, record, u32

CELLS = {
    (0, 0): 7,
    (0, 1): -(2**40),  # too large for an RK integer: a real
    (0, 2): 2.5,
    (0, 3): True,
    (0, 4): False,
    (0, 5): "shared",
    (0, 6): Inline("inline \u00e9\U0001F600"),
    (0, 7): Error("#DIV/0!"),
    (1, 0): Date(45000.0),
    (1, 1): Date(45000.5),
    (1, 2): Date(0.25),
    (1, 3): Duration(1.5),
    (1, 4): "shared",
    (1, 5): None,  # a blank cell
}
EXPECTED = [
    [7, -(2**40), 2.5, True, False, "shared", "inline \u00e9\U0001F600", ""],
    [dt.date(2023, 3, 15), dt.datetime(2023, 3, 15, 12, 0), dt.time(6, 0), dt.timedelta(days=1, hours=12), "shared", "", "", ""],
]


@pytest.mark.parametrize("short", [False, True], ids=["long", "short"])
def test_values_of_every_type(tmp_path, short):
    path = XlsbPackage().sheet("Data", CELLS, short=short).write(tmp_path / "book.xlsb")
    with lv.load_workbook(path) as book:
        sheet = book.get_sheet_by_name("Data")
        assert sheet.to_python() == EXPECTED
        assert sheet.merged_cell_ranges is None  # xlsb sheets have none


def test_dates_of_the_1904_system(tmp_path):
    book = XlsbPackage().sheet("Data", {(0, 0): Date(1.0), (0, 1): Date(1.5)})
    book.date1904 = True
    with lv.load_workbook(book.write(tmp_path / "book.xlsb")) as wb:
        assert wb.get_sheet_by_index(0).to_python() == [[dt.date(1904, 1, 2), dt.datetime(1904, 1, 2, 12, 0)]]


def test_cells_away_from_the_corner(tmp_path):
    path = XlsbPackage().sheet("Data", {(2, 3): 1, (4, 1): "x"}).write(tmp_path / "book.xlsb")
    with lv.load_workbook(path) as book:
        sheet = book.get_sheet_by_index(0)
        assert sheet.start == (2, 1)
        assert sheet.to_python() == [["", "", 1], ["", "", ""], ["x", "", ""]]
        assert sheet.to_python(skip_empty_area=False)[0] == ["", "", "", ""]


def test_sheets_and_their_metadata(tmp_path):
    book = (
        XlsbPackage()
        .sheet("Visible", {(0, 0): 1})
        .sheet("Hidden", {(0, 0): 2}, state=1)
        .sheet("Very", {(0, 0): 3}, state=2)
        .sheet("Macro", {(0, 0): 4}, folder="macrosheets")
        .sheet("Chart", part=record(129) + record(130), folder="chartsheets")
    )
    with lv.load_workbook(book.write(tmp_path / "book.xlsb")) as wb:
        assert wb.sheet_names == ["Visible", "Hidden", "Very", "Macro", "Chart"]
        kinds = [(m.name, m.typ, m.visible) for m in wb.sheets_metadata]
        T, V = lv.SheetTypeEnum, lv.SheetVisibleEnum
        assert kinds == [
            ("Visible", T.WorkSheet, V.Visible),
            ("Hidden", T.WorkSheet, V.Hidden),
            ("Very", T.WorkSheet, V.VeryHidden),
            ("Macro", T.MacroSheet, V.Visible),
            ("Chart", T.ChartSheet, V.Visible),
        ]
        assert [wb.get_sheet_by_index(i).to_python() for i in range(4)] == [[[1]], [[2]], [[3]], [[4]]]
        assert wb.get_sheet_by_name("Chart").to_python() == []  # a chart sheet has no cells


def test_path_and_file_like_give_the_same(tmp_path):
    path = XlsbPackage().sheet("Data", CELLS).write(tmp_path / "book.bin")  # no known extension: by trial
    by_path = lv.load_workbook(path)
    by_bytes = lv.load_workbook(io.BytesIO(path.read_bytes()))
    for book in (by_path, by_bytes):
        assert book.sheet_names == ["Data"]
        assert book.get_sheet_by_index(0).to_python()[0] == EXPECTED[0]
    assert by_path.workbook_properties == by_bytes.workbook_properties


def test_real_file(data_dir):
    with lv.load_workbook(data_dir / "small.xlsb") as book:
        assert book.sheet_names == ["\u041b\u0438\u0441\u04422"]
        # Header cells stored as rich strings, then a number, a formula's
        # boolean, a date, texts and a formula's error (which is no cell).
        assert book.get_sheet_by_index(0).to_python() == [
            ["A", "B", "C", "D", "E", "F"],
            [123.456, False, dt.date(2023, 6, 9), "Plaintext", "RtfText", ""],
        ]


def test_password_protected(tmp_path, data_dir):
    path = shutil.copy(data_dir / "encrypted_agile.xlsx", tmp_path / "secret.xlsb")
    with pytest.raises(lv.PasswordError, match="^Workbook is password protected$"):
        lv.load_workbook(path)


@pytest.mark.parametrize(
    "change, exception, message",
    [
        (lambda b: b.parts.update({"xl/_rels/workbook.bin.rels": "<a></a></a>"}), lv.XmlError, None),
        (lambda b: b.parts.update({"xl/_rels/workbook.bin.rels": "<R><Relationship Id=x/></R>"}), lv.XmlError, None),
        (lambda b: b.sheets.append(("Bad", b"", 3, "worksheets")), lv.LorvaneError, "Unrecognized BoundSheet8:hsState: 3"),
        (lambda b: b.sheets.append(("Odd", b"", 0, "elsewhere")), lv.LorvaneError, "Unrecognized BoundSheet8:dt: xl/elsewhere/sheet2.bin"),
    ],
    ids=["xml", "attribute", "visibility", "folder"],
)
def test_opening_errors(tmp_path, change, exception, message):
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    change(book)
    path = book.write(tmp_path / "book.xlsb")
    with pytest.raises(exception) as info:
        lv.load_workbook(path)
    assert type(info.value) is exception
    if message is not None:
        assert str(info.value) == message


def test_not_a_package(tmp_path):
    path = tmp_path / "book.xlsb"
    path.write_bytes(b"not a zip archive at all")
    with pytest.raises(lv.ZipError):
        lv.load_workbook(path)
    with pytest.raises(OSError):
        lv.load_workbook(tmp_path / "missing.xlsb")


def test_sheet_errors(tmp_path):
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    # A sheet whose cells end before their table does.
    book.sheet("Cut", part=record(129) + record(148, u32(0) * 4) + record(145) + record(0, u32(0)))
    with lv.load_workbook(book.write(tmp_path / "book.xlsb")) as wb:
        with pytest.raises(lv.WorksheetNotFound, match="^data$"):
            wb.get_sheet_by_name("data")
        with pytest.raises(OSError):
            wb.get_sheet_by_name("Cut")
        assert wb.get_sheet_by_name("Data").to_python() == [[1]]  # the workbook stays usable


def test_workbook_properties(tmp_path):
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    book.core = {"dc:title": "Sales & more", "dc:creator": "Ada", "cp:lastModifiedBy": "Bob"}
    with lv.load_workbook(book.write(tmp_path / "book.xlsb")) as wb:
        props = wb.workbook_properties
        assert (props.title, props.creator, props.last_modified_by) == ("Sales & more", "Ada", "Bob")
        assert props.subject is None
        assert wb.workbook_properties == props
    with lv.load_workbook(XlsbPackage().sheet("Data", {(0, 0): 1}).write(tmp_path / "bare.xlsb")) as wb:
        assert wb.workbook_properties.title is None


def test_malformed_property_part(tmp_path):
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    book.parts["docProps/app.xml"] = "<Properties></Properties></Properties>"
    with lv.load_workbook(book.write(tmp_path / "book.xlsb")) as wb:
        for _ in range(2):  # nothing is cached: the second request fails the same way
            with pytest.raises(lv.XmlError):
                wb.workbook_properties
        assert wb.get_sheet_by_index(0).to_python() == [[1]]
