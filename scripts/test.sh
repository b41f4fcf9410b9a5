#!/usr/bin/env bash
# Builds everything and runs every test suite; exits non-zero on any failure.
# Run from a fresh clone as root on Debian: missing packages are installed.
#
#   bash scripts/test.sh           # the full run (what CI runs)
#   bash scripts/test.sh --quick   # one build, its unit tests and the pytest suite
#
# The full run: the library with g++ (ISA-L inflate), with clang++ (zlib
# inflate) and with clang++ without the vector scans, all warning-free with
# -Werror; the library tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer; the fuzz targets for a short run each; the
# benchmarks in smoke mode; the Python module installed into a venv and its
# pytest suite, then that suite again against the debug interpreter (for its
# reference-count checks) and with the module under AddressSanitizer.
#
# Every stage needs what it builds: a missing build product or test probe is
# a failure, never a skipped test.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: bash scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

packages=(
  meson ninja-build pkg-config g++ clang libclang-rt-dev
  libgtest-dev libgmock-dev libisal-dev zlib1g-dev unzip
  python3-dev python3-venv python3-pytest python3-mesonpy python3-dbg python3-numpy
  python3-openpyxl python3-xlsxwriter python3-xlwt python3-xlrd python3-odf
)

step() { printf '\n=== %s\n' "$*"; }

ensure_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    step "installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# configure <dir> <compiler> [meson options...]
configure() {
  local dir="$1" compiler="$2"
  shift 2
  if [ -f "$dir/build.ninja" ]; then
    CXX="$compiler" meson setup --reconfigure "$dir" "$@" >/dev/null
  else
    CXX="$compiler" meson setup "$dir" "$@" >/dev/null
  fi
}

library_build() {
  local dir="$1" compiler="$2"
  shift 2
  step "library build $dir ($compiler $*)"
  configure "$dir" "$compiler" -Dbuildtype=debugoptimized -Db_ndebug=false -Dwerror=true "$@"
  ninja -C "$dir" -j "$jobs"
  meson test -C "$dir" --print-errorlogs --num-processes "$jobs"
}

# module_stage <build dir> <python>: builds the extension and the test-only
# probe extension in a configured build dir and lays out <dir>/stage, which
# holds the package (sources linked from python/) and the probe, for
# PYTHONPATH.
module_stage() {
  local dir="$1" python="$2" suffix
  suffix="$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
  ninja -C "$dir" -j "$jobs" "module/_python_lorvane$suffix" "module/_lorvane_probe$suffix"
  rm -rf "$dir/stage"
  mkdir -p "$dir/stage/python_lorvane"
  ln -s "$root"/python/python_lorvane/* "$dir/stage/python_lorvane/"
  ln -s "$root/$dir/module/_python_lorvane$suffix" "$dir/stage/python_lorvane/"
  ln -s "$root/$dir/module/_lorvane_probe$suffix" "$dir/stage/"
}

pytest_args=(-q -p no:cacheprovider -rs .)

ensure_packages

if [ "$quick" = 1 ]; then
  library_build build/dev g++ -Dinflate=auto
  step "python module (build/dev, pytest)"
  module_stage build/dev /usr/bin/python3
  (cd "$root/tests/python" && PYTHONPATH="$root/build/dev/stage" /usr/bin/python3 -m pytest "${pytest_args[@]}")
  step "quick tests passed"
  exit 0
fi

library_build build/gcc g++ -Dinflate=auto
library_build build/clang clang++ -Dinflate=zlib -Dmodule=false
library_build build/novec clang++ -Dinflate=zlib -Dmodule=false -Dvector_scans=false
# UBSan findings must fail the run, not just print.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
library_build build/asan clang++ -Dmodule=false -Db_sanitize=address,undefined -Db_lundef=false \
  -Dcpp_args=-fno-sanitize-recover=undefined

step "fuzz targets (${fuzz_seconds:=60} s each, in parallel)"
configure build/fuzz clang++ -Dbuildtype=debugoptimized -Db_ndebug=false -Dwerror=true \
  -Dfuzz=true -Dtests=disabled -Dmodule=false -Db_sanitize=address,undefined -Db_lundef=false \
  -Dcpp_args=-fno-sanitize-recover=undefined
ninja -C build/fuzz -j "$jobs"
bash tests/fuzz/run.sh build/fuzz "$fuzz_seconds"

step "benchmark smoke"
bash bench/smoke.sh

step "python module (venv, pip install, pytest)"
venv="$root/build/venv"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --no-build-isolation --no-deps --quiet \
  --config-settings=builddir="$root/build/pip" "$root"
# The probe is built in pip's build dir; the package itself comes from the venv.
suffix="$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')"
ninja -C build/pip -j "$jobs" "module/_lorvane_probe$suffix"
mkdir -p build/pip/probe
ln -sf "$root/build/pip/module/_lorvane_probe$suffix" build/pip/probe/
(cd "$root/tests/python" && PYTHONPATH="$root/build/pip/probe" "$venv/bin/python" -m pytest "${pytest_args[@]}")

step "python read benchmark, smoke mode"
"$venv/bin/python" bench/python_read.py --smoke --data "$root/build/bench-data"
"$venv/bin/python" bench/python_read_xls.py --smoke --data "$root/build/bench-data"

step "python module under the debug interpreter (python3-dbg)"
python_dbg="$(command -v python3-dbg)"
mkdir -p build
printf "[binaries]\npython = '%s'\n" "$python_dbg" >build/python-dbg.ini
configure build/pydbg g++ --native-file "$root/build/python-dbg.ini" -Dbuildtype=debug \
  -Db_ndebug=false -Dwerror=true -Dtests=disabled
module_stage build/pydbg "$python_dbg"
(cd "$root/tests/python" && PYTHONPATH="$root/build/pydbg/stage" \
  "$python_dbg" -X dev -m pytest "${pytest_args[@]}")

# The interpreter itself is not instrumented: the ASan runtime is preloaded,
# Python's own allocator is switched off so ASan sees every object, and leak
# detection is off because the interpreter deliberately leaves memory
# allocated at exit.
step "python module under AddressSanitizer + UBSan"
configure build/pyasan clang++ -Dbuildtype=debugoptimized -Db_ndebug=false -Dwerror=true \
  -Dtests=disabled -Db_sanitize=address,undefined -Db_lundef=false
module_stage build/pyasan /usr/bin/python3
asan_runtime="$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)"
[ -f "$asan_runtime" ] || { echo "no ASan runtime at $asan_runtime" >&2; exit 1; }
(cd "$root/tests/python" && PYTHONPATH="$root/build/pyasan/stage" PYTHONMALLOC=malloc \
  LD_PRELOAD="$asan_runtime" \
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  /usr/bin/python3 -m pytest "${pytest_args[@]}")

step "all tests passed"
