"""OpenDocument spreadsheets read from Python: values of every type, text
forms, repeats (with the memory they may take), hidden sheets, document
properties, errors, and real files written by LibreOffice and odfpy checked
against odfpy's own reading."""

import datetime
import io
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import python_lorvane as lv
from ods_package import MIME, OdsPackage, cell, empty_cells, float_cell, row, text_cell

HERE = Path(__file__).resolve().parent


def rows_of(book_bytes, name=None):
    with lv.load_workbook(io.BytesIO(book_bytes)) as book:
        sheet = book.get_sheet_by_name(name) if name else book.get_sheet_by_index(0)
        return sheet.to_python()


def one_row(*cells):
    return rows_of(OdsPackage().table("Data", row(*cells)).bytes())


@pytest.mark.parametrize(
    "xml, value",
    [
        (float_cell("1.5"), 1.5),
        (float_cell("0.25", "percentage"), 0.25),
        (float_cell("-12", "currency"), -12.0),
        (cell(' office:value-type="date" office:date-value="2024-01-15"'), datetime.date(2024, 1, 15)),
        (
            cell(' office:value-type="date" office:date-value="2024-01-15T12:30:05"'),
            datetime.datetime(2024, 1, 15, 12, 30, 5),
        ),
        (cell(' office:value-type="time" office:time-value="PT12H30M15S"'), datetime.time(12, 30, 15)),
        (cell(' office:value-type="boolean" office:boolean-value="true"'), True),
        (cell(' office:value-type="boolean" office:boolean-value="false"'), False),
        (text_cell("héllo"), "héllo"),
        (cell(' office:value-type="string" office:string-value="x"', "<text:p>y</text:p>"), "x"),
        (
            cell(
                ' office:value-type="string" office:string-value="" calcext:value-type="error"'
                ' table:formula="of:=1/0"',
                "<text:p>#DIV/0!</text:p>",
            ),
            "#DIV/0!",
        ),
        (cell(' table:formula="of:=A1"'), ""),
    ],
)
def test_value_types(xml, value):
    assert one_row(float_cell("0"), xml, float_cell("9")) == [[0.0, value, 9.0]]


@pytest.mark.parametrize(
    "paragraphs, text",
    [
        ("<text:p>a</text:p><text:p>b</text:p>", "a\nb"),
        ('<text:p>a<text:s text:c="3"/>b<text:s/>c</text:p>', "a   b c"),
        ("<text:p>a<text:tab/>b<text:line-break/>c</text:p>", "a\tb\nc"),
        ("<text:p>x<text:span>y<text:a>z</text:a></text:span></text:p>", "xyz"),
        ("<office:annotation><text:p>note</text:p></office:annotation><text:p>shown</text:p>", "shown"),
        ("<text:p>&lt;&amp;&#233;</text:p>", "<&é"),
    ],
)
def test_text_forms(paragraphs, text):
    assert one_row(cell(' office:value-type="string"', paragraphs)) == [[text]]


def test_repeats_and_covered_cells():
    book = OdsPackage().table(
        "Data",
        row(float_cell(1), cell(' table:number-columns-repeated="2" office:value="2"'), repeat=2),
        row(empty_cells(16384), repeat=3),
        row(empty_cells(1), '<table:covered-table-cell office:value="3"/>', empty_cells(16000)),
        row(empty_cells(16384), repeat=1048000),
    )
    assert rows_of(book.bytes()) == [[1.0, 2.0, 2.0], [1.0, 2.0, 2.0], ["", "", ""], ["", "", ""], ["", "", ""], ["", 3.0, ""]]


