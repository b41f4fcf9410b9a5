"""Peak memory follows what a workbook holds, never a declared dimension, a
count from a header, or text the reader drops.

Each case builds a small hostile file (tiny on disk, however much it
inflates to), then a child process opens it, reads every sheet with its
merged regions and the document properties, and reports its peak resident
memory.  The growth over the child's memory before opening must stay under

    FIXED + 2 x (file size) + 2 x (what the read keeps)

where "kept" is the size of the texts and cells the workbook holds and hands
out, counted as they stand in the file: held once by the reader and once as
Python objects (what is built while reading must fit in the same room).
The child is stopped
above CEILING whatever its bound, so that a regression fails the test
instead of taking the machine.  Not run under AddressSanitizer, whose
quarantine and shadow memory change every figure.
"""

import io
import json
import os
import subprocess
import sys
import time
import zipfile

import pytest

import cfb_file
from ods_package import OdsPackage, cell, empty_cells, float_cell, row, text_cell
from xlsb_package import XlsbPackage, record, u32, wide
from xlsx_package import NS, Package
from xlsx_package import cell as xcell

pytestmark = pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""), reason="AddressSanitizer changes every memory figure"
)

MB = 1 << 20
FIXED = 32 * MB  # the working set: inflate state, parser buffers, interpreter objects
CEILING = 2560 * MB

CHILD = r"""
import json, sys
import python_lorvane as lv

def status(field):  # in bytes; VmHWM is the peak of this process image alone
    with open("/proc/self/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith(field + ":"))

base = status("VmRSS")
with lv.load_workbook(sys.argv[1]) as book:
    for name in book.sheet_names:
        sheet = book.get_sheet_by_name(name)
        rows = sheet.to_python()
        sheet.merged_cell_ranges
        del rows, sheet
    book.workbook_properties
print(json.dumps({"base": base, "peak": status("VmHWM")}))
"""


