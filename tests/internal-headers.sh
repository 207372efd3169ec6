#!/bin/sh
# Internal headers keep themselves in: compiled outside the library, with
# none of the build's PALLAS_INTERNAL_<module> definitions, every one stops
# with its #error, and the tool's one way in (tools/pallas/common/Bytes.h)
# opens core/internal/PLBytes.h and nothing else.
#
# Usage: internal-headers.sh CXX SOURCE_DIR
set -eu
cxx=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# check EXPECTED LINE...: compiles the lines as a source file of a program
# outside the library; EXPECTED is "refused" (the rules' #error) or "accepted".
check() {
  expected=$1
  shift
  printf '%s\n' "$@" >"$scratch/outside.cpp"
  if "$cxx" -std=c++17 -fsyntax-only -I"$src" "$scratch/outside.cpp" >"$scratch/log" 2>&1; then
    got=accepted
  elif grep -q 'see Internal headers in CONTRIBUTING.md' "$scratch/log"; then
    got=refused
  else
    got="broken ($(head -n 1 "$scratch/log"))"
  fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $* -> $got, expected $expected"
    failed=1
  fi
}

for header in $(cd "$src" && ls ./*/internal/*.h | sed 's|^\./||'); do
  check refused "#include \"$header\""
done
check accepted '#include "tools/pallas/common/Bytes.h"' 'int main() { unsigned char b[2] = {1, 0}; return pallas::Read16(b) == 1 ? 0 : 1; }'
check refused '#include "tools/pallas/common/Bytes.h"' '#include "core/internal/PLFileSystem.h"'
check refused '#include "tools/pallas/common/Bytes.h"' '#include "image/internal/PLRunLength.h"'
[ "$failed" = 0 ] && echo "every internal header refuses a program outside the library"
exit "$failed"
