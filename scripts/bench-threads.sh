#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and times frames converted in bands on the worker
# pool with 1 to 15 threads, then prints each time over the one-thread time (bench/thread_ratios.py).
# Usage: scripts/bench-threads.sh [extra Google Benchmark flags, e.g. --benchmark_filter=3840x2160]
# BENCH_CPUS pins the run to a set of processors (taskset list, default: all); BENCH_REPS sets the
# repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORCONV_BENCH=ON -DZORCONV_TESTS=OFF >/dev/null
cmake --build build-bench -j"${ZORCONV_JOBS:-$(nproc)}" --target zorconv_threads_bench

reps=${BENCH_REPS:-5}
out=build-bench/threads.json
pin=()
[ -n "${BENCH_CPUS:-}" ] && command -v taskset >/dev/null && pin=(taskset -c "$BENCH_CPUS")
# Repetitions in random order, so that a burst of load elsewhere hits every thread count alike.
"${pin[@]}" build-bench/zorconv_threads_bench --benchmark_min_time=0.05 --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 bench/thread_ratios.py "$out"
