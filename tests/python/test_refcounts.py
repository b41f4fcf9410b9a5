"""Repeated use of the module's objects leaves the interpreter's total
reference count where it was (debug interpreters only)."""

import gc
import io
import sys

import pytest

from python_lorvane import SheetMetadata, SheetTypeEnum, SheetVisibleEnum

pytestmark = pytest.mark.skipif(
    not hasattr(sys, "gettotalrefcount"), reason="needs a debug build of the interpreter"
)

ROUNDS = 300


def growth(action):
    for _ in range(5):
        action()
    gc.collect()
    before = sys.gettotalrefcount()
    for _ in range(ROUNDS):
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
