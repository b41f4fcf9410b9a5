"""load_workbook and LorvaneWorkbook: the ways to open (paths, path-likes,
file-likes, bytes), the argument rules, what a workbook answers before and
after close, tables, and the `with` block."""

import io
import os
import pathlib

import pytest

import python_lorvane as lv
from conftest import reference_function, type_error_of
from xlsx_package import Package, cell

ST, SV = lv.SheetTypeEnum, lv.SheetVisibleEnum


@pytest.fixture(scope="module")
def book_path(tmp_path_factory):
    book = Package()
    book.sheet("First", [cell("A1", "a"), cell("B2", 2)], tables=[("Numbers", "A1:B3", ["a", "b"])])
    book.sheet("Hidden one", [cell("A1", 1)], state="hidden")
    book.sheet("Deep", [], state="veryHidden")
    return book.write(tmp_path_factory.mktemp("wb") / "three.xlsx")


@pytest.fixture
def book(book_path):
    return lv.load_workbook(book_path, load_tables=True)


# ---- opening ---------------------------------------------------------------------


def test_load_workbook_signature():
    assert lv.load_workbook.__text_signature__ == "(path_or_filelike, load_tables=False)"
    assert lv.load_workbook.__doc__ in (None, "")
    assert lv.LorvaneWorkbook.from_object.__text_signature__ == "($cls, path_or_filelike, load_tables=False)"
    assert lv.LorvaneWorkbook.from_path.__text_signature__ == "($cls, path, load_tables=False)"
    assert lv.LorvaneWorkbook.from_filelike.__text_signature__ == "($cls, filelike, load_tables=False)"
    for name, signature in [
        ("get_sheet_by_name", "($self, name)"),
        ("get_sheet_by_index", "($self, index)"),
        ("get_table_by_name", "($self, name)"),
        ("close", "($self)"),
        ("__enter__", "($self)"),
        ("__exit__", "($self, _exc_type, _exc_value, _traceback)"),
    ]:
        assert getattr(lv.LorvaneWorkbook, name).__text_signature__ == signature


@pytest.mark.parametrize(
    "args, kwargs",
    [((), {}), (("p", False, 3), {}), (("p",), {"nope": 1}), (("p",), {"path_or_filelike": "p"})],
)
def test_load_workbook_binding_errors_are_the_interpreters(args, kwargs):
    reference = reference_function("load_workbook", ["path_or_filelike", "load_tables"], 1)
    assert type_error_of(lambda: lv.load_workbook(*args, **kwargs)) == type_error_of(lambda: reference(*args, **kwargs))


@pytest.mark.parametrize("flag", [1, 0, None, "yes"])
def test_load_tables_must_be_a_bool(book_path, flag):
    with pytest.raises(TypeError, match="load_tables"):
        lv.load_workbook(book_path, flag)
    with pytest.raises(TypeError, match="load_tables"):
        lv.LorvaneWorkbook.from_path(123, load_tables=flag)  # the flag is converted first


def test_numpy_bool_is_accepted(book_path):
    numpy = pytest.importorskip("numpy")
    assert lv.load_workbook(book_path, numpy.bool_(True)).table_names == ["Numbers"]


class PathLike:
    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


@pytest.mark.parametrize(
    "make", [str, pathlib.Path, lambda p: PathLike(str(p))], ids=["str", "pathlib", "fspath"]
)
def test_paths_open_the_file(book_path, make):
    for opener in (lv.load_workbook, lv.LorvaneWorkbook.from_object, lv.LorvaneWorkbook.from_path):
        book = opener(make(book_path))
        assert book.path == str(book_path)
        assert repr(book) == f"LorvaneWorkbook(path='{book_path}')"
        assert book.sheet_names == ["First", "Hidden one", "Deep"]


def test_keyword_arguments(book_path):
    book = lv.load_workbook(path_or_filelike=book_path, load_tables=False)
    assert book.sheet_names == ["First", "Hidden one", "Deep"]
    assert lv.LorvaneWorkbook.from_path(path=book_path).path == str(book_path)
    with open(book_path, "rb") as f:
        assert lv.LorvaneWorkbook.from_filelike(filelike=f).path is None


def test_bytes_path_is_read_as_a_filelike(book_path):
    with pytest.raises(TypeError, match=r"^Object does not have a \.read\(\) method\.$"):
        lv.load_workbook(os.fsencode(book_path))
    with pytest.raises(TypeError, match=r"^Object does not have a \.read\(\) method\.$"):
        lv.load_workbook(PathLike(os.fsencode(book_path)))


@pytest.mark.parametrize("bad", [b"/some/path.xlsx", 5, None, PathLike(5)])
def test_from_path_refuses_non_str_paths_with_an_empty_message(bad):
    with pytest.raises(TypeError) as info:
        lv.LorvaneWorkbook.from_path(bad)
    assert str(info.value) == ""


