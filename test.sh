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

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$test_jobs"

if [ "${BLOQUEUR_QUICK:-0}" = 1 ]; then
    exit 0
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBLOQUEUR_SANITIZE=address,undefined
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$test_jobs"

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DBLOQUEUR_SANITIZE=thread
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/.ci/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure -j"$test_jobs" -L threads
