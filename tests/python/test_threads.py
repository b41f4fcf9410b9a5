"""The interpreter lock is released while a sheet or a table is read, and
the workbook stays exclusively borrowed meanwhile: another thread runs, and
its conflicting calls get RuntimeError at once instead of waiting.

A helper thread calls the workbook over and over; every RuntimeError it
gets proves that it ran while the main thread was inside a read (the only
time the exclusive borrow is held), which it could not do if the read kept
the lock."""

import threading

import pytest

import python_lorvane as lv
from xlsx_package import Package, numbers_sheet_xml

ROWS = 100_000


@pytest.fixture(scope="module")
def big_path(tmp_path_factory):
    book = Package()
    book.sheet("Big", xml=numbers_sheet_xml(ROWS, 5), tables=[("Everything", f"A1:E{ROWS}", list("ABCDE"))])
    # The table part needs a tableParts element in the sheet.
    name, xml, state, tables = book.sheets[0]
    xml = xml.replace("</worksheet>", '<tableParts count="1"><tablePart r:id="rIdT1"/></tableParts></worksheet>')
    xml = xml.replace("<worksheet ", '<worksheet xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ', 1)
    book.sheets[0] = (name, xml, state, tables)
    return book.write(tmp_path_factory.mktemp("big") / "big.xlsx")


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


@pytest.mark.parametrize("read", ["sheet", "table"])
def test_other_threads_run_during_a_read_and_conflicts_raise(big_path, read):
    book = lv.load_workbook(big_path, load_tables=True)
    poller = Poller(book)
    poller.start()
    poller.started_polling.wait()
    try:
        for _ in range(3):
            got = book.get_sheet_by_index(0) if read == "sheet" else book.get_table_by_name("Everything")
            assert got.height == ROWS - (read == "table")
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


def test_reads_of_different_workbooks_run_in_parallel_threads(big_path):
    results = []

    def read():
        with lv.load_workbook(big_path) as book:
            results.append(book.get_sheet_by_index(0).to_python(nrows=2))

    threads = [threading.Thread(target=read) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == [[[1.5] * 5, [2.5] * 5]] * 4
