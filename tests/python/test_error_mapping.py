"""The mapping of library errors to exception classes and messages, for
every kind of error it tells apart (built in the probe, since most of them
need a reader of another format or a broken file to arise), then the same
mapping as load_workbook raises it for real failures of xlsx files."""

import io
import os
import zipfile

import pytest

import python_lorvane as lv
from conftest import EXCEPTION_NAMES
from xlsx_package import NS, Package, cell

KINDS = EXCEPTION_NAMES + ["OSError"]

XML_TEXT = "invalid character reference: #x110000"
ATTR_TEXT = "position 3: attribute key must be directly followed by `=` or space"

# (format, variant) -> (exception, message; None: the component's own text)
MAPPING = {
    ("module", "tables_not_supported"): ("TablesNotSupported", ""),
    ("module", "tables_not_loaded"): ("TablesNotLoaded", ""),
    ("module", "closed"): ("WorkbookClosed", ""),
    ("library", "io"): ("OSError", "disk on fire"),
    ("library", "vba"): ("LorvaneError", "whole"),
    ("library", "deserialize"): ("LorvaneError", "whole"),
    ("library", "message"): ("LorvaneError", "Cannot detect file format"),
    ("xlsx", "io"): ("OSError", "disk on fire"),
    ("xlsx", "zip"): ("ZipError", "specified file not found in archive"),
    ("xlsx", "xml"): ("XmlError", XML_TEXT),
    ("xlsx", "xmlattr"): ("XmlError", ATTR_TEXT),
    ("xlsx", "xmleof"): ("XmlError", "sheetData"),
    ("xlsx", "password"): ("PasswordError", "Workbook is password protected"),
    ("xlsx", "sheet"): ("WorksheetNotFound", "Data 1"),
    ("xlsx", "table"): ("TableNotFound", "Table 1"),
    ("xlsx", "other"): ("LorvaneError", None),
    ("xlsx", "encoding"): ("LorvaneError", None),
    ("xls", "io"): ("OSError", "disk on fire"),
    ("xls", "password"): ("PasswordError", None),
    ("xls", "sheet"): ("WorksheetNotFound", "Data 1"),
    ("xls", "other"): ("LorvaneError", None),
    ("xlsb", "io"): ("OSError", "disk on fire"),
    ("xlsb", "zip"): ("ZipError", "specified file not found in archive"),
    ("xlsb", "xml"): ("XmlError", XML_TEXT),
    ("xlsb", "xmlattr"): ("XmlError", ATTR_TEXT),
    ("xlsb", "password"): ("PasswordError", None),
    ("xlsb", "sheet"): ("WorksheetNotFound", "Data 1"),
    ("xlsb", "other"): ("LorvaneError", None),
    ("ods", "io"): ("OSError", "disk on fire"),
    ("ods", "zip"): ("ZipError", "specified file not found in archive"),
    ("ods", "xml"): ("XmlError", XML_TEXT),
    ("ods", "xmlattr"): ("XmlError", ATTR_TEXT),
    ("ods", "password"): ("PasswordError", None),
    ("ods", "sheet"): ("WorksheetNotFound", "Data 1"),
    ("ods", "other"): ("LorvaneError", None),  # XmlAttributeOther
    ("ods", "limit"): ("LorvaneError", None),
}

PREFIX = {"xlsx": "Xlsx error: ", "xls": "Xls error: ", "xlsb": "Xlsb error: ", "ods": "Ods error: "}


@pytest.mark.parametrize("case", sorted(MAPPING), ids=lambda c: ".".join(c))
def test_mapping(probe, case):
    kind, message, whole = probe.map_error(*case)
    expected_class, expected_message = MAPPING[case]
    assert KINDS[kind] == expected_class
    if expected_message == "whole":
        # Vba and Deserialize texts reach Python with their prefix.
        assert message == whole and message.split(":")[0] in ("Vba error", "Deserializer error")
    elif expected_message is None:
        # The component's own text: the library's message without the prefix.
        assert whole == PREFIX[case[0]] + message and message
    else:
        assert message == expected_message
    if case[0] in PREFIX and case[1] in ("password",):
        assert message == "Workbook is password protected"


# ---- end to end --------------------------------------------------------------------


def package(**parts):
    """A valid one-sheet package with some parts replaced (None drops a part)."""
    out = io.BytesIO()
    base = zipfile.ZipFile(io.BytesIO(Package().sheet("S", [cell("A1", 1)]).bytes()))
    with zipfile.ZipFile(out, "w") as z:
        for name in base.namelist():
            data = parts.pop(name, base.read(name))
            if data is not None:
                z.writestr(name, data)
        for name, data in parts.items():
            z.writestr(name, data)
    return out.getvalue()


def test_missing_xlsx_path_is_exactly_oserror(tmp_path):
    with pytest.raises(OSError) as info:
        lv.load_workbook(tmp_path / "missing.xlsx")
    assert type(info.value) is OSError
    assert info.value.args == (os.strerror(2) + " (os error 2)",)


def test_missing_path_of_unknown_extension_cannot_be_detected(tmp_path):
    with pytest.raises(lv.LorvaneError) as info:
        lv.load_workbook(tmp_path / "missing.data")
    assert type(info.value) is lv.LorvaneError
    assert str(info.value) == "Cannot detect file format"


def test_a_directory_is_an_oserror(tmp_path):
    (tmp_path / "dir.xlsx").mkdir()
    with pytest.raises(OSError) as info:
        lv.load_workbook(tmp_path / "dir.xlsx")
    assert type(info.value) is OSError


