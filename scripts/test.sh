#!/usr/bin/env bash
# Builds everything and runs every test suite; exits non-zero on any failure.
# Run from a fresh clone as root on Debian: missing packages are installed.
#
#   bash scripts/test.sh
#
# Stages: the library with g++ (ISA-L inflate) and clang++ (zlib inflate),
# both warning-free with -Werror; the library tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer; the fuzz targets for a short
# run each; the Python module installed into a venv and its pytest suite.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

packages=(
  meson ninja-build pkg-config g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libisal-dev zlib1g-dev unzip
  python3-dev python3-venv python3-pytest python3-mesonpy
  python3-openpyxl python3-xlsxwriter python3-xlwt python3-odf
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

ensure_packages

library_build build/gcc g++ -Dinflate=auto
library_build build/clang clang++ -Dinflate=zlib -Dmodule=false
# UBSan findings must fail the run, not just print.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
library_build build/asan clang++ -Dmodule=false -Db_sanitize=address,undefined -Db_lundef=false \
  -Dcpp_args=-fno-sanitize-recover=undefined

if [ -f tests/fuzz/meson.build ]; then
  step "fuzz targets (${fuzz_seconds:=60} s each, in parallel)"
  configure build/fuzz clang++ -Dbuildtype=debugoptimized -Db_ndebug=false -Dwerror=true \
    -Dfuzz=true -Dtests=disabled -Dmodule=false -Db_sanitize=address,undefined -Db_lundef=false \
    -Dcpp_args=-fno-sanitize-recover=undefined
  ninja -C build/fuzz -j "$jobs"
  bash tests/fuzz/run.sh build/fuzz "$fuzz_seconds"
fi

step "benchmark smoke"
bash bench/smoke.sh

step "python module (venv, pip install, pytest)"
venv="$root/build/venv"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --no-build-isolation --no-deps --quiet \
  --config-settings=builddir="$root/build/pip" "$root"
(cd "$root/tests/python" && "$venv/bin/python" -m pytest -q -p no:cacheprovider .)

step "all tests passed"
