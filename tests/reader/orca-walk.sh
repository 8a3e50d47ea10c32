#!/usr/bin/env bash
# The main paths as a blind user takes them, with Orca itself listening: load from a
# simulated card, hear the outcome, change a mode and hear it, open a number, type and erase
# digits and hear the number each time, validate, save and hear that the card took it; the
# check box by its name and new state; "Remettre à zéro", its count and where the focus is.
# What Orca says is read from its debug log ("SPEECH OUTPUT:" lines).
# Exit 77 (skipped) only where Orca or its speech cannot start here.
# Usage: orca-walk.sh BLOQUEUR CARTE_SIM
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BLOQUEUR CARTE_SIM" >&2
    exit 2
fi
bloqueur=$(realpath "$1")
simulator=$(realpath "$2")

skip() {
    echo "SKIP: $*"
    exit 77
}
# What a session whose Orca never spoke ends with.
OrcaHung=75

# Our own X server and session bus: nothing of the user's desktop is touched.
if [ -z "${READER_SESSION:-}" ]; then
    for tool in orca speech-dispatcher espeak-ng xvfb-run xauth xdotool dbus-run-session script; do
        command -v "$tool" >/dev/null || skip "$tool is missing (.ci/setup installs it)"
    done
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is missing"
    # Orca's start now and then hangs on the accessibility bus (at-spi2-registryd gets no
    # reply, and Orca's own watchdog ends it): the walk then tries once more, in a fresh
    # X server and session bus.
    for try in 1 2; do
        status=0
        READER_SESSION=1 xvfb-run -a -s "-screen 0 1024x768x24" \
            dbus-run-session -- bash "$0" "$@" || status=$?
        [ "$status" = "$OrcaHung" ] || exit "$status"
        echo "Orca did not start (try $try of 2)" >&2
    done
    skip "Orca's start hung twice"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bloqueur-reader.XXXXXX")
