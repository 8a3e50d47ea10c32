#!/usr/bin/env bash
# What build/bloqueur answers on the terminal, with no window: --help and --version without
# a display; without a display, or with one that is not there, one French line and status 1
# (never Qt's abort); an argument it does not take, status 1.
# Usage: terminal.sh BLOQUEUR VERSION
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BLOQUEUR VERSION" >&2
    exit 2
fi
bloqueur=$1
version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/bloqueur-terminal.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
no_display="Aucun affichage disponible : lancez le programme dans une session graphique, ou sous Xvfb : xvfb-run -a bloqueur"

# An X display number with no server: no socket of that number, on disk or abstract, and
# far from those that xvfb-run -a gives the tests beside this one (99 upward).
dead=$((5000 + $$ % 1000))
while [ -e "/tmp/.X11-unix/X$dead" ] || grep -q "@/tmp/.X11-unix/X$dead\$" /proc/net/unix; do
    dead=$((dead + 1))
done

status=0
# check NAME EXPECTED_STATUS EXPECTED_OUT EXPECTED_ERR [VAR=value...] -- ARGS...: runs the
# program with a bare environment plus the given variables; the outputs are compared whole,
# or, given as ~TEXT, for containing TEXT.
check() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    shift 4
    local vars=()
    while [ "$1" != -- ]; do
        vars+=("$1")
        shift
    done
    shift
    env -i PATH="$PATH" HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        ${ASAN_OPTIONS+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        "${vars[@]}" timeout 30 "$bloqueur" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    local ok=1
    [ "$got" = "$want_status" ] || ok=0
    for stream in out err; do
        local want
        [ $stream = out ] && want=$want_out || want=$want_err
        local text
        text=$(cat "$work/$stream")
        if [[ "$want" == "~"* ]]; then
            [[ "$text" == *"${want#\~}"* ]] || ok=0
        else
            [ "$text" = "$want" ] || ok=0
        fi
    done
    if [ $ok = 1 ]; then
        echo "PASS: $name"
    else
        echo "FAIL: $name: status $got (expected $want_status)"
        echo "--- stdout:"; cat "$work/out"
        echo "--- stderr:"; cat "$work/err"
        status=1
    fi
}

check "no display" 1 "" "$no_display" --
check "a display with no server" 1 "" "$no_display" DISPLAY=":$dead" --
check "a Wayland session with no compositor" 1 "" "$no_display" \
    XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-0 --
check "--version without a display" 0 "Bloqueur d'appels $version" "" -- --version
check "-v" 0 "Bloqueur d'appels $version" "" -- -v
check "--help without a display" 0 "~Affiche la version du programme et quitte." "" -- --help
check "-h" 0 "~Affiche cette aide et quitte." "" -- -h
# Qt's own single-dash options are no bundles of letters: -reverse is no -v.
check "-reverse with no display" 1 "" "$no_display" -- -reverse
check "an unknown option" 1 "" "~nimportequoi" QT_QPA_PLATFORM=offscreen -- --nimportequoi
check "an argument" 1 "" "~Argument inattendu : liste.csv" QT_QPA_PLATFORM=offscreen -- liste.csv
exit $status
