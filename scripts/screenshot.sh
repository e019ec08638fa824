#!/usr/bin/env bash
# Makes docs/report.png, the picture of the report page that the README shows: the page of the
# example description with its drive map, as headless Chromium draws it at a desktop size. Run it
# after the page changes; it builds the command with the default preset when it is not built.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/setup.sh browser
tool=build/default/tools/cncfs
[ -x "$tool" ] || { cmake --preset default && cmake --build build/default --target cncfs_tool; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The time the page names is fixed, so that the picture changes only when the page does.
SOURCE_DATE_EPOCH=1798070400 "$tool" report examples/controller.xml \
  --drive-map examples/drives.map -o "$work/report.html"
chromium --headless --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
  --user-data-dir="$work/profile" --window-size=1440,900 \
  --screenshot="$work/report.png" "file://$work/report.html" 2>/dev/null
mkdir -p docs
mv "$work/report.png" docs/report.png
echo "screenshot: wrote docs/report.png"
