#!/usr/bin/env bash
# The web player's test in headless Chromium (tests/web-player/browser-test.js):
# makes the demo's drive and damaged drives with the native pallas tool,
# draws the reference frames with the native library (web-player-frame),
# serves the page built for WebAssembly from 127.0.0.1 and checks it.
#
# Usage: scripts/web-player-test.sh WASM_BUILD_DIR NATIVE_BUILD_DIR
#   WASM_BUILD_DIR    an Emscripten build with the pallas-web target built
#   NATIVE_BUILD_DIR  a native build with pallas and web-player-frame built
# Needs: chromium, nodejs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wasm=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

site=$work/site ref=$work/reference
mkdir -p "$site" "$ref" "$work/broken"
"$native/tools/pallas" demo "$work/demo" >/dev/null
cp "$wasm/examples/web-player/index.html" "$wasm/examples/web-player/pallas-web.js" \
   "$wasm/examples/web-player/pallas-web.wasm" "$work/demo/demo.drv" "$site/"
cp "$work/demo/assets/hero.anm" "$work/demo/assets/"hero_?.pli "$work/demo/"frame_?.png "$ref/"
# A drive cut short inside its data, a file that is no drive, and a drive
# whose image entry is cut short.
head -c 2000 "$work/demo/demo.drv" >"$site/damaged.drv"
printf 'This is a text file, not a data drive.\n' >"$site/not-a-drive.drv"
head -c 60 "$work/demo/assets/hero_1.pli" >"$work/broken/broken.pli"
"$native/tools/pallas" drive create "$site/damaged-entry.drv" "$work/broken" >/dev/null

for frame in 0 1 2 3; do
  "$native/examples/web-player/web-player-frame" "$site/demo.drv" hero.anm "$frame" 1 "$ref/walk_${frame}_s1.rgba" >/dev/null
done
"$native/examples/web-player/web-player-frame" "$site/demo.drv" hero.anm 3 3 "$ref/walk_3_s3.rgba" >/dev/null

"$native/examples/web-player/web-player-frame" "$site/demo.drv" hero_1.pli 0 2 "$ref/hero_1_0_s2.rgba" >/dev/null

echo "    page: pallas-web.wasm $(stat -c %s "$site/pallas-web.wasm") bytes, pallas-web.js $(stat -c %s "$site/pallas-web.js") bytes, index.html $(stat -c %s "$site/index.html") bytes"
node "$root/tests/web-player/browser-test.js" "$site" "$ref"
