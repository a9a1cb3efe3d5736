#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs every conversion of the table side by side
# with libyuv, swscale and memcpy, then prints the ratios ours / peer (bench/ratios.py).
# Usage: scripts/bench.sh [extra Google Benchmark flags, e.g. --benchmark_filter=1920x1080]
# BENCH_CPU=n pins the run to one processor (default: the last one); BENCH_REPS sets the repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh base media

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORCONV_BENCH=ON -DZORCONV_TESTS=OFF >/dev/null
cmake --build build-bench -j"${ZORCONV_JOBS:-$(nproc)}" --target zorconv_bench

cpu=${BENCH_CPU:-$(($(nproc) - 1))}
reps=${BENCH_REPS:-5}
out=build-bench/bench.json
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$cpu")
# Repetitions in random order, so that a burst of load elsewhere hits every implementation alike.
"${pin[@]}" build-bench/zorconv_bench --benchmark_min_time=0.05 --benchmark_repetitions="$reps" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@"
python3 bench/ratios.py "$out"
