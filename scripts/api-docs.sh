#!/usr/bin/env bash
# Builds the API reference from the public headers with Doxygen
# (docs/Doxyfile) into build/api-docs/html. Every public declaration is
# documented where it is declared, so any Doxygen warning (an undocumented
# declaration or parameter, a broken command) fails the run.
#
# Usage: scripts/api-docs.sh      then open build/api-docs/html/index.html
# Needs: doxygen.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v doxygen >/dev/null 2>&1 || { echo "api-docs: FAIL, doxygen is not installed"; exit 1; }
out=build/api-docs
rm -rf "$out"
mkdir -p "$out"
doxygen docs/Doxyfile
if [ -s "$out/warnings.log" ]; then
  cat "$out/warnings.log"
  echo "api-docs: FAIL, $(wc -l <"$out/warnings.log") lines of Doxygen warnings (above)"
  exit 1
fi
echo "api-docs: PASS, $out/html/index.html"
