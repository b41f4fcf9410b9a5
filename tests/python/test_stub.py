"""The type stub describes what the extension really has: the same exported
names, classes with the same bases and members, and the same parameter
names as the runtime text signatures."""

import ast
import inspect
from pathlib import Path

import pytest

import python_lorvane._python_lorvane as ext

ROOT = Path(__file__).resolve().parents[2]
STUB = ROOT / "python" / "python_lorvane" / "_python_lorvane.pyi"
TREE = ast.parse(STUB.read_text())
CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef)}
FUNCTIONS = {node.name: node for node in TREE.body if isinstance(node, ast.FunctionDef)}


def stub_all():
    for node in TREE.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == "__all__":
            return ast.literal_eval(node.value)
    raise AssertionError("the stub has no __all__")


def runtime_class(name):
    if name == "LorvaneCellIterator":
        sheet = ext.load_workbook(str(ROOT / "examples" / "sample.xlsx")).get_sheet_by_index(0)
        return type(sheet.iter_rows())
    return getattr(ext, name)


def stub_parameters(function):
    params = [a.arg for a in function.args.args]
    decorators = {ast.unparse(d) for d in function.decorator_list}
    return params[1:] if params and (params[0] in ("self", "cls") or "classmethod" in decorators) else params


def runtime_parameters(obj):
    return [p for p in inspect.signature(obj).parameters if p != "self"]


# The module's own methods; the interpreter's slot wrappers (__eq__, ...)
# carry its generic signatures.
def own_method(name):
    return not name.startswith("__") or name in ("__enter__", "__exit__")


def test_stub_names_what_the_module_exports():
    assert stub_all() == ext.__all__
    assert set(CLASSES) | set(FUNCTIONS) == set(ext.__all__) | {"LorvaneCellIterator"}


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_stub_classes_match(name):
    node, runtime = CLASSES[name], runtime_class(name)
    bases = [ast.unparse(b) for b in node.bases] or ["object"]
    assert bases == [b.__name__ for b in runtime.__bases__]
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            assert hasattr(runtime, item.name), f"{name}.{item.name}"
            member = getattr(runtime, item.name)
            signature = getattr(member, "__text_signature__", None)
            if own_method(item.name) and "property" not in {ast.unparse(d) for d in item.decorator_list}:
                assert signature is not None, f"{name}.{item.name}"
                assert stub_parameters(item) == runtime_parameters(member), f"{name}.{item.name}"
        elif isinstance(item, ast.AnnAssign):
            assert hasattr(runtime, item.target.id), f"{name}.{item.target.id}"


def test_stub_signatures_of_the_function_and_the_constructor():
    assert stub_parameters(FUNCTIONS["load_workbook"]) == runtime_parameters(ext.load_workbook)
    new = next(f for f in CLASSES["SheetMetadata"].body if isinstance(f, ast.FunctionDef) and f.name == "__new__")
    assert stub_parameters(new) == runtime_parameters(ext.SheetMetadata)


def test_stub_properties_are_runtime_properties():
    for name, node in CLASSES.items():
        runtime = runtime_class(name)
        for item in node.body:
            if isinstance(item, ast.FunctionDef) and "property" in {ast.unparse(d) for d in item.decorator_list}:
                assert inspect.isdatadescriptor(getattr(runtime, item.name)), f"{name}.{item.name}"