def test_sheets_metadata_and_hidden_tables():
    book = OdsPackage().table("Shown", row(float_cell(1))).table("Secret", row(float_cell(2)), hidden=True)
    with lv.load_workbook(io.BytesIO(book.bytes())) as wb:
        assert wb.sheet_names == ["Shown", "Secret"]
        assert wb.sheets_metadata == [
            lv.SheetMetadata("Shown", lv.SheetTypeEnum.WorkSheet, lv.SheetVisibleEnum.Visible),
            lv.SheetMetadata("Secret", lv.SheetTypeEnum.WorkSheet, lv.SheetVisibleEnum.Hidden),
        ]
        assert wb.get_sheet_by_name("Secret").to_python() == [[2.0]]
        sheet = wb.get_sheet_by_name("Shown")
        assert sheet.merged_cell_ranges is None
        with pytest.raises(lv.WorksheetNotFound, match="^shown$"):
            wb.get_sheet_by_name("shown")


def test_sheet_position_and_filled_area():
    book = OdsPackage().table("Data", row(empty_cells(5), repeat=4), row(empty_cells(2), float_cell(7)))
    with lv.load_workbook(io.BytesIO(book.bytes())) as wb:
        sheet = wb.get_sheet_by_index(0)
        assert (sheet.start, sheet.end) == ((4, 2), (4, 2))
        assert sheet.to_python(skip_empty_area=False)[4] == ["", "", 7.0]


def test_workbook_properties():
    book = OdsPackage().table("Data", row(float_cell(1))).properties(
        "<meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
        "<dc:title>Budget &amp; plan</dc:title><meta:keyword>spreadsheet</meta:keyword><meta:keyword>budget</meta:keyword>"
        "<meta:creation-date>2024-01-02T03:04:05</meta:creation-date><meta:editing-cycles>3</meta:editing-cycles>"
        "<meta:generator>Writer/1.0</meta:generator>"
        '<meta:user-defined meta:name="Project">Alpha</meta:user-defined>'
    )
    with lv.load_workbook(io.BytesIO(book.bytes())) as wb:
        p = wb.workbook_properties
    assert (p.creator, p.last_modified_by, p.title, p.keywords) == ("Ann", "Bob", "Budget & plan", "spreadsheet, budget")
    assert p.created == datetime.datetime(2024, 1, 2, 3, 4, 5)
    assert (p.revision, p.application, p.company) == ("3", "Writer/1.0", None)
    assert p.custom_properties == {"Project": "Alpha"}
    with lv.load_workbook(io.BytesIO(OdsPackage().table("A").bytes())) as wb:
        p = wb.workbook_properties
    assert (p.creator, p.title, p.custom_properties) == (None, None, {})


def test_path_file_like_and_bytes_agree(tmp_path):
    book = OdsPackage().table("Data", row(text_cell("a"), float_cell(2)), row(float_cell(3)))
    path = book.write(tmp_path / "book.ods")
    no_extension = shutil.copy(path, tmp_path / "book")
    results = []
    with open(path, "rb") as f:
        for source in (str(path), path, no_extension, io.BytesIO(book.bytes()), f):
            with lv.load_workbook(source) as wb:
                results.append((wb.sheet_names, wb.get_sheet_by_index(0).to_python()))
    assert all(r == results[0] for r in results)
    assert results[0] == (["Data"], [["a", 2.0], [3.0, ""]])


def package_with(**changes):
    book = OdsPackage().table("Data", row(float_cell(1)))
    for k, v in changes.items():
        setattr(book, k, v)
    return book


