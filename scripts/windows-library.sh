#!/usr/bin/env bash
# Cross-builds PallasCore.dll, the sprite module PallasSprites.dll and the
# library's GoogleTest programs with
# mingw-w64 (x86_64), then runs each program under wine64 in a fresh wine
# prefix. The programs are console programs: no X display is needed. The
# 32-bit DLL (i686) is built too, compile only.
#
# Usage: scripts/windows-library.sh [BUILD_DIR]   (default build/win-library)
# Needs: g++-mingw-w64-x86-64 and g++-mingw-w64-i686 (the -posix compilers),
#        cmake, ninja, wine64,
#        and GoogleTest's sources in /usr/src/googletest (googletest package).
# Prints each program's GoogleTest summary and a final PASS/FAIL line; exits
# non-zero when the build or any program fails.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/win-library}
mkdir -p "$build"
build=$(cd "$build" && pwd)

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
missing=""
for tool in x86_64-w64-mingw32-g++-posix i686-w64-mingw32-g++-posix cmake ninja; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -n "$wine" ] || missing="$missing wine64"
[ -n "$wineserver" ] || missing="$missing wineserver"
[ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing /usr/src/googletest"
if [ -n "$missing" ]; then
    echo "PallasCore (Windows): FAIL, missing:$missing"
    exit 1
fi

start=$SECONDS
echo "== Cross-building PallasCore.dll and the test programs into $build"
if ! cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPALLAS_BUILD_UNINSTALL=OFF \
    -DPALLAS_BUILD_EXAMPLES=OFF -DPALLAS_BUILD_BENCH=OFF >"$build/configure.log" 2>&1; then
    tail -n 20 "$build/configure.log"
    echo "PallasCore (Windows): FAIL, the configure step failed"
    exit 1
fi
if ! cmake --build "$build" -j2 >"$build/build.log" 2>&1; then
    grep -E "error|FAILED" "$build/build.log" | head -n 40
    echo "PallasCore (Windows): FAIL, the cross build failed"
    exit 1
fi
echo "   built in $((SECONDS - start)) s"
# The test programs, as tests/CMakeLists.txt names them from the subsystem list.
mapfile -t programs <"$build/tests/programs.txt"
if [ ${#programs[@]} -eq 0 ]; then
    echo "PallasCore (Windows): FAIL, no test programs listed in $build/tests/programs.txt"
    exit 1
fi

# 32-bit Windows programs cannot run here: the 32-bit DLL is built only, so
# that the compile-time checks of the 32-bit record sizes are made.
echo "== Cross-building the 32-bit PallasCore.dll (compile only) into $build-i686"
if ! cmake -S "$root" -B "$build-i686" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DPALLAS_MINGW_ARCH=i686 \
    -DCMAKE_BUILD_TYPE=Release -DPALLAS_BUILD_TESTS=OFF -DPALLAS_BUILD_UNINSTALL=OFF \
    -DPALLAS_BUILD_EXAMPLES=OFF -DPALLAS_BUILD_BENCH=OFF >"$build/configure-i686.log" 2>&1 ||
    ! cmake --build "$build-i686" --target PallasCore -j2 >"$build/build-i686.log" 2>&1; then
    tail -n 20 "$build/configure-i686.log"
    grep -E "error|FAILED" "$build/build-i686.log" 2>/dev/null | head -n 40
    echo "PallasCore (Windows): FAIL, the 32-bit cross build failed"
    exit 1
fi
echo "   32-bit DLL built, $((SECONDS - start)) s in all"

work=$(mktemp -d "${TMPDIR:-/tmp}/pallas-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a new prefix, and no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The programs find PallasCore.dll through the path; drive Z: is the root.
export WINEPATH="Z:${build//\//\\}"

cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

echo "== Running the test programs under wine64"
if ! timeout 150 "$wine" wineboot -i >/dev/null 2>&1; then
    echo "PallasCore (Windows): FAIL, the wine prefix could not be made"
    exit 1
fi
# One wineserver for all programs.
"$wineserver" -p >/dev/null 2>&1

passed=0
failed=0
for program in "${programs[@]}"; do
    log="$build/$program.wine.log"
    # From the build folder, so that the absolute paths compiled into the
    # tests resolve on drive Z:.
    (cd "$build" && timeout 300 "$wine" "tests/$program.exe" --gtest_color=no) >"$log" 2>&1
    status=$?
    summary=$(grep -E '^\[  (PASSED|FAILED)  \] [0-9]+ tests?' "$log" | paste -sd ' ')
    if [ "$status" -eq 0 ] && grep -q '^\[  PASSED  \]' "$log"; then
        echo "PASS: $program: ${summary:-no summary}"
        passed=$((passed + 1))
    else
        echo "FAIL: $program (exit $status): ${summary:-no summary}, log in $log"
        grep -E '^\[  FAILED  \] [A-Za-z_]' "$log" | sort -u | sed 's/^/      /'
        failed=$((failed + 1))
    fi
done

echo "PallasCore (Windows): $passed passed, $failed failed ($((SECONDS - start)) s)"
if [ "$failed" -eq 0 ]; then
    echo "PallasCore (Windows): PASS"
else
    echo "PallasCore (Windows): FAIL"
    exit 1
fi
