"""A static check of the extension's C++ sources for C-API mistakes that the
compiler cannot see (after msgspec's test of its C source):

- the interpreter lock is given up only through binding/gil.hpp
  (without_gil / GilRelease::with_gil); no other file calls the
  thread-state functions;
- a hand-paired acquire/release (Py_BEGIN_ALLOW_THREADS ... END,
  PyGILState_Ensure ... Release) balances, with no return, goto or throw
  between the two;
- the body of a without_gil lambda touches no Python object: no C-API call
  or macro, no owned reference (Ref), no nested without_gil, except inside a
  with_gil call (raw PyObject* values may pass through untouched);
- every function that a slot, method or property table hands the
  interpreter is one of the binding layer's wrappers, which catch C++
  exceptions at the boundary.

Each rule is also run on small broken snippets, so that the check itself is
known to catch what it is for."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
MODULE = ROOT / "module"
GIL_HEADER = "module/src/binding/gil.hpp"
BINDING_DIR = "module/src/binding/"

THREAD_STATE_CALLS = [
    "PyEval_SaveThread",
    "PyEval_RestoreThread",
    "PyEval_AcquireThread",
    "PyEval_ReleaseThread",
    "Py_BEGIN_ALLOW_THREADS",
    "Py_END_ALLOW_THREADS",
    "Py_BLOCK_THREADS",
    "Py_UNBLOCK_THREADS",
    "PyGILState_Ensure",
    "PyGILState_Release",
]
PAIRS = [("Py_BEGIN_ALLOW_THREADS", "Py_END_ALLOW_THREADS"), ("PyGILState_Ensure", "PyGILState_Release")]
DATA_SLOTS = {"Py_tp_doc", "Py_tp_getset", "Py_tp_methods", "Py_tp_members"}
C_FUNCTIONS_THAT_CANNOT_THROW = {"PyObject_HashNotImplemented"}


def strip(source):
    """The source with comments, string and character literals blanked out
    (lengths and line breaks kept, so positions stay valid)."""
    out = []
    i, n = 0, len(source)
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            j = source.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif source.startswith("/*", i):
            j = source.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", source[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and source[j] != c:
                j += 2 if source[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def closing(text, open_index):
    """Index of the bracket that closes the one at open_index."""
    pairs = {"(": ")", "{": "}", "[": "]"}
    opener = text[open_index]
    depth = 0
    for i in range(open_index, len(text)):
        if text[i] == opener:
            depth += 1
        elif text[i] == pairs[opener]:
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def call_arguments(text, name):
    """(start, argument text) of every call `name(...)` in text."""
    for m in re.finditer(r"\b%s\s*\(" % re.escape(name), text):
        open_index = m.end() - 1
        yield m.start(), text[open_index + 1 : closing(text, open_index)]


def check_thread_state_calls(path, text):
    if path == GIL_HEADER:
        return []
    return [
        f"{path}:{line_of(text, m.start())}: {m.group(0)} outside {GIL_HEADER}; use py::without_gil"
        for m in re.finditer(r"\b(%s)\b" % "|".join(THREAD_STATE_CALLS), text)
    ]


def check_pairs(path, text):
    problems = []
    for begin, end in PAIRS:
        tokens = re.finditer(r"\b(%s|%s|return|goto|throw)\b" % (begin, end), text)
        open_at = []
        for m in tokens:
            word = m.group(1)
            if word == begin:
                open_at.append(m.start())
            elif word == end:
                if not open_at:
                    problems.append(f"{path}:{line_of(text, m.start())}: {end} without {begin}")
                else:
                    open_at.pop()
            elif open_at:
                problems.append(
                    f"{path}:{line_of(text, m.start())}: {word} between {begin} "
                    f"(line {line_of(text, open_at[-1])}) and {end}"
                )
        problems += [f"{path}:{line_of(text, at)}: {begin} without {end}" for at in open_at]
    return problems


FORBIDDEN_WITHOUT_LOCK = re.compile(
    r"\b(_?Py\w+(?=\s*\()|Py_RETURN_\w+|Ref\b|(?:new_ref|str_from_utf8|create_instance\w*|without_gil)(?=\s*\())"
)


def blank_calls(text, name):
    """text with the argument lists of every call `name(...)` blanked."""
    chars = list(text)
    for m in re.finditer(r"\b%s\s*\(" % re.escape(name), text):
        open_index = m.end() - 1
        for i in range(open_index + 1, closing(text, open_index)):
            if chars[i] != "\n":
                chars[i] = " "
    return "".join(chars)


def check_released_sections(path, text):
    if path == GIL_HEADER:
        return []
    problems = []
    for start, body in call_arguments(text, "without_gil"):
        for m in FORBIDDEN_WITHOUT_LOCK.finditer(blank_calls(body, "with_gil")):
            problems.append(
                f"{path}:{line_of(text, start)}: {m.group(1)} inside a without_gil body "
                "(outside with_gil)"
            )
    return problems


def check_tables(path, text):
    if path.startswith(BINDING_DIR):
        return []
    problems = []
    for m in re.finditer(r"\{\s*(Py_(?:tp|nb|sq|mp|am|bf)_\w+)\s*,", text):
        slot = m.group(1)
        value = text[m.end() : closing(text, m.start())].strip()
        if slot in DATA_SLOTS:
            continue
        target = re.match(r"py::slot\(\s*&?\s*([\w:]+)", value)
        name = target.group(1) if target else value
        if not (name.startswith("py::") or name in C_FUNCTIONS_THAT_CANNOT_THROW):
            problems.append(f"{path}:{line_of(text, m.start())}: {slot} is not a py:: wrapper: {value}")
    for entry in ("method_entry", "getter_entry"):
        for start, args in call_arguments(text, entry):
            parts = args.split(",", 2)
            target = parts[1].strip() if len(parts) > 1 else ""
            fn = target.lstrip("&").strip()
            if not fn.startswith("py::") and fn not in PLAIN_C_ENTRIES.get(path, set()):
                problems.append(f"{path}:{line_of(text, start)}: {entry} of {target} is not a py:: wrapper")
    for m in re.finditer(r"\b(PyMethodDef|PyGetSetDef)\s*\{", text):
        problems.append(f"{path}:{line_of(text, m.start())}: {m.group(1)} built by hand; use py::{'method' if m.group(1) == 'PyMethodDef' else 'getter'}_entry")
    return problems


# Plain C entry points that cannot fail or throw (the probe's flag setters).
PLAIN_C_ENTRIES = {"module/tests/binding_probe.cpp": {"is_parked", "unpark"}}

CHECKS = [check_thread_state_calls, check_pairs, check_released_sections, check_tables]


def sources():
    for path in sorted(MODULE.rglob("*")):
        if path.suffix in (".cpp", ".hpp"):
            yield path.relative_to(ROOT).as_posix(), strip(path.read_text())


def test_the_sources_are_found():
    names = [name for name, _ in sources()]
    assert GIL_HEADER in names and "module/src/module.cpp" in names


@pytest.mark.parametrize("check", CHECKS, ids=lambda c: c.__name__)
def test_module_sources_pass(check):
    problems = [p for name, text in sources() for p in check(name, text)]
    assert problems == []


BROKEN = [
    (check_thread_state_calls, "void f() { PyThreadState* s = PyEval_SaveThread(); PyEval_RestoreThread(s); }"),
    (check_thread_state_calls, "void f() { Py_BEGIN_ALLOW_THREADS work(); Py_END_ALLOW_THREADS }"),
    (check_pairs, "int f() { Py_BEGIN_ALLOW_THREADS if (x) return 1; Py_END_ALLOW_THREADS return 0; }"),
    (check_pairs, "void f() { Py_BEGIN_ALLOW_THREADS work(); }"),
    (check_pairs, "void f() { auto g = PyGILState_Ensure(); if (e) throw 1; PyGILState_Release(g); }"),
    (check_released_sections, "auto r = py::without_gil([&] { return PyLong_FromLong(1); });"),
    (check_released_sections, "py::without_gil([&] { py::Ref keep = std::move(ref); });"),
    (check_released_sections, "py::without_gil([&] { Py_DECREF(obj); });"),
    (check_released_sections, "py::without_gil([&] { if (!ok) Py_RETURN_NONE; });"),
    (check_released_sections, "py::without_gil([&] { py::without_gil([] {}); });"),
    (
        check_released_sections,
        "py::without_gil([&](py::GilRelease& g) { g.with_gil([&] { f(); }); PyErr_Clear(); });",
    ),
    (check_tables, "PyType_Slot s[] = {{Py_tp_repr, py::slot(&my_repr)}, {0, nullptr}};"),
    (check_tables, "PyType_Slot s[] = {{Py_tp_dealloc, (void*)dealloc}, {0, nullptr}};"),
    (check_tables, "PyMethodDef m[] = {py::method_entry(\"f\", &raw_function, nullptr), {}};"),
    (check_tables, "PyMethodDef m[] = {PyMethodDef{\"f\", raw, METH_NOARGS, nullptr}, {}};"),
]

FINE = [
    (check_thread_state_calls, "// PyEval_SaveThread is called only by GilRelease\nvoid f();"),
    (check_released_sections, "py::without_gil([&](py::GilRelease& g) { return g.with_gil([&] { return PyLong_FromLong(1); }); });"),
    (check_released_sections, "auto n = py::without_gil([&] { return parse(bytes); /* no Py_DECREF here */ });"),
    (check_released_sections, "PyObject* r = py::without_gil([&]() -> PyObject* { return nullptr; });"),
    (check_tables, "PyType_Slot s[] = {{Py_tp_repr, py::slot(&py::unary<P, py::Access::Shared, repr>)}, {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)}, {Py_tp_doc, const_cast<char*>(\"d\")}, {0, nullptr}};"),
]


@pytest.mark.parametrize("check, snippet", BROKEN)
def test_the_check_catches(check, snippet):
    assert check("module/src/types/example.cpp", strip(snippet)) != []


@pytest.mark.parametrize("check, snippet", FINE)
def test_the_check_accepts(check, snippet):
    assert check("module/src/types/example.cpp", strip(snippet)) == []
