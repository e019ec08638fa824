#!/usr/bin/env bash
# Sets up the machine, builds the benchmark (bench preset) and runs it on generated descriptions
# and drive-map files of 1k, 10k and 100k elements, five repetitions each; prints one table of
# the medians, one row per shape and size, then the tools table: the cncfs command of the same
# build (check, report, diff, decompile) on the real description of each size, set against
# LoadXML; then the language server's table: `cncfs lsp` driven as an editor drives it
# (cncfs_lsp_bench) on the real description of 10k and 100k elements. Google Benchmark's full
# report and the progress go to build/bench/bench.log, its JSON form to build/bench/bench.json.
#   --smoke       N = 1k only, three short repetitions, and the server's table at 1k: whether it
#                 builds and runs (seconds)
#   --full        also N = 200k and 1M (needs several GB of memory and takes long)
#   --tools-only  only the tools table, without the library's benchmark
#   --lsp         only the language server's table
# Further arguments go to cncfs_bench, e.g. --listing-budget=30, --benchmark_filter=/real/ or
# --sizes=10k,200k (with --lsp to cncfs_lsp_bench, e.g. --sizes=10k --requests=200). Timings are
# reported, never checked; a command of the tools table that fails, or a server that does not
# answer, makes the run fail.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=default
tools=--tools
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke | --full) mode="${1#--}" ;;
    --tools-only) tools=--tools-only ;;
    --lsp) tools=--lsp ;;
    *) break ;;
  esac
  shift
done
case "$mode" in
  smoke)
    run=(--sizes=1k --min-time=0.05 --benchmark_repetitions=3)
    lsp=(--sizes=1k --runs=2 --requests=5)
    ;;
  full) run=(--full --benchmark_repetitions=3) ;;
  *) run=(--benchmark_repetitions=5) ;;
esac
[ "$mode" = smoke ] || lsp=(--sizes=10k,100k)

if [ "$tools" = --lsp ]; then
  scripts/setup.sh bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target cncfs_lsp_bench cncfs_tool >/dev/null
  echo "bench: running the language server's table ($mode)" >&2
  exec build/bench/bench/cncfs_lsp_bench "${lsp[@]}" "$@"
fi

scripts/setup.sh bench
# The tools table times the report page in Chromium; without it those columns read n/a.
scripts/setup.sh browser >&2 || echo "bench: no Chromium with Selenium; the page's times read n/a" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench --target cncfs_bench cncfs_gen cncfs_tool cncfs_lsp_bench >/dev/null
log=build/bench/bench.log
what=$mode
[ "$tools" = --tools-only ] && what="$mode, the tools table only"
echo "bench: running ($what); the full report goes to $log" >&2
build/bench/bench/cncfs_bench "${run[@]}" "$tools" --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench/bench.json --benchmark_out_format=json --table-only "$@" 2>"$log" ||
  { tail -n 20 "$log" >&2; exit 1; }
[ "$tools" = --tools-only ] && exit 0
echo
build/bench/bench/cncfs_lsp_bench "${lsp[@]}" 2>>"$log" || { tail -n 5 "$log" >&2; exit 1; }
