#!/usr/bin/env bash
# Makes doc/fenetre.png: the main window on a simulated card, under its own Xvfb, with a
# name given to one number. Needs build/ (./run.sh or cmake --preset default) and
# installs ImageMagick when it is missing.
# Usage: doc/screenshot.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${SHOT_XVFB:-}" ]; then
    .ci/setup
    command -v import >/dev/null || {
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get install -y -qq --no-install-recommends imagemagick
    }
    SHOT_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

build/carte-sim --link "$work/card" --numbers 0123456789,0612345678,0498765432 \
    --mode-word 32773 --counter 3 >/dev/null 2>&1 &
for _ in $(seq 50); do [ -e "$work/card" ] && break; sleep 0.1; done

# A name for the second number, kept where the program keeps names.
mkdir -p "$work/data/bloqueur" "$work/config"
printf '%s\r\n' 'Numéro;Nom' '0612345678;Mamie Jeanne' >"$work/data/bloqueur/noms.csv"

XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
    BLOQUEUR_COM1="$work/card" build/bloqueur >/dev/null 2>&1 &

main=$(timeout 20 xdotool search --sync --onlyvisible --name "^Bloqueur d'appels" | head -n 1)
xdotool windowfocus --sync "$main" 2>/dev/null || true
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Connexion en cours\.\.\.$' | head -n 1)
xdotool windowfocus --sync "$box"
xdotool key Return
sleep 2
import -window "$main" doc/fenetre.png
echo "doc/fenetre.png"
