#!/usr/bin/env python3
"""Writes the ZIP fixtures of the unit tests with Python's zipfile.

    /usr/bin/python3 tests/data/zip/make_fixtures.py

Each good archive gets a manifest <name>.txt listing, in central-directory
order, what the test must read back: the decoded name, the method, the size
and the CRC-32 of the data as written here (not as read back by zipfile).
Damaged archives are made by patching a good one; the test lists their
expected errors.  The output is deterministic (fixed timestamps).
"""
import io
import os
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
STAMP = (2024, 1, 2, 3, 4, 6)


def sheet_xml(rows):
    cells = []
    for r in range(1, rows + 1):
        cells.append('<row r="%d">' % r)
        for c in "ABCDE":
            cells.append('<c r="%s%d"><v>%d.25</v></c>' % (c, r, r * 7))
        cells.append("</row>")
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
            '<sheetData>%s</sheetData></worksheet>' % "".join(cells)).encode()


def info(name, method):
    zi = zipfile.ZipInfo(name, STAMP)
    zi.compress_type = method
    return zi


class Unseekable(io.RawIOBase):
    """A write-only stream: zipfile then writes data descriptors."""

    def __init__(self):
        self.buf = io.BytesIO()

    def writable(self):
        return True

    def write(self, b):
        return self.buf.write(b)


def build(members, comment=b"", stream=None):
    """members: list of (name, data, method); returns the archive bytes."""
    out = stream if stream is not None else io.BytesIO()
    with zipfile.ZipFile(out, "w") as zf:
        for name, data, method in members:
            if name.endswith("/"):
                zf.writestr(info(name, zipfile.ZIP_STORED), b"")
            else:
                zf.writestr(info(name, method), data)
        zf.comment = comment
    return (stream.buf if stream is not None else out).getvalue()


def write(name, data, members=None):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
    if members is not None:
        lines = []
        for m_name, m_data, method in members:
            if m_name.endswith("/"):
                m_data, method = b"", zipfile.ZIP_STORED
            lines.append("%s\t%d\t%d\t%08x\n" % (m_name, method, len(m_data), zlib.crc32(m_data)))
        with open(os.path.join(HERE, name[:-4] + ".txt"), "w", encoding="utf-8") as f:
            f.writelines(lines)


def patch_name(data, placeholder, raw):
    """Replaces a same-length placeholder name in both headers."""
    assert len(placeholder) == len(raw)
    assert data.count(placeholder) == 2
    return data.replace(placeholder, raw)


def set_flag(data, bit):
    """Sets a general-purpose flag bit in every local and central header."""
    b = bytearray(data)
    for sig, off in ((b"PK\x03\x04", 6), (b"PK\x01\x02", 8)):
        i = b.find(sig)
        while i >= 0:
            flags = struct.unpack_from("<H", b, i + off)[0] | (1 << bit)
            struct.pack_into("<H", b, i + off, flags)
            i = b.find(sig, i + 4)
    return bytes(b)


def main():
    sheet = sheet_xml(400)   # about 24 KB, several deflate blocks
    hello = b"hello, zip\n" * 3
    D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

    members = [("mimetype", b"application/vnd.oasis.opendocument.spreadsheet", S),
               ("docs/", b"", S),
               ("docs/hello.txt", hello, S),
               ("empty.txt", b"", S)]
    write("stored.zip", build(members), members)

    members = [("xl/worksheets/sheet1.xml", sheet, D),
               ("empty.bin", b"", D),
               ("tiny.txt", b"x", D)]
    write("deflated.zip", build(members), members)

    members = [("a.txt", hello, D), ("b.txt", b"second", S)]
    write("comment.zip", build(members, comment=b"archive comment " * 40), members)

    members = [("donn\u00e9es/r\u00e9sum\u00e9.xml", "<r>\u00e9</r>".encode(), D),
               ("\u6587\u4ef6.txt", hello, S)]
    write("utf8_names.zip", build(members), members)

    # CP437 names: written as ASCII placeholders, then the bytes put in.
    # 0x82 is e-acute in CP437; C3 AF is i-diaeresis in UTF-8 (no flag set).
    members = [("caf#.txt", hello, S), ("na##ve.txt", b"naive", D)]
    data = build(members)
    data = patch_name(data, b"caf#.txt", b"caf\x82.txt")
    data = patch_name(data, b"na##ve.txt", b"na\xc3\xafve.txt")
    write("cp437_names.zip", data,
          [("caf\u00e9.txt", hello, S), ("na\u251c\u00bbve.txt", b"naive", D)])

    members = [("xl/worksheets/sheet1.xml", sheet, D), ("s.txt", hello, S)]
    write("descriptor.zip", build(members, stream=Unseekable()), members)

    # Every size and offset in ZIP64 form, and the ZIP64 end records.
    saved = zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT
    zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = -1, 0
    try:
        members = [("a.xml", sheet, D), ("b.txt", hello, S), ("c.txt", b"", S)]
        write("zip64.zip", build(members), members)
    finally:
        zipfile.ZIP64_LIMIT, zipfile.ZIP_FILECOUNT_LIMIT = saved

    # Damaged or unsupported archives (their errors are in the test).
    data = bytearray(build([("a.txt", hello, D), ("b.txt", hello, S)]))
    for sig in (b"PK\x03\x04", b"PK\x01\x02"):   # CRC of a.txt, both headers
        i = data.find(sig)
        off = i + (14 if sig == b"PK\x03\x04" else 16)
        data[off] ^= 0xFF
    i = data.find(b"PK\x01\x02", data.find(b"PK\x01\x02") + 4)   # CRC of b.txt
    data[i + 16] ^= 0x01
    write("bad_crc.zip", bytes(data))

    write("encrypted.zip", set_flag(build([("secret.txt", hello, D)]), 0))
    write("bzip2.zip", build([("a.txt", hello, zipfile.ZIP_BZIP2), ("b.txt", hello, S)]))
    write("lzma.zip", build([("a.txt", hello, zipfile.ZIP_LZMA)]))


if __name__ == "__main__":
    main()
