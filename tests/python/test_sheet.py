"""LorvaneSheet and its row iterator: geometry, to_python with its options,
iter_rows with its phases, merged cells, and the borrow rules of the
iterator."""

import datetime as dt
import warnings

import pytest

import python_lorvane as lv
from conftest import reference_function, type_error_of
from xlsx_package import Package, cell


def sheet_of(tmp_path, cells, merged=(), name="S"):
    path = Package().sheet(name, cells, merged=merged).write(tmp_path / "sheet.xlsx")
    return lv.load_workbook(path).get_sheet_by_index(0)


@pytest.fixture
def c3d4(tmp_path):
    """Cells only in C3:D4 (rows 2-3, columns 2-3)."""
    return sheet_of(tmp_path, [cell("C3", 1), cell("D3", "x"), cell("C4", True), cell("D4", 2.5)])


def test_geometry_of_c3_d4(c3d4):
    assert (c3d4.height, c3d4.width) == (2, 2)
    # The index of the last row and column, not counts.
    assert (c3d4.total_height, c3d4.total_width) == (3, 3)
    assert (c3d4.start, c3d4.end) == ((2, 2), (3, 3))
    assert c3d4.name == "S" and repr(c3d4) == "LorvaneSheet(name='S')"


def test_to_python_of_c3_d4(c3d4):
    assert c3d4.to_python() == [[1.0, "x"], [True, 2.5]]
    assert c3d4.to_python(True) == c3d4.to_python(skip_empty_area=True)
    assert c3d4.to_python(skip_empty_area=False) == [
        ["", "", "", ""],
        ["", "", "", ""],
        ["", "", 1.0, "x"],
        ["", "", True, 2.5],
    ]


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"nrows": 1}, [[1.0, "x"]]),
        ({"nrows": 2}, [[1.0, "x"], [True, 2.5]]),
        ({"nrows": 99}, [[1.0, "x"], [True, 2.5]]),  # no rows added below
        ({"nrows": 2**32 - 1}, [[1.0, "x"], [True, 2.5]]),
        ({"nrows": 0}, []),
        ({"nrows": None}, [[1.0, "x"], [True, 2.5]]),
        ({"skip_empty_area": False, "nrows": 1}, [["", "", "", ""]]),
        ({"skip_empty_area": False, "nrows": 3}, [["", "", "", ""], ["", "", "", ""], ["", "", 1.0, "x"]]),
        ({"skip_empty_area": False, "nrows": 0}, []),
    ],
)
def test_to_python_nrows(c3d4, kwargs, expected):
    assert c3d4.to_python(**kwargs) == expected
    if "skip_empty_area" in kwargs:
        assert c3d4.to_python(kwargs["skip_empty_area"], kwargs["nrows"]) == expected


@pytest.mark.parametrize(
    "kwargs, error, word",
    [
        ({"nrows": -1}, OverflowError, "nrows"),
        ({"nrows": 2**32}, OverflowError, "nrows"),
        ({"nrows": 1.0}, TypeError, "nrows"),
        ({"nrows": "1"}, TypeError, "nrows"),
        ({"skip_empty_area": 0}, TypeError, "skip_empty_area"),
        ({"skip_empty_area": None}, TypeError, "skip_empty_area"),
    ],
)
def test_to_python_argument_errors(c3d4, kwargs, error, word):
    with pytest.raises(error, match=word):
        c3d4.to_python(**kwargs)


@pytest.mark.parametrize("args, kwargs", [((True, None, 1), {}), ((), {"rows": 1}), ((True,), {"skip_empty_area": True})])
def test_to_python_binding_errors(c3d4, args, kwargs):
    reference = reference_function("LorvaneSheet.to_python", ["skip_empty_area", "nrows"], 0)
    assert type_error_of(lambda: c3d4.to_python(*args, **kwargs)) == type_error_of(lambda: reference(*args, **kwargs))


def test_signatures():
    assert lv.LorvaneSheet.to_python.__text_signature__ == "($self, skip_empty_area=True, nrows=None)"
    assert lv.LorvaneSheet.iter_rows.__text_signature__ == "($self)"
    assert lv.LorvaneTable.to_python.__text_signature__ == "($self)"


def test_iter_rows_of_c3_d4(c3d4):
    rows = c3d4.iter_rows()
    assert iter(rows) is rows
    assert type(rows).__name__ == "LorvaneCellIterator"
    # One row of "" (of the range's width, no filling on the left) per row
    # above the range, then the range's rows.
    assert list(rows) == [["", ""], ["", ""], [1.0, "x"], [True, 2.5]]
    with pytest.raises(StopIteration):
        next(rows)
    with pytest.raises(StopIteration):
        next(rows)


def test_iterators_are_independent(c3d4):
    a, b = c3d4.iter_rows(), c3d4.iter_rows()
    assert next(a) == ["", ""]
    assert list(b) == [["", ""], ["", ""], [1.0, "x"], [True, 2.5]]
    assert list(a) == [["", ""], [1.0, "x"], [True, 2.5]]