def test_not_a_zip_named_xlsx_is_a_zip_error(tmp_path):
    path = tmp_path / "text.xlsx"
    path.write_bytes(b"just some text, certainly no archive" * 10)
    with pytest.raises(lv.ZipError) as info:
        lv.load_workbook(path)
    assert str(info.value).startswith("invalid Zip archive: ")


def test_bytes_of_no_format_cannot_be_detected():
    with pytest.raises(lv.LorvaneError) as info:
        lv.load_workbook(io.BytesIO(b"\x00" * 100))
    assert type(info.value) is lv.LorvaneError and str(info.value) == "Cannot detect file format"


def test_encrypted_xlsx_is_a_password_error(data_dir):
    with pytest.raises(lv.PasswordError) as info:
        lv.load_workbook(data_dir / "encrypted_agile.xlsx")
    assert str(info.value) == "Workbook is password protected"


def open_by_every_road(tmp_path, data):
    """The same bytes by a path with the xlsx extension, by a path without a
    known extension, from a file object and from bytes in a file object at a
    later read position: the outcome of each, as (exception class, args)."""
    named = tmp_path / "book.xlsx"
    named.write_bytes(data)
    bare = tmp_path / "book"
    bare.write_bytes(data)
    late = io.BytesIO(b"junk" + data)
    late.seek(4)
    outcomes = []
    for source in (named, bare, io.BytesIO(data), late):
        try:
            lv.load_workbook(source).close()
            outcomes.append(None)
        except lv.LorvaneError as e:
            outcomes.append((type(e), e.args))
    return outcomes


@pytest.mark.parametrize(
    "case",
    ["encrypted", "unknown entity in styles", "malformed workbook part"],
)
def test_a_recognised_package_keeps_its_failure_on_every_road(tmp_path, data_dir, case):
    data = {
        "encrypted": lambda: (data_dir / "encrypted_agile.xlsx").read_bytes(),
        "unknown entity in styles": lambda: package(
            **{"xl/styles.xml": f'<styleSheet xmlns="{NS}"><numFmts><numFmt numFmtId="164" formatCode="&nope;"/></numFmts></styleSheet>'}
        ),
        "malformed workbook part": lambda: package(**{"xl/workbook.xml": f'<workbook xmlns="{NS}"><sheets>'}),
    }[case]()
    expected = {"encrypted": lv.PasswordError, "unknown entity in styles": lv.XmlError, "malformed workbook part": lv.XmlError}[case]
    outcomes = open_by_every_road(tmp_path, data)
    assert outcomes[0] is not None and outcomes[0][0] is expected
    assert outcomes == [outcomes[0]] * 4


def test_a_zip_that_is_no_package_still_cannot_be_detected(tmp_path):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        z.writestr("readme.txt", "no workbook here")
    outcomes = open_by_every_road(tmp_path, out.getvalue())
    assert outcomes[0][0] is lv.LorvaneError and outcomes[0][1] != ("Cannot detect file format",)
    assert outcomes[1:] == [(lv.LorvaneError, ("Cannot detect file format",))] * 3


def test_malformed_workbook_part_is_an_xml_error(tmp_path):
    path = tmp_path / "bad.xlsx"
    path.write_bytes(package(**{"xl/workbook.xml": f'<workbook xmlns="{NS}"><sheets><sheet name="S" &bogus; /></sheets></workbook>'}))
    with pytest.raises(lv.XmlError) as info:
        lv.load_workbook(path)
    assert str(info.value)


def test_sheet_part_ending_inside_an_element_gives_the_bare_element_name(tmp_path):
    path = tmp_path / "eof.xlsx"
    path.write_bytes(
        package(**{"xl/worksheets/sheet1.xml": f'<worksheet xmlns="{NS}"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'})
    )
    book = lv.load_workbook(path)
    with pytest.raises(lv.XmlError) as info:
        book.get_sheet_by_index(0)
    assert info.value.args == ("sheetData",)


def test_missing_sheet_part_is_worksheet_not_found_with_the_bare_name(tmp_path):
    path = tmp_path / "nopart.xlsx"
    path.write_bytes(package(**{"xl/worksheets/sheet1.xml": None}))
    book = lv.load_workbook(path)
    with pytest.raises(lv.WorksheetNotFound) as info:
        book.get_sheet_by_name("S")
    assert info.value.args == ("S",)


def test_other_reader_failures_are_library_errors_with_their_own_text(tmp_path):
    path = tmp_path / "norels.xlsx"
    path.write_bytes(package(**{"xl/_rels/workbook.xml.rels": None}))
    with pytest.raises(lv.LorvaneError) as info:
        lv.load_workbook(path)
    assert type(info.value) is lv.LorvaneError
    assert "xl/_rels/workbook.xml.rels" in str(info.value)
    assert not str(info.value).startswith("Xlsx error")
    # From bytes every format is tried; the package is recognised as xlsx, so
    # its own failure is the one reported.
    with pytest.raises(lv.LorvaneError) as from_bytes:
        lv.load_workbook(io.BytesIO(path.read_bytes()))
    assert type(from_bytes.value) is lv.LorvaneError
    assert from_bytes.value.args == info.value.args


def test_filelike_read_raising_passes_through_unchanged():
    error = ValueError("from read")

    class Failing(io.RawIOBase):
        def read(self, n=-1):
            raise error

        def seek(self, *a):
            return 0

    with pytest.raises(ValueError) as info:
        lv.load_workbook(Failing())
    assert info.value is error
