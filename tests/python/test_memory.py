"""Repeated open, read and close cycles keep the process's memory bounded
(any interpreter).  Not run under AddressSanitizer, whose quarantine holds
freed memory on purpose."""

import gc
import io
import os

import pytest

import python_lorvane as lv
from xlsx_package import Package, cell, numbers_sheet_xml

pytestmark = pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""), reason="AddressSanitizer keeps freed memory"
)


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


@pytest.fixture(scope="module")
def payload():
    book = Package()
    book.sheet("Numbers", xml=numbers_sheet_xml(2_000, 10))
    book.sheet("Texts", [cell(f"A{r}", f"text {r % 50}") for r in range(1, 2_000)], merged=["B1:C2"])
    book.properties(core={"dc:creator": "Ann"}, custom={"k": "v"})
    return book.bytes()


def cycle(payload, path):
    for source in (io.BytesIO(payload), path):
        with lv.load_workbook(source) as book:
            for name in book.sheet_names:
                sheet = book.get_sheet_by_name(name)
                sheet.to_python()
                sheet.to_python(skip_empty_area=False)
                for _ in sheet.iter_rows():
                    pass
            book.workbook_properties


def test_open_read_close_cycles_keep_memory_bounded(payload, tmp_path):
    path = tmp_path / "cycle.xlsx"
    path.write_bytes(payload)
    for _ in range(5):
        cycle(payload, path)
    gc.collect()
    before = rss_bytes()
    for _ in range(40):
        cycle(payload, path)
    gc.collect()
    grown = rss_bytes() - before
    # One cycle allocates a few MB; a leak of even a small part of it per
    # cycle would show up as tens of MB.
    assert grown < 16 * 1024 * 1024, grown
