#!/usr/bin/env bash
# Sets up the machine for the 32-bit Windows cross build, then configures, builds and runs every
# test with the mingw preset: MinGW g++ compiles, Wine runs the test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
# The build lists each test program's tests by running it under Wine, several at once. A Wine
# prefix that does not exist yet would be created by all of them together, which fails now and
# then; it is made first, alone (the same prefix as the preset's).
export WINEDEBUG=-all WINEPREFIX="$PWD/build/mingw/wine"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
cmake --workflow --preset mingw
