"""The type stub describes what the extension really has."""

import ast
import inspect
from pathlib import Path

import pytest

import python_lorvane._python_lorvane as ext

STUB = Path(__file__).resolve().parents[2] / "python" / "python_lorvane" / "_python_lorvane.pyi"
TREE = ast.parse(STUB.read_text())
CLASSES = {node.name: node for node in TREE.body if isinstance(node, ast.ClassDef)}


def stub_all():
    for node in TREE.body:
        if isinstance(node, ast.Assign) and node.targets[0].id == "__all__":
            return ast.literal_eval(node.value)
    raise AssertionError("the stub has no __all__")


def test_stub_names_what_the_module_exports():
    assert stub_all() == ext.__all__
    assert set(CLASSES) == set(ext.__all__)


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_stub_classes_match(name):
    node, runtime = CLASSES[name], getattr(ext, name)
    bases = [ast.unparse(b) for b in node.bases] or ["object"]
    assert bases == [b.__name__ for b in runtime.__bases__]
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            assert hasattr(runtime, item.name), f"{name}.{item.name}"
        elif isinstance(item, ast.AnnAssign):
            assert hasattr(runtime, item.target.id), f"{name}.{item.target.id}"


def test_stub_constructor_signature_matches():
    new = next(f for f in CLASSES["SheetMetadata"].body if isinstance(f, ast.FunctionDef) and f.name == "__new__")
    params = [a.arg for a in new.args.args][1:]
    assert params == list(inspect.signature(ext.SheetMetadata).parameters)
