#!/usr/bin/env bash
# The sheet benchmark: the whole process that reads every cell of a
# generated 100,000 x 20 sheet into a range (bench_xlsx_sheet), and in the
# same run `unzip -p` of that sheet's part to /dev/null (zlib inflate alone),
# each RUNS times in turn; prints the median wall time and peak RSS of both.
#
#   bash bench/xlsx_sheet.sh [--smoke] [RUNS]
#
# --smoke reads a 2,000-row sheet once and checks the driver's answer.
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
ninja -C "$build" bench/bench_xlsx_sheet >/dev/null
driver="$build/bench/bench_xlsx_sheet"
part=xl/worksheets/sheet1.xml

if [ "$smoke" = 1 ]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  /usr/bin/python3 bench/gen_sheet.py "$tmp/small.xlsx" 2000
  out="$("$driver" "$tmp/small.xlsx")"
  echo "$out"
  case "$out" in
    "2000 x 20, "*) echo "xlsx sheet benchmark: smoke ok" ;;
    *) echo "xlsx sheet benchmark: unexpected output" >&2; exit 1 ;;
  esac
  exit 0
fi

data=bench/data/sheet_100k.xlsx
mkdir -p bench/data
[ -f "$data" ] || /usr/bin/python3 bench/gen_sheet.py "$data" 100000
"$driver" "$data"

# Alternate the two commands so that a drifting machine affects both alike.
ours=() floor=()
for _ in $(seq "$runs"); do
  ours+=("$( { /usr/bin/time -f '%e %M' "$driver" "$data" >/dev/null; } 2>&1 | tail -1)")
  floor+=("$( { /usr/bin/time -f '%e %M' sh -c "unzip -p '$data' $part >/dev/null"; } 2>&1 | tail -1)")
done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
report() {
  local name="$1"; shift
  local wall rss
  wall="$(printf '%s\n' "$@" | awk '{ print $1 }' | median)"
  rss="$(printf '%s\n' "$@" | awk '{ print $2 }' | median)"
  printf '%-28s wall %6.3f s   peak RSS %7.1f MB   (median of %s)\n' "$name" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$runs"
}
report "read sheet into a range" "${ours[@]}"
report "unzip -p of the sheet part" "${floor[@]}"
