#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang and libFuzzer, replays every
# committed seed (fuzz/corpus/<target>/), then fuzzes each target for a short
# fixed time. Any crash, sanitizer report or leak fails the run; the input
# that caused it is left in build/fuzz/artifacts/.
#
#   scripts/fuzz.sh                 every target, 30 seconds each
#   FUZZ_SECONDS=600 scripts/fuzz.sh token bmp
#                                   longer runs of the targets named
# New inputs the fuzzer finds go to build/fuzz/corpus/, never into the
# committed seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-30}
build=build/fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(image bmp drive drive_disk animation animation_text token string_table glyph_map sprite aseprite)
fi

# The same limits as the sanitizer suite: no single allocation near 256 MiB.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:max_allocation_size_mb=256
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "=== fuzz: configure and build"
cmake -S fuzz -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "${build}" -j "$(nproc 2>/dev/null || echo 2)"

echo "=== fuzz: replay the seeds"
for t in "${targets[@]}"; do
  "${build}/fuzz_${t}_replay" fuzz/corpus/"${t}"/*
done

mkdir -p "${build}/artifacts"
for t in "${targets[@]}"; do
  echo "=== fuzz: ${t} for ${seconds} s"
  mkdir -p "${build}/corpus/${t}"
  log="${build}/artifacts/${t}.log"
  status=0
  "${build}/fuzz_${t}" -max_total_time="${seconds}" -malloc_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="${build}/artifacts/${t}-" "${build}/corpus/${t}" fuzz/corpus/"${t}" \
    >"${log}" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "${log}" || true
  if [ "${status}" -ne 0 ]; then
    tail -n 60 "${log}" >&2
    echo "fuzz: ${t} failed (status ${status}); the input is in ${build}/artifacts/" >&2
    exit 1
  fi
done
echo "=== fuzz: all targets ran clean"
