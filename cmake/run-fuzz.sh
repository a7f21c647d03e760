#!/bin/sh
# run-fuzz.sh TARGET SEEDS WORK [FLAG...]
# Runs one libFuzzer target for FUZZ_SECONDS seconds (60 unless set), from
# its seed corpus SEEDS and the corpus it grew in WORK/corpus on earlier runs.
# New inputs go to WORK/corpus, never into the seeds kept in the repository;
# a finding (crash, sanitizer report, leak, uncaught exception, an input that
# runs longer than 10 s or takes more than 2 GB) is written to WORK/findings
# and fails the run. Each FLAG goes to libFuzzer after these (a tighter
# -malloc_limit_mb, say).
set -e
target=$1
seeds=$2
work=$3
shift 3
seconds=${FUZZ_SECONDS:-60}
mkdir -p "$work/corpus" "$work/findings"
cd "$work"
echo "$(basename "$target"): ${seconds} s from $seeds"
status=0
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/findings/" "$@" "$work/corpus" "$seeds" >"$work/last-run.log" 2>&1 || status=$?
tail -n 12 "$work/last-run.log"
if [ "$status" -ne 0 ]; then
    echo "FINDING (exit $status): see $work/last-run.log and $work/findings/"
    grep -m 20 -E "ERROR|SUMMARY|runtime error|Test unit written" "$work/last-run.log" || true
fi
exit "$status"
