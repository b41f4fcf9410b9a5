"""Legacy .xls workbooks through the module, with the same API as xlsx:
values of every type, merged cells, sheet metadata, document properties,
password-protected workbooks, file-like input and errors.  Fixtures come
from xls_book (record by record), xlwt, LibreOffice (tests/data/xls) and,
when it is present, the shared corpus, whose cells are checked against
xlrd (python3-xlrd)."""

import datetime as dt
import io
import math
import warnings

import pytest

import python_lorvane as lv
from xls_book import (XF_DATE, XF_DATETIME, XF_DURATION, XF_TIME, DOC_SUMMARY_FMTID, SUMMARY_FMTID, XlsBook,
                      boolerr, filepass_rc4, filetime, formula_number, formula_string, label, labelsst, lpstr,
                      mergecells, number, property_stream, rk, sst)
from test_corpus import CORPUS, MANIFEST


def every_type_book():
    book = XlsBook().add_global(sst(["shared", "日本語"]))
    book.sheet("Types", [
        number(0, 0, 1.5),
        rk(0, 1, (42 << 2) | 2),                  # a whole RK number
        rk(0, 2, (12345 << 2) | 3),               # 123.45
        labelsst(0, 3, 0),
        labelsst(0, 4, 1),
        label(0, 5, "label café"),
        boolerr(1, 0, 1),
        boolerr(1, 1, 0),
        boolerr(1, 2, 0x07, error=True),
        number(1, 3, 45000, XF_DATE),
        number(1, 4, 0.5, XF_TIME),
        number(1, 5, 45000.5, XF_DATETIME),
        number(2, 0, 1.5, XF_DURATION),
        formula_number(2, 1, 7.25),
        formula_string(2, 2, "from a formula"),
        number(3, 5, -2),
    ])
    book.sheet("Hidden", [number(0, 0, 1)], hidden=1)
    book.sheet("Merged", [label(0, 0, "m"), mergecells(((0, 0), (1, 2)), ((4, 1), (4, 3)))])
    return book


EXPECTED_ROWS = [
    [1.5, 42, 123.45, "shared", "日本語", "label café"],
    [True, False, "", dt.date(2023, 3, 15), dt.time(12, 0), dt.datetime(2023, 3, 15, 12, 0)],
    [dt.timedelta(days=1, seconds=43200), 7.25, "from a formula", "", "", ""],
    ["", "", "", "", "", -2.0],
]


@pytest.fixture
def every_type(tmp_path):
    path = tmp_path / "types.xls"
    path.write_bytes(every_type_book().bytes())
    return path


def test_values_of_every_type(every_type):
    book = lv.load_workbook(every_type)
    sheet = book.get_sheet_by_name("Types")
    assert sheet.to_python() == EXPECTED_ROWS
    assert [type(v) for v in sheet.to_python()[0][:2]] == [float, int]
    assert list(sheet.iter_rows()) == EXPECTED_ROWS
    assert sheet.start == (0, 0) and sheet.end == (3, 5)


def test_file_like_input_reads_the_same(every_type):
    from_path = lv.load_workbook(every_type)
    from_bytes = lv.load_workbook(io.BytesIO(every_type.read_bytes()))
    assert from_bytes.sheet_names == from_path.sheet_names == ["Types", "Hidden", "Merged"]
    for name in from_path.sheet_names:
        assert from_bytes.get_sheet_by_name(name).to_python() == from_path.get_sheet_by_name(name).to_python()
    with open(every_type, "rb") as f:
        assert lv.load_workbook(f).get_sheet_by_index(0).to_python() == EXPECTED_ROWS


def test_any_extension_finds_xls(tmp_path):
    data = every_type_book().bytes()
    for name in ["book.xla", "book.XLS", "book.dat", "book"]:
        path = tmp_path / name
        path.write_bytes(data)
        assert lv.load_workbook(path).get_sheet_by_index(0).to_python() == EXPECTED_ROWS, name


