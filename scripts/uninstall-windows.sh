#!/usr/bin/env bash
# Cross-builds the Windows uninstall program (uninstall.exe) and the test
# stand-ins with mingw-w64, then runs its end-to-end tests under wine64 on a
# virtual X display. The 32-bit uninstall.exe, the form the product ships, is
# built too, compile only: the CI machines' kernels run no 32-bit x86
# programs, so neither wine32 nor WoW64 can start it there.
#
# Usage: scripts/uninstall-windows.sh [BUILD_DIR]   (default build/uninstall-windows;
#        the 32-bit build goes to BUILD_DIR-i686)
# Needs: g++-mingw-w64-x86-64, g++-mingw-w64-i686, cmake, wine64, xvfb, xauth,
#        xdotool, x11-utils.
# Exits non-zero when the build or any test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/uninstall-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)

missing=""
for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres i686-w64-mingw32-g++-posix \
    i686-w64-mingw32-windres cmake xvfb-run xauth xdotool xprop; do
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

echo "== Cross-building the 32-bit uninstall.exe (compile only) into $build-i686"
if ! cmake -S "$root/uninstall" -B "$build-i686" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DPALLAS_MINGW_ARCH=i686 \
    -DCMAKE_BUILD_TYPE=Release >"$build/configure-i686.log" 2>&1 ||
    ! cmake --build "$build-i686" -j2 >"$build/build-i686.log" 2>&1; then
    tail -n 20 "$build/configure-i686.log"
    grep -E "error|FAILED" "$build/build-i686.log" 2>/dev/null | head -n 40
    echo "uninstall (Windows): FAIL, the 32-bit cross build failed"
    exit 1
fi

echo "== End-to-end tests under wine64"
if xvfb-run -a -s "-screen 0 1024x768x24" "$root/tests/uninstall/wine_e2e.sh" "$build"; then
    echo "uninstall (Windows): PASS"
else
    echo "uninstall (Windows): FAIL"
    exit 1
fi
