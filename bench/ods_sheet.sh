#!/usr/bin/env bash
# The ods sheet benchmark: the generated 100,000 x 20 mixed sheet (the one
# the xlsx benchmark reads) converted to ods by LibreOffice, read whole in
# one run by
#   - python_lorvane from Python (load_workbook + to_python), a whole process;
#   - the library alone (bench_ods_sheet: open, then the sheet's range);
#   - SheetJS in node (readFile + sheet_to_json), from a scratch install
#     outside the repository (SHEETJS_DIR, default ~/.cache/lorvane-bench);
#   - pandas.read_excel(engine="odf"), once (it takes minutes);
#   - `unzip -p` of content.xml to /dev/null (zlib inflate alone);
# each RUNS times in turn; prints the median wall time and peak RSS of each
# and its ratio to python_lorvane.  A reader that is not installed is left
# out with a note.
#
#   bash bench/ods_sheet.sh [--smoke] [RUNS]
#
# --smoke converts and reads a 2,000-row sheet once and checks the answers.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
runs="${1:-5}"
rows=100000
[ "$smoke" = 1 ] && rows=2000 && runs=1

if ! command -v soffice >/dev/null; then
  echo "ods sheet benchmark: LibreOffice (soffice) is not installed, skipped"
  exit 0
fi

# The library's driver shares the xlsx benchmark's trees; the module is
# built in a tree of its own (release, no tests).  The smoke run leaves the
# Python road out: the test suite covers it.
build=build/bench
[ "$smoke" = 1 ] && build=build/bench-smoke
if [ ! -f "$build/build.ninja" ]; then
  buildtype=release
  [ "$smoke" = 1 ] && buildtype=debugoptimized
  meson setup "$build" -Dbuildtype="$buildtype" -Dbench=true -Dtests=disabled -Dmodule=false >/dev/null
fi
ninja -C "$build" bench/bench_ods_sheet >/dev/null
python=/usr/bin/python3
if [ "$smoke" = 0 ]; then
  pybuild=build/bench-py
  [ -f "$pybuild/build.ninja" ] || meson setup "$pybuild" -Dbuildtype=release -Dtests=disabled >/dev/null
  suffix="$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
  ninja -C "$pybuild" "module/_python_lorvane$suffix" >/dev/null
  stage="$pybuild/stage"
  rm -rf "$stage"
  mkdir -p "$stage/python_lorvane"
  ln -s "$root"/python/python_lorvane/* "$stage/python_lorvane/"
  ln -s "$root/$pybuild/module/_python_lorvane$suffix" "$stage/python_lorvane/"
fi

data=bench/data/sheet_${rows}.ods
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if [ "$smoke" = 1 ]; then data="$tmp/sheet_${rows}.ods"; fi
if [ ! -f "$data" ]; then
  mkdir -p "$(dirname "$data")"
  xlsx="$tmp/sheet_${rows}.xlsx"
  "$python" bench/gen_sheet.py "$xlsx" "$rows"
  soffice --headless --norestore "-env:UserInstallation=file://$tmp/profile" --convert-to ods \
    --outdir "$tmp/out" "$xlsx" >/dev/null 2>&1
  mv "$tmp/out/sheet_${rows}.ods" "$data"
fi

names=() commands=()
add() { names+=("$1"); commands+=("$2"); }
[ "$smoke" = 0 ] && add "python_lorvane (Python)" "env PYTHONPATH=$stage $python bench/ods_read.py lorvane $data"
add "library alone" "$build/bench/bench_ods_sheet $data"
sheetjs="${SHEETJS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lorvane-bench/sheetjs}"
# Only the full run installs it; the smoke run uses it when it is there.
if [ "$smoke" = 0 ] && command -v node >/dev/null && command -v npm >/dev/null; then
  [ -d "$sheetjs/node_modules/xlsx" ] || npm install --silent --prefix "$sheetjs" xlsx >/dev/null 2>&1 || true
fi
if [ -d "$sheetjs/node_modules/xlsx" ]; then
  add "SheetJS (node)" "env NODE_PATH=$sheetjs/node_modules node bench/ods_read.js $data"
else
  echo "note: SheetJS is not installed (npm install --prefix $sheetjs xlsx), left out"
fi
if "$python" -c 'import pandas, odf' 2>/dev/null; then
  add "pandas (odf)" "$python bench/ods_read.py pandas $data"
else
  echo "note: pandas or odfpy is not installed, left out"
fi
add "unzip -p content.xml" "sh -c 'unzip -p $data content.xml >/dev/null'"

if [ "$smoke" = 1 ]; then
  for i in "${!names[@]}"; do
    out="$(eval "${commands[$i]}")"
    case "${names[$i]}" in
      "library alone") want="$rows x 20, *" ;;
      unzip*) want="" ;;
      *) want="$rows rows, *" ;;
    esac
    # shellcheck disable=SC2053
    if [[ "$out" != $want ]]; then
      echo "ods sheet benchmark: ${names[$i]} gave '$out'" >&2
      exit 1
    fi
    echo "${names[$i]}: ${out:-ok}"
  done
  echo "ods sheet benchmark: smoke ok"
  exit 0
fi

"$build/bench/bench_ods_sheet" "$data"
declare -A results
for _ in $(seq "$runs"); do
  for i in "${!names[@]}"; do
    # pandas takes minutes a read: once is enough to place it.
    if [ "${names[$i]}" = "pandas (odf)" ] && [ -n "${results[$i]:-}" ]; then continue; fi
    results[$i]+="$( { eval "/usr/bin/time -f '%e %M' ${commands[$i]}" >/dev/null; } 2>&1 | tail -1)"$'\n'
  done
done
median() { sort -n | awk 'NF { v[++n] = $1 } END { print v[int((n + 1) / 2)] }'; }
base="$(printf '%s' "${results[0]}" | awk '{ print $1 }' | median)"
for i in "${!names[@]}"; do
  wall="$(printf '%s' "${results[$i]}" | awk '{ print $1 }' | median)"
  rss="$(printf '%s' "${results[$i]}" | awk '{ print $2 }' | median)"
  printf '%-26s wall %8.3f s   peak RSS %8.1f MB   %6.2fx python_lorvane\n' "${names[$i]}" "$wall" \
    "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$(awk -v a="$wall" -v b="$base" 'BEGIN { print a / b }')"
done
