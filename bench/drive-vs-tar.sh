#!/usr/bin/env bash
# Packs one tree of 30,000 small files with `pallas drive create` and with
# `tar cf`, side by side in one run, and prints the best of three times of
# each and their ratio (the target: pallas within 2x of tar).
#
# Usage: bench/drive-vs-tar.sh [PALLAS_BINARY]   (default build/rel/tools/pallas)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pallas=${1:-$root/build/rel/tools/pallas}
[ -x "$pallas" ] || { echo "no pallas tool at $pallas (build it first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== making 30,000 files in $work/tree"
python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(300):
    folder = os.path.join(root, "level%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "sprite%03d.pli" % f), "wb") as out:
            out.write(bytes((d * 7 + f + i) & 0xFF for i in range(200 + (f * 37) % 1800)))
PY

python3 - "$work" "$pallas" <<'PY'
import subprocess, sys, time
work, pallas = sys.argv[1], sys.argv[2]
def best(command):
    times = []
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)
tar_s = best(["tar", "cf", work + "/tree.tar", "-C", work, "tree"])
drive_s = best([pallas, "drive", "create", work + "/tree.drv", work + "/tree"])
print("tar cf                %.3f s" % tar_s)
print("pallas drive create   %.3f s" % drive_s)
print("ratio                 %.2f (target: at most 2)" % (drive_s / tar_s))
PY
