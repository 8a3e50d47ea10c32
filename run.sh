#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program on a simulated card.
set -euo pipefail
cd "$(dirname "$0")"
.ci/setup
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Le programme n'existe pas encore : seul le simulateur de carte démarre (Ctrl+C pour l'arrêter)."
exec build/carte-sim --link /tmp/bloqueur-carte --numbers 0123456789,0612345678,0498765432 \
    --mode-word 32773 --counter 3
