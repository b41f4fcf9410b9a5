"""The binding layer through the test-only probe extension: argument binding
and conversion, borrows across a released interpreter lock, the turning of
C++ exceptions into Python ones, the file-object adapter, the datetime C API."""

import datetime
import io
import os
import threading
import time

import pytest

from conftest import reference_function, type_error_of

PARAMS = ["anything", "flag", "text", "index", "limit", "on"]
REFERENCE = reference_function("probe.convert", PARAMS, 4)


@pytest.mark.parametrize(
    "args, kwargs",
    [
        ((), {}),
        ((1,), {}),
        ((1, True), {}),
        ((1, True, "t"), {}),
        ((1,), {"text": "t"}),
        ((1, True, "t", 0, None, True, 7), {}),
        ((1, True, "t", 0, None, True, 7, 8), {}),
        ((1, True, "t", 0), {"flag": True}),
        ((1, True, "t", 0), {"nope": 1}),
        ((1, True, "t", 0, None, True, 7), {"nope": 1}),
        ((1, True, "t", 0, None, True, 7), {"anything": 1}),
        ((), {"anything": 1, "flag": True, "text": "t"}),
    ],
)
def test_binding_errors_match_a_python_function(probe, args, kwargs):
    expected = type_error_of(lambda: REFERENCE(*args, **kwargs))
    assert type_error_of(lambda: probe.convert(*args, **kwargs)) == expected


def test_binding_by_position_keyword_and_default(probe):
    assert probe.convert(1, True, "t", 2) == (1, True, "t", 2, None, True)
    assert probe.convert(on=False, index=3, text="x", flag=False, anything=None, limit=9) == (
        None, False, "x", 3, 9, False,
    )
    assert probe.convert(1, True, "t", 2, None) == (1, True, "t", 2, None, True)


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class IndexRaises:
    def __index__(self):
        raise KeyError("from __index__")


def call_with(probe, **change):
    args = dict(anything=None, flag=True, text="t", index=0, limit=None, on=True)
    args.update(change)
    return probe.convert(**args)


@pytest.mark.parametrize(
    "change, error, message",
    [
        ({"flag": 1}, TypeError, "argument 'flag' must be bool, not int"),
        ({"flag": None}, TypeError, "argument 'flag' must be bool, not None"),
        ({"on": "yes"}, TypeError, "argument 'on' must be bool, not str"),
        ({"text": b"t"}, TypeError, "argument 'text' must be str, not bytes"),
        ({"text": None}, TypeError, "argument 'text' must be str, not None"),
        ({"index": 1.0}, TypeError, "argument 'index' must be int, not float"),
        ({"index": "1"}, TypeError, "argument 'index' must be int, not str"),
        ({"index": -1}, OverflowError, "argument 'index' is out of range (0 to 18446744073709551615)"),
        ({"index": 2**64}, OverflowError, "argument 'index' is out of range (0 to 18446744073709551615)"),
        ({"index": Index(-5)}, OverflowError, "argument 'index' is out of range"),
        ({"limit": -1}, OverflowError, "argument 'limit' is out of range (0 to 4294967295)"),
        ({"limit": 2**32}, OverflowError, "argument 'limit' is out of range (0 to 4294967295)"),
        ({"limit": 2**100}, OverflowError, "argument 'limit' is out of range (0 to 4294967295)"),
        ({"limit": 1.5}, TypeError, "argument 'limit' must be int or None, not float"),
        ({"limit": "1"}, TypeError, "argument 'limit' must be int or None, not str"),
    ],
)
def test_conversion_errors_name_the_argument(probe, change, error, message):
    with pytest.raises(error) as info:
        call_with(probe, **change)
    assert type(info.value) is error
    assert str(info.value).startswith("probe.convert() " + message)


@pytest.mark.parametrize(
    "change, converted",
    [
        ({"index": True}, 1),
        ({"index": Index(7)}, 7),
        ({"index": 2**64 - 1}, 2**64 - 1),
        ({"limit": 0}, 0),
        ({"limit": 2**32 - 1}, 2**32 - 1),
        ({"limit": Index(5)}, 5),
        ({"text": "\u00e9\U0001f600"}, "\u00e9\U0001f600"),
        ({"flag": False}, False),
    ],
)
def test_conversions_accept(probe, change, converted):
    (key,) = change
    assert call_with(probe, **change)[PARAMS.index(key)] == converted


def test_exceptions_of_the_argument_itself_pass_through(probe):
    with pytest.raises(KeyError, match="from __index__"):
        call_with(probe, index=IndexRaises())
    with pytest.raises(UnicodeEncodeError):
        call_with(probe, text="\udc80")


