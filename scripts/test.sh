#!/usr/bin/env bash
# Sets up the machine, configures, builds and runs every test with one preset
# (default when none is given: optimised g++ build).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh
cmake --workflow --preset "$preset"
