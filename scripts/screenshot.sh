#!/usr/bin/env bash
# Makes docs/report.png, the picture of the report page that the README shows: the page of the
# example description with its drive map, as headless Chromium draws it at a desktop size. Run it
# after the page changes; it builds the command with the default preset when it is not built.
# With --check (continuous integration) it makes the picture and checks that it was made, but
# leaves docs/report.png alone, and it only says so when Chromium cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
[ "${1:-}" = "--check" ] && check=true
scripts/setup.sh
if ! scripts/setup.sh browser; then
  $check || exit 1
  echo "screenshot: Chromium could not be installed; the picture is not made" >&2
  exit 0
fi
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
[ "$(head -c 8 "$work/report.png" | od -An -c | tr -d ' ')" = '211PNG\r\n032\n' ] ||
  { echo "screenshot: Chromium wrote no picture" >&2; exit 1; }
if $check; then
  echo "screenshot: the picture is made ($(wc -c <"$work/report.png") bytes)"
  exit 0
fi
mkdir -p docs
mv "$work/report.png" docs/report.png
echo "screenshot: wrote docs/report.png"
