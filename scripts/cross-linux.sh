#!/usr/bin/env bash
# Cross-builds the library, the uninstall program and every test program for
# other Linux machines with Debian's cross compilers, then runs the tests with
# ctest under qemu-user (CMAKE_CROSSCOMPILING_EMULATOR; tests that start
# another program start it through the same emulator). GoogleTest is built
# from its source package with the cross compiler. The pallas tool needs the
# host's libpng and is left out of these builds.
#
# Usage: scripts/cross-linux.sh [BUILD_ROOT [TARGET...]]
#   BUILD_ROOT  default build/cross; each target builds in BUILD_ROOT/TARGET
#   TARGET      i686, armhf or aarch64 (default: all three)
# Needs: g++-i686-linux-gnu, g++-arm-linux-gnueabihf, g++-aarch64-linux-gnu,
#        qemu-user, googletest (/usr/src/googletest), cmake, ninja.
# Exits non-zero when a build or any test fails.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_root=${1:-$root/build/cross}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(i686 armhf aarch64)
jobs=$(nproc 2>/dev/null || echo 2)
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

declare -A triple=([i686]=i686-linux-gnu [armhf]=arm-linux-gnueabihf [aarch64]=aarch64-linux-gnu)
declare -A qemu=([i686]=qemu-i386 [armhf]=qemu-arm [aarch64]=qemu-aarch64)

failed=()
for target in "${targets[@]}"; do
    if [ -z "${triple[$target]:-}" ]; then
        echo "cross-linux: unknown target $target (i686, armhf, aarch64)"
        exit 2
    fi
    build="$build_root/$target"
    mkdir -p "$build"
    start=$SECONDS
    missing=""
    for tool in "${triple[$target]}-g++" "${qemu[$target]}" cmake ninja; do
        command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
    done
    [ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing /usr/src/googletest"
    if [ -n "$missing" ]; then
        echo "=== $target: FAIL, missing:$missing"
        failed+=("$target")
        continue
    fi

    echo "=== $target: cross-build into $build"
    if ! cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-$target.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DPALLAS_BUILD_EXAMPLES=OFF \
        -DPALLAS_BUILD_BENCH=OFF >"$build/configure.log" 2>&1; then
        tail -n 20 "$build/configure.log"
        echo "=== $target: FAIL, the configure step failed"
        failed+=("$target")
        continue
    fi
    if ! cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1; then
        grep -E "error|FAILED" "$build/build.log" | head -n 40
        echo "=== $target: FAIL, the cross build failed"
        failed+=("$target")
        continue
    fi
    echo "    built in $((SECONDS - start)) s"

    echo "=== $target: tests under ${qemu[$target]}"
    if ! ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 300; then
        failed+=("$target")
    fi
    echo "    $target done in $((SECONDS - start)) s"
done

if [ ${#failed[@]} -eq 0 ]; then
    echo "=== cross-linux (${targets[*]}): PASS"
else
    echo "=== cross-linux: FAIL in ${failed[*]}"
    exit 1
fi
