#!/usr/bin/env bash
# Sets up the machine, configures, builds and runs every test with one preset
# (default when none is given: optimised g++ build).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
scripts/setup.sh
# The report's page is tested in a real browser; without one those tests say so and are skipped.
scripts/setup.sh browser ||
  echo "test: Chromium could not be installed; the tests that open the report page are skipped" >&2
# The language server is tested in Neovim and Emacs; without them those tests say so and are skipped.
scripts/setup.sh editors ||
  echo "test: Neovim or Emacs could not be installed; the tests of the language server in them are skipped" >&2
cmake --workflow --preset "$preset"
