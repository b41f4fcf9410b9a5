"""The interpreter lock is released while a sheet or a table is read, and
the workbook stays exclusively borrowed meanwhile: another thread runs, and
its conflicting calls get RuntimeError at once instead of waiting.

A helper thread calls the workbook over and over; every RuntimeError it
gets proves that it ran while the main thread was inside a read (the only
time the exclusive borrow is held), which it could not do if the read kept
the lock."""

import os
import struct
import threading

import pytest

import python_lorvane as lv
import ods_package
import xls_book
import xlsb_package
from xlsx_package import Package, numbers_sheet_xml

# Rows of the large sheet of each format (an xls sheet has at most 65,536);
# row r holds r + 0.5 in each of its five columns, as numbers_sheet_xml
# writes it.
ROWS = {"xlsx": 100_000, "xls": 60_000, "xlsb": 100_000, "ods": 40_000}
COLUMNS = 5


def write_xlsx(path):
    rows = ROWS["xlsx"]
    book = Package()
    book.sheet("Big", xml=numbers_sheet_xml(rows, COLUMNS), tables=[("Everything", f"A1:E{rows}", list("ABCDE"))])
    # The table part needs a tableParts element in the sheet.
    name, xml, state, tables = book.sheets[0]
    xml = xml.replace("</worksheet>", '<tableParts count="1"><tablePart r:id="rIdT1"/></tableParts></worksheet>')
    xml = xml.replace("<worksheet ", '<worksheet xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ', 1)
    book.sheets[0] = (name, xml, state, tables)
    return book.write(path)


def write_xls(path):
    records = [xls_book.number(r, c, r + 1.5) for r in range(ROWS["xls"]) for c in range(COLUMNS)]
    path.write_bytes(xls_book.XlsBook().sheet("Big", records).bytes())
    return path


def write_xlsb(path):
    rec = xlsb_package.record
    body = bytearray()
    for r in range(ROWS["xlsb"]):
        body += rec(0, struct.pack("<I", r) + bytes(13))
        value = struct.pack("<d", r + 1.5)
        for c in range(COLUMNS):
            body += rec(5, struct.pack("<I", c) + bytes(4) + value)
    dim = struct.pack("<IIII", 0, ROWS["xlsb"] - 1, 0, COLUMNS - 1)
    part = rec(129) + rec(148, dim) + rec(145) + bytes(body) + rec(146) + rec(130)
    return xlsb_package.XlsbPackage().sheet("Big", part=part).write(path)


def write_ods(path):
    rows = "".join(
        ods_package.row(*[ods_package.float_cell(f"{r}.5")] * COLUMNS) for r in range(1, ROWS["ods"] + 1)
    )
    book = ods_package.OdsPackage()
    book.table("Big", rows)
    return book.write(path)


WRITERS = {"xlsx": write_xlsx, "xls": write_xls, "xlsb": write_xlsb, "ods": write_ods}


@pytest.fixture(scope="module")
def big_paths(tmp_path_factory):
    folder = tmp_path_factory.mktemp("big")
    return {fmt: write(folder / f"big.{fmt}") for fmt, write in WRITERS.items()}


class Poller(threading.Thread):
    """Calls the workbook until stopped, counting what each call met."""

    def __init__(self, book):
        super().__init__(daemon=True)
        self.book = book
        self.started_polling = threading.Event()
        self.stop = threading.Event()
        self.shared_conflicts = 0  # sheet_names during a read
        self.exclusive_conflicts = 0  # get_sheet_by_name right after one
        self.messages = set()
        self.rounds = 0

    def run(self):
        self.started_polling.set()
        while not self.stop.is_set():
            self.rounds += 1
            try:
                self.book.sheet_names
                continue
            except RuntimeError as e:
                self.shared_conflicts += 1
                self.messages.add(str(e))
            try:
                # Exclusive: refused at once, never waits.  Without a
                # conflict it fails with the lock held, so it never gets in
                # the main thread's way.
                self.book.get_sheet_by_index(99)
            except RuntimeError as e:
                self.exclusive_conflicts += 1
                self.messages.add(str(e))
            except lv.WorksheetNotFound:
                pass


@pytest.mark.parametrize(
    "fmt, read", [("xlsx", "sheet"), ("xlsx", "table"), ("xls", "sheet"), ("xlsb", "sheet"), ("ods", "sheet")]
)
def test_other_threads_run_during_a_read_and_conflicts_raise(big_paths, fmt, read):
    book = lv.load_workbook(big_paths[fmt], load_tables=read == "table")
    poller = Poller(book)
    poller.start()
    poller.started_polling.wait()
    try:
        # A read that builds its range from what opening kept (ods, and an
        # xls sheet taken the first time) is short: read until one is met.
        for _ in range(50):
            got = book.get_sheet_by_index(0) if read == "sheet" else book.get_table_by_name("Everything")
            assert got.height == ROWS[fmt] - (read == "table")
            if poller.exclusive_conflicts:
                break
    finally:
        poller.stop.set()
        poller.join()
    assert poller.shared_conflicts > 0
    assert poller.exclusive_conflicts > 0
    assert poller.messages == {"Already mutably borrowed", "Already borrowed"}
    # The workbook is fine afterwards.
    assert book.sheet_names == ["Big"]
    book.close()


@pytest.mark.parametrize("fmt", list(WRITERS))
def test_reads_of_different_workbooks_run_in_parallel_threads(big_paths, fmt):
    results = []

    def read():
        with lv.load_workbook(big_paths[fmt]) as book:
            results.append(book.get_sheet_by_index(0).to_python(nrows=2))

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [[[1.5] * 5, [2.5] * 5]] * 4


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.parametrize("fmt", list(WRITERS))
def test_no_thread_outlives_a_read_and_a_forked_child_reads_on(big_paths, fmt):
    """A large part is read on several threads; every one of them has ended
    when the call returns, so a process may fork between calls and the
    child reads on its own."""
    before = threads_of_this_process()
    with lv.load_workbook(big_paths[fmt]) as book:
        rows = book.get_sheet_by_index(0).to_python()
        assert threads_of_this_process() == before
        pid = os.fork()
        if pid == 0:  # the child: the same read again, then out without pytest's clean-up
            try:
                again = lv.load_workbook(big_paths[fmt]).get_sheet_by_index(0).to_python()
                os._exit(0 if again == rows else 1)
            except BaseException:
                os._exit(2)
        _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    assert threads_of_this_process() == before
