"""The library's layers, checked on the sources' include lines: data flows
upward only (module -> dispatch -> format readers -> opc -> core ->
platform), the module knows no format, and no format reader includes
another's headers.  Each rule is also run on a small broken tree, so that the
check is known to catch what it is for."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
FORMATS = ("xlsx", "xls", "xlsb", "ods")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(root):
    """(file relative to root, included path) for every quoted include under
    reader/src and module/src."""
    for base in ("reader/src", "module/src"):
        for path in sorted((root / base).rglob("*.[ch]pp")):
            for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
                yield path.relative_to(root).as_posix(), target


def layer_of_file(name):
    if name.startswith("module/"):
        return "module"
    part = name.split("/")[2]
    return part if "." not in part else "top"


def layer_of_include(target):
    head = target.split("/")[0]
    if "/" not in target:
        return "top"  # dispatch.hpp, format_reader.hpp, workbook_error.hpp ...
    return head


# What each layer may include, besides itself.
ALLOWED = {
    "platform": set(),
    "core": {"platform"},
    "opc": {"core", "platform"},
    "top": {"core", "platform", *FORMATS, "opc"},
    "module": {"top", "core", "platform", "binding", "types"},
    **{f: {"core", "platform", "opc", "top"} for f in FORMATS},
}
# The error vocabulary of every format sits under the top-level error, which
# the formats' lines for the dispatch include; that is the only way up.
TOP_HEADERS_FOR_FORMATS = {"format_reader.hpp", "workbook_error.hpp"}


def violations(root):
    found = []
    for name, target in includes(root):
        if target.startswith(("binding/", "types/")) and not name.startswith("module/"):
            found.append((name, target))
            continue
        if name.startswith("module/") and target.split("/")[0] in ("binding", "types"):
            continue
        source, wanted = layer_of_file(name), layer_of_include(target)
        if wanted == source and source != "top":
            continue
        if source in ALLOWED and wanted in ALLOWED[source]:
            if source in FORMATS and wanted == "top" and target not in TOP_HEADERS_FOR_FORMATS:
                found.append((name, target))
            continue
        if source == "top" and wanted == "top":
            continue
        found.append((name, target))
    return found


def test_every_include_follows_the_layers():
    assert violations(ROOT) == []


def write_tree(tmp_path, files):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return tmp_path


@pytest.mark.parametrize(
    "name, text",
    [
        ("module/src/types/workbook.cpp", '#include "xlsx/tables.hpp"\n'),
        ("module/src/types/workbook.cpp", '#include "ods/reader.hpp"\n'),
        ("reader/src/xlsb/reader.cpp", '#include "xlsx/doc_properties.hpp"\n'),
        ("reader/src/xls/reader.cpp", '#include "dispatch.hpp"\n'),
        ("reader/src/core/cell.cpp", '#include "xlsx/error.hpp"\n'),
        ("reader/src/platform/zip.cpp", '#include "core/cell.hpp"\n'),
        ("reader/src/opc/rels.cpp", '#include "xlsx/reader.hpp"\n'),
    ],
)
def test_a_broken_include_is_caught(tmp_path, name, text):
    root = write_tree(tmp_path, {name: text, "reader/src/dispatch.cpp": '#include "xlsx/format.hpp"\n'})
    assert violations(root) == [(name, text.split('"')[1])]
