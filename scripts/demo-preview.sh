#!/usr/bin/env bash
# Makes docs/demo-walk.gif, the README's preview of the demo's walk
# animation: `pallas demo` builds demo.drv, and `pallas anim preview` draws
# walk.anm from it (the walk both ways over its soft shadow), three times enlarged over the checkerboard.
#
#   scripts/demo-preview.sh [PALLAS]           write docs/demo-walk.gif
#   scripts/demo-preview.sh --check [PALLAS]   fail when the committed file differs
# PALLAS is the tool to run (default: build/release/tools/pallas).
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
pallas=${1:-build/release/tools/pallas}
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

"${pallas}" demo "${work}/demo" >/dev/null
"${pallas}" anim preview "${work}/demo/demo.drv>walk.anm" -o "${work}/demo-walk.gif" --scale 3
if [ "${check}" -eq 1 ]; then
  if ! cmp -s "${work}/demo-walk.gif" docs/demo-walk.gif; then
    echo "demo-preview: docs/demo-walk.gif is not what scripts/demo-preview.sh makes; run it and commit" >&2
    exit 1
  fi
  echo "demo-preview: docs/demo-walk.gif is up to date"
else
  cp "${work}/demo-walk.gif" docs/demo-walk.gif
  echo "demo-preview: wrote docs/demo-walk.gif"
fi