def test_merged_cells(every_type):
    book = lv.load_workbook(every_type)
    assert book.get_sheet_by_name("Merged").merged_cell_ranges == [((0, 0), (1, 2)), ((4, 1), (4, 3))]
    assert book.get_sheet_by_name("Types").merged_cell_ranges == []


def test_sheets_metadata(tmp_path):
    book = XlsBook()
    book.sheet("Work", [number(0, 0, 1)])
    book.sheet("Gone", [], hidden=1)
    book.sheet("Very", [], hidden=2)
    book.sheet("Chart", [], kind=2)
    book.sheet("Macro", [], kind=1)
    book.sheet("Module", [], kind=6)
    path = tmp_path / "meta.xls"
    path.write_bytes(book.bytes())
    meta = lv.load_workbook(path).sheets_metadata
    assert [(m.name, m.typ, m.visible) for m in meta] == [
        ("Work", lv.SheetTypeEnum.WorkSheet, lv.SheetVisibleEnum.Visible),
        ("Gone", lv.SheetTypeEnum.WorkSheet, lv.SheetVisibleEnum.Hidden),
        ("Very", lv.SheetTypeEnum.WorkSheet, lv.SheetVisibleEnum.VeryHidden),
        ("Chart", lv.SheetTypeEnum.ChartSheet, lv.SheetVisibleEnum.Visible),
        ("Macro", lv.SheetTypeEnum.MacroSheet, lv.SheetVisibleEnum.Visible),
        ("Module", lv.SheetTypeEnum.Vba, lv.SheetVisibleEnum.Visible),
    ]


def test_workbook_properties(tmp_path):
    book = XlsBook()
    book.sheet("S", [number(0, 0, 1)])
    book.stream("\x05SummaryInformation", property_stream(SUMMARY_FMTID, {
        2: lpstr("Quarterly"), 4: lpstr("Ann"), 12: filetime(dt.datetime(2019, 4, 17, 18, 40)),
    }))
    book.stream("\x05DocumentSummaryInformation", property_stream(DOC_SUMMARY_FMTID, {15: lpstr("ACME")}))
    path = tmp_path / "props.xls"
    path.write_bytes(book.bytes())
    p = lv.load_workbook(path).workbook_properties
    assert (p.title, p.creator, p.company) == ("Quarterly", "Ann", "ACME")
    assert p.created == dt.datetime(2019, 4, 17, 18, 40, tzinfo=dt.timezone.utc)
    assert p.modified is None and p.custom_properties == {}

    plain = tmp_path / "plain.xls"
    plain.write_bytes(XlsBook().sheet("S", []).bytes())
    assert repr(lv.load_workbook(plain).workbook_properties) == "WorkbookProperties()"


def test_password_protected(tmp_path):
    data = XlsBook().add_global(filepass_rc4()).sheet("S", []).bytes()
    for name in ["secret.xls", "secret"]:
        path = tmp_path / name
        path.write_bytes(data)
        with pytest.raises(lv.PasswordError, match="^Workbook is password protected$"):
            lv.load_workbook(path)
    with pytest.raises(lv.PasswordError):
        lv.load_workbook(io.BytesIO(data))


def test_errors(tmp_path, every_type):
    book = lv.load_workbook(every_type)
    with pytest.raises(lv.WorksheetNotFound) as info:
        book.get_sheet_by_name("types")
    assert str(info.value) == "types"

    not_xls = tmp_path / "text.xls"
    not_xls.write_bytes(b"just text, no compound file here")
    with pytest.raises(lv.LorvaneError, match=r"^Cfb error: Invalid OLE \(32 bytes is too small, signature "):
        lv.load_workbook(not_xls)

    damaged = tmp_path / "damaged.xls"
    damaged.write_bytes(XlsBook().sheet("S", [b"\x03\x02\x02\x00\x00\x00"]).bytes())  # a Number of 2 bytes
    with pytest.raises(lv.LorvaneError, match="^Invalid number length, expected at least 14, found 2$"):
        lv.load_workbook(damaged)

    with pytest.raises(OSError):
        lv.load_workbook(tmp_path / "missing.xls")
    with pytest.raises(lv.TablesNotSupported):
        lv.load_workbook(every_type, load_tables=True)


