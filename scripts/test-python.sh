#!/usr/bin/env bash
# Sets up the machine, builds the library and the cncfs command (default preset), installs the
# Python package (bindings/python) with pip into a temporary directory, offline, and runs its
# tests with pytest against the built library. Debian's /usr/bin/python3 is used, for which
# `scripts/setup.sh python` installs pip, setuptools and pytest; PYTHON may name another
# interpreter that has them. Arguments go to pytest, e.g. `scripts/test-python.sh -k lookup`.
set -euo pipefail
cd "$(dirname "$0")/.."
python="${PYTHON:-/usr/bin/python3}"
scripts/setup.sh
scripts/setup.sh python
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target cncfs cncfs_tool >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The package is built from a copy, so that no build files are left in the tree.
cp -r bindings/python "$work/source"
"$python" -m pip install --quiet --no-build-isolation --no-index --no-deps \
  --root-user-action=ignore --target "$work/site" "$work/source"

export CNCFS_LIBRARY="$PWD/build/default/src/api/libcncfs.so.0"
export CNCFS_TOOL="$PWD/build/default/tools/cncfs"
cd bindings/python
PYTHONPATH="$work/site" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -q "$@"
