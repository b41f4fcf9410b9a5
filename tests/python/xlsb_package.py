"""Writes small xlsb packages with zipfile: BIFF12 records byte by byte, for
fixtures that show one thing.

    book = XlsbPackage()
    book.sheet("Data", {(0, 0): 1, (2, 3): "text", (4, 1): True})
    path = book.write(tmp_path / "book.xlsb")      # or book.bytes()

Cell values pick their record from the Python value: int (an RK integer
when it fits in 30 bits, else a real), float, bool, str (a shared string,
or an inline string with Inline("text")), Error("#N/A"), Date(serial) and
Duration(serial) (a number with a date or duration format).  Rows are
written in order; within a row a cell that directly follows the previous
one may be written in its short form (short=True).
"""

import io
import struct
import zipfile
from xml.sax.saxutils import escape

PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

ERROR_CODES = {"#NULL!": 0x00, "#DIV/0!": 0x07, "#VALUE!": 0x0F, "#REF!": 0x17, "#NAME?": 0x1D,
               "#NUM!": 0x24, "#N/A": 0x2A, "#DATA!": 0x2B}

# Cell formats by style index: 0 general, 1 a date (14), 2 a duration (46).
STYLE_GENERAL, STYLE_DATE, STYLE_DURATION = 0, 1, 2
_XF_FORMAT_IDS = [0, 14, 46]


class Inline(str):
    """A string written in the cell (not in the shared strings)."""


class Error(str):
    """An error value such as "#N/A"."""


class Date(float):
    """A serial number with a date format."""


class Duration(float):
    """A serial number with a duration format."""


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def wide(text):
    data = text.encode("utf-16-le")
    return u32(len(data) // 2) + data


def record(rtype, body=b""):
    out = bytearray()
    if rtype < 0x80:
        out.append(rtype)
    else:
        out += bytes([(rtype & 0x7F) | 0x80, rtype >> 7])
    n = len(body)
    while True:
        group, n = n & 0x7F, n >> 7
        out.append(group | (0x80 if n else 0))
        if not n:
            break
    return bytes(out) + body


def _rk_int(v):
    return (v << 2 | 2) & 0xFFFFFFFF


def cell_record(column, value, strings, short=False):
    """One cell record; strings is the shared-strings list it may add to."""
    style = STYLE_GENERAL
    if isinstance(value, Date):
        style = STYLE_DATE
    elif isinstance(value, Duration):
        style = STYLE_DURATION
    head = (b"" if short else u32(column)) + bytes([style & 0xFF, style >> 8 & 0xFF, style >> 16, 0])
    base = 12 if short else 1  # short forms are 12 to 18 for 1 to 7
    if isinstance(value, bool):
        return record(base + 3, head + u8(int(value)))
    if isinstance(value, int) and -(2**29) <= value < 2**29:
        return record(base + 1, head + u32(_rk_int(value)))
    if isinstance(value, (int, float)):
        return record(base + 4, head + struct.pack("<d", float(value)))
    if isinstance(value, Error):
        return record(base + 2, head + u8(ERROR_CODES[value]))
    if isinstance(value, Inline):
        return record(base + 5, head + wide(value))
    if isinstance(value, str):
        if value not in strings:
            strings.append(value)
        return record(base + 6, head + u32(strings.index(value)))
    if value is None:
        return record(base + 0, head)
    raise TypeError(value)


class XlsbPackage:
    def __init__(self):
        self.sheets = []  # (name, part bytes, state, folder)
        self.strings = []
        self.date1904 = False
        self.names = []  # (name, formula token bytes)
        self.parts = {}
        self.core = None

    def sheet(self, name, cells=None, state=0, short=False, folder="worksheets", part=None):
        """A sheet of cells {(row, col): value}; state 0 visible, 1 hidden, 2
        very hidden.  With short=True a cell directly after the previous one
        of its row is written in its short form."""
        if part is None:
            part = self.sheet_part(cells or {}, short)
        self.sheets.append((name, part, state, folder))
        return self

    def sheet_part(self, cells, short=False):
        body = bytearray()
        rows = sorted({r for r, _ in cells})
        if cells:
            dim = u32(rows[0]) + u32(rows[-1]) + u32(min(c for _, c in cells)) + u32(max(c for _, c in cells))
        else:
            dim = u32(0) * 4
        for r in rows:
            body += record(0, u32(r) + bytes(13))
            previous = None
            for c in sorted(col for row, col in cells if row == r):
                follows = short and previous is not None and c == previous + 1
                body += cell_record(c, cells[(r, c)], self.strings, short=follows)
                previous = c
        return record(129) + record(148, dim) + record(145) + bytes(body) + record(146) + record(130)

    def bytes(self):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in self.package_parts().items():
                z.writestr(name, data)
        return out.getvalue()

    def write(self, path):
        path.write_bytes(self.bytes())
        return path

    def package_parts(self):
        """Part name to bytes; the parts in self.parts replace these."""
        parts = {}
        wb = bytearray(record(131))
        wb += record(153, u32(1 if self.date1904 else 0) + u32(0) + u32(0))
        rels = []
        for i, (name, part, state, folder) in enumerate(self.sheets, start=1):
            parts[f"xl/{folder}/sheet{i}.bin"] = part
            rels.append(f'<Relationship Id="rId{i}" Type="{DOC_REL}/worksheet" Target="{folder}/sheet{i}.bin"/>')
            wb += record(156, u32(state) + u32(i) + wide(f"rId{i}") + wide(name))
        wb += record(144)
        for name, tokens in self.names:
            wb += record(39, bytes(9) + wide(name) + u32(len(tokens)) + tokens + u32(0xFFFFFFFF))
        wb += record(132)
        parts["xl/workbook.bin"] = bytes(wb)
        parts["xl/_rels/workbook.bin.rels"] = f'<Relationships xmlns="{PKG_REL_NS}">{"".join(rels)}</Relationships>'
        sst = record(159, u32(len(self.strings)) * 2) + b"".join(record(19, b"\0" + wide(t)) for t in self.strings)
        parts["xl/sharedStrings.bin"] = sst + record(160)
        xfs = b"".join(record(47, u16(0xFFFF) + u16(fid) + bytes(12)) for fid in _XF_FORMAT_IDS)
        parts["xl/styles.bin"] = record(278) + record(617, u32(len(_XF_FORMAT_IDS))) + xfs + record(618) + record(279)
        root = [f'<Relationship Id="rId1" Type="{DOC_REL}/officeDocument" Target="xl/workbook.bin"/>']
        if self.core is not None:
            items = "".join(f"<{k}>{escape(v)}</{k}>" for k, v in self.core.items())
            parts["docProps/core.xml"] = (
                '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
                'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">'
                + items + "</cp:coreProperties>"
            )
            root.append(f'<Relationship Id="rId2" Type="{PKG_REL_NS}/metadata/core-properties" Target="docProps/core.xml"/>')
        parts["_rels/.rels"] = f'<Relationships xmlns="{PKG_REL_NS}">{"".join(root)}</Relationships>'
        parts["[Content_Types].xml"] = (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/></Types>'
        )
        parts.update(self.parts)
        return parts
