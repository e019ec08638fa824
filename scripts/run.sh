#!/usr/bin/env bash
# Sets up the machine, builds everything of the default preset (the library, the cncfs command and
# the tests; what `cmake --install build/default` installs among it), and shows what a user of the
# example controller sees: `cncfs tree` on examples/controller.xml with the built-in drive table.
# Arguments replace the default ones, e.g.
#   scripts/run.sh ls examples/controller.xml --level system
# Relative paths in them are taken from the directory the script is run in, as the command would
# take them. The command it runs is build/default/tools/cncfs.
set -euo pipefail
caller=$PWD
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
cd "$caller"
if [ $# -eq 0 ]; then
  set -- tree "$root/examples/controller.xml"
fi
exec "$root/build/default/tools/cncfs" "$@"
