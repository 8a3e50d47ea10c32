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

# The builds are the presets of CMakePresets.json, warnings as errors; the test presets
# carry each pass's sanitizer options and, for ThreadSanitizer, the label. The whole suite
# (the package and the program under Xvfb included) runs once, under AddressSanitizer +
# UndefinedBehaviorSanitizer: a plain pass would find nothing more and cost a third build.
# ./run.sh builds the plain program (build/).
cmake --preset asan
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$test_jobs"

if [ "${BLOQUEUR_QUICK:-0}" = 1 ]; then
    exit 0
fi

cmake --preset tsan
# Only the suites that run threads of ours: the others have nothing for it to find.
cmake --build --preset tsan -j"$jobs" --target thread_suites
ctest --preset tsan -j"$test_jobs"
