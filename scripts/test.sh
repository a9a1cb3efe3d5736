#!/usr/bin/env bash
# Builds and runs every test: the Linux build, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, a short run of every fuzz
# target, the Windows DLLs under Wine, zorconv against ffmpeg, and the installed forms (install tree,
# Debian package, Windows zip). Installs what it needs when missing. Fails on the first failing stage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${ZORCONV_JOBS:-$(nproc)}  # ZORCONV_JOBS caps the parallel jobs on a shared machine

scripts/deps.sh base media windows package gst

stage() { printf '\n=== %s (%s) ===\n' "$*" "$(date -u +%H:%M:%S)"; }
passed=0
count() { passed=$((passed + 1)); }

stage "Linux build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORCONV_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
stage "Linux tests"
ctest --test-dir build --output-on-failure -j"$jobs"
count

stage "AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZORCONV_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -LE no-asan
count

stage "ThreadSanitizer build (build-tsan/), concurrency tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZORCONV_SANITIZE=thread >/dev/null
# Only the programs that carry the concurrency label are built here; each test is named after its program.
tsan_targets=$(ctest --test-dir build-tsan -N -L concurrency | awk '/Test +#[0-9]+:/ {print $3}')
[ -n "$tsan_targets" ] || { echo "no concurrency tests found" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build build-tsan -j"$jobs" --target $tsan_targets
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L concurrency
count

stage "libFuzzer targets (build-fuzz/), 20 s each"
scripts/fuzz.sh 20
count

if [ -x scripts/windows-test.sh ]; then
  stage "Windows DLLs under Wine (build-win64/, build-win32/)"
  scripts/windows-test.sh
  count
fi

if [ -x scripts/tools-test.sh ]; then
  stage "zorconv against ffmpeg"
  scripts/tools-test.sh
  count
fi

if [ -x scripts/install-test.sh ]; then
  stage "Installed forms: install tree, Debian package, Windows zip under Wine"
  scripts/install-test.sh
  count
fi

echo
echo "test stages: $passed passed, 0 failed"
