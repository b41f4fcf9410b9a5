#!/usr/bin/env bash
# Runs every built fuzz target for a fixed time, all at once, each from its
# seed corpus (tests/fuzz/corpus/<name>, read-only: new inputs go to a
# scratch directory) and, for the targets of one format and the dispatch,
# the small real workbooks of the shared corpus when it is present.  Fails
# when any target finds a crash, a leak or a hang.
#   bash tests/fuzz/run.sh <build dir> <seconds>
set -uo pipefail
build="$1"
seconds="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$build/fuzz-work"
mkdir -p "$work"
shared=""
for base in "$here/../../.." "$here/../../../.."; do
  [ -d "$base/shared/corpus/files" ] && { shared="$(cd "$base/shared/corpus/files" && pwd)"; break; }
done
# Links the shared corpus's files below 32 KiB that match the find tests
# into a folder: every <every>-th of them, in path order.
link_shared() {
  local into="$1" every="$2"
  shift 2
  mkdir -p "$into"
  find "$shared" -type f -size -32k \( "$@" \) | sort | awk -v n="$every" 'NR % n == 0' |
    while IFS= read -r f; do ln -s "$f" "$into/$(printf '%s' "$f" | md5sum | cut -c1-16)"; done
}
pids=()
names=()
for exe in "$build"/tests/fuzz/fuzz_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue  # not the .p object folders
  name="$(basename "$exe")"
  name="${name#fuzz_}"
  scratch="$work/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  seeds=()
  [ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
  if [ -n "$shared" ]; then
    case "$name" in
      xls) link_shared "$scratch/shared" 1 -iname '*.xls' -o -iname '*.xla' ;;
      xlsx) link_shared "$scratch/shared" 1 -iname '*.xlsx' -o -iname '*.xlsm' -o -iname '*.xlam' ;;
      xlsb) link_shared "$scratch/shared" 1 -iname '*.xlsb' ;;
      ods) link_shared "$scratch/shared" 1 -iname '*.ods' ;;
      dispatch) link_shared "$scratch/shared" 5 -iname '*.xls' -o -iname '*.xlsx' -o -iname '*.xlsb' -o -iname '*.ods' ;;
    esac
    [ -d "$scratch/shared" ] && seeds+=("$scratch/shared")
  fi
  # The rss limit matches what a reader may legitimately allocate for one input.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" "${seeds[@]}" >"$scratch/log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}/log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "fuzz ${names[$i]}: FAILED"
    tail -60 "$work/${names[$i]}/log"
    status=1
  fi
done
exit $status
