#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the Windows
# cross-build of the uninstall program need, skipping those already present.
# console-setup-linux brings the console fonts that the demo imports;
# libclang-rt-14-dev the libFuzzer and sanitizer runtimes of clang (fuzz/).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang pkg-config
  libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev console-setup-linux
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine64 xvfb xauth xdotool x11-utils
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
