#!/usr/bin/env bash
# Builds the web player (examples/web-player) for WebAssembly and serves it
# locally with the demo's drive beside it:
#
#   scripts/web-player.sh [PORT]      then open http://127.0.0.1:PORT/?drive=demo.drv
#
# The page is static: index.html, pallas-web.js and pallas-web.wasm (in
# build/web-player/site) work from any web server. The demo's drive comes
# from out/demo/demo.drv, made first with a native pallas tool when missing.
# Needs: emscripten, node-acorn, nodejs, cmake, ninja, python3; libpng-dev
# for the native pallas tool.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${1:-8000}
build=$root/build/web-player
jobs=$(nproc 2>/dev/null || echo 2)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v ccache >/dev/null 2>&1 && export EM_COMPILER_WRAPPER=ccache

echo "=== web player: build for WebAssembly into $build"
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPALLAS_BUILD_TESTS=OFF -DPALLAS_BUILD_TOOLS=OFF -DPALLAS_BUILD_UNINSTALL=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target pallas-web

if [ ! -f "$root/out/demo/demo.drv" ]; then
  echo "=== web player: make the demo's drive (out/demo) with a native pallas tool"
  native=$build-native
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DPALLAS_BUILD_TESTS=OFF -DPALLAS_BUILD_UNINSTALL=OFF -DPALLAS_BUILD_EXAMPLES=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target pallas
  "$native/tools/pallas" demo "$root/out/demo" >/dev/null
fi

site=$build/site
mkdir -p "$site"
cp "$build/examples/web-player/index.html" "$build/examples/web-player/pallas-web.js" \
   "$build/examples/web-player/pallas-web.wasm" "$root/out/demo/demo.drv" "$site/"
echo "=== web player: http://127.0.0.1:$port/?drive=demo.drv (Ctrl-C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
