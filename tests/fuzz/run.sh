#!/bin/sh
# Runs each fuzz target in turn for the given seconds, whatever the others
# found, then reports every one: its executions, their rate, and what it found
# with the input that shows it. Exits 1 when any target found something.
# Usage: run.sh BUILD_DIR SECONDS TARGET...
# New inputs go to BUILD_DIR/corpus/TARGET, findings to BUILD_DIR/findings,
# each run's output to BUILD_DIR/fuzz-logs/TARGET.log; the seeds are only read.
set -u
# Recording every allocation's stack took a fifth of each target's time, and a
# finding is replayed anyway: build-asan/tests/fuzz/fuzz_TARGET FILE prints its
# full report, allocation stacks included. Set ASAN_OPTIONS to override.
export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=0}"
build=$1
seconds=$2
shift 2
seeds=$(dirname "$0")/corpus
mkdir -p "$build/findings" "$build/fuzz-logs"
summary=$build/fuzz-logs/summary
: >"$summary"
failed=0
for target in "$@"; do
    log=$build/fuzz-logs/$target.log
    mkdir -p "$build/corpus/$target"
    echo "== fuzz_$target for $seconds s (output: $log)"
    "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
        -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" "$seeds/$target" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        found="nothing found"
    else
        failed=1
        what=$(grep -m 1 -E 'FUZZ CHECK FAILED|runtime error:|ERROR: ' "$log")
        input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
        found="FOUND ${what:-exit status $status}; input: ${input:-none written}"
    fi
    line=$(printf '%-16s %12s runs %8s/s   %s' "$target" "${runs:-?}" "${rate:-?}" "$found")
    echo "$line"
    echo "$line" >>"$summary"
done
echo "== every target, $seconds s each"
cat "$summary"
exit "$failed"
