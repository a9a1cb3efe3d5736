#!/usr/bin/env bash
# gst-launch-1.0 and gst-inspect-1.0 find zorconvert in the build tree; ten frames of videotestsrc's
# YUY2 go through it to BGRx and, from a tee before it, into a file that zorconv then converts
# through the filter module: both outputs must be equal byte for byte.
# Usage: launch_smoke_test.sh PLUGIN_DIR ZORCONV
set -euo pipefail
plugin_dir=$1
zorconv=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/zorconv-gst-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# GStreamer's registry and zorconv's module registry live in the scratch folder, never in $HOME.
export GST_PLUGIN_PATH="$plugin_dir" GST_REGISTRY="$work/gst-registry.bin" ZORCONV_REGISTRY="$work/registry"
unset GST_PLUGIN_PATH_1_0

fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

gst-inspect-1.0 zorconvert >inspect.txt || bad "gst-inspect-1.0 does not find zorconvert"
for want in "Filename .*$plugin_dir/libgstzorconv.so" "SINK template: 'sink'" "SRC template: 'src'" \
    "format: .*YUY2.*RGB15" "format: .*YUY2.*RGB16" "n-threads"; do
    grep -q -- "$want" inspect.txt || bad "gst-inspect-1.0 zorconvert shows no '$want'"
done

# Full-range BT.601: the colour standard of the filter module that zorconv drives.
caps="video/x-raw,format=YUY2,width=320,height=240,framerate=30/1,colorimetry=1:4:0:0"
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=smpte ! "$caps" ! tee name=t \
    t. ! queue ! filesink location=in.yuy2 \
    t. ! queue ! zorconvert ! video/x-raw,format=BGRx ! filesink location=out.bgrx ||
    bad "the pipeline failed"
"$zorconv" convert -q in.yuy2 want.bgrx --from yuy2 --size 320x240 --to rgb32 || bad "zorconv failed"
[ "$(stat -c %s out.bgrx 2>/dev/null)" = $((10 * 320 * 240 * 4)) ] || bad "out.bgrx does not hold 10 frames"
cmp -s out.bgrx want.bgrx || bad "zorconvert's BGRx differs from zorconv's RGB32"

[ $fail -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
