#!/usr/bin/env bash
# Sets up the machine, builds the library and the cncfs command (default preset), and shows what a
# user of the example controller sees: `cncfs tree` on examples/controller.xml with the built-in
# drive table. Arguments replace the default ones, e.g. `scripts/run.sh ls --level 0`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target cncfs_tool >/dev/null
if [ $# -eq 0 ]; then
  set -- tree --description examples/controller.xml
fi
exec build/default/tools/cncfs "$@"
