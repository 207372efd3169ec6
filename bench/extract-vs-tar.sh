#!/usr/bin/env bash
# Extracts one tree of 10,000 small files with `pallas drive extract` and
# with `tar xf`, side by side in one run (each into a fresh folder), and
# prints the best of five times of each and their ratio (the target: pallas
# within 1.5x of tar). A second pallas binary, when given, is timed in the
# same run (for example the build before a change).
#
# Usage: bench/extract-vs-tar.sh [PALLAS_BINARY [OTHER_PALLAS_BINARY]]
#        (default build/rel/tools/pallas)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pallas=${1:-$root/build/rel/tools/pallas}
other=${2:-}
[ -x "$pallas" ] || { echo "no pallas tool at $pallas (build it first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/tree" <<'PY'
import os, sys
root = sys.argv[1]
for d in range(100):
    folder = os.path.join(root, "level%03d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "sprite%03d.pli" % f), "wb") as out:
            out.write(bytes((d * 7 + f + i) & 0xFF for i in range(200 + (f * 37) % 1800)))
PY
tar cf "$work/tree.tar" -C "$work/tree" .
"$pallas" drive create "$work/tree.drv" "$work/tree"

python3 - "$work" "$pallas" "$other" <<'PY'
import shutil, subprocess, sys, time
work, pallas, other = sys.argv[1], sys.argv[2], sys.argv[3]
def run(command, out):
    shutil.rmtree(out, ignore_errors=True)
    subprocess.run(["mkdir", "-p", out], check=True)
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start
commands = {"tar xf": lambda o: ["tar", "xf", work + "/tree.tar", "-C", o],
            "pallas drive extract": lambda o: [pallas, "drive", "extract", work + "/tree.drv", "--to", o]}
if other:
    commands["other pallas"] = lambda o: [other, "drive", "extract", work + "/tree.drv", "--to", o]
times = {name: [] for name in commands}
for _ in range(5):  # alternating, so that all see the same machine
    for name, command in commands.items():
        times[name].append(run(command(work + "/out"), work + "/out"))
best = {name: min(t) for name, t in times.items()}
for name, t in best.items():
    print("%-22s %.3f s   ratio to tar %.2f" % (name, t, t / best["tar xf"]))
print("target: pallas drive extract at most 1.5 x tar xf")
PY
