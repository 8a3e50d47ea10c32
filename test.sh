#!/usr/bin/env bash
# Sets up the machine, then runs every test through ctest under AddressSanitizer +
# UndefinedBehaviorSanitizer (build-asan/), and the suites that run threads of ours under
# ThreadSanitizer (build-tsan/).
set -euo pipefail
cd "$(dirname "$0")"
.ci/setup

jobs=$(nproc)
# Most tests wait on the card's pauses and limits rather than compute: two at a time per
# core keeps the machine busy without starving the pacing checks.
test_jobs=$((jobs * 2))

# A compiler cache makes the next run, in this clone or another, recompile only what
# changed. Paths are taken relative to the clone, and the precompiled headers, which a
# cached compilation gives back byte for byte, may be used. The cache is named outright:
# debhelper gives the package's build a HOME of its own, where it would find none.
if command -v ccache >/dev/null; then
    CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    export CCACHE_DIR CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

# The builds are the presets of CMakePresets.json, warnings as errors; the test presets
# carry each pass's sanitizer options and, for ThreadSanitizer, the label. The whole suite
# (the package and the program under Xvfb included) runs once, under AddressSanitizer +
# UndefinedBehaviorSanitizer: a plain pass would find nothing more and cost a third build.
# ./run.sh builds the plain program (build/).
cmake --preset asan
cmake --build --preset asan -j"$jobs" --target all_tests

if [ "${BLOQUEUR_QUICK:-0}" = 1 ]; then
    exec ctest --preset asan -j"$test_jobs"
fi

# While the tests wait on the card's pauses, the ThreadSanitizer pass builds beside them,
# at a lower priority so that it takes only the time they leave, then runs the suites
# that run threads of ours (the others have nothing for it to find). Its output comes
# after the first pass's.
tsan_log=build-tsan.log
# A process group of its own, so that an interrupted run leaves nothing of it behind.
set -m
(
    set -e
    cmake --preset tsan
    nice -n 10 cmake --build --preset tsan -j"$jobs" --target thread_suites
    ctest --preset tsan -j"$test_jobs"
) >"$tsan_log" 2>&1 &
tsan_pid=$!
set +m
trap 'kill -TERM -- "-$tsan_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

asan_status=0
ctest --preset asan -j"$test_jobs" || asan_status=$?
tsan_status=0
wait "$tsan_pid" || tsan_status=$?
trap - EXIT
echo
echo "--- ThreadSanitizer ($tsan_log)"
cat "$tsan_log"
[ "$asan_status" = 0 ] && [ "$tsan_status" = 0 ]
