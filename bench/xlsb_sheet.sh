#!/usr/bin/env bash
# The xlsb sheet benchmark: the whole process that reads every cell of the
# generated 100,000 x 20 sheet (bench/gen_sheet.py) written as xlsb by
# SheetJS into a range (bench_xlsb_sheet), against SheetJS reading the same
# file in node and against `unzip -p` of the sheet part, each pair timed in
# turn by farm-bench.  SheetJS writes its parts stored by default; the
# deflated copy is timed against `unzip -p` as well.
#
#   SHEETJS_NODE_PATH=/path/to/node_modules bash bench/xlsb_sheet.sh [--smoke] [RUNS]
#
# SHEETJS_NODE_PATH is a node_modules folder holding the npm package "xlsx",
# installed outside the repository; without it the files cannot be written
# and the comparison with SheetJS is left out.  --smoke reads a small sheet
# written by the tests' xlsb writer once and checks the driver's answer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
runs="${1:-5}"

build=build/bench
[ "$smoke" = 1 ] && build=build/bench-smoke
if [ ! -f "$build/build.ninja" ]; then
  buildtype=release
  [ "$smoke" = 1 ] && buildtype=debugoptimized
  meson setup "$build" -Dbuildtype="$buildtype" -Dbench=true -Dtests=disabled -Dmodule=false >/dev/null
fi
ninja -C "$build" bench/bench_xlsb_sheet >/dev/null
driver="$build/bench/bench_xlsb_sheet"
part=xl/worksheets/sheet1.bin

if [ "$smoke" = 1 ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  /usr/bin/python3 - "$tmp/small.xlsb" <<'PY'
import pathlib, sys
sys.path.insert(0, "tests/python")
from xlsb_package import Date, Inline, XlsbPackage
cells = {}
for r in range(2000):
    for c in range(20):
        cells[(r, c)] = [r * c, r + 0.5, "s%d" % (r % 50), Inline("i%d" % r), r % 2 == 0, Date(40000 + r)][c % 6]
XlsbPackage().sheet("Data", cells, short=True).write(pathlib.Path(sys.argv[1]))
PY
  out="$("$driver" "$tmp/small.xlsb")"
  echo "$out"
  case "$out" in
    "2000 x 20, 40000 cells: "*) echo "xlsb sheet benchmark: smoke ok" ;;
    *) echo "xlsb sheet benchmark: unexpected output" >&2; exit 1 ;;
  esac
  exit 0
fi

xlsx=bench/data/sheet_100k.xlsx
data=bench/data/sheet_100k.xlsb
deflated=bench/data/sheet_100k_deflated.xlsb
mkdir -p bench/data
[ -f "$xlsx" ] || /usr/bin/python3 bench/gen_sheet.py "$xlsx" 100000
if [ ! -f "$data" ] || [ ! -f "$deflated" ]; then
  if [ -z "${SHEETJS_NODE_PATH:-}" ]; then
    echo "xlsb sheet benchmark skipped: SHEETJS_NODE_PATH is needed to write $data" >&2
    exit 0
  fi
  echo "writing $data and $deflated with SheetJS (a few minutes)"
  NODE_PATH="$SHEETJS_NODE_PATH" node bench/xlsb_make.js "$xlsx" "$data" "$deflated"
fi
"$driver" "$data"

if [ -n "${SHEETJS_NODE_PATH:-}" ]; then
  echo "== python_lorvane (A) against SheetJS reading the same file (B)"
  NODE_PATH="$SHEETJS_NODE_PATH" farm-bench -n "$runs" --timeout 600 \
    --vs "node bench/xlsb_sheetjs_read.js $data" -- "$driver" "$data"
fi
echo "== python_lorvane (A) against unzip -p of the sheet part (B), parts stored"
farm-bench -n "$runs" --vs "sh -c 'unzip -p $data $part >/dev/null'" -- "$driver" "$data"
echo "== python_lorvane (A) against unzip -p of the sheet part (B), parts deflated"
farm-bench -n "$runs" --vs "sh -c 'unzip -p $deflated $part >/dev/null'" -- "$driver" "$deflated"
