import pytest

# The names of the module's members in the order they are added; the
# workbook layer's members (load_workbook, LorvaneWorkbook, LorvaneSheet,
# LorvaneTable, WorkbookProperties) take their places among them.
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
    """The test-only extension over the binding layer (built by scripts/test.sh)."""
    return pytest.importorskip("_lorvane_probe")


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