orca_pid=
sim_pid=
app_pid=
# shellcheck source=../waiting.sh
. "$(dirname "$0")/../waiting.sh"
# stop PID: asked to end, then made to after 5 s.
stop() {
    [ -n "$1" ] || return 0
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq 50); do
        exited "$1" && return 0
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
}
cleanup() {
    # The walk leaves edits unsaved, and the program would ask before losing them.
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    # Orca runs under script(1); speech-dispatcher was started for this session by Orca.
    [ -n "$orca_pid" ] && stop "$(pgrep -P "$orca_pid" | head -n 1)"
    stop "$orca_pid"
    stop "$(cat "$work/run/speech-dispatcher/pid/speech-dispatcher.pid" 2>/dev/null)"
    stop "$sim_pid"
    wait 2>/dev/null || true
    if [ -n "${READER_KEEP:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# A home of its own: settings in memory, speech through ALSA into a null device (the
# default sound output may hang where there is no sound card).
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
conf=/etc/speech-dispatcher/speechd.conf
[ -r "$conf" ] || skip "no speech-dispatcher configuration"
{
    cat "$conf"
    echo 'AudioOutputMethod "alsa"'
    echo 'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"'
    echo 'DefaultModule espeak-ng'
    echo 'DefaultLanguage "fr"'
} >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
export GSETTINGS_BACKEND=memory
# Orca's own words in French, as a French user hears them.
export LANGUAGE=fr

log="$work/orca.log"
spoken() {
    sed -n "s/.*SPEECH OUTPUT: '//; T; s/' *{'established.*\$//; p" "$log" 2>/dev/null || true
}

fail() {
    echo "FAIL: $*" >&2
    echo "--- what Orca said:" >&2
    spoken >&2
    echo "--- app.log:" >&2
    cat "$work/app.log" >&2 2>/dev/null || true
    exit 1
}


mark=0
said_since_mark() {
    spoken | tail -n +"$((mark + 1))" | grep -F -q -- "$1"
}
# Orca has worked through what came before: its log stands still for a moment. A key
# pressed while Orca still asks the program about the last window can hold both, the
# program and Orca, until D-Bus gives up (25 s): on a busy machine Orca may not settle in
# time, and every wait for a line outlasts that hold.
# said TEXT [SECONDS]: Orca said a line holding TEXT since the last mark.
said() {
    wait_for "${2:-60}" said_since_mark "$1" || fail "Orca did not say \"$1\""
}
log_size() {
    stat -c %s "$log" 2>/dev/null || echo 0
}
settled() {
    local before
    before=$(log_size)
    sleep 0.5
    [ "$(log_size)" = "$before" ]
}
# key KEY...: marks what was said so far, then presses the keys as the user does.
key() {
    wait_for 30 settled || true
    mark=$(spoken | wc -l)
    xdotool key --delay 100 "$@"
}

# Orca refuses to start beside another Orca of the same user ("orca --replace" would end
# that one), whatever its session: the user's own screen reader, or this walk run by
# another build at the same time.
pgrep -u "$(id -u)" -x orca >/dev/null &&
    skip "another Orca of this user is running, and Orca runs once a user"
# Orca writes its log through a terminal, one line at a time: to a plain file it writes in
# blocks, and a line it has said would show only seconds later.
script -qfec "orca --debug-file /dev/tty -u '$work/orca'" "$log" </dev/null >/dev/null 2>&1 &
orca_pid=$!
another_orca() {
    grep -q -- "--replace" "$log" 2>/dev/null
}
spoke_or_ended() {
    grep -q "SPEECH OUTPUT" "$log" 2>/dev/null || exited "$orca_pid"
}
wait_for 30 grep -q "ORCA\|EVENT MANAGER" "$log" 2>/dev/null || skip "Orca does not start here"
if ! wait_for 30 spoke_or_ended || ! grep -q "SPEECH OUTPUT" "$log"; then
    another_orca && skip "another Orca of this user is running, and Orca runs once a user"
    echo "Orca did not speak: $(tail -n 3 "$log" | tr -d '\r' | tr '\n' ' ')" >&2
    exit "$OrcaHung"
fi

"$simulator" --link "$work/card" --numbers 0123456789,0612345678,0498765432 \
    --mode-word 32773 --counter 3 >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_for 10 test -e "$work/card" || fail "the simulator made no link"

QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    BLOQUEUR_COM1="$work/card" "$bloqueur" >"$work/app.log" 2>&1 &
app_pid=$!

# Without a window manager nothing gets the focus: give it, as the desktop would.
main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Bloqueur d'appels" | head -n 1) ||
    fail "no main window"
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window takes no focus"
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Connexion en cours' | head -n 1) ||
    fail "no question at the first activation"
timeout 10 xdotool windowfocus --sync "$box" || fail "the question takes no focus"
said "Charger depuis la carte ?"

# "Oui": the load, then one sentence of its outcome with the counter.
key Return
said "Carte chargée : 3 numéros, 3 appels bloqués."
wait_for 10 test -z "$(xdotool search --onlyvisible --name '^Connexion en cours')" ||
    fail "the question stays open"
# The desktop gives the window back its focus.
wait_for 10 settled || true
timeout 10 xdotool windowfocus --sync "$main"

# To the first mode button: Space, and the new mode is heard at once.
key Tab
said "Numéro 1 : 0123456789"
key Tab
said "Mode du numéro 1 : Autorisé"
key space
said "Mode du numéro 1 : Bloqué"

# The number editor reads the number when it opens and after each digit typed or erased.
key shift+Tab
said "Numéro 1 : 0123456789"
key Return
said "numéro saisi : 01 23 45 67 89"
key 5
said "01 23 45 67 89 5"
key BackSpace
said "01 23 45 67 89"
key 7
said "01 23 45 67 89 7"
key Return
wait_for 10 test -z "$(xdotool search --onlyvisible --name '^Ajout/modification')" ||
    fail "the number editor stays open"
timeout 10 xdotool windowfocus --sync "$main"
said "Numéro 1 : 01234567897"

# The save, and that the card took it.
key ctrl+s
said "Liste enregistrée et vérifiée dans la carte." 80

# The check box, named in words and heard with its new state; then "Remettre à zéro", which
# leaves the focus on the count it set, never on the save button.
key Tab Tab Tab Tab Tab Tab
said "Autoriser les autres numéros"
key space
said "non coché"
key Tab Tab
said "Remettre à zéro"
key space
said "Compteur remis à zéro"
said "Appels bloqués : 0"

echo "--- what Orca said:"
spoken
echo "PASS"
