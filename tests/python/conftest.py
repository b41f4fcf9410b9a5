import pytest

# The names of the module's members in the order they are added (its __all__).
MEMBER_ORDER = [
    "load_workbook",
    "LorvaneWorkbook",
    "LorvaneSheet",
    "SheetMetadata",
    "SheetTypeEnum",
    "SheetVisibleEnum",
    "LorvaneTable",
    "WorkbookProperties",
    "LorvaneError",
    "PasswordError",
    "WorksheetNotFound",
    "XmlError",
    "ZipError",
    "TablesNotSupported",
    "TablesNotLoaded",
    "TableNotFound",
    "WorkbookClosed",
]
EXCEPTION_NAMES = MEMBER_ORDER[MEMBER_ORDER.index("LorvaneError") :]


@pytest.fixture(scope="session")
def probe():
    """The test-only extension over the binding layer (built by scripts/test.sh;
    a run without it fails instead of skipping the binding tests)."""
    import _lorvane_probe

    return _lorvane_probe


def reference_function(qualname, params, required):
    """A Python function with the given signature, whose TypeErrors for bad
    calls are the interpreter's own texts that the binding layer reproduces."""
    optional = [f"{p}=None" for p in params[required:]]
    src = f"def f({', '.join(params[:required] + optional)}):\n    return None\n"
    namespace = {}
    exec(src, namespace)
    f = namespace["f"]
    f.__qualname__ = qualname
    return f


def type_error_of(call):
    try:
        call()
    except TypeError as e:
        return str(e)
    raise AssertionError("no TypeError raised")


@pytest.fixture(scope="session")
def data_dir():
    """Real workbooks committed with the tests (tests/data)."""
    from pathlib import Path

    return Path(__file__).resolve().parents[1] / "data"


def write_xls(path):
    import xlwt

    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    sheet.write(0, 0, "a")
    sheet.write(1, 1, 2)
    sheet.write_merge(2, 2, 0, 1, "merged")
    book.save(str(path))
    return path


def write_ods(path):
    from odf.opendocument import OpenDocumentSpreadsheet
    from odf.table import Table, TableCell, TableRow
    from odf.text import P

    doc = OpenDocumentSpreadsheet()
    table = Table(name="Data")
    row = TableRow()
    c = TableCell(valuetype="string")
    c.addElement(P(text="a"))
    row.addElement(c)
    row.addElement(TableCell(valuetype="float", value="2"))
    table.addElement(row)
    doc.spreadsheet.addElement(table)
    doc.save(str(path))
    return path


@pytest.fixture
def other_format_file(data_dir):
    """A small workbook of another format than xlsx: fmt, dir -> path."""
    import shutil

    def make(fmt, directory):
        if fmt == "xls":
            return write_xls(directory / "book.xls")
        if fmt == "ods":
            return write_ods(directory / "book.ods")
        return shutil.copy(data_dir / "small.xlsb", directory / "book.xlsb")

    return make
