#!/usr/bin/env bash
# Sets up the machine, builds into build/ and runs every test through ctest; then the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the link and
# window suites under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
.ci/setup

jobs=$(nproc)
# Most tests wait on the card's pauses and limits rather than compute: two at a time per
# core keeps the machine busy without starving the pacing checks.
test_jobs=$((jobs * 2))

# The three builds are the presets of CMakePresets.json, warnings as errors; the test
# presets carry each pass's sanitizer options and, for ThreadSanitizer, the label.
cmake --preset default
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$test_jobs"

if [ "${BLOQUEUR_QUICK:-0}" = 1 ]; then
    exit 0
fi

cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$test_jobs"

cmake --preset tsan
# Only the suites that run threads of ours: the others have nothing for it to find.
cmake --build --preset tsan -j"$jobs" --target thread_suites
ctest --preset tsan -j"$test_jobs"
