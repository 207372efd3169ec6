#!/usr/bin/env bash
# Builds and runs the whole test suite twice: with AddressSanitizer and
# UndefinedBehaviorSanitizer (g++, Debug), then as a Release build (clang);
# the drive tests under ThreadSanitizer (scripts/tsan.sh); the fuzz seeds
# replayed and each target fuzzed briefly (scripts/fuzz.sh); the suite
# cross-built for i686, armhf and aarch64 Linux under qemu-user; the suite
# built for WebAssembly under Node and the web player in headless Chromium.
# First the API reference is built (scripts/api-docs.sh): a Doxygen warning
# fails it.
# Then cross-builds the library and the uninstall program for Windows and
# tests both under wine.
# Any failure, sanitizer report included, fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/api-docs.sh  # the API reference: Doxygen over the public headers, warnings fail

jobs=$(nproc 2>/dev/null || echo 2)
# Loaders check what a file claims before they allocate: no single
# allocation of the suite comes near 256 MiB, so a larger one is a fault.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:max_allocation_size_mb=256
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# A machine that runs the suite again reuses its compiler output.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

run_suite() {
  local name=$1; shift
  echo "=== ${name}: configure and build"
  cmake -S . -B "build/test-${name}" -G Ninja "${launcher[@]}" "$@" >/dev/null
  cmake --build "build/test-${name}" -j "${jobs}"
  echo "=== ${name}: tests"
  ctest --test-dir "build/test-${name}" -j "${jobs}" --output-on-failure --timeout 600
}

run_suite sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ -DPALLAS_SANITIZE=ON
run_suite release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ -DPALLAS_BUILD_BENCH=ON
scripts/demo-preview.sh --check build/test-release/tools/pallas  # the README's walk preview is current
scripts/readme-check.sh build/test-release  # the README's steps, top to bottom, in a scratch folder
scripts/tsan.sh build/test-tsan
scripts/fuzz.sh

scripts/cross-linux.sh build/cross  # i686, armhf and aarch64 Linux under qemu-user
scripts/wasm.sh build/wasm build/test-release  # WebAssembly: the suite under Node, the web player in headless Chromium
echo "=== PallasCore.dll: cross-build and the test programs under wine"
scripts/windows-library.sh build/windows-library

if [ -x scripts/uninstall-windows.sh ]; then
  echo "=== uninstall.exe: cross-build and wine end-to-end tests"
  scripts/uninstall-windows.sh build/windows
fi
echo "=== all test suites passed"
