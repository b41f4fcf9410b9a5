"""Damaged copies of real workbooks of every format, read through the module by
path and as a file-like object: prefixes of each file and single-byte flips
in its container's headers (ZIP local and central headers and end record, the
compound-file header and directory).  Every copy opens and reads, or fails
with one of the module's exceptions; and when the path opens it, the bytes
give the same sheets, cells, regions and properties whenever they open the
same workbook.  (The library's own sweep, tests/sweep, goes much further
under the sanitizers; this one covers the module's conversions and error
mapping on the same kinds of input.)"""

import io
import math
import struct
import warnings
from pathlib import Path

import pytest

import python_lorvane as lv
from test_corpus import CORPUS

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = [ROOT / "tests" / "data", ROOT / "tests" / "fuzz" / "corpus"]
SUFFIXES = {".xls": "xls", ".xlsx": "xlsx", ".xlsm": "xlsx", ".xlsb": "xlsb", ".ods": "ods"}
EXPECTED = (lv.LorvaneError, OSError, MemoryError)
PER_FORMAT = 4  # files of each format
PREFIXES = 96  # prefix lengths of each file
FLIPS = 128  # flips of each file


def cells_of(path):
    """The cells of the workbook's sheets (0 when it does not open)."""
    try:
        with lv.load_workbook(str(path)) as book:
            return sum(s.width * s.height for s in map(book.get_sheet_by_name, book.sheet_names))
    except EXPECTED:
        return 0


def sample_files():
    """PER_FORMAT files of each format, spread over the fixtures and the
    corpus; a workbook of more than 100,000 cells is passed over for the next
    one (this sweep is of damage, not of size)."""
    by_format = {f: [] for f in set(SUFFIXES.values())}
    for base in FIXTURES + ([CORPUS / "files"] if (CORPUS / "files").is_dir() else []):
        for path in sorted(base.rglob("*")):
            fmt = SUFFIXES.get(path.suffix)
            if fmt and path.is_file() and 0 < path.stat().st_size <= 32 * 1024:
                by_format[fmt].append(path)
    chosen = []
    for fmt, paths in sorted(by_format.items()):
        assert paths, f"no {fmt} file to sweep"
        n = min(PER_FORMAT, len(paths))
        for i in range(n):
            at = i * len(paths) // n
            while at + 1 < len(paths) and cells_of(paths[at]) > 100_000:
                at += 1
            chosen.append(paths[at])
    return chosen


def spread(values, n):
    values = list(values)
    return values if len(values) <= n else [values[i * len(values) // n] for i in range(n)]


def structure_offsets(data):
    """Where the container keeps its structure."""
    offsets = set()
    if data[:4] == b"PK\x03\x04":
        sizes = {b"PK\x03\x04": 30, b"PK\x01\x02": 46, b"PK\x05\x06": 22}
        for sig, n in sizes.items():
            at = data.find(sig)
            while at >= 0:
                offsets.update(range(at, min(len(data), at + n)))
                at = data.find(sig, at + 1)
    elif data[:8] == bytes.fromhex("d0cf11e0a1b11ae1") and len(data) >= 512:
        offsets.update(range(76))
        shift = struct.unpack_from("<H", data, 30)[0]
        directory = (struct.unpack_from("<I", data, 48)[0] + 1) << shift
        for entry in range(directory, min(len(data), directory + (1 << shift)), 128):
            offsets.update(o for o in range(entry + 64, entry + 128) if o < len(data))
    return sorted(offsets)


def damaged_copies(data):
    for n in spread(range(len(data)), PREFIXES):
        yield f"prefix {n}", data[:n]
    for at in spread(structure_offsets(data), FLIPS):
        copy = bytearray(data)
        copy[at] ^= 0xFF
        yield f"flip {at}", bytes(copy)


def same_value(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    return type(a) is type(b) and a == b


def everything(source):
    """What the module gives for the input, as comparable values; or the
    exception's class and text."""
    try:
        book = lv.load_workbook(source)
    except EXPECTED as e:
        return ("error", type(e).__name__, str(e))
    out = [book.sheet_names, [(m.name, m.typ, m.visible) for m in book.sheets_metadata]]
    with book:
        for name in book.sheet_names:
            try:
                sheet = book.get_sheet_by_name(name)
                out.append((sheet.start, sheet.end, sheet.merged_cell_ranges, sheet.to_python()))
            except EXPECTED as e:
                out.append(("error", type(e).__name__, str(e)))
        try:
            out.append(repr(book.workbook_properties))
        except EXPECTED as e:
            out.append(("error", type(e).__name__, str(e)))
    return ("read", out)


def same(a, b):
    if a == b:  # the quick road; only a NaN (never equal to itself) needs the slow one
        return True
    if isinstance(a, (list, tuple)) and isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return same_value(a, b)


@pytest.mark.parametrize("original", sample_files(), ids=lambda p: p.name)
def test_damaged_copies_read_the_same_by_path_and_from_bytes(original, tmp_path):
    data = original.read_bytes()
    path = tmp_path / ("copy" + original.suffix)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # leap seconds in damaged dates
        for label, copy in damaged_copies(data):
            path.write_bytes(copy)
            by_path = everything(str(path))
            from_bytes = everything(io.BytesIO(copy))
            # The bytes try every format: where the path opened the copy, they
            # open it too, as the same workbook, or the path's format failed
            # them and another took them (never seen for real files).
            if by_path[0] == "read" and from_bytes[0] == "read":
                assert same(by_path, from_bytes), f"{original.name}: {label}"
            elif by_path[0] == "read":
                pytest.fail(f"{original.name}: {label}: the bytes failed with {from_bytes}")
