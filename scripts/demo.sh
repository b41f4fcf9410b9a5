#!/usr/bin/env bash
# Builds python_lorvane, installs it into a venv and reads the bundled
# examples/sample.xlsx, printing each sheet's rows, merged cells, the table
# and the document properties.  Run from a fresh clone as root on Debian:
# missing Debian packages are installed first.
#
#   bash scripts/demo.sh [workbook]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

needed=(meson ninja-build pkg-config g++ libisal-dev zlib1g-dev python3-dev python3-venv python3-mesonpy python3-pip)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

venv="$root/build/demo-venv"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
echo "building and installing python_lorvane into $venv"
"$venv/bin/python" -m pip install --no-build-isolation --no-deps --quiet \
  --config-settings=builddir="$root/build/demo" "$root"

cd /  # import the installed package, not the source tree
"$venv/bin/python" "$root/scripts/demo.py" "${1:-$root/examples/sample.xlsx}"