@pytest.mark.parametrize(
    "book, exception, message",
    [
        (
            package_with(manifest_entries='<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/></manifest:file-entry>'),
            lv.PasswordError,
            "Workbook is password protected",
        ),
        (package_with(parts={"content.xml": "<a></b></c>"}), lv.XmlError, "^ill-formed document: "),
        (package_with(mimetype="application/vnd.oasis.opendocument.presentation"), lv.LorvaneError, r"^Invalid MIME type: \[97, 112"),
        (package_with(parts={"content.xml": None}), lv.LorvaneError, "^'content.xml' file not found in archive$"),
        (
            OdsPackage().table("Data", row(cell(' office:value="x"'))),
            lv.LorvaneError,
            "^Parse float error: invalid float literal$",
        ),
        (
            OdsPackage().table("Data", row(cell(' table:number-columns-repeated="1001" office:value="1"'), repeat=100000)),
            lv.LorvaneError,
            r"^Cell limit exceeded \(100100000 cells requested, max 100000000\)$",
        ),
        (
            OdsPackage().table("Data", row(float_cell(1), "text", float_cell(2))),
            lv.LorvaneError,
            r"^Expecting 'table-cell', found 'Text\(text\)'$",
        ),
    ],
)
def test_errors(tmp_path, book, exception, message):
    path = book.write(tmp_path / "bad.ods")
    with pytest.raises(exception, match=message):
        lv.load_workbook(path)
    # From bytes every format is tried: a package whose "mimetype" is the
    # spreadsheet's keeps its own error.
    if book.mimetype != MIME:
        exception, message = lv.LorvaneError, "^Cannot detect file format$"
    with pytest.raises(exception, match=message):
        lv.load_workbook(io.BytesIO(book.bytes()))


def test_indented_content_is_read():
    two = cell(' office:value-type="string"', "<text:p>b</text:p><text:p>c</text:p>")
    content = OdsPackage().table("Data", row(float_cell(1), text_cell("a"), two)).named("Total", "$Data.$A$1").content()
    indented = content.replace("><", ">\n    <")
    book = OdsPackage()
    book.parts = {"content.xml": indented}
    # White space between the paragraphs of a cell is indentation, not text.
    assert rows_of(book.bytes()) == [[1.0, "a", "b\nc"]]


# ---- memory: repeats cost nothing, the cell limit fails before allocating -----------


PEAK_SCRIPT = textwrap.dedent(
    """
    import resource, sys
    import python_lorvane as lv
    outcome = "read"
    try:
        with lv.load_workbook(sys.argv[1]) as book:
            for i in range(len(book.sheet_names)):
                rows = book.get_sheet_by_index(i).to_python()
                outcome += " %d" % len(rows)
    except lv.LorvaneError as e:
        outcome = str(e)
    print(outcome)
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024)
    """
)


def peak_of_reading(path):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    out = subprocess.run(
        [sys.executable, "-c", PEAK_SCRIPT, str(path)], capture_output=True, text=True, env=env, timeout=300, check=True
    ).stdout.split("\n")
    return out[0], int(out[1])


def baseline_peak(tmp_path):
    return peak_of_reading(OdsPackage().table("Data", row(float_cell(1))).write(tmp_path / "small.ods"))[1]


@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""), reason="AddressSanitizer changes the footprint")
@pytest.mark.parametrize(
    "rows, outcome",
    [
        # A full sheet of trailing empty repeats, after one value.
        (lambda: row(float_cell(1), empty_cells(16383)) + row(empty_cells(16384), repeat=1048575), "read 1"),
        # Each row's empty cells are stored only as the gap before its value:
        # 20,000 rows of 16,384 columns pass the cell limit, found as rows
        # come, and nothing is held for them.
        (
            lambda: row(float_cell(1)) + row(empty_cells(16383), float_cell(1)) * 20000,
            "Cell limit exceeded (100007936 cells requested, max 100000000)",
        ),
        # A value repeated along a whole row, the row repeated to the limit.
        (
            lambda: row(cell(' table:number-columns-repeated="16384" office:value="1"'), repeat=1048576),
            "Cell limit exceeded (17179869184 cells requested, max 100000000)",
        ),
    ],
)
def test_peak_memory_of_repeats(tmp_path, rows, outcome):
    book = OdsPackage().table("Data", rows())
    path = book.write(tmp_path / "repeats.ods")
    assert path.stat().st_size < 1_000_000
    got, peak = peak_of_reading(path)
    assert got == outcome
    assert peak < baseline_peak(tmp_path) + 64  # MB


# ---- real files against odfpy ---------------------------------------------------------


