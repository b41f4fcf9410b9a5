"""Writes compound files (the container of xls workbooks) with streams of any
size, and the BIFF8 records that go into a workbook stream, for fixtures
that xlwt cannot write (forged counts, huge streams).

    stream = biff_workbook([("Data", sheet_records)])   # bytes of the "Workbook" stream
    write_cfb(path, {"Workbook": [stream, padding]})     # pieces written one after another

Files use 4096-byte sectors; every stream is padded to at least 4096 bytes,
so none goes to the mini stream.
"""

import struct

SECTOR = 4096
_FREE, _END, _FAT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD


def _sectors(n):
    return (n + SECTOR - 1) // SECTOR


def write_cfb(path, streams):
    """streams: name -> list of byte pieces, written in order."""
    names = list(streams)
    sizes = [max(SECTOR, sum(len(p) for p in streams[n])) for n in names]
    data_sectors = sum(_sectors(s) for s in sizes)
    fat_count = 1
    while fat_count * (SECTOR // 4) < fat_count + 1 + data_sectors:
        fat_count += 1
    if fat_count > 109:
        raise ValueError("streams too large for a file without DIFAT sectors")
    fat = [_FAT] * fat_count + [_END]  # the FAT, then one directory sector
    starts = []
    for size in sizes:
        first = len(fat)
        starts.append(first)
        n = _sectors(size)
        fat += list(range(first + 1, first + n)) + [_END]
    fat += [_FREE] * (fat_count * (SECTOR // 4) - len(fat))

    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x003E, 0x0004, 0xFFFE, 12, 6)
    struct.pack_into("<IIIIIIIII", header, 40, 1, fat_count, fat_count, 0, SECTOR, _END, 0, _END, 0)
    difat = list(range(fat_count)) + [_FREE] * (109 - fat_count)
    struct.pack_into("<109I", header, 76, *difat)

    def entry(name, kind, start, size, child=_FREE, right=_FREE):
        e = bytearray(128)
        encoded = (name + "\0").encode("utf-16-le")
        e[0 : len(encoded)] = encoded
        struct.pack_into("<HBB", e, 64, len(encoded), kind, 1)
        struct.pack_into("<III", e, 68, _FREE, right, child)
        struct.pack_into("<IQ", e, 116, start, size)
        return bytes(e)

    # Version 4 wants a root entry that names a sector, even with no mini stream.
    directory = entry("Root Entry", 5, fat_count, 0, child=1)
    for i, name in enumerate(names):
        right = i + 2 if i + 1 < len(names) else _FREE
        directory += entry(name, 2, starts[i], sizes[i], right=right)
    directory = directory.ljust(SECTOR, b"\0")
    if len(directory) > SECTOR:
        raise ValueError("too many streams")

    with open(path, "wb") as f:
        f.write(bytes(header).ljust(SECTOR, b"\0"))
        f.write(struct.pack(f"<{len(fat)}I", *fat))
        f.write(directory)
        for name, size in zip(names, sizes):
            written = 0
            for piece in streams[name]:
                f.write(piece)
                written += len(piece)
            f.write(b"\0" * (_sectors(size) * SECTOR - written))
    return path


def record(rtype, body=b""):
    return struct.pack("<HH", rtype, len(body)) + body


BOF, EOF, BOUNDSHEET, DIMENSIONS, NUMBER, MULRK = 0x0809, 0x000A, 0x0085, 0x0200, 0x0203, 0x00BD


def bof(dt):
    return record(BOF, struct.pack("<HHHHII", 0x0600, dt, 0, 0, 0, 0))


def number(row, column, value, xf=0):
    return record(NUMBER, struct.pack("<HHHd", row, column, xf, value))


def dimensions(first_row, row_after, first_column, column_after):
    return record(DIMENSIONS, struct.pack("<IIHHH", first_row, row_after, first_column, column_after, 0))


def mulrk(row, first_column, integers, xf=0):
    """One MulRk record: consecutive integer cells of a row."""
    items = b"".join(struct.pack("<HI", xf, (v << 2 | 2) & 0xFFFFFFFF) for v in integers)
    return record(MULRK, struct.pack("<HH", row, first_column) + items + struct.pack("<H", first_column + len(integers) - 1))


def biff_workbook(sheets):
    """The workbook stream: the globals (one BoundSheet8 per entry of sheets,
    (name, records of the sheet between its BOF and EOF)), then each sheet.
    An entry whose records are an int points at the sheet of that index
    instead (several entries over one substream)."""

    def boundsheet(offset, name):
        encoded = name.encode("latin-1")
        return record(BOUNDSHEET, struct.pack("<IBBBB", offset, 0, 0, len(encoded), 0) + encoded)

    placeholder = b"".join(boundsheet(0, name) for name, _ in sheets)
    globals_size = len(bof(0x0005)) + len(placeholder) + len(record(EOF))
    bodies, offsets = [], []
    at = globals_size
    for _, records in sheets:
        if isinstance(records, int):
            offsets.append(offsets[records])
            continue
        body = bof(0x0010) + records + record(EOF)
        offsets.append(at)
        bodies.append(body)
        at += len(body)
    head = bof(0x0005) + b"".join(boundsheet(o, name) for o, (name, _) in zip(offsets, sheets)) + record(EOF)
    return head + b"".join(bodies)
