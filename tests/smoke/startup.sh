#!/usr/bin/env bash
# Starts build/bloqueur for real on a simulated card, under an X server with no window
# manager, and checks the run as a whole: the window, shown but never activated, asks
# "Charger depuis la carte ?" once, "Oui" loads (? U Y), activations later do not ask again,
# SIGTERM ends the program with status 0 and nothing is written to the card on the way out.
# Usage: startup.sh BLOQUEUR CARTE_SIM
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BLOQUEUR CARTE_SIM" >&2
    exit 2
fi

# xdotool reads the titles in the locale's encoding, and they hold an em dash: a system
# with no locale set (C) would find no window.
export LC_ALL=C.UTF-8

# Our own X server, even on a desktop: the test must not touch the user's screen.
if [ -z "${SMOKE_XVFB:-}" ]; then
    for tool in xvfb-run xauth xdotool; do
        command -v "$tool" >/dev/null || { echo "$tool is missing (.ci/setup installs it)" >&2; exit 1; }
    done
    SMOKE_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

bloqueur=$1
simulator=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/bloqueur-smoke.XXXXXX")
app_pid=
sim_pid=

cleanup() {
    # Only reached with the program still running when a check failed.
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- visible windows:" >&2
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
        echo "$w $(xdotool getwindowname "$w" 2>/dev/null)" >&2
    done
    for log in app sim; do
        echo "--- $log.log:" >&2
        cat "$work/$log.log" >&2 2>/dev/null || true
    done
    echo "--- trace:" >&2
    cat "$work/trace" >&2 2>/dev/null || true
    exit 1
}

# shellcheck source=../waiting.sh
. "$(dirname "$0")/../waiting.sh"

trace_bytes() {
    awk '{printf "%s%s", (NR > 1 ? " " : ""), $2}' "$work/trace" 2>/dev/null
}

trace_is() {
    [ "$(trace_bytes)" = "$1" ]
}

visible() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null
}

question='^Connexion en cours\.\.\.$'

"$simulator" --link "$work/card" --trace "$work/trace" \
    --numbers 0123456789,0612345678,0498765432 --mode-word 32773 --counter 3 \
    >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for 10 test -e "$work/card" || fail "the simulator made no link"

mkdir -m 700 "$work/xdg"
# The user's own data and settings are not the test's.
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/xdg" XDG_DATA_HOME="$work/data" \
    XDG_CONFIG_HOME="$work/config" BLOQUEUR_COM1="$work/card" \
    "$bloqueur" >"$work/app.log" 2>&1 &
app_pid=$!

main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Bloqueur d'appels( — .*)?$" | head -n 1) ||
    fail "no main window"
[ -n "$main" ] || fail "no main window"
root=$(xdotool search --maxdepth 0 --name '' | head -n 1)

# Without a window manager nothing activates the window, as on a desktop that keeps new
# windows inactive: being on screen is enough to connect.
box=$(timeout 20 xdotool search --sync --onlyvisible --name "$question" | head -n 1) ||
    fail "no question \"Connexion en cours...\" with the window shown"
timeout 10 xdotool windowfocus --sync "$box" || fail "the question takes no focus"
# "Oui" is the default button.
xdotool key Return

wait_for 20 trace_is "3f 55 59" || fail "the load (? U Y) did not reach the card"
wait_for 10 test -z "$(visible "$question")" || fail "the question stays open"
# The title tells the port last, with no step under way after it, once the load has ended.
title_ends_with_port() {
    [[ "$(xdotool getwindowname "$main" 2>/dev/null)" == *COM1 ]]
}
wait_for 20 title_ends_with_port || fail "the load did not end: $(xdotool getwindowname "$main")"

# Activating the window, leaving the program and coming back must not ask again.
sleep 1
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window takes no focus"
sleep 1
timeout 10 xdotool windowfocus --sync "$root" || fail "cannot move the focus away"
sleep 1
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window takes no focus back"
sleep 1.5
[ -z "$(visible "$question")" ] || fail "the question was asked a second time"
# Nor any message box (an error would have the program's title).
others=$(visible '' | grep -vx -e "$root" -e "$main" || true)
[ -z "$others" ] || fail "unexpected window(s) open: $others"

kill -TERM "$app_pid"
wait_for 15 exited "$app_pid" || fail "still running 15 s after SIGTERM"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"

# Nothing written at the end: the trace still holds the load's three commands alone.
sleep 0.5
trace_is "3f 55 59" || fail "bytes sent after the load: $(trace_bytes)"
exited "$sim_pid" && fail "the simulator died"

echo "smoke: started, asked once, loaded, stopped on SIGTERM with nothing written"
