#!/usr/bin/env bash
# Builds the Debian packages libcncfs0, libcncfs-dev, cncfs and python3-cncfs: installs what is
# missing (scripts/setup.sh package), configures the `package` preset (release build, prefix /usr, the
# multiarch library directory, no tests) in build/package with Debian's build flags (hardening,
# -O2), builds it with two jobs and runs `cpack -G DEB`. The packages are left in build/package/
# as NAME_VERSION_ARCH.deb.
#
# With the argument `windows`, the Windows archive instead: installs what is missing
# (scripts/setup.sh windows), builds the library, the command and the import library for the
# Microsoft linker with the `mingw` preset in build/mingw (the build scripts/test-windows.sh tests),
# installs them stripped with everything else the archive holds into build/mingw/archive, and zips
# that into build/package/cncfs-VERSION-win32.zip, whose entries all lie in the folder
# cncfs-VERSION-win32. The zip is reproducible: its entries are sorted and carry the time of
# SOURCE_DATE_EPOCH (when unset, that of the last commit), so the same sources give the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package

if [ "${1:-}" = "windows" ]; then
  scripts/setup.sh windows
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
  fi
  export SOURCE_DATE_EPOCH
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw --target cncfs cncfs_tool cncfs_windows_files
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
  name=cncfs-$version-win32
  stage=build/mingw/archive
  rm -rf "$stage"
  cmake --install build/mingw --prefix "$stage/$name" --strip >/dev/null
  mkdir -p "$build"
  /usr/bin/python3 packaging/zip-tree.py "$build/$name.zip" "$stage/$name"
  ls "$build/$name.zip"
  exit 0
fi

scripts/setup.sh package
# CMake reads the flags from the environment when it first configures a build tree, so the tree is
# configured anew each time; CMake has no CPPFLAGS, so they go with the compiler flags. The Windows
# archive, which is made elsewhere, stays.
if [ -d "$build" ]; then
  find "$build" -mindepth 1 -maxdepth 1 ! -name 'cncfs-*-win32.zip' -exec rm -rf {} +
fi
# hardening=+all adds -z now (bind now) to the default hardening.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --preset package
cmake --build --preset package
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
