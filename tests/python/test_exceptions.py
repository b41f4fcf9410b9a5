import pytest

import python_lorvane as lv

SUBCLASSES = [
    "PasswordError",
    "WorksheetNotFound",
    "XmlError",
    "ZipError",
    "TablesNotSupported",
    "TablesNotLoaded",
    "TableNotFound",
    "WorkbookClosed",
]


def test_lorvane_error_derives_directly_from_exception():
    assert lv.LorvaneError.__bases__ == (Exception,)


@pytest.mark.parametrize("name", SUBCLASSES)
def test_each_subclass_derives_directly_from_lorvane_error(name):
    cls = getattr(lv, name)
    assert cls.__bases__ == (lv.LorvaneError,)


@pytest.mark.parametrize("name", ["LorvaneError"] + SUBCLASSES)
def test_names_and_module(name):
    cls = getattr(lv, name)
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__module__ == "python_lorvane"
    assert repr(cls) == f"<class 'python_lorvane.{name}'>"
    assert not issubclass(cls, OSError)
    assert cls.__doc__ is None


def test_caught_by_the_base_class_with_the_message_as_the_only_argument():
    with pytest.raises(lv.LorvaneError) as info:
        raise lv.WorksheetNotFound("Sheet1")
    assert info.value.args == ("Sheet1",)
    assert str(info.value) == "Sheet1"


def test_raising_a_mapped_error(probe):
    # The probe has its own copies of the classes (same names, other objects).
    kinds = ["LorvaneError"] + SUBCLASSES
    for index, name in enumerate(kinds):
        with pytest.raises(Exception) as info:
            probe.raise_mapped(index, "text \u00e9")
        assert type(info.value).__name__ == name
        assert type(info.value).__module__ == "python_lorvane"
        assert info.value.args == ("text \u00e9",)
        with pytest.raises(Exception) as info:
            probe.raise_mapped(index, "")
        assert str(info.value) == ""
    with pytest.raises(OSError) as info:
        probe.raise_mapped(len(kinds), "No such file or directory (os error 2)")
    assert type(info.value) is OSError
    assert info.value.args == ("No such file or directory (os error 2)",)
    assert info.value.errno is None
