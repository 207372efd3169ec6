#!/bin/sh
# Installs the build in $1 into a scratch prefix, moves the prefix elsewhere,
# and runs the installed pallas from there with no library path set.
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/first" >/dev/null
mv "$scratch/first" "$scratch/moved"
unset LD_LIBRARY_PATH
out=$("$scratch/moved/bin/pallas" --version)
case "$out" in
  "pallas "*) echo "installed: $out" ;;
  *) echo "unexpected output: $out" >&2; exit 1 ;;
esac
