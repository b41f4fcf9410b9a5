"""Builds small .xls workbooks for the tests, record by record: a BIFF8
workbook stream of globals and sheets in a minimal compound file, with the
document-property streams where a test wants them.

    book = XlsBook()
    book.sheet("Data", [number(0, 0, 1.5), boolerr(1, 0, 0x07, error=True)])
    data = book.bytes()
"""
import struct

U16 = struct.Struct("<H")
FREE, END, FAT_SECTOR = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD


def record(rtype, body=b""):
    return U16.pack(rtype) + U16.pack(len(body)) + body


def xl_string(text):
    """A 16-bit count, the flags byte and the characters (UTF-16 unless all fit a byte)."""
    units = text.encode("utf-16-le")
    if all(ord(c) < 256 for c in text):
        return U16.pack(len(text)) + b"\x00" + text.encode("latin-1")
    return U16.pack(len(units) // 2) + b"\x01" + units


# ---- records ------------------------------------------------------------------------

XF_GENERAL, XF_DATE, XF_TIME, XF_DATETIME, XF_DURATION = 0, 1, 2, 3, 4


def bof(dt=0x0005):
    return record(0x0809, struct.pack("<HHHHII", 0x0600, dt, 0, 0, 0, 0))


def eof():
    return record(0x000A)


def number(row, col, value, xf=XF_GENERAL):
    return record(0x0203, struct.pack("<HHHd", row, col, xf, value))


def rk(row, col, value, xf=XF_GENERAL):
    return record(0x027E, struct.pack("<HHHI", row, col, xf, value))


def labelsst(row, col, index):
    return record(0x00FD, struct.pack("<HHHI", row, col, XF_GENERAL, index))


def label(row, col, text):
    return record(0x0204, struct.pack("<HHH", row, col, XF_GENERAL) + xl_string(text))


def boolerr(row, col, value, error=False):
    return record(0x0205, struct.pack("<HHHBB", row, col, XF_GENERAL, value, 1 if error else 0))


def formula_number(row, col, value, xf=XF_GENERAL):
    tokens = b"\x1e\x01\x00"
    return record(0x0006, struct.pack("<HHHdHIH", row, col, xf, value, 0, 0, len(tokens)) + tokens)


def formula_string(row, col, text):
    tokens = b"\x17" + bytes([len(text)]) + b"\x00" + text.encode("latin-1")
    result = b"\x00\x00\x00\x00\x00\x00\xff\xff"
    body = struct.pack("<HHH", row, col, XF_GENERAL) + result + struct.pack("<HIH", 0, 0, len(tokens)) + tokens
    return record(0x0006, body) + record(0x0207, xl_string(text))


def mergecells(*areas):
    body = U16.pack(len(areas))
    for (r1, c1), (r2, c2) in areas:
        body += struct.pack("<HHHH", r1, r2, c1, c2)
    return record(0x00E5, body)


def sst(strings):
    body = struct.pack("<II", len(strings), len(strings))
    for s in strings:
        body += xl_string(s)
    return record(0x00FC, body)


def xf(ifmt):
    return record(0x00E0, struct.pack("<HH", 0, ifmt) + bytes(16))


def filepass_rc4():
    return record(0x002F, struct.pack("<HHH", 1, 1, 1) + bytes(48))


# ---- property sets ----------------------------------------------------------------------

SUMMARY_FMTID = bytes.fromhex("e0859ff2f94f6810ab9108002b27b3d9")
DOC_SUMMARY_FMTID = bytes.fromhex("02d5cdd59c2e1b10939708002b2cf9ae")


def lpstr(text):
    data = text.encode("cp1252") + b"\x00"
    return struct.pack("<HHI", 30, 0, len(data)) + data + bytes(-len(data) % 4)


def filetime(when):
    import datetime

    delta = when - datetime.datetime(1601, 1, 1)
    intervals = (delta.days * 86400 + delta.seconds) * 10_000_000 + delta.microseconds * 10
    return struct.pack("<HHQ", 64, 0, intervals)


def property_stream(fmtid, properties):
    """One section holding {identifier: value bytes}, code page 1252 first."""
    items = [(1, struct.pack("<HHh", 2, 0, 1252) + b"\x00\x00")] + sorted(properties.items())
    head = 8 + 8 * len(items)
    values, pairs = b"", b""
    for pid, value in items:
        pairs += struct.pack("<II", pid, head + len(values))
        values += value
    section = struct.pack("<II", head + len(values), len(items)) + pairs + values
    return struct.pack("<HHI16sI", 0xFFFE, 0, 0x00020006, bytes(16), 1) + fmtid + struct.pack("<I", 48) + section


# ---- the workbook ----------------------------------------------------------------------


class XlsBook:
    def __init__(self):
        self.globals = [xf(0), xf(14), xf(21), xf(22), xf(46)]
        self.sheets = []
        self.streams = {}

    def add_global(self, data):
        self.globals.append(data)
        return self

    def sheet(self, name, records, hidden=0, kind=0):
        self.sheets.append((name, b"".join(records), hidden, kind))
        return self

    def stream(self, name, data):
        self.streams[name] = data
        return self

    def workbook_stream(self):
        head = bof() + b"".join(self.globals)
        bound = []
        for name, _, hidden, kind in self.sheets:
            body = struct.pack("<IBBBB", 0, hidden, kind, len(name), 0) + name.encode("latin-1")
            bound.append(body)
        offset = len(head) + sum(4 + len(b) for b in bound) + 4
        out = head
        for (name, records, _, _), body in zip(self.sheets, bound):
            out += record(0x0085, struct.pack("<I", offset) + body[4:])
            offset += len(bof(0x0010)) + len(records) + 4
        out += eof()
        for _, records, _, _ in self.sheets:
            out += bof(0x0010) + records + eof()
        return out

    def bytes(self):
        streams = {"Workbook": self.workbook_stream(), **self.streams}
        return compound_file(streams)


def compound_file(streams):
    """A compound file of 512-byte sectors holding the streams, each padded
    to 4096 bytes or more so that none lives in the mini stream (the bytes
    after a stream's end are zeros)."""
    data = [(name, blob + bytes(max(0, 4096 - len(blob)))) for name, blob in streams.items()]
    dir_sectors = (len(data) + 1 + 3) // 4
    data_sectors = [(len(blob) + 511) // 512 for _, blob in data]
    content = dir_sectors + sum(data_sectors)
    fat_sectors = 1
    while fat_sectors * 128 < fat_sectors + content:
        fat_sectors += 1
    fat = [FREE] * (fat_sectors * 128)
    for i in range(fat_sectors):
        fat[i] = FAT_SECTOR
    nxt = fat_sectors

    def chain(count):
        nonlocal nxt
        start = nxt
        for i in range(count):
            fat[nxt + i] = nxt + i + 1 if i + 1 < count else END
        nxt += count
        return start

    dir_start = chain(dir_sectors)
    starts = [chain(n) for n in data_sectors]
    header = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16)
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
    header += struct.pack("<IIIIIIII", 0, fat_sectors, dir_start, 0, 4096, END, 0, END)
    header += struct.pack("<I", 0)
    difat = list(range(fat_sectors)) + [FREE] * (109 - fat_sectors)
    header += struct.pack("<109I", *difat)
    assert len(header) == 512

    def entry(name, kind, start, size, right=FREE, child=FREE):
        units = name.encode("utf-16-le")
        raw = units + bytes(64 - len(units))
        return (raw + struct.pack("<HBBIII", len(units) + 2, kind, 1, FREE, right, child) + bytes(16 + 4 + 16)
                + struct.pack("<III", start, size, 0))

    entries = [entry("Root Entry", 5, END, 0, child=1 if data else FREE)]
    for i, ((name, blob), start) in enumerate(zip(data, starts)):
        entries.append(entry(name, 2, start, len(blob), right=i + 2 if i + 1 < len(data) else FREE))
    directory = b"".join(entries)
    directory += bytes(dir_sectors * 512 - len(directory))
    body = struct.pack("<%dI" % len(fat), *fat) + directory
    for _, blob in data:
        body += blob + bytes(-len(blob) % 512)
    return header + body