def odfpy_rows(path):
    """The table cells as odfpy reads them (repeats expanded, trailing empty
    cells and rows dropped), as plain values."""
    from odf.opendocument import load
    from odf.namespaces import OFFICENS, TABLENS

    def text_of(node):
        out = []
        for child in node.childNodes:
            if child.nodeType == child.TEXT_NODE:
                out.append(child.data)
            elif child.nodeType != child.ELEMENT_NODE:
                continue
            elif child.qname[1] == "s":
                out.append(" " * int(child.getAttribute("c") or 1))
            elif child.qname[1] == "tab":
                out.append("\t")
            elif child.qname[1] == "line-break":
                out.append("\n")
            elif child.qname[1] != "annotation":
                out.append(text_of(child))
        return "".join(out)

    def elements(node, qname):
        """Descendant elements of that name in document order, not looking
        inside them (odfpy's own search stops at white-space text)."""
        for child in node.childNodes:
            if child.nodeType != child.ELEMENT_NODE:
                continue
            if child.qname == qname:
                yield child
            else:
                yield from elements(child, qname)

    doc = load(str(path))
    tables = {}
    for table in elements(doc.body, (TABLENS, "table")):
        grid, rows, pending = [], 0, 0
        for tr in elements(table, (TABLENS, "table-row")):
            cells = []
            for tc in tr.childNodes:
                if tc.nodeType != tc.ELEMENT_NODE or tc.qname not in ((TABLENS, "table-cell"), (TABLENS, "covered-table-cell")):
                    continue
                vt = tc.attributes.get((OFFICENS, "value-type"))
                if (OFFICENS, "value") in tc.attributes:
                    v = float(tc.attributes[(OFFICENS, "value")])
                elif (OFFICENS, "boolean-value") in tc.attributes:
                    v = tc.attributes[(OFFICENS, "boolean-value")] in ("true", "TRUE")
                elif (OFFICENS, "date-value") in tc.attributes:
                    v = ("date", tc.attributes[(OFFICENS, "date-value")])
                elif (OFFICENS, "time-value") in tc.attributes:
                    v = ("time", tc.attributes[(OFFICENS, "time-value")])
                elif (OFFICENS, "string-value") in tc.attributes and tc.attributes[(OFFICENS, "string-value")]:
                    v = tc.attributes[(OFFICENS, "string-value")]
                elif vt == "string":
                    v = "\n".join(
                        text_of(p) for p in tc.childNodes if p.nodeType == p.ELEMENT_NODE and p.qname[1] == "p"
                    )
                else:
                    v = ""
                n = int(tc.attributes.get((TABLENS, "number-columns-repeated"), 1))
                cells.extend([v] * min(n, 16384 - len(cells)))
            # Trailing empty cells and rows are left out: writers repeat
            # them to the sheet's edges.
            while cells and cells[-1] == "":
                cells.pop()
            n = min(int(tr.attributes.get((TABLENS, "number-rows-repeated"), 1)), 1048576 - rows)
            rows += n
            pending += n
            if cells:
                grid.extend([[]] * (pending - n))
                grid.extend([cells] * n)
                pending = 0
        tables[table.getAttribute("name")] = grid
    return tables


def plain(value):
    if isinstance(value, datetime.datetime):
        return ("date", value.isoformat())
    if isinstance(value, datetime.date):
        return ("date", value.isoformat())
    if isinstance(value, (datetime.time, datetime.timedelta)):
        return ("time", value)
    return value


def agree(ours_book, theirs):
    """Compares every non-empty cell of each sheet by position."""
    for name in ours_book.sheet_names:
        sheet = ours_book.get_sheet_by_name(name)
        ours = {}
        if sheet.start is not None:
            r0, c0 = sheet.start
            for r, values in enumerate(sheet.to_python()):
                for c, v in enumerate(values):
                    if v != "":
                        ours[(r0 + r, c0 + c)] = plain(v)
        expected = {}
        for r, cells in enumerate(theirs[name]):
            for c, v in enumerate(cells):
                if v != "":
                    expected[(r, c)] = v
        for key in set(ours) | set(expected):
            a, b = ours.get(key), expected.get(key)
            if isinstance(b, tuple) and isinstance(a, tuple):
                if b[0] == "date":
                    assert a[1].startswith(b[1][:10]), (name, key, a, b)
                continue
            assert a == b, (name, key, a, b)