def test_from_filelike_does_no_path_detection(book_path):
    with pytest.raises(TypeError, match=r"read\(\) method"):
        lv.LorvaneWorkbook.from_filelike(str(book_path))


def test_filelike_without_seek(book_path):
    class ReadOnly:
        def __init__(self, data):
            self.data = io.BytesIO(data)

        def read(self, n=-1):
            return self.data.read(n)

    with pytest.raises(TypeError, match=r"^Object does not have a \.seek\(\) method\.$"):
        lv.load_workbook(ReadOnly(book_path.read_bytes()))


def test_filelike_is_read_from_its_position(book_path):
    data = book_path.read_bytes()
    f = io.BytesIO(b"junk before the package" + data)
    f.seek(len(b"junk before the package"))
    book = lv.load_workbook(f)
    assert book.path is None and repr(book) == "LorvaneWorkbook(path='bytes')"
    assert book.sheet_names == ["First", "Hidden one", "Deep"]
    assert f.tell() == len(f.getvalue())  # read to the end, never sought back


def test_filelike_chunks_are_collected(book_path):
    class Trickle(io.RawIOBase):
        def __init__(self, data):
            self.data, self.calls = io.BytesIO(data), 0

        def read(self, n=-1):
            self.calls += 1
            return self.data.read(min(n, 7))

        def seek(self, *a):
            raise AssertionError("never called")

    f = Trickle(book_path.read_bytes())
    assert lv.load_workbook(f).get_sheet_by_index(0).to_python()[0] == ["a", ""]
    assert f.calls > 2


def test_text_stream_is_read_as_utf8(book_path):
    # A text stream over a package survives only when its bytes are text;
    # an xlsx is not, so the decoded text must re-encode to something else.
    text = io.StringIO("not a workbook \u00e9")
    with pytest.raises(lv.LorvaneError, match="Cannot detect file format"):
        lv.load_workbook(text)


def test_filelike_read_returning_wrong_type():
    class Wrong(io.RawIOBase):
        def read(self, n=-1):
            return "text from a binary stream"

        def seek(self, *a):
            return 0

    with pytest.raises(TypeError):
        lv.load_workbook(Wrong())


def test_same_results_by_path_and_from_bytes(book_path):
    by_path = lv.load_workbook(book_path, load_tables=True)
    with open(book_path, "rb") as f:
        by_bytes = lv.load_workbook(f, load_tables=True)
    for name in by_path.sheet_names:
        assert by_path.get_sheet_by_name(name).to_python() == by_bytes.get_sheet_by_name(name).to_python()
    assert by_path.sheets_metadata == by_bytes.sheets_metadata
    assert by_path.table_names == by_bytes.table_names
    assert by_path.workbook_properties == by_bytes.workbook_properties


def test_undecodable_path_bytes_are_replaced(tmp_path, book_path):
    name = b"caf\xe9.xlsx"
    raw = os.path.join(os.fsencode(tmp_path), name)
    try:
        with open(raw, "wb") as f:
            f.write(book_path.read_bytes())
    except OSError:
        pytest.skip("the file system refuses the name")
    text = os.fsdecode(raw)  # with surrogate escapes
    with pytest.raises(OSError) as info:
        lv.load_workbook(text)  # opened under its lossy text: not found
    assert type(info.value) is OSError


# ---- what a workbook answers --------------------------------------------------------


def test_metadata(book):
    assert book.sheets_metadata == [
        lv.SheetMetadata("First", ST.WorkSheet, SV.Visible),
        lv.SheetMetadata("Hidden one", ST.WorkSheet, SV.Hidden),
        lv.SheetMetadata("Deep", ST.WorkSheet, SV.VeryHidden),
    ]
    assert book.sheets_metadata[2].visible is SV.VeryHidden
    assert book.sheets_metadata is not book.sheets_metadata  # new objects each time
    names = book.sheet_names
    names.append("changed")
    assert book.sheet_names == ["First", "Hidden one", "Deep"]


def test_sheet_lookup(book):
    assert book.get_sheet_by_name("Hidden one").to_python() == [[1.0]]
    assert book.get_sheet_by_index(1).name == "Hidden one"
    assert book.get_sheet_by_index(2).to_python() == []
    with pytest.raises(lv.WorksheetNotFound) as info:
        book.get_sheet_by_name("first")
    assert info.value.args == ("first",)
    with pytest.raises(lv.WorksheetNotFound) as info:
        book.get_sheet_by_index(99)
    assert info.value.args == ("Worksheet '99' not found",)


@pytest.mark.parametrize(
    "method, arg, error, word",
    [
        ("get_sheet_by_name", 1, TypeError, "name"),
        ("get_sheet_by_index", -1, OverflowError, "index"),
        ("get_sheet_by_index", "0", TypeError, "index"),
        ("get_sheet_by_index", 1.0, TypeError, "index"),
        ("get_table_by_name", None, TypeError, "name"),
    ],
)
def test_argument_errors(book, method, arg, error, word):
    with pytest.raises(error, match=word):
        getattr(book, method)(arg)


