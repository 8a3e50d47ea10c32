#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program on a simulated card.
set -euo pipefail
cd "$(dirname "$0")"

# Set-up first, of what running needs: on a fresh machine it brings xvfb-run, which the
# message below offers.
.ci/setup --run

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'TEXT'
Aucun écran (ni DISPLAY ni WAYLAND_DISPLAY) : le programme a besoin d'un affichage.
Lancez-le sous un serveur X virtuel :
    xvfb-run -a ./run.sh
ou choisissez une plate-forme Qt sans écran, par exemple :
    QT_QPA_PLATFORM=offscreen ./run.sh
TEXT
    exit 1
fi

# The program and the simulator alone: the tests are test.sh's.
cmake --preset default
cmake --build --preset default -j"$(nproc)" --target bloqueur carte-sim

work=$(mktemp -d "${TMPDIR:-/tmp}/bloqueur.XXXXXX")
link="$work/carte"
sim_pid=
app_pid=
cleanup() {
    # A signal to this script alone must not leave the program behind.
    if [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null; then
        wait "$app_pid" 2>/dev/null || true
    fi
    if [ -n "$sim_pid" ]; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# A demo card: three numbers, both modes, others allowed, three blocked calls.
build/carte-sim --link "$link" --numbers 0123456789,0612345678,0498765432 \
    --mode-word 32773 --counter 3 &
sim_pid=$!
for _ in $(seq 50); do
    [ -e "$link" ] && break
    sleep 0.1
done
[ -e "$link" ] || { echo "Le simulateur de carte n'a pas démarré." >&2; exit 1; }

export BLOQUEUR_COM1="$link"
build/bloqueur &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=
exit "$status"
