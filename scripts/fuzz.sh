#!/usr/bin/env bash
# Builds the libFuzzer targets (build-fuzz/, clang-14 with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60) over a fresh scratch corpus
# followed by its read-only seeds in tests/fuzz/corpus/NAME. New inputs and any reproducer go to the
# scratch folder only, so no run changes the tree; the targets' own temporary files go there too.
# Prints one line per target; on a finding prints the reproducer's path, keeps the scratch folder and
# exits non-zero. Otherwise, interrupted included, it leaves nothing behind.
# Usage: scripts/fuzz.sh [SECONDS]     ZORCONV_JOBS caps the build jobs and the targets run at once
# (at most 4, and one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
jobs=${ZORCONV_JOBS:-$(nproc)}
parallel=$jobs
[ "$parallel" -le "$(nproc)" ] || parallel=$(nproc)
[ "$parallel" -le 4 ] || parallel=4

targets=(avi bmp raw registry filter_data negotiation)

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZORCONV_SANITIZE=address,undefined -DZORCONV_FUZZ=ON -DZORCONV_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-fuzz-XXXXXX")
keep=0
# Kept only when it holds a finding; a run that fails or is interrupted removes it.
trap '[ "$keep" = 1 ] || rm -rf "$scratch"' EXIT
# An interrupted run stops its targets first (they would go on fuzzing, and writing into the
# folder), then leaves through the EXIT trap.
stop() {
  trap '' INT TERM
  local f
  for f in "$scratch"/*/pid; do [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null; done
  wait
  exit "$1"
}
trap 'stop 130' INT
trap 'stop 143' TERM
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() {
  local name=$1 dir=$scratch/$1
  mkdir -p "$dir/corpus" "$dir/tmp"
  local args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$dir/")
  [ -f "tests/fuzz/$name.dict" ] && args+=(-dict="tests/fuzz/$name.dict")
  # Room for a few frames of the seeds' sizes, and for a whole registry file.
  case $name in avi|bmp) args+=(-max_len=16384) ;; esac
  # In the background, so that an interrupted run can stop it by its id.
  TMPDIR="$dir/tmp" "build-fuzz/fuzz/$name" "${args[@]}" "$dir/corpus" "tests/fuzz/corpus/$name" >"$dir/log" 2>&1 &
  echo $! >"$dir/pid"
  local status=0
  wait $! || status=$?
  rm -f "$dir/pid"
  echo "$status" >"$dir/status"
}

# A pool of at most $parallel targets at a time.
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  run "$name" &
done
wait

failed=0
for name in "${targets[@]}"; do
  dir=$scratch/$name
  status=$(cat "$dir/status" 2>/dev/null || echo 1)
  runs=$(awk '/stat::number_of_executed_units:/ {print $2}' "$dir/log" | tail -n 1)
  artifact=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) | head -n 1)
  if [ "$status" = 0 ] && [ -z "$artifact" ] && [ -n "$runs" ]; then
    echo "fuzz $name: $runs runs, no finding"
  else
    failed=1
    echo "fuzz $name: FINDING (exit $status) after ${runs:-?} runs"
    [ -n "$artifact" ] && echo "  reproducer: $artifact"
    echo "  log: $dir/log"
    echo "  again: build-fuzz/fuzz/$name ${artifact:-<input>}"
  fi
done
if [ "$failed" = 1 ]; then
  keep=1
  exit 1
fi
