#!/usr/bin/env bash
# The full benchmark: builds a release tree with the bench drivers, writes
# the large workbook once (bench/data/, git-ignored) and runs the driver.
#   bash bench/run.sh [--repeat N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=build/bench
if [ -f "$build/build.ninja" ]; then
  meson setup --reconfigure "$build" -Dbuildtype=release -Dbench=true -Dtests=disabled -Dmodule=false >/dev/null
else
  meson setup "$build" -Dbuildtype=release -Dbench=true -Dtests=disabled -Dmodule=false >/dev/null
fi
ninja -C "$build" bench/zipxml_bench >/dev/null
mkdir -p bench/data
[ -f bench/data/sheet.xlsx ] || /usr/bin/python3 bench/make_sheet.py bench/data/sheet.xlsx
"$build/bench/zipxml_bench" bench/data/sheet.xlsx "$@"
bash bench/xlsx_sheet.sh
# Needs SHEETJS_NODE_PATH (see the script) for its data and its peer.
bash bench/xlsb_sheet.sh
