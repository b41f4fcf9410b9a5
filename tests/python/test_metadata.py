import operator

import pytest

from conftest import reference_function, type_error_of
from python_lorvane import SheetMetadata, SheetTypeEnum, SheetVisibleEnum

TYPE_MEMBERS = ["WorkSheet", "DialogSheet", "MacroSheet", "ChartSheet", "Vba"]
VISIBLE_MEMBERS = ["Visible", "Hidden", "VeryHidden"]
ENUMS = [(SheetTypeEnum, TYPE_MEMBERS), (SheetVisibleEnum, VISIBLE_MEMBERS)]


@pytest.mark.parametrize("cls, names", ENUMS)
def test_enum_members_values_and_reprs(cls, names):
    for value, name in enumerate(names):
        member = getattr(cls, name)
        assert type(member) is cls
        assert int(member) == value
        assert repr(member) == f"{cls.__name__}.{name}"
        assert str(member) == repr(member)
        assert member is getattr(cls, name)
        assert member.__class__.__dict__[name] is member


@pytest.mark.parametrize(
    "left, right, equal",
    [
        (SheetTypeEnum.WorkSheet, 0, True),
        (0, SheetTypeEnum.WorkSheet, True),
        (SheetTypeEnum.Vba, 4, True),
        (SheetTypeEnum.Vba, 3, False),
        (SheetTypeEnum.Vba, 4.0, False),
        (SheetTypeEnum.Vba, "4", False),
        (SheetTypeEnum.Vba, None, False),
        (SheetTypeEnum.WorkSheet, False, True),
        (SheetVisibleEnum.Hidden, True, True),
        (SheetVisibleEnum.Hidden, SheetVisibleEnum.Hidden, True),
        (SheetVisibleEnum.Hidden, SheetVisibleEnum.VeryHidden, False),
        (SheetTypeEnum.DialogSheet, SheetVisibleEnum.Hidden, False),
        (SheetTypeEnum.WorkSheet, 2**64, False),
        (SheetTypeEnum.WorkSheet, -(2**64), False),
    ],
)
def test_enum_equality(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is not equal


def test_enum_equality_uses_index():
    class Two:
        def __index__(self):
            return 2

    class Broken:
        def __index__(self):
            raise RuntimeError("no index")

    assert SheetTypeEnum.MacroSheet == Two()
    assert SheetVisibleEnum.VeryHidden == Two()
    assert SheetTypeEnum.Vba != Two()
    # an object whose conversion fails is simply not equal
    assert not (SheetTypeEnum.MacroSheet == Broken())


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge])
def test_enum_ordering_is_not_supported(op):
    with pytest.raises(TypeError):
        op(SheetTypeEnum.WorkSheet, SheetTypeEnum.Vba)
    with pytest.raises(TypeError):
        op(SheetTypeEnum.WorkSheet, 1)
    assert SheetTypeEnum.WorkSheet.__lt__(1) is NotImplemented


@pytest.mark.parametrize("cls, names", ENUMS)
def test_enum_classes_cannot_be_instantiated_hashed_or_changed(cls, names):
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError, match="unhashable"):
        hash(getattr(cls, names[0]))
    with pytest.raises(TypeError):
        setattr(cls, names[0], 1)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert cls.__name__ == cls.__qualname__


def test_enum_has_no_index():
    with pytest.raises(TypeError):
        [10, 20, 30][SheetTypeEnum.DialogSheet]


def meta(name="a", typ=SheetTypeEnum.WorkSheet, visible=SheetVisibleEnum.Visible):
    return SheetMetadata(name, typ, visible)


def test_metadata_properties_return_the_member_objects():
    m = meta("Sheet \u00e9", SheetTypeEnum.ChartSheet, SheetVisibleEnum.VeryHidden)
    assert m.name == "Sheet \u00e9"
    assert m.typ is SheetTypeEnum.ChartSheet
    assert m.visible is SheetVisibleEnum.VeryHidden
    with pytest.raises(AttributeError):
        m.name = "b"


