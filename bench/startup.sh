#!/usr/bin/env bash
# Time from starting build/bloqueur to its main window shown, under a virtual X server,
# over several runs, and the program's peak memory by then.
# Usage: bench/startup.sh [RUNS]   (BLOQUEUR=path picks another build of the program)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [ -z "${BENCH_XVFB:-}" ]; then
    BENCH_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

times=()
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s%N)
    # No card behind COM1: the window shows all the same, and nothing is sent anywhere.
    BLOQUEUR_COM1=/nonexistent/bloqueur-bench "${BLOQUEUR:-build/bloqueur}" >/dev/null 2>"${BENCH_LOG:-/dev/null}" &
    pid=$!
    # Polled every 10 ms: xdotool's own --sync waits in steps of half a second.
    shown=0
    for ((try = 0; try < 2000; try++)); do
        if xdotool search --onlyvisible --name "^Bloqueur d'appels( — .*)?\$" >/dev/null 2>&1; then
            shown=1
            break
        fi
        sleep 0.01
    done
    end=$(date +%s%N)
    if [ "$shown" = 0 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "run $run: the window did not show (the X server may not have been ready)" >&2
        exit 1
    fi
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$pid" || true
    times+=($(((end - start) / 1000000)))
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n | tr '\n' ' ')
echo "start to window shown (ms), $runs runs: $sorted"
echo "peak memory of the program once shown: ${peak} KiB"
