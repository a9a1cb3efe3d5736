#!/usr/bin/env bash
# The 1 GB check of AVI files in OpenDML form, too large for the test run (about 6 GB of files and
# a minute or two): ffmpeg's 300-frame 1080p YUY2 AVI (1.24 GB, a RIFF 'AVI ' list and an 'AVIX'
# list) is read frame for frame as ffmpeg reads it, from the file, through a pipe and straight from
# ffmpeg writing to a pipe; it is converted to RGB32 and RGB24 AVIs past 1 GiB, whose frames ffprobe
# counts and ffmpeg and zorconv read back byte-equal to the core converter's; and the peak memory
# of each conversion is set beside that of a 30-frame one.
# Usage: scripts/big-avi.sh [DIR]   (DIR keeps the files; default: a temporary folder, removed)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/checks.sh

keep=0
if [ $# -gt 0 ]; then
    work=$1
    keep=1
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi
work_in "$work"

probe() { # width,height,pix_fmt,frames read
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=width,height,pix_fmt,nb_read_frames \
        -of csv=p=0 "$1"
}
form() { "$Z" info "$1" | sed -n 's/^container:  //p'; }
# Runs a command and prints its peak resident memory in MiB.
peak() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss // 1024)' "$@"
}
equal() { # equal WHAT A B: two streams (process substitutions) compared byte for byte
    if cmp -s "$2" "$3"; then ok; else bad "$1 differs"; fi
}
frames=300 size=1920x1080
figures=()

echo "== ffmpeg's $frames-frame ${size} YUY2 AVI"
ff -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v $frames -c:v rawvideo -pix_fmt yuyv422 big.avi
ff -f lavfi -i "testsrc2=size=$size:rate=30" -frames:v 30 -c:v rawvideo -pix_fmt yuyv422 small.avi
echo "big.avi: $(stat -c %s big.avi) bytes, $(form big.avi)"
[[ "$(form big.avi)" == "AVI 2.0 (OpenDML), 2 RIFF lists, "* ]] && ok || bad "info big.avi: $(form big.avi)"
[ "$("$Z" info big.avi | sed -n 's/^frames: *//p')" = $frames ] && ok || bad "zorconv counts the frames of big.avi"
[ "$(probe big.avi)" = "1920,1080,yuyv422,$frames" ] && ok || bad "ffprobe big.avi: $(probe big.avi)"
equal "zorconv's read of big.avi against ffmpeg's" \
    <(ffmpeg -nostdin -v error -i big.avi -f rawvideo -pix_fmt yuyv422 -) <("$Z" convert -q big.avi - --to yuy2)
equal "zorconv's read of big.avi through a pipe" \
    <(ffmpeg -nostdin -v error -i big.avi -f rawvideo -pix_fmt yuyv422 -) <(cat big.avi | "$Z" convert -q - - --to yuy2)
# Written to a pipe, ffmpeg cannot go back to fill in the sizes of its lists.
equal "zorconv's read of ffmpeg writing to a pipe" \
    <(ffmpeg -nostdin -v error -i big.avi -f rawvideo -pix_fmt yuyv422 -) \
    <(ffmpeg -nostdin -v error -i big.avi -c:v rawvideo -f avi - | "$Z" convert -q - - --to yuy2)

for vf in "rgb32 bgra" "rgb24 bgr24"; do
    set -- $vf
    to=$1 pf=$2
    echo "== big.avi to $to"
    start=$EPOCHREALTIME
    mib=$(peak "$Z" convert -q big.avi "out-$to.avi" --to "$to")
    secs=$(awk "BEGIN { printf \"%.1f\", $EPOCHREALTIME - $start }")
    small=$(peak "$Z" convert -q small.avi "small-$to.avi" --to "$to")
    bytes=$(stat -c %s "out-$to.avi")
    echo "out-$to.avi: $bytes bytes, $(form "out-$to.avi"), written in $secs s"
    figures+=("$(printf '%-7s %11s bytes  %-40s peak %4s MiB (30 frames: %s MiB)' "$to" "$bytes" "$(form "out-$to.avi")" "$mib" "$small")")
    [ "$bytes" -gt $((1 << 30)) ] && ok || bad "out-$to.avi is not past 1 GiB"
    [[ "$(form "out-$to.avi")" == "AVI 2.0 (OpenDML), "* ]] && ok || bad "info out-$to.avi: $(form "out-$to.avi")"
    [ "$(probe "out-$to.avi")" = "1920,1080,$pf,$frames" ] && ok || bad "ffprobe out-$to.avi: $(probe "out-$to.avi")"
    # Memory stays flat with the length: ten times the frames, the same peak within a few MiB.
    [ "$mib" -le $((small + 8)) ] && ok || bad "peak memory $mib MiB for $frames frames, $small MiB for 30"
    equal "ffmpeg's read of out-$to.avi against the core's conversion" \
        <(ffmpeg -nostdin -v error -i "out-$to.avi" -f rawvideo -pix_fmt "$pf" -) \
        <("$Z" convert -q big.avi - --to "$to" --engine core)
    equal "zorconv's read of out-$to.avi against the core's conversion" \
        <("$Z" convert -q "out-$to.avi" - --to "$to") <("$Z" convert -q big.avi - --to "$to" --engine core)
    [ $keep = 1 ] || rm -f "out-$to.avi" "small-$to.avi"
done

echo
printf '%s\n' "${figures[@]}"
tally "big AVI checks"
