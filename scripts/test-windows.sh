#!/usr/bin/env bash
# Sets up the machine for the 32-bit Windows cross build, then configures, builds and runs every
# test with the mingw preset: MinGW g++ compiles, Wine runs the test programs. Then it makes the
# Windows archive from that build and tries it under Wine from the unpacked archive, against the
# Linux command (tests/win32/ArchiveTest.py).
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

# The archive, from the build just tested, twice: the second has to have the same bytes. Then the
# Linux command it is compared with: that of the default build when there is one (CI has just
# tested it), brought up to date, else one built for the purpose.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
archive=build/package/cncfs-$version-win32.zip
scripts/package.sh windows
mv "$archive" "$archive.first"
scripts/package.sh windows
if ! cmp -s "$archive.first" "$archive"; then
  echo "test-windows: the archive made twice from the same build differs" >&2
  exit 1
fi
rm "$archive.first"
if [ -f build/default/build.ninja ]; then
  linux=build/default
else
  linux=build/mingw/linux
  [ -f "$linux/build.ninja" ] ||
    cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCNCFS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$linux" --target cncfs_tool >/dev/null
/usr/bin/python3 tests/win32/ArchiveTest.py "$archive" "$linux/tools/cncfs"
