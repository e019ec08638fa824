#!/usr/bin/env bash
# Sets up the machine, builds the library and the cncfs command (default preset), installs the
# Python package (bindings/python) as the README does, offline, into a virtual environment in a
# temporary directory that sees Debian's setuptools, wheel and pytest (--system-site-packages),
# checks that the install left the work tree as it was, and runs the package's tests with pytest
# against the built library. Debian's /usr/bin/python3 is used, for which `scripts/setup.sh python`
# installs venv, pip, setuptools, wheel and pytest; PYTHON may name another interpreter that has
# them. Arguments go to pytest, e.g. `scripts/test-python.sh -k lookup`.
set -euo pipefail
cd "$(dirname "$0")/.."
python="${PYTHON:-/usr/bin/python3}"
scripts/setup.sh
scripts/setup.sh python
cmake --preset default >/dev/null
cmake --build --preset default -j2 --target cncfs cncfs_tool >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# What the work tree holds besides what git tracks, ignored files included (without git: every
# file of the package's directory).
tree_state() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git status --porcelain --ignored --untracked-files=all
  else
    find bindings/python | sort
  fi
}
before=$(tree_state)
"$python" -m venv --system-site-packages "$work/venv"
PIP_NO_INDEX=1 "$work/venv/bin/pip" install --quiet --no-build-isolation ./bindings/python
after=$(tree_state)
if [ "$before" != "$after" ]; then
  echo "test-python: installing the package changed the work tree:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi

export CNCFS_LIBRARY="$PWD/build/default/src/api/libcncfs.so.0"
export CNCFS_TOOL="$PWD/build/default/tools/cncfs"
cd bindings/python
PYTHONDONTWRITEBYTECODE=1 "$work/venv/bin/python" -m pytest -q "$@"
