#!/usr/bin/env bash
# Runs the README's steps as a newcomer copies them, top to bottom, in a
# scratch folder: the blocks marked with an HTML comment in README.md.
#   <!-- readme-check: run -->          the next ```sh block runs as it is
#   <!-- readme-check: file NAME -->    the next block is saved as NAME
#   <!-- readme-check: session -->      the next block's "$ " lines run, and
#                                        what each prints must be the lines
#                                        shown under it (dates and times of
#                                        day are compared as their shape)
# The scratch folder stands where the README assumes the source tree: its
# build/release is BUILD_DIR, out/demo is made as scripts/setup-and-run.sh
# makes it, and HOME is a folder inside it (the README installs to $HOME).
# Any step that fails fails the run, with the README line of its block.
#
# Usage: scripts/readme-check.sh BUILD_DIR   (a built tree with the tool and
#        the examples, e.g. build/release)
# Needs: what the build needs, and pkg-config.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/readme-check.sh BUILD_DIR}
build=$(cd "$build" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/pallas-readme.XXXXXX")
trap '[ -n "${READMECHECK_KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/build" "$work/home"
ln -s "$build" "$work/build/release"

# The README's blocks as one script. Each block first says where it is; each
# session command's standard output is compared with the lines shown under it.
{
cat <<'README_HELPERS'
readme_compare() {
    local shape='s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/YYYY-MM-DD hh:mm:ss/g'
    if ! diff -u <(sed -E "$shape" readme-expected) <(sed -E "$shape" readme-actual); then
        echo "README.md line $1: the command prints otherwise (above: - README, + the tool)"
        return 1
    fi
}
README_HELPERS
awk '
  function flush() {
    if (command == "") return
    printf "(\n%s\n) >readme-actual\n", command
    printf "cat >readme-expected <<'"'"'README_BLOCK_END'"'"'\n%sREADME_BLOCK_END\n", expected
    printf "readme_compare %d\n", commandLine
    command = ""; expected = ""
  }
  /^<!-- readme-check: [a-z]+( [^ ]+)? -->$/ { mode = $3; name = $4; next }
  mode != "" && /^```/ && !inside { inside = 1; start = NR
    printf "echo \"=== README.md line %d\"\n", NR
    if (mode == "file") printf "cat >%s <<'"'"'README_BLOCK_END'"'"'\n", name
    next }
  inside && /^```/ { if (mode == "file") print "README_BLOCK_END"; if (mode == "session") flush()
    inside = 0; mode = ""; next }
  inside && mode == "run" { print; next }
  inside && mode == "file" { print; next }
  inside && mode == "session" && /^\$ / { flush(); command = substr($0, 3); commandLine = NR; next }
  inside && mode == "session" && command != "" { expected = expected $0 "\n"; next }
' "$root/README.md"
} >"$work/steps.sh"
if ! grep -q '^echo "=== README' "$work/steps.sh"; then
    echo "readme-check: FAIL, README.md marks no steps"
    exit 1
fi

cd "$work"
echo "=== what scripts/setup-and-run.sh leaves: build/release and out/demo"
build/release/tools/pallas demo out/demo >/dev/null
if HOME="$work/home" bash -eu "$work/steps.sh"; then
    echo "readme-check: PASS"
else
    echo "readme-check: FAIL at the README step above"
    exit 1
fi