# ---- real files, against xlrd ------------------------------------------------------------

xlrd = pytest.importorskip("xlrd")

XLRD_ERRORS = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A, 0x2B}


def xlrd_rows(path, sheet_name):
    """The sheet's used area as xlrd reads it, converted as the module does:
    numbers as floats, dates by xlrd's own judgement, errors and blanks as ""."""
    book = xlrd.open_workbook(str(path), logfile=io.StringIO())
    sheet = book.sheet_by_name(sheet_name)
    cells = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK, xlrd.XL_CELL_ERROR):
                continue
            if cell.ctype == xlrd.XL_CELL_TEXT and cell.value == "":
                continue
            cells[(r, c)] = (cell.ctype, cell.value)
    return cells


def lorvane_cells(sheet):
    cells = {}
    if sheet.start is None:
        return cells
    r0, c0 = sheet.start
    for i, row in enumerate(sheet.to_python()):
        for j, value in enumerate(row):
            if value != "":
                cells[(r0 + i, c0 + j)] = value
    return cells


def agrees(ours, theirs):
    ctype, value = theirs
    if ctype == xlrd.XL_CELL_TEXT:
        return ours == value
    if ctype == xlrd.XL_CELL_BOOLEAN:
        return ours is bool(value)
    if ctype == xlrd.XL_CELL_NUMBER:
        return isinstance(ours, (int, float)) and not isinstance(ours, bool) and (
            float(ours) == value or (math.isnan(value) and math.isnan(ours)))
    if ctype == xlrd.XL_CELL_DATE:
        return isinstance(ours, (dt.date, dt.time, dt.timedelta, float))
    return False


def assert_agrees_with_xlrd(path):
    book = lv.load_workbook(path)
    checked = 0
    for name in xlrd.open_workbook(str(path), logfile=io.StringIO()).sheet_names():
        ours = lorvane_cells(book.get_sheet_by_name(name))
        theirs = xlrd_rows(path, name)
        assert set(ours) == set(theirs), (path, name)
        for pos, value in theirs.items():
            assert agrees(ours[pos], value), (path, name, pos, ours[pos], value)
        checked += len(theirs)
    return checked


@pytest.mark.parametrize("name", ["xlwt_basic.xls", "libreoffice_basic.xls", "libreoffice_book.xls"])
def test_committed_files_agree_with_xlrd(data_dir, name):
    assert assert_agrees_with_xlrd(data_dir / "xls" / name) > 0


def test_libreoffice_book(data_dir):
    """Several sheets, one hidden, written by LibreOffice (tests/data/xls/make_fixtures.py)."""
    book = lv.load_workbook(data_dir / "xls" / "libreoffice_book.xls")
    assert [(m.name, m.visible) for m in book.sheets_metadata] == [
        ("Numbers", lv.SheetVisibleEnum.Visible), ("Hidden", lv.SheetVisibleEnum.Hidden),
        ("Texts", lv.SheetVisibleEnum.Visible)]
    numbers = book.get_sheet_by_name("Numbers")
    assert numbers.to_python()[1:3] == [
        [7, 2.25, -3.5, 123456789012.0, dt.date(2024, 2, 29), dt.datetime(2021, 6, 1, 12, 30), dt.time(18, 15),
         True, 14.0],
        [0, 1e-05, -1, 2147483648.0, dt.date(1900, 3, 1), dt.datetime(1999, 12, 31, 23, 59, 59), dt.time(0, 0, 1),
         False, "no"],
    ]
    assert numbers.merged_cell_ranges == [((9, 0), (10, 2))]
    assert book.get_sheet_by_name("Hidden").to_python() == [["not shown"]]
    texts = book.get_sheet_by_name("Texts").to_python()
    assert texts[0] == ["日本語 Δ café"] and texts[1] == ["long " + "x" * 9000] and texts[-1] == ["text 199"]
    p = book.workbook_properties
    assert (p.title, p.creator) == ("Fixture", "tests")