@pytest.fixture(scope="module")
def libreoffice_file(tmp_path_factory):
    """A workbook of every value kind written by LibreOffice (converted from
    a csv-free xlsx built here), or a skip when LibreOffice is missing."""
    soffice = shutil.which("soffice")
    if soffice is None:
        pytest.skip("LibreOffice is not installed")
    openpyxl = pytest.importorskip("openpyxl")
    tmp = tmp_path_factory.mktemp("lo")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["text", 1, 2.5, True, datetime.date(2024, 1, 15), datetime.datetime(2024, 1, 15, 6, 30)])
    ws.append([None, "two  spaces", -3, False, "=1/0", "=B1*2"])
    ws.merge_cells("A3:B4")
    ws["A3"] = "merged"
    hidden = wb.create_sheet("Hidden")
    hidden["C5"] = "far"
    hidden.sheet_state = "hidden"
    src = tmp / "src.xlsx"
    wb.save(src)
    profile = tmp / "profile"
    subprocess.run(
        [soffice, "--headless", "--norestore", f"-env:UserInstallation=file://{profile}", "--convert-to", "ods",
         "--outdir", str(tmp), str(src)],
        check=True, capture_output=True, timeout=180,
    )
    return tmp / "src.ods"


def test_libreoffice_file(libreoffice_file):
    pytest.importorskip("odf")
    with lv.load_workbook(libreoffice_file) as book:
        assert book.sheet_names == ["Data", "Hidden"]
        assert book.sheets_metadata[1].visible == lv.SheetVisibleEnum.Hidden
        rows = book.get_sheet_by_name("Data").to_python()
        assert rows[0][:4] == ["text", 1.0, 2.5, True]
        assert rows[0][4] == datetime.date(2024, 1, 15)
        assert rows[1][1:3] == ["two  spaces", -3.0]
        assert rows[1][4] == "#DIV/0!"
        assert rows[1][5] == 2.0
        assert rows[2][0] == "merged"
        agree(book, odfpy_rows(libreoffice_file))


def test_odfpy_file(tmp_path, other_format_file):
    pytest.importorskip("odf")
    path = other_format_file("ods", tmp_path)
    with lv.load_workbook(path) as book:
        assert book.get_sheet_by_index(0).to_python() == [["a", 2.0]]
        agree(book, odfpy_rows(path))


# A few real files of the shared corpus (when it is present), among them
# files written with indentation and files with hidden sheets, row groups,
# merged and repeated cells, comments and named ranges.
CORPUS_SAMPLE = [
    "PHPOffice+PhpSpreadsheet/tests/data/Reader/Ods/RepeatedCells.ods",
    "PHPOffice+PhpSpreadsheet/tests/data/Reader/Ods/DefinedNames.ods",
    "jdum+odfdo/tests/samples/rowgroup.ods",
    "jdum+odfdo/tests/samples/spanned_cells.ods",
    "roo-rb+roo/test/files/hidden_sheets.ods",
    "roo-rb+roo/test/files/comments.ods",
    "roo-rb+roo/test/files/frozen_string.ods",
    "tdf+odftoolkit/odfdom/src/test/resources/test-input/defaultFormat.ods",
    "SheetJS+libreoffice_test-files/calc/rich-text-cell-content.ods",
]


@pytest.mark.parametrize("name", CORPUS_SAMPLE)
def test_corpus_files_agree_with_odfpy(name):
    pytest.importorskip("odf")
    from test_corpus import CORPUS

    path = CORPUS / "files" / name
    if not path.exists():
        pytest.skip("the shared corpus is not present")
    with lv.load_workbook(path) as book:
        agree(book, odfpy_rows(path))
