#!/usr/bin/env bash
# Fuzzes one target for a while: scripts/fuzz.sh [--check] TARGET [SECONDS]
#   TARGET   xml (XML text descriptions), kvx (binary descriptions), drivemap (drive-map files) or
#            lsp (the byte stream of the language server's messages)
#   SECONDS  how long to fuzz, 600 when not given
# Sets the machine up (clang and its fuzzer runtime), builds the fuzz preset and runs the target
# from its corpus (fuzz/corpus/TARGET) with its dictionary (fuzz/TARGET.dict). Inputs that reach
# new code are merged into fuzz/corpus/TARGET; with --check (what CI runs) they are kept in a
# scratch directory only, and the tree is left alone. An input that crashes the target is kept in
# build/fuzz/findings/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
merge=1
if [ "${1:-}" = "--check" ]; then
  merge=0
  shift
fi
target="${1:?usage: scripts/fuzz.sh [--check] xml|kvx|drivemap|lsp [SECONDS]}"
seconds="${2:-600}"
case "$target" in
  xml | kvx | drivemap | lsp) ;;
  *) echo "fuzz: unknown target '$target' (xml, kvx, drivemap or lsp)" >&2; exit 2 ;;
esac

scripts/setup.sh fuzz
mkdir -p build/fuzz
# The build's messages go to a log, shown when it fails: ninja prints a failed step on stdout.
cmake --preset fuzz >build/fuzz/configure.log 2>&1 ||
  { tail -n 40 build/fuzz/configure.log >&2; exit 1; }
cmake --build --preset fuzz --target "fuzz_$target" >"build/fuzz/build-$target.log" 2>&1 ||
  { tail -n 40 "build/fuzz/build-$target.log" >&2; exit 1; }

corpus="fuzz/corpus/$target"
work="build/fuzz/work/$target"
findings="build/fuzz/findings/$target"
mkdir -p "$work" "$findings"
echo "fuzz: $target for $seconds s from $corpus" >&2
"build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -dict="fuzz/$target.dict" \
  -artifact_prefix="$findings/" -print_final_stats=1 -max_len=65536 -timeout=20 \
  -rss_limit_mb=4096 "$work" "$corpus" 2>"build/fuzz/$target.log" ||
  { tail -n 40 "build/fuzz/$target.log" >&2; exit 1; }
grep -E "stat::number_of_executed_units|cov:" "build/fuzz/$target.log" | tail -n 2 >&2 || true
if [ "$merge" = 1 ]; then
  "build/fuzz/fuzz/fuzz_$target" -merge=1 "$corpus" "$work" 2>>"build/fuzz/$target.log"
  echo "fuzz: merged new inputs into $corpus" >&2
fi
