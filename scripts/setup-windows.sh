#!/usr/bin/env bash
# Installs the Debian packages the 32-bit Windows cross build and its tests need, when some are
# missing: the MinGW cross compiler, Wine to run the test programs, GoogleTest's sources (built
# with the cross compiler) and the build tools. As root it installs them with apt-get, adding the
# i386 architecture Wine's 32-bit loader comes from; otherwise it names them and fails.
set -euo pipefail

packages=(cmake ninja-build bison googletest g++-mingw-w64-i686 wine wine32:i386)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup-windows: missing packages: ${missing[*]}; install them with:" \
    "sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
    "sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "setup-windows: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
