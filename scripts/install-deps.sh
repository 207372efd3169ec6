#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the Windows
# cross-build of the uninstall program need, skipping those already present.
# console-setup-linux brings the console fonts that the demo imports; libstb-dev
# the tool's image decoder; libgif-dev the animated previews, libwebp-dev the
# exact ones (animated WebP with alpha, also read back by the tests), and zlib1g-dev the
# Aseprite cels of the tool; libsdl2-dev and x11-apps (xwd) examples/sdl-player
# and its window test; libclang-rt-14-dev the libFuzzer and sanitizer runtimes
# of clang (fuzz/); imagemagick reads the tool's BMPs with alpha in
# tests/tools, as other programs read them; emscripten, node-acorn (which
# Debian's Emscripten needs with Node) and chromium the WebAssembly build, its
# tests under Node and the web player's test in headless Chromium
# (scripts/wasm.sh); doxygen the API reference (scripts/api-docs.sh);
# libfreetype-dev and libharfbuzz-dev the tool's TrueType/OpenType import
# (glyphs and kerning) and the tests that check it; fonts-dejavu-core and
# fonts-terminus-otb the fonts those tests, the text example and the text
# benchmark import (Terminus's console form comes with console-setup-linux);
# libsdl2-ttf-dev the peer the text benchmark is measured against.
# nlohmann-json3-dev the JSON that the tool reads (sprite-sheet data) and the
# web player writes.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config ccache doxygen
  libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libgif-dev libwebp-dev zlib1g-dev libstb-dev nlohmann-json3-dev libsdl2-dev x11-apps console-setup-linux imagemagick
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine64 xvfb xauth xdotool x11-utils
  g++-i686-linux-gnu g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user googletest g++-mingw-w64-i686
  emscripten node-acorn chromium
  libfreetype-dev libharfbuzz-dev libsdl2-ttf-dev fonts-dejavu-core fonts-terminus-otb
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
