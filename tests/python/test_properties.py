"""WorkbookProperties: the fields read from the document-property parts,
the parsing of the creation and modification times, repr, equality."""

import datetime as dt
import io

import pytest

import python_lorvane as lv
from xlsx_package import Package, cell

TEXT_FIELDS = [
    "creator", "last_modified_by", "title", "subject", "description", "keywords", "category",
    "content_status", "revision", "version", "application", "app_version", "company", "template", "manager",
]
ALL_FIELDS = TEXT_FIELDS[:2] + ["created", "modified"] + TEXT_FIELDS[2:]


def properties_of(core=None, app=None, custom=None):
    book = Package().sheet("S", [cell("A1", 1)]).properties(core, app, custom)
    return lv.load_workbook(io.BytesIO(book.bytes())).workbook_properties


def created(text):
    return properties_of(core={"dcterms:created": text}).created


def test_no_properties():
    p = properties_of()
    for name in ALL_FIELDS:
        assert getattr(p, name) is None, name
    assert p.custom_properties == {}
    assert repr(p) == "WorkbookProperties()"


def test_every_field():
    core = {
        "dc:creator": "Ann", "cp:lastModifiedBy": "Bob", "dc:title": "T", "dc:subject": "Su",
        "dc:description": "De", "cp:keywords": "K", "cp:category": "C", "cp:contentStatus": "Draft",
        "cp:revision": "3", "cp:version": "1.0",
        "dcterms:created": "2024-01-02T03:04:05Z", "dcterms:modified": "2024-05-06T07:08:09",
    }
    app = {"Application": "App", "AppVersion": "16.0300", "Company": "Co", "Template": "t.xltx", "Manager": "M"}
    p = properties_of(core=core, app=app, custom={"b": "2", "a": "1"})
    assert [getattr(p, n) for n in TEXT_FIELDS] == [
        "Ann", "Bob", "T", "Su", "De", "K", "C", "Draft", "3", "1.0", "App", "16.0300", "Co", "t.xltx", "M",
    ]
    assert p.created == dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc)
    assert p.modified == dt.datetime(2024, 5, 6, 7, 8, 9) and p.modified.tzinfo is None
    assert list(p.custom_properties) == ["a", "b"]
    assert repr(p) == (
        "WorkbookProperties(creator='Ann', last_modified_by='Bob', "
        "created=datetime.datetime(2024, 1, 2, 3, 4, 5, tzinfo=datetime.timezone.utc), "
        "modified=datetime.datetime(2024, 5, 6, 7, 8, 9), title='T', subject='Su', description='De', "
        "keywords='K', category='C', content_status='Draft', revision='3', version='1.0', "
        "application='App', app_version='16.0300', company='Co', template='t.xltx', manager='M', "
        "custom_properties={'a': '1', 'b': '2'})"
    )


def test_repr_skips_absent_fields():
    p = properties_of(core={"dc:creator": "Ann", "dc:title": "Q1"})
    assert repr(p) == "WorkbookProperties(creator='Ann', title='Q1')"


@pytest.mark.parametrize(
    "text, expected",
    [
        ("2024-01-02T03:04:05Z", dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc)),
        ("2024-01-02T03:04:05z", dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc)),
        ("2024-01-02T03:04:05+02:00", dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone(dt.timedelta(hours=2)))),
        ("2024-01-02T03:04:05-05:30", dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone(-dt.timedelta(hours=5, minutes=30)))),
        ("2024-01-02 03:04:05.25Z", dt.datetime(2024, 1, 2, 3, 4, 5, 250000, tzinfo=dt.timezone.utc)),
        ("2024-01-02T03:04:05", dt.datetime(2024, 1, 2, 3, 4, 5)),
        ("2024-01-02T03:04:05.123456789", dt.datetime(2024, 1, 2, 3, 4, 5, 123456)),
        ("  2024-01-02T03:04:05Z \n", dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc)),
        ("\u00a02024-01-02T03:04:05\u3000", dt.datetime(2024, 1, 2, 3, 4, 5)),
        ("2024-01-02", None),
        ("10000-01-01T00:00:00Z", None),
        ("+10000-01-01T00:00:00", None),
        ("0000-12-31T23:00:00Z", None),
        ("0001-01-01T00:00:00+01:00", dt.datetime(1, 1, 1, tzinfo=dt.timezone(dt.timedelta(hours=1)))),
        ("9999-12-31T23:30:00-01:00", dt.datetime(9999, 12, 31, 23, 30, tzinfo=dt.timezone(-dt.timedelta(hours=1)))),
        ("yesterday", None),
        ("", None),
    ],
)
def test_timestamps(text, expected):
    got = created(text)
    assert got == expected
    if expected is not None:
        assert got.tzinfo == expected.tzinfo
        assert (got.year, got.hour, got.minute) == (expected.year, expected.hour, expected.minute)


def test_leap_second_timestamp_warns():
    with pytest.warns(UserWarning, match="ignored leap-second"):
        assert created("2016-12-31T23:59:60Z") == dt.datetime(2016, 12, 31, 23, 59, 59, tzinfo=dt.timezone.utc)


def test_equality():
    a = properties_of(core={"dc:creator": "Ann", "dcterms:created": "2024-01-02T03:04:05+02:00"})
    same_instant = properties_of(core={"dc:creator": "Ann", "dcterms:created": "2024-01-02T01:04:05Z"})
    naive = properties_of(core={"dc:creator": "Ann", "dcterms:created": "2024-01-02T01:04:05"})
    other = properties_of(core={"dc:creator": "Bob", "dcterms:created": "2024-01-02T01:04:05Z"})
    assert a == same_instant and not (a != same_instant)
    assert a != naive and naive != same_instant
    assert a != other
    assert properties_of() == properties_of()
    assert properties_of(custom={"a": "1"}) != properties_of(custom={"a": "2"})
    assert properties_of(core={"dc:title": "T"}) != properties_of()
    assert (a == 1) is False and (a != "x") is True
    with pytest.raises(TypeError):
        a < same_instant
    with pytest.raises(TypeError):
        hash(a)


def test_read_anew_on_every_access():
    book = lv.load_workbook(io.BytesIO(Package().sheet("S", []).properties(core={"dc:title": "T"}).bytes()))
    first, second = book.workbook_properties, book.workbook_properties
    assert first is not second and first == second
    assert first.custom_properties is not first.custom_properties


def test_class():
    assert lv.WorkbookProperties.__doc__ == "Document properties of a workbook, such as the creator, title and company."
    with pytest.raises(TypeError):
        lv.WorkbookProperties()


def test_sample_properties(data_dir):
    from pathlib import Path

    sample = Path(__file__).resolve().parents[2] / "examples" / "sample.xlsx"
    p = lv.load_workbook(sample).workbook_properties
    assert (p.title, p.creator, p.company) == ("Quarterly sales", "Ann Example", "Example Ltd")
    assert p.custom_properties == {"Region": "North"}
    assert p.created == dt.datetime(2024, 1, 2, 3, 4, 5, tzinfo=dt.timezone.utc)
