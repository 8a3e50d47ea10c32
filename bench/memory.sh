#!/usr/bin/env bash
# Resident memory of the main window over repeated reloads of its table: after the warm-up
# cycles and after the measured ones, with the real X11 platform under a virtual X server
# and then with the offscreen platform.
# Usage: bench/memory.sh [WARM_UP [MEASURED]]   (BENCH_MEMORY=path picks another build)
set -euo pipefail
cd "$(dirname "$0")/.."
warm_up=${1:-100}
measured=${2:-400}
bench=${BENCH_MEMORY:-build/bench_memory}

echo "== xcb, under Xvfb"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$bench" "$warm_up" "$measured" 2>/dev/null
echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bench" "$warm_up" "$measured" 2>/dev/null
