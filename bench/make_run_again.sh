#!/usr/bin/env bash
# How long `make run` takes before it starts the application when nothing is missing and
# nothing changed (target: under 5 s). Times `make app`, which is everything `make run`
# does before it starts the executable: the package check, the configure check and the
# build of the executable and its library. One run settles the build first. A `make app`
# that fails ends the benchmark with its output and status 1: a failure is quick, and its
# time would read as met.
#   bench/make_run_again.sh [build folder] [runs]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}

if ! output=$(make -s --no-print-directory BUILD_DIR="$build" app 2>&1); then
    printf '%s\n' "$output" >&2
    echo "benchmark failed: make app did not succeed" >&2
    exit 1
fi
times=()
for ((i = 0; i < runs; i++)); do
    start=$(date +%s.%N)
    if ! output=$(make -s --no-print-directory BUILD_DIR="$build" app 2>&1); then
        printf '%s\n' "$output" >&2
        echo "benchmark failed: make app did not succeed" >&2
        exit 1
    fi
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')")
done
echo "make run, again, before starting: ${runs} runs, seconds: ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{t[NR] = $1} END {printf "median %.2f s (target: under 5 s)\n", t[int((NR + 1) / 2)]}'
echo "its last output: ${output:-nothing}"
