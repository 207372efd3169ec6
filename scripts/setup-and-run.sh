#!/usr/bin/env bash
# First command on a fresh machine: installs what is missing, builds the
# library and its programs (Release), and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc 2>/dev/null || echo 2)"

build/release/tools/pallas demo out/demo
