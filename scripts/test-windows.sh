#!/usr/bin/env bash
# Sets up the machine for the 32-bit Windows cross build, then configures, builds and runs every
# test with the mingw preset: MinGW g++ compiles, Wine runs the test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
cmake --workflow --preset mingw
