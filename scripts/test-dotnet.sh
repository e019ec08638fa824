#!/usr/bin/env bash
# Sets up the machine, builds the library and the cncfs command (default preset), compiles the C#
# binding (bindings/dotnet/Cncfs.cs) with its test program into a temporary directory with Mono's
# mcs, and runs it with mono against the built library, which the runtime finds as libcncfs.so
# through LD_LIBRARY_PATH. `scripts/setup.sh dotnet` installs Debian's mono-mcs and mono-runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/setup.sh dotnet
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target cncfs cncfs_tool >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mcs -warnaserror -nologo -out:"$work/CncfsTest.exe" bindings/dotnet/Cncfs.cs \
  bindings/dotnet/tests/CncfsTest.cs

export LD_LIBRARY_PATH="$PWD/build/default/src/api${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export CNCFS_TOOL="$PWD/build/default/tools/cncfs"
mono "$work/CncfsTest.exe" "$PWD"
