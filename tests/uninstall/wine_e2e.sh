#!/usr/bin/env bash
# End-to-end tests of uninstall.exe under wine64 on an X display (run it under
# xvfb-run): a fresh wine prefix with the product installed at
# C:\Games\Tin Garden, the uninstall string in the registry and a stand-in
# C:\WINDOWS\IsUninst.exe that records how it was started. Keys are pressed
# with xdotool.
#
# Usage: wine_e2e.sh BUILD_DIR    (BUILD_DIR holds uninstall.exe, IsUninst.exe
#                                  and CheckUninstall.exe)
# Prints PASS/FAIL per check and a summary; exits non-zero on any failure.
set -uo pipefail

build=${1:?usage: wine_e2e.sh BUILD_DIR}
build=$(cd "$build" && pwd)

wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine || true)
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
if [ -z "$wine" ] || [ -z "$wineserver" ] || [ -z "${DISPLAY:-}" ]; then
    echo "FAIL: wine64, wineserver and an X display are needed"
    exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/uninstall-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer dialogs in a new prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="

cleanup() {
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
check() { # NAME COMMAND...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}

drive_c="$WINEPREFIX/drive_c"
install="$drive_c/Games/Tin Garden"
record="$drive_c/windows/IsUninst.record"
key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tin Garden'
uninstall_string='C:\Games\Tin Garden\Uninstall.EXE'

lay_out() {
    rm -rf "$drive_c/Games" "$record"
    local file
    for file in game.exe ScribbleBox.log Images/direct.dat Images/title.pli \
        Images/4q-trwk/save1.pli Images/4q-trwk/save2.pli Images/ab/kept.pli \
        Images/x/kept.pli Data/level.dat Data/maps/top.dat Data/maps/one/deep.dat \
        Other/other.dat; do
        mkdir -p "$(dirname "$install/$file")"
        echo "$file" >"$install/$file"
    done
    cp "$build/uninstall.exe" "$install/Uninstall.EXE"
}

snapshot() { (cd "$install" && find . | LC_ALL=C sort); }

set_value() { # VIEW (32 or 64) VALUE
    "$wine" reg add "$key" /v UninstallString /t REG_SZ /d "$2" /f "/reg:$1" >/dev/null 2>&1
}

clear_values() {
    "$wine" reg delete "$key" /f /reg:32 >/dev/null 2>&1
    "$wine" reg delete "$key" /f /reg:64 >/dev/null 2>&1
    return 0
}

# Waits up to $2 seconds for process $1 to end; true when it has.
wait_for_exit() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }
        sleep 0.1
    done
    return 1
}

# Starts the program as the list of installed programs does (with the
# arguments in run_args, none by default), waits for its window titled
# "Uninstall", runs the optional check command, presses KEY and waits for it
# to end.
run_args=()
run_and_press() { # KEY [CHECK...]
    local key=$1
    shift
    "$wine" "$uninstall_string" "${run_args[@]}" >/dev/null 2>&1 &
    local pid=$! window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Uninstall$' 2>/dev/null | head -n 1)
    if [ -z "$window" ]; then
        fail "dialog \"Uninstall\" appears"
        kill "$pid" 2>/dev/null
        return 1
    fi
    [ $# -gt 0 ] && "$@" "$window"
    timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1
    xdotool key --clearmodifiers "$key"
    if ! wait_for_exit "$pid" 30; then
        fail "program ends after $key"
        kill "$pid" 2>/dev/null
        return 1
    fi
    return 0
}

# The stand-in runs on after uninstall.exe has ended; wait for its record.
wait_for_record() {
    local i
    for ((i = 0; i < 200; i++)); do
        [ "$(grep -c '^show' "$record" 2>/dev/null)" = 1 ] && return 0
        sleep 0.1
    done
    return 1
}

started_exactly_once() {
    local expected
    expected=$(printf '%s\nshow 5' ' C:\WINDOWS\IsUninst.exe -f"C:\Windows\TinGarden.isu " ')
    wait_for_record && [ "$(cat "$record")" = "$expected" ]
}

nothing_started() {
    sleep 2
    [ ! -e "$record" ]
}

check_window() { # WINDOW
    check "dialog controls and default button" \
        "$wine" "$build/CheckUninstall.exe" window
    check "dialog shows the 32 x 32 program icon" \
        bash -c "xprop -id '$1' _NET_WM_ICON | grep -q 'Icon (32 x 32)'"
}

expected_after_yes=$(printf '%s\n' . ./Data ./Data/maps ./Data/maps/one ./Images ./Images/ab \
    ./Images/ab/kept.pli ./Images/x ./Images/x/kept.pli ./Other ./Other/other.dat \
    ./Uninstall.EXE ./game.exe)

start=$SECONDS
echo "Preparing a wine prefix..."
if ! timeout 150 "$wine" wineboot -i >/dev/null 2>&1; then
    echo "FAIL: wine prefix could not be made"
    exit 1
fi
# One wineserver for all runs: each start of the program is then quick.
"$wineserver" -p >/dev/null 2>&1
cp "$build/IsUninst.exe" "$drive_c/windows/IsUninst.exe"

lay_out
check "resources: dialog 102, icon group 128, version block" \
    "$wine" "$build/CheckUninstall.exe" resources "$uninstall_string"

# Escape: nothing is touched and nothing starts.
lay_out
set_value 64 "$uninstall_string"
before=$(snapshot)
if run_and_press Escape check_window; then
    check "Escape: nothing starts" nothing_started
    check "Escape: no file or folder is touched" test "$(snapshot)" = "$before"
fi

# --help: the usage in a message box, before any dialog. Enter dismisses it;
# had the question been asked instead, Enter would have deleted the files.
lay_out
before=$(snapshot)
run_args=(--help)
if run_and_press Return; then
    check "--help: nothing starts" nothing_started
    check "--help: no file or folder is touched" test "$(snapshot)" = "$before"
fi
run_args=()

# Enter (YES), with the value where a 64-bit installer writes it.
lay_out
if run_and_press Return; then
    check "Enter: the uninstaller starts once with its exact command line and show state 5" \
        started_exactly_once
    check "Enter: saved images and data deleted, folders kept, saved-images folder removed" \
        test "$(snapshot)" = "$expected_after_yes"
fi

# Enter, with the value in the 32-bit view, where the product's 32-bit
# installer writes it: that one is read first.
lay_out
clear_values
set_value 32 "$uninstall_string"
set_value 64 'C:\Elsewhere\Tin Garden\Uninstall.EXE'
if run_and_press Return; then
    check "Enter, 32-bit registry view: the uninstaller starts" started_exactly_once
    check "Enter, 32-bit registry view: the same files are deleted" \
        test "$(snapshot)" = "$expected_after_yes"
fi

# Enter without an uninstall string: nothing is deleted, the uninstaller
# still starts.
lay_out
clear_values
before=$(snapshot)
if run_and_press Return; then
    check "Enter, no registry value: the uninstaller starts" started_exactly_once
    check "Enter, no registry value: nothing is deleted" test "$(snapshot)" = "$before"
fi

echo "uninstall.exe under wine: $passed passed, $failed failed ($((SECONDS - start)) s)"
[ "$failed" -eq 0 ]
