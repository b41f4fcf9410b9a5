"""Repeated use of the module's objects leaves the interpreter's total
reference count where it was (debug interpreters only)."""

import gc
import io
import sys
import warnings
from pathlib import Path

import pytest

import python_lorvane as lv
from python_lorvane import SheetMetadata, SheetTypeEnum, SheetVisibleEnum
from xlsx_package import Package, cell

SAMPLE = Path(__file__).resolve().parents[2] / "examples" / "sample.xlsx"

pytestmark = pytest.mark.skipif(
    not hasattr(sys, "gettotalrefcount"), reason="needs a debug build of the interpreter"
)

ROUNDS = 300
WORKBOOK_ROUNDS = 100


def growth(action, rounds=ROUNDS):
    for _ in range(5):
        action()
    gc.collect()
    before = sys.gettotalrefcount()
    for _ in range(rounds):
        action()
    gc.collect()
    return sys.gettotalrefcount() - before


def swallow(call, error=BaseException):
    try:
        call()
    except error:
        pass


def use_metadata():
    m = SheetMetadata("name \u00e9", SheetTypeEnum.ChartSheet, SheetVisibleEnum.Hidden)
    m.name, m.typ, m.visible, repr(m)
    m == SheetMetadata(visible=SheetVisibleEnum.Hidden, typ=SheetTypeEnum.ChartSheet, name="x")
    m != 1
    swallow(lambda: SheetMetadata("a", 0, SheetVisibleEnum.Visible))
    swallow(lambda: SheetMetadata("a", SheetTypeEnum.Vba))
    swallow(lambda: SheetMetadata("a", SheetTypeEnum.Vba, SheetVisibleEnum.Visible, x=1))
    swallow(lambda: hash(m))


def use_enums():
    for member in (SheetTypeEnum.WorkSheet, SheetVisibleEnum.VeryHidden):
        repr(member), int(member)
        member == 0, member != 2**70, member == member, member == "x"
        swallow(lambda: member < 1)
        swallow(lambda: hash(member))
    swallow(SheetTypeEnum)


def use_probe(probe):
    def run():
        probe.convert(object(), True, "t\u00e9xt", 3, 5)
        swallow(lambda: probe.convert(1, 1, "t", 0))
        swallow(lambda: probe.convert(1, True, "t", -1))
        swallow(lambda: probe.convert(1, True, "t", 0, nope=1))
        cell = probe.Cell()
        cell.hold(lambda: (swallow(lambda: cell.value), swallow(cell.bump)))
        cell.share(lambda: cell.value)
        for kind in ("internal", "pending", "memory", "released"):
            swallow(lambda: probe.fault(kind))
        probe.read_filelike(io.BytesIO(b"x" * 70_000))
        probe.read_filelike(io.StringIO("y\u00e9" * 100))
        swallow(lambda: probe.read_filelike(1))
        probe.make_date(2024, 2, 29)
        swallow(lambda: probe.new_exception_class("python_lorvane.Bad", 5))
        for kind in range(10):
            swallow(lambda: probe.raise_mapped(kind, "m"))

    return run


def test_metadata_and_enums_do_not_leak():
    assert growth(use_metadata) < ROUNDS // 10
    assert growth(use_enums) < ROUNDS // 10


def test_binding_layer_does_not_leak(probe):
    assert growth(use_probe(probe)) < ROUNDS // 10


def broken_sheet_book():
    book = Package()
    book.sheet("S", [cell("A1", "x"), cell("B1", "2016-12-31T23:59:60", t="d"), cell("A2", "x")])
    return book.bytes()


BROKEN = broken_sheet_book()


def use_workbooks():
    with lv.load_workbook(SAMPLE, load_tables=True) as book:
        book.sheet_names, book.sheets_metadata, book.table_names, book.path, repr(book)
        for i in range(len(book.sheet_names)):
            sheet = book.get_sheet_by_index(i)
            sheet.to_python(), sheet.to_python(False, 1), list(sheet.iter_rows()), sheet.merged_cell_ranges
            sheet.start, sheet.end, repr(sheet)
        table = book.get_table_by_name("SalesTable")
        table.to_python(), table.columns, table.start, repr(table)
        props = book.workbook_properties
        repr(props), props.custom_properties, props.created, props == book.workbook_properties
        swallow(lambda: book.get_sheet_by_name("nope"))
        swallow(lambda: book.get_sheet_by_index(9))
        swallow(lambda: book.get_table_by_name("nope"))
    swallow(book.close)
    with open(SAMPLE, "rb") as f:
        lv.load_workbook(f).get_sheet_by_index(0).to_python(skip_empty_area=False)
    swallow(lambda: lv.load_workbook(io.BytesIO(b"nothing")))
    swallow(lambda: lv.load_workbook("/nonexistent/file.xlsx"))
    swallow(lambda: lv.LorvaneWorkbook.from_path(b"x"))
    broken = lv.load_workbook(io.BytesIO(BROKEN)).get_sheet_by_index(0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        swallow(broken.to_python)
        rows = broken.iter_rows()
        swallow(lambda: list(rows))


def test_workbooks_do_not_leak():
    assert growth(use_workbooks, WORKBOOK_ROUNDS) < WORKBOOK_ROUNDS // 10
