#!/usr/bin/env bash
# Runs one test executable as a held-up machine would: the whole process is stopped for a
# moment (SIGSTOP, then SIGCONT) again and again, at random instants. A test that judges
# time with no room for that fails here; one that is sound passes, only slower.
# Usage: tests/held-up.sh [-s SECONDS] [-g MAX_GAP] EXECUTABLE [ARGUMENTS...]
#   -s  how long each stop lasts (default 0.5)
#   -g  the longest run between two stops, in seconds (default 0.9; each gap is random)
# The window system is offscreen; each test makes its own settings and data folders.
set -euo pipefail

stop_s=0.5
gap_s=0.9
while getopts "s:g:" option; do
    case $option in
    s) stop_s=$OPTARG ;;
    g) gap_s=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then
    echo "usage: $0 [-s SECONDS] [-g MAX_GAP] EXECUTABLE [ARGUMENTS...]" >&2
    exit 2
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}

"$@" &
pid=$!
gap_ms=$(awk -v s="$gap_s" 'BEGIN { ms = int(s * 1000); print (ms < 1 ? 1 : ms) }')
(
    stops=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep "$(awk -v ms=$((RANDOM % gap_ms + 1)) 'BEGIN { printf "%.3f", ms / 1000 }')"
        kill -STOP "$pid" 2>/dev/null || break
        sleep "$stop_s"
        kill -CONT "$pid" 2>/dev/null || break
        stops=$((stops + 1))
    done
    echo "held-up.sh: stopped $stops times for $stop_s s" >&2
) &
status=0
wait "$pid" || status=$?
kill -CONT "$pid" 2>/dev/null || true
wait
exit "$status"