def test_numpy_booleans_are_accepted_and_other_numpy_scalars_refused(probe):
    import numpy as np
    assert call_with(probe, flag=np.bool_(False))[1] is False
    assert call_with(probe, on=np.bool_(True))[5] is True
    with pytest.raises(TypeError, match="argument 'flag' must be bool, not numpy.int64"):
        call_with(probe, flag=np.int64(1))
    with pytest.raises(TypeError, match="argument 'flag' must be bool"):
        call_with(probe, flag=np.array([True]))


def test_a_python_class_named_like_numpys_bool_is_refused(probe):
    fake = type("bool_", (), {"__module__": "numpy", "__bool__": lambda self: True})
    with pytest.raises(TypeError, match="argument 'flag' must be bool"):
        call_with(probe, flag=fake())


# ---- borrows -----------------------------------------------------------


def observe(cell):
    """What each kind of access meets while cell is borrowed."""
    seen = {}
    for name, use in [
        ("shared", lambda: cell.value),
        ("exclusive", lambda: cell.bump()),
    ]:
        try:
            use()
            seen[name] = "ok"
        except RuntimeError as e:
            seen[name] = str(e)
    return seen


def test_borrow_conflicts_while_the_lock_is_released_and_taken_back(probe):
    cell = probe.Cell()
    assert cell.hold(lambda: observe(cell)) == {
        "shared": "Already mutably borrowed",
        "exclusive": "Already borrowed",
    }
    assert cell.share(lambda: observe(cell)) == {"shared": "ok", "exclusive": "Already borrowed"}
    # given back afterwards, also when the body fails
    with pytest.raises(ZeroDivisionError):
        cell.hold(lambda: 1 / 0)
    with pytest.raises(ZeroDivisionError):
        cell.share(lambda: 1 / 0)
    assert cell.bump() == 1 and cell.value == 1


def test_another_thread_gets_runtime_error_instead_of_waiting(probe):
    cell = probe.Cell()
    entered = threading.Event()
    leave = threading.Event()
    result = {}

    def hold():
        result["value"] = cell.hold(lambda: (entered.set(), leave.wait(30))[1])

    worker = threading.Thread(target=hold)
    worker.start()
    try:
        assert entered.wait(30)
        assert observe(cell) == {"shared": "Already mutably borrowed", "exclusive": "Already borrowed"}
    finally:
        leave.set()
        worker.join(30)
    assert result["value"] is True
    assert observe(cell) == {"shared": "ok", "exclusive": "ok"}


def test_exclusive_access_is_held_while_running_without_the_lock(probe):
    # park() holds exclusive access and waits, without the lock, until
    # unpark() is called; calling anything from here proves the lock is free.
    cell = probe.Cell()
    result = {}
    worker = threading.Thread(target=lambda: result.setdefault("woken", cell.park()))
    worker.start()
    try:
        deadline = time.monotonic() + 30
        while not probe.is_parked() and time.monotonic() < deadline:
            time.sleep(0.001)
        assert probe.is_parked()
        assert observe(cell) == {"shared": "Already mutably borrowed", "exclusive": "Already borrowed"}
    finally:
        probe.unpark()
        worker.join(30)
    assert result["woken"] is True
    assert observe(cell) == {"shared": "ok", "exclusive": "ok"}


def test_borrows_are_per_object(probe):
    a, b = probe.Cell(), probe.Cell()
    assert a.hold(lambda: b.bump()) == 1


def test_method_binding_errors_name_the_class(probe):
    cell = probe.Cell()
    assert type_error_of(lambda: cell.hold()) == (
        "Cell.hold() missing 1 required positional argument: 'callback'"
    )
    assert type_error_of(lambda: cell.hold(1, 2)) == (
        "Cell.hold() takes 1 positional argument but 2 were given"
    )
    assert type_error_of(lambda: probe.Cell(1)) == (
        "Cell.__new__() takes 0 positional arguments but 1 was given"
    )
    # binding comes before the borrow: a bad call on a borrowed object is a TypeError
    assert cell.hold(lambda: type_error_of(lambda: cell.hold())).startswith("Cell.hold() missing")


# ---- faults ------------------------------------------------------------


@pytest.mark.parametrize(
    "kind, message",
    [
        ("internal", "broken invariant"),
        ("std", "other failure"),
        ("unknown", "unknown C++ exception"),
        ("released", "thrown without the lock"),
    ],
)
def test_cxx_exceptions_become_the_fault_exception(probe, kind, message):
    with pytest.raises(BaseException) as info:
        probe.fault(kind)
    fault = type(info.value)
    assert fault.__name__ == "InternalFault"
    assert fault.__module__ == "python_lorvane"
    assert fault.__bases__ == (BaseException,)
    assert not isinstance(info.value, Exception)
    assert info.value.args == (message,)


def test_fault_keeps_a_pending_exception_as_context(probe):
    with pytest.raises(BaseException) as info:
        probe.fault("pending")
    assert info.value.args == ("after a pending error",)
    assert type(info.value.__context__) is ValueError
    assert info.value.__context__.args == ("first",)