def test_xlwt_workbook_agrees_with_xlrd(tmp_path):
    xlwt = pytest.importorskip("xlwt")
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Data")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for r in range(40):
        sheet.write(r, 0, r * 1.25)
        sheet.write(r, 1, "row %d ünïcode" % r)
        sheet.write(r, 2, r % 3 == 0)
        sheet.write(r, 3, dt.date(2020, 1, 1) + dt.timedelta(days=r), date_style)
        sheet.write(r, 4, 10 ** r if r < 12 else -r)
    sheet.write_merge(41, 42, 0, 3, "merged")
    book.add_sheet("Hidden").write(0, 0, "x")
    book.get_sheet(1).visibility = 1
    path = tmp_path / "xlwt.xls"
    book.save(str(path))
    assert assert_agrees_with_xlrd(path) == 40 * 5 + 2
    ours = lv.load_workbook(path)
    assert ours.get_sheet_by_name("Data").merged_cell_ranges == [((41, 0), (42, 3))]
    assert ours.get_sheet_by_name("Data").to_python()[1][3] == dt.date(2020, 1, 2)
    assert [m.visible for m in ours.sheets_metadata] == [lv.SheetVisibleEnum.Visible, lv.SheetVisibleEnum.Hidden]


corpus = pytest.mark.skipif(not MANIFEST.exists(), reason="the shared corpus is not present")


def xls_corpus_rows():
    if not MANIFEST.exists():
        return []
    rows = [line.split("\t") for line in MANIFEST.read_text().splitlines()[1:]]
    return [row for row in rows if len(row) > 8 and row[6] == "xls"]


# A few corpus files of different writers and versions whose every cell the
# two readers read alike (where their number-format rules differ, xlrd's
# dates are only checked to be dates or numbers).
CORPUS_SAMPLES = [
    "PHPOffice+PhpSpreadsheet/samples/templates/30templatebiff5.xls",                # BIFF5, 1252
    "SheetJS+test_files/biff5/write.xls",                                             # BIFF5, Mac Roman
    "SheetJS+test_files/biff5/number_format_estonian.xls",                           # BIFF5, 1257
    "ExcelDataReader+ExcelDataReader/src/TestData/TestUnicodeChars.xls",
    "ExcelDataReader+ExcelDataReader/src/TestData/Test_git_issue_286_SST.xls",       # SST with Continue
    "PHPOffice+PhpSpreadsheet/samples/templates/30template.xls",
    "SheetJS+libreoffice_test-files/calc/xls-import/row-attributes/row-heights.xls",
]


@corpus
@pytest.mark.parametrize("name", CORPUS_SAMPLES)
def test_corpus_samples_agree_with_xlrd(name):
    assert assert_agrees_with_xlrd(CORPUS / "files" / name) > 0


@corpus
def test_encrypted_corpus_files_raise_password_error():
    encrypted = [row[0] for row in xls_corpus_rows() if row[8]]
    assert encrypted
    for name in encrypted:
        with pytest.raises(lv.PasswordError):
            lv.load_workbook(CORPUS / "files" / name)


@corpus
def test_every_xls_corpus_file_opens_or_fails_cleanly():
    opened = 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for row in xls_corpus_rows():
            path = CORPUS / "files" / row[0]
            try:
                book = lv.load_workbook(path)
            except (lv.LorvaneError, OSError):
                continue
            opened += 1
            with book:
                for name in book.sheet_names:
                    sheet = book.get_sheet_by_name(name)
                    rows = sheet.to_python()
                    assert len(rows) == sheet.height
                    assert isinstance(sheet.merged_cell_ranges, list)
                repr(book.workbook_properties)
    assert opened > 0.9 * len(xls_corpus_rows())
