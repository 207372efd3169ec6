#!/usr/bin/env bash
# Builds the library, the sprite module and the test programs for
# WebAssembly with Debian's Emscripten (emcmake, em++) and runs the tests
# under Node through ctest (CMAKE_CROSSCOMPILING_EMULATOR), with the
# machine's real file system (-sNODERAWFS=1) for the tests' temporary
# folders and the golden files. Then builds examples/web-player and runs its
# test in headless Chromium (scripts/web-player-test.sh).
#
# Usage: scripts/wasm.sh [BUILD_DIR [NATIVE_BUILD_DIR]]
#   BUILD_DIR         default build/wasm
#   NATIVE_BUILD_DIR  a native build whose pallas tool and web-player-frame
#                     the page test uses (scripts/test.sh passes its Release
#                     build); by default BUILD_DIR-native, built here
# Needs: emscripten, node-acorn (found through NODE_PATH), nodejs, cmake,
#        ninja, googletest (/usr/src/googletest), libpng-dev, chromium.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/wasm}
native=${2:-$build-native}
jobs=$(nproc 2>/dev/null || echo 2)
start=$SECONDS

# Debian's Emscripten runs its JavaScript tools with the system's Node and
# finds acorn among Debian's Node modules.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# em++ is slow to compile: ccache wraps the clang that em++ runs.
command -v ccache >/dev/null 2>&1 && export EM_COMPILER_WRAPPER=ccache

# Node 18 and later have fetch(), which Emscripten 3.1.6's output then uses to
# read its .wasm file, and fails on a path: the emulator turns it off.
emulator="$(command -v node);--no-experimental-fetch"

# What cannot run in WebAssembly under Node is left out by name, with the
# reason. Everything else runs, the golden files included.
excluded=(
  # No threads in this build: std::thread cannot start.
  'datadrive\.[A-Za-z]+/(ManagerThreads|DriveThreads)\.'
  # No processes: fork() and std::system() are not there; a death test
  # needs a child process to die in.
  'DeathTest\.'
  'datadrive\.DiskArchive\.WriterKilledAtAnyMomentLosesNothingStored'
  'datadrive\.DiskArchive\.SecondWriterIsRefusedAndTheFirstKeepsItsData'
  'datadrive\.DefaultDataDriveManager\.ProgramSeesItFromLoadToUnloadAndItSavesDrivesAtExit'
  'datadrive\.DiskArchive\.SaveThroughTheManagerIsKeptWhenTheGameIsKilledRightAfterClose'
  'datadrive\.DiskArchive\.TwoProcessesCreatingTheSameArchiveLoseNothing'
  # A reader beside a writer in another process, and beside saving threads;
  # a reader through another open of the archive is seen only through range
  # locks, which Emscripten's file systems do not have.
  'datadrive\.ReadersBesideWriters\.(AnotherProcessReplacingEntries|ThreadsThroughOneManager|GrowthWhileAReaderStaysOpen)'
  # No advisory locks: Emscripten's flock() succeeds without locking, so a
  # second writer in the same program is not refused.
  'datadrive\.DiskArchive\.CreateDoesNotEmptyAnArchiveAnotherWriterHolds'
  # No files past 2 GiB: Emscripten 3.1.6 refuses ftruncate() there (EINVAL).
  'core\.CFile\.FilesLongerThanTwoGibibytesOpenAndAreReadAndWritten'
  # No dynamic loading: blitter plug-ins are linked, never loaded by file
  # name (LoadBlitterDLL gives a null handle, as the test of a library that
  # cannot be loaded checks here too).
  'image\.PLBlitterPlugin\.(PluginSupplies|LibraryWithoutTheExport|FreeingAHandleNotLoaded|LibraryLoadedTwice)'
  'image\.PluginImages\.'
  'sprites\.SpriteModule\.'
  # No AVX2 loops to switch off: the sprite tests run once, with the only loops.
  'sprites\.baseline\.'
)
exclude_regex=$(IFS='|'; echo "${excluded[*]}")

mkdir -p "$build"
echo "=== wasm: configure and build the library and its tests with em++"
emcmake cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=$emulator" \
  -DPALLAS_BUILD_EXAMPLES=ON -DPALLAS_BUILD_TOOLS=OFF -DPALLAS_BUILD_UNINSTALL=OFF \
  -DPALLAS_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || { tail -n 30 "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs"
echo "    built in $((SECONDS - start)) s"

echo "=== wasm: tests under Node"
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 -E "$exclude_regex"
echo "=== wasm: library and tests done in $((SECONDS - start)) s"

echo "=== wasm: the web player in headless Chromium"
if [ ! -x "$native/tools/pallas" ] || [ ! -x "$native/examples/web-player/web-player-frame" ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DPALLAS_BUILD_TESTS=OFF -DPALLAS_BUILD_UNINSTALL=OFF >/dev/null
  cmake --build "$native" -j "$jobs" --target pallas web-player-frame
fi
"$root/scripts/web-player-test.sh" "$build" "$native"
echo "=== wasm: PASS in $((SECONDS - start)) s"
