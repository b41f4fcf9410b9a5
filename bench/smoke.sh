#!/usr/bin/env bash
# Checks in a few seconds that the benchmark builds and runs: a tiny
# workbook, one run of each stage.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=build/bench-smoke
if [ ! -f "$build/build.ninja" ]; then
  meson setup "$build" -Dbuildtype=debugoptimized -Dbench=true -Dtests=disabled -Dmodule=false >/dev/null
fi
ninja -C "$build" bench/zipxml_bench >/dev/null
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 bench/make_sheet.py "$tmp/tiny.xlsx" 200 8
"$build/bench/zipxml_bench" "$tmp/tiny.xlsx" --repeat 1
bash bench/xlsx_sheet.sh --smoke
bash bench/xlsb_sheet.sh --smoke
bash bench/ods_sheet.sh --smoke