def test_sheet_without_cells(tmp_path):
    sheet = sheet_of(tmp_path, [cell("A1", None), cell("B2", None, s="date")])  # formatted, but empty
    assert (sheet.height, sheet.width, sheet.total_height, sheet.total_width) == (0, 0, 0, 0)
    assert sheet.start is None and sheet.end is None
    assert sheet.to_python() == [] and sheet.to_python(skip_empty_area=False) == []
    assert sheet.to_python(nrows=5) == []
    assert list(sheet.iter_rows()) == []
    assert sheet.merged_cell_ranges == []


def test_range_starting_at_the_origin_with_skip_false(tmp_path):
    sheet = sheet_of(tmp_path, [cell("A1", 1), cell("B2", 2)])
    assert sheet.to_python(skip_empty_area=False) == sheet.to_python() == [[1.0, ""], ["", 2.0]]
    assert list(sheet.iter_rows()) == [[1.0, ""], ["", 2.0]]


def test_only_left_filling(tmp_path):
    sheet = sheet_of(tmp_path, [cell("C1", 1), cell("D2", 2)])
    assert sheet.to_python(skip_empty_area=False) == [["", "", 1.0, ""], ["", "", "", 2.0]]
    assert list(sheet.iter_rows()) == [[1.0, ""], ["", 2.0]]


def test_results_are_new_objects(c3d4):
    first = c3d4.to_python()
    first[0].append("changed")
    assert c3d4.to_python() == [[1.0, "x"], [True, 2.5]]


def test_merged_cell_ranges(tmp_path):
    sheet = sheet_of(tmp_path, [cell("A1", "m"), cell("C5", 1)], merged=["A1:B2", "C3:C5", "D1:D1"])
    assert sheet.merged_cell_ranges == [((0, 0), (1, 1)), ((2, 2), (4, 2)), ((0, 3), (0, 3))]
    assert sheet.merged_cell_ranges is not sheet.merged_cell_ranges


def test_filled_rows_are_the_rows_moved_to_the_origin(tmp_path):
    # Every nrows around the range's own rows: "" above and to the left,
    # the same values (shared texts still one str each) where the cells are.
    cells = [cell("B3", "t"), cell("C3", 2), cell("D4", "t"), cell("B5", dt.datetime(2020, 1, 2)), cell("D5", "u")]
    sheet = sheet_of(tmp_path, cells)
    rows = sheet.to_python()
    for nrows in (None, 1, 2, 3, 4, 5, 6, 100):
        filled = sheet.to_python(skip_empty_area=False, nrows=nrows)
        expected = [[""] * 4] * 2 + [[""] + row for row in rows]
        assert filled == expected[: nrows if nrows is not None else len(expected)]
        assert all(v is filled[0][0] for row in filled for v in row if v == "")
        if len(filled) >= 5:
            assert filled[2][1] is filled[3][3]


def test_huge_filled_area_is_a_memory_error(tmp_path):
    # One cell at the last column of the millionth row: the filled area
    # would be far beyond what a range may hold.
    sheet = sheet_of(tmp_path, [cell("XFD1048576", 1)])
    assert sheet.to_python() == [[1.0]]
    assert sheet.total_height == 1048575 and sheet.total_width == 16383
    with pytest.raises(MemoryError):
        sheet.to_python(skip_empty_area=False)
    assert sheet.to_python(skip_empty_area=False, nrows=1) == [[""] * 16384]


def test_conversion_failure_aborts_and_the_iterator_moves_on(tmp_path):
    sheet = sheet_of(tmp_path, [cell("A1", 1), cell("A2", "2016-12-31T23:59:60", t="d"), cell("A3", 3)])
    rows = sheet.iter_rows()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(UserWarning):
            sheet.to_python()
        assert next(rows) == [1.0]
        with pytest.raises(UserWarning):
            next(rows)
    assert next(rows) == [3.0]  # past the failed row


def test_iterator_borrows(tmp_path):
    """A warning raised while a row is converted runs Python code inside
    __next__: the iterator is exclusively borrowed then."""
    sheet = sheet_of(tmp_path, [cell("A1", "2016-12-31T23:59:60", t="d")])
    rows = sheet.iter_rows()
    seen = []

    def showwarning(*args, **kwargs):
        for call in (lambda: next(rows), lambda: iter(rows)):
            try:
                call()
            except RuntimeError as e:
                seen.append(str(e))
        seen.append(sheet.to_python(nrows=0))  # the sheet itself is only shared

    with warnings.catch_warnings():
        warnings.simplefilter("always")
        warnings.showwarning = showwarning
        assert next(rows) == [dt.datetime(2016, 12, 31, 23, 59, 59)]
    assert seen == ["Already borrowed", "Already mutably borrowed", []]
