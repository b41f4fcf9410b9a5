import python_lorvane
import python_lorvane._python_lorvane as ext


def test_module_exports_its_all():
    assert isinstance(ext.__all__, list)
    assert python_lorvane.__all__ == ext.__all__


def test_module_doc_is_empty():
    assert ext.__doc__ == ""


def test_only_the_init_symbol_is_exported():
    import subprocess

    out = subprocess.run(
        ["nm", "-D", "--defined-only", ext.__file__], capture_output=True, text=True, check=True
    ).stdout
    names = {line.split()[-1] for line in out.splitlines() if " T " in line}
    assert names == {"PyInit__python_lorvane"}
