#!/usr/bin/env bash
# Builds the Debian packages libcncfs0, libcncfs-dev, cncfs and python3-cncfs: installs what is
# missing (scripts/setup.sh package), configures the `package` preset (release build, prefix /usr, the
# multiarch library directory, no tests) in build/package with Debian's build flags (hardening,
# -O2), builds it with two jobs and runs `cpack -G DEB`. The packages are left in build/package/
# as NAME_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh package
build=build/package
# CMake reads the flags from the environment when it first configures a build tree, so the tree is
# configured anew each time; CMake has no CPPFLAGS, so they go with the compiler flags.
rm -rf "$build"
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
