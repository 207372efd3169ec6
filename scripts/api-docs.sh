#!/usr/bin/env bash
# Builds the API reference from the public headers with Doxygen
# (docs/Doxyfile) into build/api-docs/html. Every public declaration is
# documented where it is declared, so any Doxygen warning (an undocumented
# declaration or parameter, a broken command) fails the run, and so does a
# public header that does not open with a \file block.
#
# Usage: scripts/api-docs.sh      then open build/api-docs/html/index.html
# Needs: doxygen.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v doxygen >/dev/null 2>&1 || { echo "api-docs: FAIL, doxygen is not installed"; exit 1; }

# Doxygen is silent about a header without a \file block: its overview (what
# the file is for, threads, ownership) would simply be missing from the
# reference. So every public header, the folders docs/Doxyfile reads minus
# its excluded ones, opens with one.
read -r -a inputs <<<"$(sed -n 's/^INPUT *= *//p' docs/Doxyfile)"
missing=0
while IFS= read -r header; do
  if [ "$(head -n 1 "$header")" != '/// \file' ]; then
    echo "$header:1: a public header opens with a '/// \file' block"
    missing=1
  fi
done < <(find "${inputs[@]}" -name '*.h' -not -path '*/internal/*' -not -path '*/posix/*' \
           -not -path '*/win32/*' | sort)
[ "$missing" = 0 ] || { echo "api-docs: FAIL, public headers without a \\file block (above)"; exit 1; }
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
