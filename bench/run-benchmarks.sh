#!/usr/bin/env bash
# Builds the benchmarks (Release, in build/bench) and runs them, printing for
# each workload its median time and its ratio to the floor measured in the
# same run, and to SDL2 where SDL2's development package is installed.
#
#   bench/run-benchmarks.sh [group]                 tokens, bmp, files, blit or all
#   bench/run-benchmarks.sh --instructions          instructions per byte of the
#                                                   text workloads (needs valgrind)
# The Google Benchmark programs (bench_image, bench_streams) are built beside
# it and can be run on their own.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPALLAS_BUILD_BENCH=ON \
  -DPALLAS_BUILD_TESTS=OFF -DPALLAS_BUILD_EXAMPLES=OFF -DPALLAS_BUILD_TOOLS=OFF \
  -DPALLAS_BUILD_UNINSTALL=OFF >/dev/null
cmake --build "$build" --target bench_loaders >/dev/null

if [ "${1:-}" = "--instructions" ]; then
  command -v valgrind >/dev/null || { echo "run-benchmarks: valgrind is needed to count instructions"; exit 1; }
  out=$(mktemp)
  for title in "tokenize 1 MiB" "import 1 MiB"; do
    bytes=$(valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
              "$build/bench/bench_loaders" tokens once "$title" 2>/dev/null | sed -n 's/.*ran once over \([0-9]*\) bytes/\1/p')
    instructions=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out")
    awk -v t="$title" -v i="$instructions" -v b="$bytes" \
      'BEGIN { printf "%-32s %12d instructions  %6.1f per byte\n", t, i, i / b }'
  done
  rm -f "$out"
  exit 0
fi

"$build/bench/bench_loaders" "${1:-}"
