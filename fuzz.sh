#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for FUZZ_SECONDS
# (60 by default) on a scratch copy of its seed corpus; fails when a target finds a crash.
set -euo pipefail
cd "$(dirname "$0")"
.ci/setup clang libclang-rt-14-dev

seconds=${FUZZ_SECONDS:-60}
targets=(line_framer load_lines mode_word list_file)

cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    # The committed seeds stay as they are: the run grows a copy.
    work=build-fuzz/fuzz-runs/$target
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/crashes"
    cp tests/fuzz/corpus/"$target"/* "$work/corpus/"

    echo "== fuzz_$target (${seconds}s)"
    if ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len=8192 \
        -print_final_stats=1 -artifact_prefix="$work/crashes/" "$work/corpus" \
        >"$work/log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1 || true
        grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" || true
    else
        status=1
        echo "fuzz_$target FAILED, log: $work/log, input: $(ls "$work/crashes")"
        tail -n 40 "$work/log"
    fi
done
exit $status
