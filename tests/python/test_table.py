"""LorvaneTable: an xlsx table's name, sheet, columns and data area (the
table's area without its header row), converted like a sheet's cells."""

import datetime as dt

import pytest

import python_lorvane as lv
from xlsx_package import Package, cell


@pytest.fixture
def book(tmp_path):
    cells = [cell("A1", "Name"), cell("B1", "When"), cell("C1", "Paid")]
    cells += [cell("A2", "Ann"), cell("B2", 45000, s="date"), cell("C2", True)]
    cells += [cell("A3", "Bob"), cell("C4", False)]
    package = Package()
    package.sheet("People", cells, tables=[("People", "A1:C4", ["Name", "When", "Paid"]), ("Header only", "E1:F1", ["x", "y"])])
    package.sheet("Other", [cell("B2", 1)], tables=[("Elsewhere", "B2:B3", ["one"])])
    return lv.load_workbook(package.write(tmp_path / "tables.xlsx"), load_tables=True)


def test_table_over_a1_c4(book):
    table = book.get_table_by_name("People")
    assert (table.name, table.sheet, table.columns) == ("People", "People", ["Name", "When", "Paid"])
    # The data area: the header row excluded.
    assert (table.start, table.end, table.height, table.width) == ((1, 0), (3, 2), 3, 3)
    assert table.to_python() == [
        ["Ann", dt.date(2023, 3, 15), True],
        ["Bob", "", ""],
        ["", "", False],
    ]
    assert repr(table) == "LorvaneTable(name='People')"
    assert table.columns is not table.columns


def test_table_without_data_rows(book):
    table = book.get_table_by_name("Header only")
    assert (table.height, table.width, table.start, table.end) == (0, 0, None, None)
    assert table.to_python() == []
    assert table.columns == ["x", "y"]


def test_tables_of_every_sheet_in_workbook_order(book):
    assert book.table_names == ["People", "Header only", "Elsewhere"]
    table = book.get_table_by_name("Elsewhere")
    assert table.sheet == "Other" and table.to_python() == [[""]]


def test_table_has_no_sheet_members(book):
    table = book.get_table_by_name("People")
    for name in ("total_height", "total_width", "merged_cell_ranges", "iter_rows"):
        assert not hasattr(table, name)
    with pytest.raises(TypeError):
        table.to_python(True)
