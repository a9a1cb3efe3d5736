#!/usr/bin/env bash
# zorconvert beside videoconvert in the pipeline a camera or a file conversion runs: FRAMES frames of
# 1920x1080 YUY2 read from a file in memory (filesrc ! rawvideoparse) to BGRx into fakesink. Each
# converter runs with one thread and with its automatic count; the pipeline without a converter is
# timed in the same rounds and taken off, and the ratios are ours / videoconvert's at the same
# setting (below 1.0: ours is faster).
# Usage: scripts/gst-bench.sh [ROUNDS]   (default 7; the median of the rounds is reported)
# GST_BENCH_FRAMES sets the frame count (default 30), GST_BENCH_SIZE the size (default 1920x1080).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-7}
frames=${GST_BENCH_FRAMES:-30}
size=${GST_BENCH_SIZE:-1920x1080}
[[ "$rounds" =~ ^[1-9][0-9]*$ && "$frames" =~ ^[1-9][0-9]*$ && "$size" =~ ^([1-9][0-9]*)x([1-9][0-9]*)$ ]] ||
  { echo "usage: scripts/gst-bench.sh [ROUNDS]; GST_BENCH_FRAMES=N GST_BENCH_SIZE=WxH" >&2; exit 2; }
width=${BASH_REMATCH[1]} height=${BASH_REMATCH[2]}

scripts/deps.sh base gst
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZORCONV_BENCH=ON -DZORCONV_TESTS=OFF >/dev/null
cmake --build build-bench -j"${ZORCONV_JOBS:-$(nproc)}" --target gstzorconv >/dev/null

# The frames live in memory, so the file system does not time itself too.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/zorconv-gst-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH="$root/build-bench" GST_REGISTRY="$work/registry.bin"
unset GST_PLUGIN_PATH_1_0

colorimetry=bt709
caps="video/x-raw,format=YUY2,width=$width,height=$height,framerate=30/1,colorimetry=$colorimetry"
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=snow ! "$caps" ! filesink location="$work/in.yuy2"
[ "$(stat -c %s "$work/in.yuy2")" -eq $((frames * width * height * 2)) ] || { echo "no input frames" >&2; exit 1; }

names=(none videoconvert-1 videoconvert-auto zorconvert-1 zorconvert-auto)
# The converter and the caps after it; nothing at all for the pipeline without one.
converter() {
  case $1 in
    none) ;;
    videoconvert-1) echo "videoconvert n-threads=1 ! video/x-raw,format=BGRx !" ;;
    videoconvert-auto) echo "videoconvert n-threads=0 ! video/x-raw,format=BGRx !" ;;
    zorconvert-1) echo "zorconvert n-threads=1 ! video/x-raw,format=BGRx !" ;;
    zorconvert-auto) echo "zorconvert n-threads=0 ! video/x-raw,format=BGRx !" ;;
  esac
}
# Seconds from PLAYING to end of stream, as gst-launch-1.0 reports them.
run() {
  local out
  # shellcheck disable=SC2046
  out=$(gst-launch-1.0 filesrc location="$work/in.yuy2" ! rawvideoparse format=yuy2 width="$width" \
    height="$height" framerate=30/1 colorimetry="$colorimetry" ! $(converter "$1") fakesink sync=false 2>&1) || { echo "$1: $out" >&2; exit 1; }
  sed -n 's/^Execution ended after \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3/p' <<<"$out" |
    awk '{ printf "%.6f\n", $1 * 3600 + $2 * 60 + $3 }'
}

declare -A times
for ((r = 0; r < rounds; r++)); do
  for n in "${names[@]}"; do
    t=$(run "$n")
    [ -n "$t" ] || { echo "$n: no time reported" >&2; exit 1; }
    times[$n]+="$t "
  done
done

median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
declare -A med
declare -A lo hi
for n in "${names[@]}"; do
  med[$n]=$(median "${times[$n]}")
  lo[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | sed '/^$/d' | sort -g | head -1)
  hi[$n]=$(tr ' ' '\n' <<<"${times[$n]}" | sed '/^$/d' | sort -g | tail -1)
done

echo "$frames frames of ${width}x${height} YUY2 to BGRx, median of $rounds rounds, $(nproc) processors"
printf '%-20s %10s %16s %10s %14s\n' pipeline "total ms" "(min ... max)" "net ms" "net ms/frame"
for n in "${names[@]}"; do
  awk -v n="$n" -v t="${med[$n]}" -v b="${med[none]}" -v f="$frames" -v lo="${lo[$n]}" -v hi="${hi[$n]}" \
    'BEGIN { net = (n == "none") ? t : t - b
             printf "%-20s %10.1f %16s %10.1f %14.3f\n", n, t * 1000, sprintf("(%.1f ... %.1f)", lo * 1000, hi * 1000),
                    net * 1000, net * 1000 / f }'
done
for s in 1 auto; do
  awk -v s="$s" -v z="${med[zorconvert-$s]}" -v v="${med[videoconvert-$s]}" -v b="${med[none]}" \
    'BEGIN { d = v - b; r = (d > 0) ? sprintf("%.3f", (z - b) / d) : "n/a"
             printf "ratio zorconvert / videoconvert, %s thread%s, net: %s\n", s, (s == "1") ? "" : "s", r }'
done