def peak_growth(path):
    """The child's peak resident memory above its memory before opening."""
    child = subprocess.Popen(
        [sys.executable, "-c", CHILD, str(path)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    status = f"/proc/{child.pid}/status"
    while child.poll() is None:
        try:
            with open(status) as f:
                rss = next((int(line.split()[1]) * 1024 for line in f if line.startswith("VmRSS:")), 0)
        except (FileNotFoundError, ProcessLookupError):
            break
        if rss > CEILING:
            child.kill()
            child.wait()
            pytest.fail(f"the reader took more than {CEILING // MB} MB")
        time.sleep(0.005)
    out, err = child.communicate()
    assert child.returncode == 0, err
    figures = json.loads(out)
    return figures["peak"] - figures["base"]


# --- packages with parts too large to build in memory ----------------------------

def repeated(piece, total):
    """Pieces of about `total` bytes made of `piece` over and over."""
    block = piece * max(1, MB // len(piece))
    for _ in range(max(1, total // len(block))):
        yield block


def write_with_parts(package, path, parts):
    """The package's bytes written to path with the named parts replaced by
    streamed pieces (bytes, or iterables of bytes, in order)."""
    with zipfile.ZipFile(io.BytesIO(package)) as src, zipfile.ZipFile(
        path, "w", zipfile.ZIP_DEFLATED, compresslevel=1
    ) as out:
        for info in src.infolist():
            if info.filename not in parts:
                out.writestr(info, src.read(info))
        for name, pieces in parts.items():
            with out.open(name, "w", force_zip64=True) as f:
                for piece in pieces:
                    if isinstance(piece, bytes):
                        f.write(piece)
                    else:
                        for p in piece:
                            f.write(p)
    return path


# --- xlsx ----------------------------------------------------------------------

def xlsx_book():
    return Package().sheet("Data", [xcell("A1", 1)])


def styles_xml(fonts="", formats="", xfs=""):
    return (
        f'<styleSheet xmlns="{NS}"><numFmts>{formats}</numFmts><fonts>{fonts}</fonts>'
        f"<cellXfs>{xfs}</cellXfs></styleSheet>"
    )


def xlsx_font_name(tmp_path):
    """A 1 MB font name that 1000 cell formats name: shared, not copied."""
    book = xlsx_book()
    book.parts["xl/styles.xml"] = styles_xml(
        fonts=f'<font><name val="{"N" * MB}"/></font>', xfs='<xf fontId="0"/>' * 1000
    )
    return book.write(tmp_path / "b.xlsx"), MB + 1000 * 128


def xlsx_format_code(tmp_path):
    """A 1 MB number-format code that 1000 cell formats name."""
    book = xlsx_book()
    book.parts["xl/styles.xml"] = styles_xml(
        formats=f'<numFmt numFmtId="164" formatCode="{"0" * MB}"/>', xfs='<xf numFmtId="164"/>' * 1000
    )
    return book.write(tmp_path / "b.xlsx"), MB + 1000 * 128


def sheet_part(body, dimension="", after=()):
    head = f'<worksheet xmlns="{NS}">{dimension}<sheetData>'.encode()
    return [head, *body, b"</sheetData>", *after, b"</worksheet>"]


def xlsx_dimension(tmp_path):
    """A declared dimension of 16,777,216 cells, one cell at its last row,
    and enough elements after the cells for the part to hold that many."""
    part = sheet_part(
        [b'<row r="16777216"><c r="A16777216"><v>1</v></c></row>'],
        dimension='<dimension ref="A1:A16777216"/>',
        after=[repeated(b"<x/>", 210 * MB)],
    )
    return write_with_parts(xlsx_book().bytes(), tmp_path / "b.xlsx", {"xl/worksheets/sheet1.xml": part}), 0


def xlsx_blanks(tmp_path):
    """256 MB of blanks between the two cells of a sheet."""
    part = sheet_part(
        [b'<row r="1"><c r="A1"><v>1</v></c></row>', repeated(b" ", 256 * MB), b'<row r="2"><c r="A2"><v>2</v></c></row>']
    )
    return write_with_parts(xlsx_book().bytes(), tmp_path / "b.xlsx", {"xl/worksheets/sheet1.xml": part}), 0


def xlsx_skipped(tmp_path):
    """An element after the cells holding 64 MB of text and a 64 MB comment."""
    part = sheet_part(
        [b'<row r="1"><c r="A1"><v>1</v></c></row>'],
        after=[b"<extLst><ext>", repeated(b"t", 64 * MB), b"<!--", repeated(b"c", 64 * MB), b"--></ext></extLst>"],
    )
    return write_with_parts(xlsx_book().bytes(), tmp_path / "b.xlsx", {"xl/worksheets/sheet1.xml": part}), 0


def xlsx_shared_string(tmp_path):
    """One shared string of 100 MB, shown by a cell."""
    book = Package().sheet("Data", [xcell("A1", "x")])
    sst = [f'<sst xmlns="{NS}" uniqueCount="1"><si><t>'.encode(), repeated(b"abcdefgh", 100 * MB), b"</t></si></sst>"]
    return write_with_parts(book.bytes(), tmp_path / "b.xlsx", {"xl/sharedStrings.xml": sst}), 100 * MB


# --- xlsb ----------------------------------------------------------------------

def xlsb_sheet(records, dimension=(0, 0, 0, 0), after=()):
    dim = b"".join(u32(v) for v in dimension)
    return [record(129) + record(148, dim) + record(145), *records, record(146) + record(130), *after]


def xlsb_real(row, column):
    return record(0, u32(row) + bytes(13)) + record(5, u32(column) + bytes(4) + bytes(8))


def xlsb_dimension(tmp_path):
    """A declared dimension of 16 columns by 1,048,577 rows, one cell at its
    last row, and enough bytes after the cells for the part to hold them."""
    part = xlsb_sheet([xlsb_real(1048576, 15)], dimension=(0, 1048576, 0, 15), after=[repeated(b"\0", 120 * MB)])
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    return write_with_parts(book.bytes(), tmp_path / "b.xlsb", {"xl/worksheets/sheet1.bin": part}), 0


def xlsb_skipped_record(tmp_path):
    """A record of 200 MB between two cells that the reader passes over."""
    size = 200 * MB
    header = bytes([0xE8, 0x87]) + bytes([(size >> (7 * k) & 0x7F) | (0x80 if k < 3 else 0) for k in range(4)])
    part = xlsb_sheet([xlsb_real(0, 0), header, repeated(b"\0", size), xlsb_real(1, 0)], dimension=(0, 1, 0, 0))
    book = XlsbPackage().sheet("Data", {(0, 0): 1})
    return write_with_parts(book.bytes(), tmp_path / "b.xlsb", {"xl/worksheets/sheet1.bin": part}), 0


def xlsb_shared_string(tmp_path):
    """One shared string of 50 million characters (100 MB as written),
    shown by a cell."""
    chars = 50 * MB
    body_size = 1 + 4 + 2 * chars
    header = bytes([19]) + bytes([(body_size >> (7 * k) & 0x7F) | (0x80 if k < 3 else 0) for k in range(4)])
    sst = [record(159, u32(1) * 2), header, b"\0", u32(chars), repeated("abcdefgh".encode("utf-16-le"), 2 * chars), record(160)]
    book = XlsbPackage().sheet("Data", {(0, 0): "x"})
    return write_with_parts(book.bytes(), tmp_path / "b.xlsb", {"xl/sharedStrings.bin": sst}), 2 * chars


# --- xls -----------------------------------------------------------------------

def xls_dimension(tmp_path):
    """A Dimensions record of 65,536 rows by 256 columns, one cell at its
    last row, and enough stream after it to hold that many cells."""
    records = cfb_file.dimensions(0, 65536, 0, 256) + cfb_file.number(65535, 255, 1.0)
    stream = cfb_file.biff_workbook([("Data", records)])
    path = cfb_file.write_cfb(tmp_path / "b.xls", {"Workbook": [stream, *repeated(b"\0", 101 * MB)]})
    return path, 0


def xls_repeated_sheet(tmp_path):
    """200 sheet entries over one substream of 262,144 cells."""
    records = b"".join(cfb_file.mulrk(r, 0, [r % 100] * 4) for r in range(65536))
    stream = cfb_file.biff_workbook([("S0", records)] + [(f"S{i}", 0) for i in range(1, 200)])
    return cfb_file.write_cfb(tmp_path / "b.xls", {"Workbook": [stream]}), 65536 * 4 * 16


def xls_property_values(tmp_path):
    """20,000 custom properties of their own names whose pairs all point at
    one 64 KB value: each would decode it and keep it again."""
    import struct

    count, value = 20000, b"v" * 65536
    names = b"".join(struct.pack("<II", i + 2, 6) + f"p{i:04}".encode() + b"\0" for i in range(count))
    dictionary = struct.pack("<I", count) + names
    head = 8 + 8 * (count + 2)
    dict_at, cp_at = head, head + len(dictionary)
    value_at = cp_at + 8
    pairs = struct.pack("<IIII", 0, dict_at, 1, cp_at) + b"".join(struct.pack("<II", i + 2, value_at) for i in range(count))
    body = pairs + dictionary + struct.pack("<HHHH", 2, 0, 1252, 0) + struct.pack("<HHI", 30, 0, len(value)) + value
    section = struct.pack("<II", 8 + len(body), count + 2) + body
    user = bytes.fromhex("05D5CDD59C2E1B10939708002B2CF9AE")
    stream = struct.pack("<HHI16sI", 0xFFFE, 0, 0x00020006, bytes(16), 1) + user + struct.pack("<I", 48) + section
    workbook = cfb_file.biff_workbook([("Data", cfb_file.number(0, 0, 1.0))])
    path = cfb_file.write_cfb(tmp_path / "b.xls", {"Workbook": [workbook], "\x05DocumentSummaryInformation": [stream]})
    # What the section may give: the reader keeps property texts within 32
    # times the section's size.
    return path, 32 * len(section)


# --- ods -----------------------------------------------------------------------

def ods_with_table(tmp_path, pieces):
    book = OdsPackage().table("Data", row(float_cell(1)))
    content = book.content()
    cut = content.index("</office:spreadsheet>")
    parts = {"content.xml": [content[:cut].replace("</table:table>", "").encode(), *pieces, b"</table:table>",
                             content[cut:].encode()]}
    return write_with_parts(book.bytes(), tmp_path / "b.ods", parts)


def ods_blanks(tmp_path):
    """256 MB of blanks between two rows of a table."""
    path = ods_with_table(tmp_path, [repeated(b" ", 256 * MB), row(float_cell(2)).encode()])
    return path, 0


def ods_skipped(tmp_path):
    """A 64 MB comment between rows and a string cell whose annotation holds
    64 MB of text."""
    annotation = [b"<office:annotation><text:p>", repeated(b"a", 64 * MB), b"</text:p></office:annotation>"]
    cell_pieces = [b'<table:table-row><table:table-cell office:value-type="string">', *annotation,
                   b"<text:p>kept</text:p></table:table-cell></table:table-row>"]
    path = ods_with_table(tmp_path, [b"<!--", repeated(b"c", 64 * MB), b"-->", *cell_pieces])
    return path, 0


def ods_repeats(tmp_path):
    """Repeat counts far beyond the sheet, over rows and cells that hold
    nothing but one value."""
    huge = 2**62
    rows = (
        row(empty_cells(huge), repeat=1048575)
        + row(float_cell(1), empty_cells(huge))
        + row(empty_cells(16384), repeat=huge)
    )
    book = OdsPackage().table("Data", rows)
    return book.write(tmp_path / "b.ods"), 0


CASES = {
    "xlsx-font-name": xlsx_font_name,
    "xlsx-format-code": xlsx_format_code,
    "xlsx-dimension": xlsx_dimension,
    "xlsx-blanks": xlsx_blanks,
    "xlsx-skipped": xlsx_skipped,
    "xlsx-shared-string": xlsx_shared_string,
    "xlsb-dimension": xlsb_dimension,
    "xlsb-skipped-record": xlsb_skipped_record,
    "xlsb-shared-string": xlsb_shared_string,
    "xls-dimension": xls_dimension,
    "xls-repeated-sheet": xls_repeated_sheet,
    "xls-property-values": xls_property_values,
    "ods-blanks": ods_blanks,
    "ods-skipped": ods_skipped,
    "ods-repeats": ods_repeats,
}


@pytest.mark.parametrize("case", CASES)
def test_peak_memory_follows_what_the_workbook_holds(case, tmp_path):
    path, kept = CASES[case](tmp_path)
    bound = FIXED + 2 * path.stat().st_size + 2 * kept
    growth = peak_growth(path)
    print(f"{case}: file {path.stat().st_size // 1024} KB, peak growth {growth // MB} MB, bound {bound // MB} MB")
    assert growth <= bound, f"{growth // MB} MB > {bound // MB} MB"
