import pytest

import python_lorvane as lv
from conftest import EXCEPTION_NAMES

SUBCLASSES = EXCEPTION_NAMES[1:]


def test_lorvane_error_derives_directly_from_exception():
    assert lv.LorvaneError.__bases__ == (Exception,)


@pytest.mark.parametrize("name", SUBCLASSES)
def test_each_subclass_derives_directly_from_lorvane_error(name):
    cls = getattr(lv, name)
    assert cls.__bases__ == (lv.LorvaneError,)


@pytest.mark.parametrize("name", EXCEPTION_NAMES)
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
    kinds = EXCEPTION_NAMES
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


@pytest.mark.parametrize(
    "name, base, refusal",
    [("python_lorvane.Bad", 5, TypeError), ("NoModulePart", Exception, SystemError)],
)
def test_a_refused_exception_class_is_an_internal_fault(probe, name, base, refusal):
    made = probe.new_exception_class("python_lorvane.Fine", Exception)
    assert made.__module__ == "python_lorvane" and made.__bases__ == (Exception,)
    with pytest.raises(BaseException) as info:
        probe.new_exception_class(name, base)
    assert type(info.value).__name__ == "InternalFault"
    assert not isinstance(info.value, Exception)
    assert info.value.args == ("Failed to initialize new exception type.",)
    assert type(info.value.__context__) is refusal
