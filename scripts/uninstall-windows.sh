#!/usr/bin/env bash
# Cross-builds the Windows uninstall program (uninstall.exe) and the test
# stand-ins with mingw-w64, then runs its end-to-end tests under wine64 on a
# virtual X display.
#
# Usage: scripts/uninstall-windows.sh [BUILD_DIR]   (default build/uninstall-windows)
# Needs: g++-mingw-w64-x86-64, cmake, wine64, xvfb, xauth, xdotool, x11-utils.
# Exits non-zero when the build or any test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/uninstall-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)

missing=""
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres cmake xvfb-run xauth xdotool xprop; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || missing="$missing wine64"
if [ -n "$missing" ]; then
    echo "uninstall (Windows): FAIL, missing tools:$missing"
    exit 1
fi

echo "== Cross-building uninstall.exe into $build"
if ! {
    cmake -S "$root/uninstall" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release >"$build/configure.log" 2>&1 &&
        cmake --build "$build" -j2 &&
        for tool in IsUninst CheckUninstall; do
            flags=(-std=c++17 -Wall -Wextra -Werror -O2 -static)
            [ "$tool" = IsUninst ] && flags+=(-mwindows)
            x86_64-w64-mingw32-g++ "${flags[@]}" -o "$build/$tool.exe" \
                "$root/tests/uninstall/win32/$tool.cpp" -lversion || exit 1
        done
}; then
    cat "$build/configure.log" 2>/dev/null | tail -n 20
    echo "uninstall (Windows): FAIL, the cross build failed"
    exit 1
fi

echo "== End-to-end tests under wine64"
if xvfb-run -a -s "-screen 0 1024x768x24" "$root/tests/uninstall/wine_e2e.sh" "$build"; then
    echo "uninstall (Windows): PASS"
else
    echo "uninstall (Windows): FAIL"
    exit 1
fi
