"""Every workbook of the shared corpus of real files (when it is present), of
every format (xlsx family, xlsb, xls, ods, and the files that are none of
them): each opens or fails with one of the module's exceptions, and
every sheet, table and the document properties of those that open are read
and converted the same way.  Nothing may crash, hang or raise anything else."""

import os
import warnings
from pathlib import Path

import pytest

import python_lorvane as lv

ROOT = Path(__file__).resolve().parents[2]


def find_corpus():
    """LORVANE_CORPUS, else shared/corpus beside the checkout or its parent."""
    if "LORVANE_CORPUS" in os.environ:
        return Path(os.environ["LORVANE_CORPUS"])
    for base in (ROOT.parent, ROOT.parent.parent):
        if (base / "shared" / "corpus" / "MANIFEST.tsv").exists():
            return base / "shared" / "corpus"
    return ROOT / "no-corpus"


CORPUS = find_corpus()
MANIFEST = CORPUS / "MANIFEST.tsv"
FAMILIES = {
    "ooxml",
    "encrypted-ooxml",
    "badzip",
    "zip-other:xl/_rels/workbook.xml.rels,xl/worksheets/sheet1.xml",
    "xlsb",
    "ods",
    "xls",
    "other",
    "",
}

pytestmark = pytest.mark.skipif(not MANIFEST.exists(), reason="the shared corpus is not present")

EXPECTED = (lv.LorvaneError, OSError, MemoryError)


def corpus_files():
    if not MANIFEST.exists():
        return []
    rows = [line.split("\t") for line in MANIFEST.read_text().splitlines()[1:]]
    return [CORPUS / "files" / row[0] for row in rows if len(row) > 6 and row[6] in FAMILIES]


def test_the_corpus_sweep_covers_every_format():
    suffixes = {path.suffix.lower() for path in corpus_files()}
    assert {".xlsx", ".xlsm", ".xlsb", ".xls", ".ods"} <= suffixes


def same_rows(a, b):
    """Equal row by row, a NaN (which some cells hold) equal to a NaN."""
    return len(a) == len(b) and all(
        len(x) == len(y) and all(u == v or (u != u and v != v) for u, v in zip(x, y)) for x, y in zip(a, b)
    )


def read_everything(path):
    has_tables = True
    try:
        book = lv.load_workbook(path, load_tables=True)
    except lv.TablesNotSupported:  # a format without tables
        has_tables = False
    except EXPECTED:
        return "refused"
    if not has_tables:
        try:
            book = lv.load_workbook(path)
        except EXPECTED:
            return "refused"
    with book:
        for index in range(len(book.sheet_names)):
            try:
                sheet = book.get_sheet_by_index(index)
            except EXPECTED:
                continue
            rows = sheet.to_python()
            assert len(rows) == sheet.height
            assert all(len(row) == sheet.width for row in rows)
            assert same_rows(list(sheet.iter_rows())[sheet.start[0] if sheet.start else 0 :], rows)
            try:
                filled = sheet.to_python(skip_empty_area=False, nrows=50)
                assert all(len(row) == (sheet.total_width + 1 if sheet.start else 0) for row in filled)
            except MemoryError:
                pass
            # xlsb and ods sheets have no merged regions.
            assert isinstance(sheet.merged_cell_ranges, list if path.suffix not in (".xlsb", ".ods") else type(None))
        for name in book.table_names if has_tables else []:
            try:
                table = book.get_table_by_name(name)
            except EXPECTED:
                continue
            assert len(table.to_python()) == table.height
        try:
            repr(book.workbook_properties)
        except EXPECTED:
            pass
    return "read"


def test_corpus_is_read_without_surprises():
    files = corpus_files()
    assert files
    outcomes = {}
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        for path in files:
            outcomes[path] = read_everything(path)
    # Most of them are ordinary workbooks.
    assert list(outcomes.values()).count("read") > 0.9 * len(files)
