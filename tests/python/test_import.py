import importlib
import subprocess
import sys

import python_lorvane
import python_lorvane._python_lorvane as ext
from conftest import MEMBER_ORDER


def test_all_lists_every_member_once_in_order():
    assert isinstance(ext.__all__, list)
    assert ext.__all__ == MEMBER_ORDER and len(MEMBER_ORDER) == 17
    assert len(set(ext.__all__)) == len(ext.__all__)
    for name in ext.__all__:
        assert getattr(ext, name).__name__ == name


def test_package_reexports_the_extension():
    assert python_lorvane.__all__ == ext.__all__
    for name in ext.__all__:
        assert getattr(python_lorvane, name) is getattr(ext, name)


def test_cell_iterator_is_not_a_module_attribute():
    assert not hasattr(ext, "LorvaneCellIterator")


def test_module_doc_is_empty():
    assert ext.__doc__ == ""


def test_a_second_import_reuses_the_process_wide_objects():
    name = ext.__name__
    try:
        del sys.modules[name]
        fresh = importlib.import_module(name)
        assert fresh is not ext
        assert fresh.__all__ == ext.__all__
        # Classes and exception classes are process-wide; the function
        # belongs to its module object.
        for member in ext.__all__[1:]:
            assert getattr(fresh, member) is getattr(ext, member)
        assert fresh.load_workbook.__self__ is fresh
        assert fresh.SheetTypeEnum.WorkSheet is ext.SheetTypeEnum.WorkSheet
    finally:
        sys.modules[name] = ext


def test_reload_does_not_repeat_names_in_all():
    before = list(ext.__all__)
    importlib.reload(ext)
    assert ext.__all__ == before


def test_import_with_warnings_as_errors():
    code = "import python_lorvane, sys; print(python_lorvane.SheetMetadata.__module__)"
    out = subprocess.run(
        [sys.executable, "-W", "error", "-c", code], capture_output=True, text=True, check=True
    )
    assert out.stdout.strip() == "builtins"


def test_only_the_init_symbol_is_exported():
    out = subprocess.run(
        ["nm", "-D", "--defined-only", ext.__file__], capture_output=True, text=True, check=True
    ).stdout
    names = {line.split()[-1] for line in out.splitlines() if " T " in line}
    assert names == {"PyInit__python_lorvane"}