def test_tables(book):
    assert book.table_names == ["Numbers"]
    table = book.get_table_by_name("Numbers")
    assert repr(table) == "LorvaneTable(name='Numbers')"
    with pytest.raises(lv.TableNotFound) as info:
        book.get_table_by_name("numbers")
    assert info.value.args == ("numbers",)


def test_tables_not_loaded(book_path):
    book = lv.load_workbook(book_path)
    for call in (lambda: book.table_names, lambda: book.get_table_by_name("Numbers")):
        with pytest.raises(lv.TablesNotLoaded) as info:
            call()
        assert str(info.value) == ""
    book.close()
    with pytest.raises(lv.TablesNotLoaded):
        book.get_table_by_name("Numbers")  # the load test comes before the closed test


# Readers of these formats are not built yet, so their files are not
# recognised at all.  Add a format here once its reader exists: its files
# then give TablesNotSupported for load_tables=True, and for table_names and
# get_table_by_name without it.
READERS_BUILT = {"xls", "xlsb", "ods"}


@pytest.mark.parametrize("fmt", ["xls", "xlsb", "ods"])
def test_tables_of_other_formats(tmp_path, fmt, other_format_file):
    path = other_format_file(fmt, tmp_path)
    if fmt not in READERS_BUILT:
        with pytest.raises(lv.LorvaneError, match="^Cannot detect file format$"):
            lv.load_workbook(path, load_tables=True)
        return
    with pytest.raises(lv.TablesNotSupported):
        lv.load_workbook(path, load_tables=True)
    book = lv.load_workbook(path)
    merged = book.get_sheet_by_index(0).merged_cell_ranges
    assert (merged is None) == (fmt != "xls")  # only xls and xlsx sheets have them
    with pytest.raises(lv.TablesNotSupported):
        book.table_names
    with pytest.raises(lv.TablesNotSupported):
        book.get_table_by_name("x")
    book.close()
    with pytest.raises(lv.TablesNotSupported):
        book.get_table_by_name("x")  # the format test comes before the closed test


# ---- closing ----------------------------------------------------------------------


def test_close(book, book_path):
    sheet = book.get_sheet_by_index(0)
    rows = sheet.iter_rows()
    table = book.get_table_by_name("Numbers")
    assert book.close() is None
    # What was taken at open still answers.
    assert book.sheet_names == ["First", "Hidden one", "Deep"]
    assert len(book.sheets_metadata) == 3
    assert book.path == str(book_path)
    assert book.table_names == ["Numbers"]
    assert repr(book) == f"LorvaneWorkbook(path='{book_path}')"
    # What needs the reader does not.
    for call in (
        lambda: book.get_sheet_by_index(0),
        lambda: book.get_sheet_by_name("First"),
        lambda: book.get_table_by_name("Numbers"),
        lambda: book.workbook_properties,
        book.close,
    ):
        with pytest.raises(lv.WorkbookClosed) as info:
            call()
        assert str(info.value) == ""
    # The index test comes first.
    with pytest.raises(lv.WorksheetNotFound, match=r"^Worksheet '3' not found$"):
        book.get_sheet_by_index(3)
    # Sheets, iterators and tables handed out keep working.
    assert sheet.to_python() == [["a", ""], ["", 2.0]]
    assert next(rows) == ["a", ""]
    assert table.to_python() == [["", 2.0], ["", ""]]


def test_with_block(book_path):
    with lv.load_workbook(book_path) as book:
        assert book.__enter__() is book
        sheet = book.get_sheet_by_index(0)
    with pytest.raises(lv.WorkbookClosed):
        book.get_sheet_by_index(0)
    assert sheet.height == 2


def test_with_block_passes_exceptions_on(book_path):
    with pytest.raises(KeyError):
        with lv.load_workbook(book_path) as book:
            raise KeyError("inside")
    with pytest.raises(lv.WorkbookClosed):
        book.close()


def test_with_block_closed_inside_raises_on_leaving(book_path):
    with pytest.raises(lv.WorkbookClosed):
        with lv.load_workbook(book_path) as book:
            book.close()


def test_exit_arguments_are_required(book):
    with pytest.raises(TypeError, match="missing"):
        book.__exit__(None, None)
    assert book.__exit__(1, "any", object()) is None


def test_in_memory_workbook_works_after_the_source_is_gone(book_path):
    f = io.BytesIO(book_path.read_bytes())
    book = lv.load_workbook(f)
    f.close()
    del f
    assert book.get_sheet_by_index(0).to_python() == [["a", ""], ["", 2.0]]


def test_classes_cannot_be_instantiated_or_subclassed():
    for cls in (lv.LorvaneWorkbook, lv.LorvaneSheet, lv.LorvaneTable, lv.WorkbookProperties):
        with pytest.raises(TypeError):
            cls()
        with pytest.raises(TypeError):
            type("Sub", (cls,), {})