def test_bad_alloc_becomes_memory_error(probe):
    with pytest.raises(MemoryError):
        probe.fault("memory")


def test_the_lock_is_usable_after_a_fault_without_it(probe):
    with pytest.raises(BaseException):
        probe.fault("released")
    assert probe.convert(1, True, "t", 0)[0] == 1


# ---- the file-object adapter -----------------------------------------------


class Recorder(io.BytesIO):
    def __init__(self, data, chunk=None):
        super().__init__(data)
        self.calls = []
        self.chunk = chunk

    def read(self, n=-1):
        self.calls.append(("read", n))
        if self.chunk is not None:
            n = min(n, self.chunk)
        return super().read(n)

    def seek(self, *args):
        self.calls.append(("seek",) + args)
        return super().seek(*args)


def test_reads_everything_through_read_and_never_seeks(probe):
    data = os.urandom(300_000)
    f = Recorder(data)
    assert probe.read_filelike(f) == data
    assert all(name == "read" and n > 0 for name, n in f.calls)
    assert f.calls[-1] == ("read", f.calls[-1][1]) and f.read() == b""


def test_reads_from_the_current_position(probe):
    f = io.BytesIO(b"0123456789")
    f.seek(4)
    assert probe.read_filelike(f) == b"456789"
    assert probe.read_filelike(f) == b""


def test_short_reads_continue_to_the_end(probe):
    data = bytes(range(256)) * 20
    f = Recorder(data, chunk=7)
    assert probe.read_filelike(f) == data


def test_a_real_file(probe, tmp_path):
    path = tmp_path / "data.bin"
    path.write_bytes(b"\x00\xffabc" * 1000)
    with open(path, "rb") as f:
        assert probe.read_filelike(f) == b"\x00\xffabc" * 1000
    with open(path, "rb", buffering=0) as f:
        assert probe.read_filelike(f) == b"\x00\xffabc" * 1000


def test_text_streams_are_read_as_utf8(probe):
    text = "h\u00e9llo \u20ac \U0001f600\n" * 5000
    assert probe.read_filelike(io.StringIO(text)) == text.encode("utf-8")
    # a text stream of another encoding is decoded by the stream, then taken as UTF-8
    wrapped = io.TextIOWrapper(io.BytesIO("caf\u00e9".encode("latin-1")), encoding="latin-1")
    assert probe.read_filelike(wrapped) == "caf\u00e9".encode("utf-8")


@pytest.mark.parametrize(
    "members, message",
    [
        ({}, "Object does not have a .read() method."),
        ({"seek": lambda self, *a: 0}, "Object does not have a .read() method."),
        ({"read": lambda self, n=-1: b""}, "Object does not have a .seek() method."),
    ],
)
def test_read_and_seek_are_required_in_that_order(probe, members, message):
    obj = type("Obj", (), members)()
    with pytest.raises(TypeError) as info:
        probe.read_filelike(obj)
    assert str(info.value) == message


@pytest.mark.parametrize("obj", [b"bytes", "text", 42, None])
def test_non_file_objects_are_refused(probe, obj):
    with pytest.raises(TypeError, match=r"^Object does not have a \.read\(\) method\.$"):
        probe.read_filelike(obj)


def test_the_objects_own_exception_passes_through_unchanged(probe):
    error = ValueError("read failed")

    class Failing(io.RawIOBase):
        def __init__(self):
            self.reads = 0

        def read(self, n=-1):
            self.reads += 1
            if self.reads > 1:
                raise error
            return b"x" * n

        def seek(self, *args):
            return 0

    with pytest.raises(ValueError) as info:
        probe.read_filelike(Failing())
    assert info.value is error


def test_read_results_of_the_wrong_type(probe):
    class ReturnsText(io.RawIOBase):
        def read(self, n=-1):
            return "text"

        def seek(self, *args):
            return 0

    class TextReturnsBytes(io.TextIOBase):
        def read(self, n=-1):
            return b"bytes"

        def seek(self, *args):
            return 0

    with pytest.raises(TypeError, match="read\\(\\) returned str, not bytes"):
        probe.read_filelike(ReturnsText())
    with pytest.raises(TypeError, match="read\\(\\) of a text stream returned bytes, not str"):
        probe.read_filelike(TextReturnsBytes())


def test_a_closed_file_raises_its_own_error(probe):
    f = io.BytesIO(b"abc")
    f.close()
    with pytest.raises(ValueError, match="closed file"):
        probe.read_filelike(f)


# ---- the datetime C API ---------------------------------------------------


def test_datetime_api_makes_dates(probe):
    assert probe.make_date(2024, 1, 31) == datetime.date(2024, 1, 31)
    assert probe.make_date(1, 1, 1) == datetime.date.min
    with pytest.raises(ValueError):
        probe.make_date(2024, 2, 30)