def test_metadata_keywords_and_mixed():
    expected = meta("x", SheetTypeEnum.Vba, SheetVisibleEnum.Hidden)
    assert SheetMetadata(visible=SheetVisibleEnum.Hidden, typ=SheetTypeEnum.Vba, name="x") == expected
    assert SheetMetadata("x", visible=SheetVisibleEnum.Hidden, typ=SheetTypeEnum.Vba) == expected


def test_metadata_repr():
    assert repr(meta()) == (
        "SheetMetadata(name='a', typ=SheetTypeEnum.WorkSheet, visible=SheetVisibleEnum.Visible)"
    )
    # the name is inserted as it is, without quoting or escaping
    assert repr(meta("it's\n", SheetTypeEnum.Vba, SheetVisibleEnum.VeryHidden)) == (
        "SheetMetadata(name='it's\n', typ=SheetTypeEnum.Vba, visible=SheetVisibleEnum.VeryHidden)"
    )


def test_metadata_equality():
    m = meta()
    assert m == meta() and not (m != meta())
    assert m == m
    for other in [
        meta("b"),
        meta("A"),
        meta(typ=SheetTypeEnum.DialogSheet),
        meta(visible=SheetVisibleEnum.Hidden),
    ]:
        assert m != other and not (m == other)
    assert m != "a"
    assert m.__eq__("a") is NotImplemented
    assert m.__lt__(meta()) is NotImplemented
    with pytest.raises(TypeError):
        m < meta()
    with pytest.raises(TypeError, match="unhashable"):
        hash(m)


def test_metadata_class_doc_is_a_text_signature():
    assert SheetMetadata.__text_signature__ == "(name, typ, visible)"
    assert SheetMetadata.__module__ == "builtins"
    assert repr(SheetMetadata) == "<class 'SheetMetadata'>"


NEW = reference_function("SheetMetadata.__new__", ["name", "typ", "visible"], 3)
T, V = SheetTypeEnum.WorkSheet, SheetVisibleEnum.Visible


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {}),
        (("a",), {}),
        (("a", T), {}),
        (("a",), {"visible": V}),
        (("a", T, V, 1), {}),
        (("a", T, V, 1, 2), {}),
        (("a", T), {"name": "b"}),
        (("a", T, V), {"name": "b"}),
        (("a", T, V), {"other": 1}),
        ((), {"name": "a", "typ": T, "visible": V, "extra": 1}),
        (("a", T, V, 4), {"typ": T}),
    ],
)
def test_metadata_binding_errors_are_the_interpreters(args, kwargs):
    expected = type_error_of(lambda: NEW(*args, **kwargs))
    assert type_error_of(lambda: SheetMetadata(*args, **kwargs)) == expected


@pytest.mark.parametrize(
    "args, message",
    [
        ((1, T, V), "SheetMetadata.__new__() argument 'name' must be str, not int"),
        ((b"a", T, V), "SheetMetadata.__new__() argument 'name' must be str, not bytes"),
        (("a", 0, V), "SheetMetadata.__new__() argument 'typ' must be SheetTypeEnum, not int"),
        (("a", V, V), "SheetMetadata.__new__() argument 'typ' must be SheetTypeEnum, not SheetVisibleEnum"),
        (("a", T, 0), "SheetMetadata.__new__() argument 'visible' must be SheetVisibleEnum, not int"),
        (("a", T, None), "SheetMetadata.__new__() argument 'visible' must be SheetVisibleEnum, not None"),
        # converted in order: the first bad argument is named
        ((1, 0, 0), "SheetMetadata.__new__() argument 'name' must be str, not int"),
    ],
)
def test_metadata_conversion_errors_name_the_argument(args, message):
    assert type_error_of(lambda: SheetMetadata(*args)) == message


def test_metadata_name_with_lone_surrogate_is_refused():
    with pytest.raises(UnicodeEncodeError):
        meta("\ud800")
