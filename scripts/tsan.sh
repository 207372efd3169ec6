#!/usr/bin/env bash
# Builds the data-drive tests with ThreadSanitizer and runs them: reader
# threads, a writer thread and idle clean-up through one manager and on one
# drive, plus the lock and crash tests. Any report of a race fails the run.
#
# Usage: scripts/tsan.sh [BUILD_DIR]   (default build/tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/tsan}
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "=== tsan: configure and build the data-drive tests"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target test_datadrive

echo "=== tsan: data-drive tests"
# The byte-by-byte crash runs prove nothing about threads and are slow here.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$build/tests/test_datadrive" --gtest_filter='-CrashSafety.Stopping*:CrashSafety.FullDisk*'
