#!/usr/bin/env bash
# Sets up the machine, builds the benchmark (bench preset) and runs it on generated descriptions
# and drive-map files of 1k, 10k and 100k elements, five repetitions each; prints one table of
# the medians, one row per shape and size. Google Benchmark's full report goes to
# build/bench/bench.log, its JSON form to build/bench/bench.json.
#   --smoke  N = 1k only, three short repetitions: whether it builds and runs (seconds)
#   --full   also N = 1M (needs several GB of memory and takes long)
# Further arguments go to cncfs_bench, e.g. --listing-budget=30 or --benchmark_filter=/real/.
# Timings are reported, never checked.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=default
if [ "${1:-}" = "--smoke" ] || [ "${1:-}" = "--full" ]; then
  mode="${1#--}"
  shift
fi
case "$mode" in
  smoke) run=(--sizes=1k --min-time=0.05 --benchmark_repetitions=3) ;;
  full) run=(--full --benchmark_repetitions=3) ;;
  *) run=(--benchmark_repetitions=5) ;;
esac

scripts/setup.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target cncfs_bench cncfs_gen >/dev/null
log=build/bench/bench.log
echo "bench: running ($mode); the full report goes to $log" >&2
build/bench/bench/cncfs_bench "${run[@]}" --benchmark_report_aggregates_only=true \
  --benchmark_out=build/bench/bench.json --benchmark_out_format=json --table-only "$@" 2>"$log" ||
  { tail -n 20 "$log" >&2; exit 1; }
