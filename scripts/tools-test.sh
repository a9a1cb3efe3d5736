#!/usr/bin/env bash
# zorconv against ffmpeg, ffprobe and Pillow: raw and AVI files written by ffmpeg are read right,
# what zorconv writes is read back with the right pixel format, size and pixels, YUY2 to RGB through
# the filter module equals the core's bytes, the layouts only the core converts (UYVY, NV12, I420,
# YV12) match ffmpeg where no colour math is involved and the colour rule's closed forms where it
# is, in every colour standard, pipes work, and every error ends with its exit code and message and
# leaves no output behind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
. scripts/lib/checks.sh

PY=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
work_in "$work"

same() { # same FILE1 FILE2 WHAT
    if cmp -s "$1" "$2"; then ok; else bad "$3: $1 and $2 differ"; fi
}
probe() { ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt,width,height -of csv=p=0 "$1"; }

# Every conversion here runs through the module in a graph.
head -c 12 /dev/zero >tiny.raw
engine=$("$Z" convert tiny.raw tiny-out.raw --from rgb24 --size 2x2 --to rgb24 2>&1 | sed -n 's/.*(\(graph\|core\) engine).*/\1/p')
echo "zorconv engine: ${engine:-unknown}"
[ "$engine" = graph ] && ok || bad "zorconv converts with '$engine', not through the module in a graph"

W=66 H=50   # even width for YUY2
OW=65 OH=49 # odd width: RGB24 rows need padding inside AVI files
N=4
src() { ff -f lavfi -i "testsrc=size=$1:rate=25" -frames:v $N -pix_fmt "$2" "${@:3}"; }

echo "== rawvideo and AVI input written by ffmpeg"
for vf in "yuy2 yuyv422 ${W}x${H}" "rgb24 bgr24 ${OW}x${OH}" "rgb32 bgra ${OW}x${OH}" "rgb555 rgb555le ${OW}x${OH}"; do
    set -- $vf
    fmt=$1 pf=$2 size=$3
    src "$size" "$pf" -f rawvideo "in-$fmt.raw"
    src "$size" "$pf" -c:v rawvideo "in-$fmt.avi"
    # rgb555 is an input format only: it is checked through a conversion.
    if [ "$fmt" != rgb555 ]; then
        "$Z" convert -q "in-$fmt.raw" "copy-$fmt.raw" --from "$fmt" --size "$size" --to "$fmt"
        same "in-$fmt.raw" "copy-$fmt.raw" "raw $fmt copy"
        "$Z" convert -q "in-$fmt.avi" "avi-$fmt.raw" --to "$fmt"
        same "in-$fmt.raw" "avi-$fmt.raw" "ffmpeg AVI $fmt read"
    else
        "$Z" convert -q "in-$fmt.raw" "raw-$fmt-565.raw" --from "$fmt" --size "$size" --to rgb565
        "$Z" convert -q "in-$fmt.avi" "avi-$fmt-565.raw" --to rgb565
        same "raw-$fmt-565.raw" "avi-$fmt-565.raw" "ffmpeg AVI rgb555 read"
    fi
    info=$("$Z" info "in-$fmt.avi")
    if grep -q "layout:     $fmt" <<<"$info" && grep -q "size:       $size" <<<"$info" &&
        grep -q "frames:     $N" <<<"$info" && grep -q "frame rate: 25.000" <<<"$info"; then ok; else bad "info in-$fmt.avi: $info"; fi
done

echo "== YUY2 to RGB: the module's bytes equal the core's"
for to in rgb24 rgb32 argb32 rgb565; do
    "$Z" convert -q in-yuy2.raw "g-$to.raw" --from yuy2 --size ${W}x${H} --to "$to"
    "$Z" convert -q in-yuy2.raw "c-$to.raw" --from yuy2 --size ${W}x${H} --to "$to" --engine core
    same "g-$to.raw" "c-$to.raw" "yuy2 -> $to graph vs core"
    orders="td bu"
    [ "$to" = rgb565 ] && orders=bu # BI_BITFIELDS frames in an AVI are bottom-up only
    for o in $orders; do
        "$Z" convert -q in-yuy2.raw "g-$to-$o.avi" --from yuy2 --size ${W}x${H} --to "$to" --out-order $o
        if [ "$to" = rgb565 ]; then # not an input format: ffmpeg reads that one back
            ff -i "g-$to-$o.avi" -f rawvideo -pix_fmt rgb565le "g-$to-$o.raw"
        else
            "$Z" convert -q "g-$to-$o.avi" "g-$to-$o.raw" --to "$to" --out-order td
        fi
        same "g-$to.raw" "g-$to-$o.raw" "yuy2 -> $to AVI $o round trip"
    done
done

echo "== row order overrides agree with ffmpeg's vflip"
for vf in "rgb24 bgr24 ${OW}x${OH}" "yuy2 yuyv422 ${W}x${H}"; do
    set -- $vf
    fmt=$1 pf=$2 size=$3
    ff -f rawvideo -pix_fmt "$pf" -s "$size" -i "in-$fmt.raw" -vf vflip -f rawvideo "vflip-$fmt.raw"
    "$Z" convert -q "in-$fmt.raw" "in-bu-$fmt.raw" --from "$fmt" --size "$size" --to "$fmt" --in-order bu
    same "vflip-$fmt.raw" "in-bu-$fmt.raw" "$fmt --in-order bu"
    "$Z" convert -q "in-$fmt.raw" "out-bu-$fmt.raw" --from "$fmt" --size "$size" --to "$fmt" --out-order bu
    same "vflip-$fmt.raw" "out-bu-$fmt.raw" "$fmt --out-order bu"
    "$Z" convert -q "in-$fmt.raw" "both-bu-$fmt.raw" --from "$fmt" --size "$size" --to "$fmt" --in-order bu --out-order bu
    same "in-$fmt.raw" "both-bu-$fmt.raw" "$fmt bottom-up on both sides"
done
# A bottom-up AVI (our default) and ffmpeg's top-down AVI of the same frames give the same pixels.
"$Z" convert -q in-rgb24.avi bu.avi --to rgb24
"$Z" convert -q bu.avi bu.raw --to rgb24
same in-rgb24.raw bu.raw "bottom-up AVI read back"
"$Z" info bu.avi | grep -q "row order:  bottom-up" && ok || bad "info of a bottom-up AVI"

echo "== our AVI files read by ffprobe and ffmpeg"
# ffmpeg writes RGB top-down; ours are bottom-up by default and top-down on request.
for vf in "rgb24 bgr24" "rgb32 bgra" "argb32 bgra" "rgb565 rgb565le"; do
    set -- $vf
    to=$1 pf=$2
    "$Z" convert -q in-rgb24.avi "out-$to.raw" --to "$to"
    orders="td bu"
    [ "$to" = rgb565 ] && orders=bu
    for o in $orders; do
        "$Z" convert -q in-rgb24.avi "out-$to-$o.avi" --to "$to" --out-order $o
        got=$(probe "out-$to-$o.avi")
        [ "$got" = "${OW},${OH},$pf" ] && ok || bad "ffprobe out-$to-$o.avi: $got, want ${OW},${OH},$pf"
        n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "out-$to-$o.avi")
        [ "$n" = "$N" ] && ok || bad "ffmpeg reads $n frames of out-$to-$o.avi, want $N"
        ff -i "out-$to-$o.avi" -f rawvideo -pix_fmt "$pf" "ff-$to-$o.raw"
        same "out-$to.raw" "ff-$to-$o.raw" "ffmpeg decode of out-$to-$o.avi"
    done
done
"$Z" convert -q in-yuy2.avi out-yuy2.avi --to yuy2
[ "$(probe out-yuy2.avi)" = "${W},${H},yuyv422" ] && ok || bad "ffprobe out-yuy2.avi: $(probe out-yuy2.avi)"
ff -i out-yuy2.avi -f rawvideo -pix_fmt yuyv422 ff-yuy2.raw
same in-yuy2.raw ff-yuy2.raw "ffmpeg decode of out-yuy2.avi"

echo "== empty frame chunks: the frames and the count agree with ffmpeg's"
# A writer marks a dropped frame with an empty chunk: it repeats the frame before it, and before the
# first frame it repeats nothing. Chunks here: empty, empty, frame, frame, empty, frame.
"$PY" - empty-chunks.avi <<'EOF' && ok || bad "writing empty-chunks.avi"
import struct, sys
def chunk(tag, data): return tag + struct.pack('<I', len(data)) + data + b'\0' * (len(data) & 1)
def lst(kind, body): return chunk(b'LIST', kind + body)
frames = [b'', b'', bytes(range(24)), bytes(range(50, 74)), b'', bytes(range(100, 124))]
strh = b'vids' + b'\0' * 16 + struct.pack('<IIII', 1, 25, 0, len(frames)) + b'\0' * 20
bih = struct.pack('<IiiHHI', 40, 4, 2, 1, 24, 0) + b'\0' * 20
hdrl = lst(b'hdrl', chunk(b'avih', struct.pack('<I', 40000) + b'\0' * 52) +
           lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', bih)))
movi = lst(b'movi', b''.join(chunk(b'00dc', f) for f in frames))
open(sys.argv[1], 'wb').write(chunk(b'RIFF', b'AVI ' + hdrl + movi))
EOF
"$Z" info empty-chunks.avi | grep -qx "frames:     4 (2 empty frame chunks before the first frame skipped)" && ok ||
    bad "info empty-chunks.avi: $("$Z" info empty-chunks.avi | grep frames)"
"$Z" convert empty-chunks.avi z-empty.raw --to rgb24 --out-order td 2>z-empty.txt
grep -q "^zorconv: 4 frames (2 empty frame chunks before the first frame skipped)" z-empty.txt && ok ||
    bad "convert empty-chunks.avi says: $(cat z-empty.txt)"
# ffmpeg drops empty chunks and fills the gap they leave by time stamps: as many frames as ours,
# though it repeats the frame after the gap where we repeat the one before it.
ff -i empty-chunks.avi -f rawvideo -pix_fmt bgr24 ff-empty.raw
[ "$(stat -c %s ff-empty.raw)" = "$(stat -c %s z-empty.raw)" ] && ok ||
    bad "ffmpeg gives $(stat -c %s ff-empty.raw) bytes of empty-chunks.avi, zorconv $(stat -c %s z-empty.raw)"
ff -i empty-chunks.avi -fps_mode passthrough -f rawvideo -pix_fmt bgr24 ff-empty-frames.raw
{ head -c 48 z-empty.raw; tail -c 24 z-empty.raw; } >z-empty-frames.raw
same ff-empty-frames.raw z-empty-frames.raw "the frames of empty-chunks.avi, repeats left out"

echo "== our OpenDML files, past a lowered switch point, read by ffprobe and ffmpeg"
# --avi-riff-limit lowers the 1 GiB switch point, so that a few small frames span several RIFF
# lists ('AVIX' lists with their standard indexes, a super index in the header).
for vf in "rgb24 bgr24 4" "rgb32 bgra 4" "yuy2 yuyv422 2"; do
    set -- $vf
    to=$1 pf=$2 lists=$3
    ref=g-$to.raw
    [ "$to" = yuy2 ] && ref=in-yuy2.raw
    for how in file pipe; do # a pipe: the frame count is unknown until the end
        out=odml-$to-$how.avi
        if [ $how = file ]; then
            "$Z" convert -q in-yuy2.raw "$out" --from yuy2 --size ${W}x${H} --to "$to" --avi-riff-limit 20000
        else
            cat in-yuy2.raw | "$Z" convert -q - "$out" --from yuy2 --size ${W}x${H} --to "$to" --avi-riff-limit 20000
        fi
        form=$("$Z" info "$out" | sed -n 's/^container:  //p')
        [ "$form" = "AVI 2.0 (OpenDML), $lists RIFF lists, 1 stream, indexed" ] && ok || bad "info $out: $form"
        got=$(probe "$out")
        [ "$got" = "${W},${H},$pf" ] && ok || bad "ffprobe $out: $got, want ${W},${H},$pf"
        n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,nb_frames -of csv=p=0 "$out")
        [ "$n" = "$N,$N" ] && ok || bad "ffprobe counts $n frames (header, read) in $out, want $N,$N"
        ffmpeg -nostdin -v warning -y -i "$out" -f rawvideo -pix_fmt "$pf" "ff-$out.raw" 2>ff-err.txt
        [ ! -s ff-err.txt ] && ok || bad "ffmpeg warns on $out: $(head -3 ff-err.txt)"
        same "$ref" "ff-$out.raw" "ffmpeg decode of $out"
        "$Z" convert -q "$out" "z-$out.raw" --to "$to" --out-order td
        same "$ref" "z-$out.raw" "zorconv read of $out"
        cat "$out" | "$Z" convert -q - "zp-$out.raw" --to "$to" --out-order td
        same "$ref" "zp-$out.raw" "zorconv read of $out through a pipe"
    done
done

echo "== UYVY, NV12, I420 and YV12: raw and AVI files of ffmpeg's and ours"
# 4:2:0 at an odd size (ceil(w/2) x ceil(h/2) chroma); UYVY needs an even width.
for vf in "uyvy uyvy422 ${W}x${H}" "nv12 nv12 ${OW}x${OH}" "i420 yuv420p ${OW}x${OH}"; do
    set -- $vf
    fmt=$1 pf=$2 size=$3
    src "$size" "$pf" -f rawvideo "in-$fmt.raw"
    src "$size" "$pf" -c:v rawvideo "in-$fmt.avi"
    "$Z" convert "in-$fmt.raw" "copy-$fmt.raw" --from "$fmt" --size "$size" --to "$fmt" 2>summary.txt
    same "in-$fmt.raw" "copy-$fmt.raw" "raw $fmt copy"
    grep -q "via ${fmt^}To${fmt^} on the core: the filter does not take $fmt (graph engine)" summary.txt && ok ||
        bad "the summary of a $fmt conversion: $(cat summary.txt)"
    "$Z" convert -q "in-$fmt.avi" "avi-$fmt.raw" --to "$fmt"
    same "in-$fmt.raw" "avi-$fmt.raw" "ffmpeg AVI $fmt read"
    cat "in-$fmt.avi" | "$Z" convert -q - "pipe-$fmt.raw" --to "$fmt"
    same "in-$fmt.raw" "pipe-$fmt.raw" "ffmpeg AVI $fmt read through a pipe"
    info=$("$Z" info "in-$fmt.avi")
    if grep -q "layout:     $fmt" <<<"$info" && grep -q "size:       $size" <<<"$info" &&
        grep -q "frames:     $N" <<<"$info" && grep -q "row order:  top-down" <<<"$info"; then ok; else bad "info in-$fmt.avi: $info"; fi
    "$Z" convert -q "in-$fmt.raw" "out-$fmt.avi" --from "$fmt" --size "$size" --to "$fmt"
    got=$(probe "out-$fmt.avi")
    [ "$got" = "${size/x/,},$pf" ] && ok || bad "ffprobe out-$fmt.avi: $got, want ${size/x/,},$pf"
    n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "out-$fmt.avi")
    [ "$n" = "$N" ] && ok || bad "ffmpeg reads $n frames of out-$fmt.avi, want $N"
    ff -i "out-$fmt.avi" -f rawvideo -pix_fmt "$pf" "ff-$fmt.raw"
    same "in-$fmt.raw" "ff-$fmt.raw" "ffmpeg decode of out-$fmt.avi"
    # Past a lowered switch point: OpenDML lists of frames whose chunks may have an odd size.
    "$Z" convert -q "in-$fmt.raw" "odml-$fmt.avi" --from "$fmt" --size "$size" --to "$fmt" --avi-riff-limit 12000
    "$Z" info "odml-$fmt.avi" | grep -q "container:  AVI 2.0 (OpenDML)" && ok || bad "odml-$fmt.avi is not OpenDML"
    ff -i "odml-$fmt.avi" -f rawvideo -pix_fmt "$pf" "ff-odml-$fmt.raw"
    same "in-$fmt.raw" "ff-odml-$fmt.raw" "ffmpeg decode of odml-$fmt.avi"
done
# YV12 has no rawvideo name; in an AVI ffmpeg reads its FOURCC as yuv420p with the chroma swapped back.
"$Z" convert -q in-i420.raw out-yv12.avi --from i420 --size ${OW}x${OH} --to yv12
[ "$(probe out-yv12.avi)" = "${OW},${OH},yuv420p" ] && ok || bad "ffprobe out-yv12.avi: $(probe out-yv12.avi)"
ff -i out-yv12.avi -f rawvideo -pix_fmt yuv420p ff-yv12.raw
same in-i420.raw ff-yv12.raw "ffmpeg decode of out-yv12.avi"
"$Z" convert -q out-yv12.avi yv12-i420.raw --to i420
same in-i420.raw yv12-i420.raw "yv12 AVI back to i420"
"$Z" convert -q in-i420.raw in-yv12.raw --from i420 --size ${OW}x${OH} --to yv12
"$PY" - in-i420.raw in-yv12.raw ${OW} ${OH} <<'EOF' && ok || bad "a raw yv12 file is i420 with U and V swapped"
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
w, h = int(sys.argv[3]), int(sys.argv[4])
y, c = w * h, ((w + 1) // 2) * ((h + 1) // 2)
f = y + 2 * c
assert len(a) == len(b) and len(a) % f == 0
for o in range(0, len(a), f):
    assert b[o:o + y] == a[o:o + y] and b[o + y:o + y + c] == a[o + y + c:o + f] and b[o + y + c:o + f] == a[o + y:o + y + c]
EOF

echo "== between YUV layouts: ffmpeg's repacking, and the rule's chroma resampling"
for vf in "nv12 nv12 i420 yuv420p ${OW}x${OH}" "i420 yuv420p nv12 nv12 ${OW}x${OH}" \
    "uyvy uyvy422 yuy2 yuyv422 ${W}x${H}" "yuy2 yuyv422 uyvy uyvy422 ${W}x${H}"; do
    set -- $vf
    "$Z" convert -q "in-$1.raw" "$1-$3.raw" --from "$1" --size "$5" --to "$3"
    ff -f rawvideo -pix_fmt "$2" -s "$5" -i "in-$1.raw" -f rawvideo -pix_fmt "$4" "ff-$1-$3.raw"
    same "ff-$1-$3.raw" "$1-$3.raw" "$1 -> $3 against ffmpeg"
done
for vf in "nv12 nv12" "i420 yuv420p"; do
    set -- $vf
    ff -f rawvideo -pix_fmt $2 -s ${OW}x${OH} -i "in-$1.raw" -vf vflip -f rawvideo -pix_fmt $2 "vflip-$1.raw"
    "$Z" convert -q "in-$1.raw" "in-bu-$1.raw" --from $1 --size ${OW}x${OH} --to $1 --in-order bu
    same "vflip-$1.raw" "in-bu-$1.raw" "$1 --in-order bu"
done
# ffmpeg filters chroma when it changes the subsampling, so these follow the rule instead: 4:2:2 to
# 4:2:0 takes the truncated mean of two rows' chroma (an odd last row's alone), 4:2:0 to 4:2:2 gives
# each chroma row to its two rows.
src ${W}x${OH} uyvy422 -f rawvideo in-uyvy-odd.raw
"$Z" convert -q in-uyvy-odd.raw uyvy-i420.raw --from uyvy --size ${W}x${OH} --to i420
src ${W}x${OH} nv12 -f rawvideo in-nv12-even.raw
"$Z" convert -q in-nv12-even.raw nv12-uyvy.raw --from nv12 --size ${W}x${OH} --to uyvy
"$PY" - ${W} ${OH} <<'EOF' && ok || bad "4:2:2 <-> 4:2:0 chroma against the rule"
import sys
w, h = int(sys.argv[1]), int(sys.argv[2])
cw, ch = w // 2, (h + 1) // 2
def frames(name, size):
    d = open(name, "rb").read()
    assert d and len(d) % size == 0, (name, len(d))
    return [d[o:o + size] for o in range(0, len(d), size)]
for u, i in zip(frames("in-uyvy-odd.raw", 2 * w * h), frames("uyvy-i420.raw", w * h + 2 * cw * ch)):
    for y in range(h):
        for x in range(w):
            assert i[y * w + x] == u[y * 2 * w + 2 * x + 1]
    for by in range(ch):
        r0, r1 = 2 * by, min(2 * by + 1, h - 1)
        for bx in range(cw):
            for c, at in ((0, 0), (1, 2)):
                want = (u[r0 * 2 * w + 4 * bx + at] + u[r1 * 2 * w + 4 * bx + at]) // 2
                assert i[w * h + c * cw * ch + by * cw + bx] == want, (by, bx, c)
for n, u in zip(frames("in-nv12-even.raw", w * h + 2 * cw * ch), frames("nv12-uyvy.raw", 2 * w * h)):
    for y in range(h):
        for x in range(w):
            assert u[y * 2 * w + 2 * x + 1] == n[y * w + x]
        for bx in range(cw):
            assert u[y * 2 * w + 4 * bx] == n[w * h + (y // 2) * 2 * cw + 2 * bx]
            assert u[y * 2 * w + 4 * bx + 2] == n[w * h + (y // 2) * 2 * cw + 2 * bx + 1]
EOF

echo "== colour standards against the closed forms of the colour rule"
# ffmpeg's own YUV <-> RGB math differs, so each standard is checked against the rule itself:
# NV12 to RGB24, RGB24 to I420 (4:2:0 block means, odd edges) and RGB32 to UYVY (pair means).
src ${OW}x${OH} bgr24 -f rawvideo in-bgr24.raw
src ${W}x${H} bgra -f rawvideo in-bgra.raw
for std in "bt601 full" "bt601 limited" "bt709 full" "bt709 limited"; do
    set -- $std
    tag=$1-$2
    "$Z" convert in-nv12.raw "nv12-rgb24-$tag.raw" --from nv12 --size ${OW}x${OH} --to rgb24 --matrix $1 --range $2 2>summary.txt
    grep -q "via Nv12ToRgb24 in $1 $2 on the core" summary.txt && ok || bad "summary of nv12 -> rgb24 in $std: $(cat summary.txt)"
    "$Z" convert -q in-bgr24.raw "rgb24-i420-$tag.raw" --from rgb24 --size ${OW}x${OH} --to i420 --matrix $1 --range $2
    "$Z" convert -q in-bgra.raw "rgb32-uyvy-$tag.raw" --from rgb32 --size ${W}x${H} --to uyvy --matrix $1 --range $2
done
# The filter's YUY2 (full-range BT.601) follows the same rule.
"$Z" convert -q in-bgra.raw rgb32-yuy2.raw --from rgb32 --size ${W}x${H} --to yuy2
"$Z" convert in-bgra.raw rgb32-yuy2-709.raw --from rgb32 --size ${W}x${H} --to yuy2 --matrix bt709 --range limited 2>summary.txt
grep -q "on the core: the filter does not take bt709 limited (graph engine)" summary.txt && ok ||
    bad "summary of rgb32 -> yuy2 in bt709 limited: $(cat summary.txt)"
"$PY" - ${OW} ${OH} ${W} ${H} <<'EOF' && ok || bad "colour conversions against the closed forms"
import math, sys
ow, oh, w, h = (int(a) for a in sys.argv[1:5])
def rnd(x):  # to nearest, halves away from zero
    return int(math.copysign(math.floor(abs(x) + 0.5), x))
def coefficients(matrix, rng):
    if (matrix, rng) == ("bt601", "full"):  # the filter's own constants
        return dict(yo=0, ys=65536, rv=91881, bu=116130, gu=22554, gv=46802, yr=19595, yg=38470, yb=7471,
                    ur=-11059, ug=-21709, ub=32768, vr=32768, vg=-27439, vb=-5329)
    kr, kb = (0.299, 0.114) if matrix == "bt601" else (0.2126, 0.0722)
    kg = 1 - kr - kb
    lim = rng == "limited"
    s, t, tc = (255 / 224, 219 / 255, 224 / 255) if lim else (1, 1, 1)
    k = dict(yo=16 if lim else 0, ys=76309 if lim else 65536)
    k.update(rv=rnd(65536 * 2 * (1 - kr) * s), bu=rnd(65536 * 2 * (1 - kb) * s),
             gu=rnd(65536 * 2 * kb * (1 - kb) / kg * s), gv=rnd(65536 * 2 * kr * (1 - kr) / kg * s))
    k.update(yr=rnd(65536 * kr * t), yb=rnd(65536 * kb * t))
    k["yg"] = rnd(65536 * t) - k["yr"] - k["yb"]
    k["ub"] = k["vr"] = rnd(32768 * tc)
    k["ur"] = -rnd(32768 * tc * kr / (1 - kb))
    k["ug"] = -k["ub"] - k["ur"]
    k["vb"] = -rnd(32768 * tc * kb / (1 - kr))
    k["vg"] = -k["vr"] - k["vb"]
    return k
k = coefficients("bt709", "limited")
assert [k[n] for n in ("rv", "bu", "gu", "gv", "yr", "yg", "yb", "ur", "ug", "ub", "vb", "vg")] == \
    [117489, 138438, 13975, 34925, 11966, 40254, 4064, -6596, -22188, 28784, -2639, -26145], k
def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v
def to_rgb(k, Y, Cb, Cr):  # >> on Python integers is the arithmetic shift
    y, u, v = Y - k["yo"], Cb - 128, Cr - 128
    return (clamp((k["ys"] * y + k["rv"] * v + 32768) >> 16),
            clamp((k["ys"] * y - k["gu"] * u - k["gv"] * v + 32768) >> 16),
            clamp((k["ys"] * y + k["bu"] * u + 32768) >> 16))
def to_yuv(k, r, g, b):
    return ((k["yr"] * r + k["yg"] * g + k["yb"] * b + (k["yo"] << 16) + 32768) >> 16,
            (k["ur"] * r + k["ug"] * g + k["ub"] * b + (128 << 16) + 32767) >> 16,
            (k["vr"] * r + k["vg"] * g + k["vb"] * b + (128 << 16) + 32767) >> 16)
def frames(name, size):
    d = open(name, "rb").read()
    assert d and len(d) % size == 0, (name, len(d))
    return [d[o:o + size] for o in range(0, len(d), size)]
ocw, och = (ow + 1) // 2, (oh + 1) // 2
nv12 = frames("in-nv12.raw", ow * oh + 2 * ocw * och)
bgr = frames("in-bgr24.raw", ow * oh * 3)
bgra = frames("in-bgra.raw", w * h * 4)
def check_packed(k, name, layout):
    # a pair's chroma: the truncated mean of the two pixels' own chroma
    for src, out in zip(bgra, frames(name, 2 * w * h)):
        for y in range(h):
            for x in range(0, w, 2):
                a, b = (to_yuv(k, src[p + 2], src[p + 1], src[p]) for p in ((y * w + x) * 4, (y * w + x + 1) * 4))
                o = y * 2 * w + 2 * x
                want = ((a[1] + b[1]) // 2, a[0], (a[2] + b[2]) // 2, b[0])
                got = tuple(out[o:o + 4]) if layout == "uyvy" else (out[o + 1], out[o], out[o + 3], out[o + 2])
                assert got == want, (name, y, x, got, want)
for std in ("bt601 full", "bt601 limited", "bt709 full", "bt709 limited"):
    k = coefficients(*std.split())
    tag = std.replace(" ", "-")
    for n, out in zip(nv12, frames("nv12-rgb24-%s.raw" % tag, ow * oh * 3)):
        for y in range(oh):
            for x in range(ow):
                c = ow * oh + (y // 2) * 2 * ocw + 2 * (x // 2)
                r, g, b = to_rgb(k, n[y * ow + x], n[c], n[c + 1])
                o = (y * ow + x) * 3
                assert tuple(out[o:o + 3]) == (b, g, r), (std, y, x)
    for src, out in zip(bgr, frames("rgb24-i420-%s.raw" % tag, ow * oh + 2 * ocw * och)):
        yuv = [[to_yuv(k, src[(y * ow + x) * 3 + 2], src[(y * ow + x) * 3 + 1], src[(y * ow + x) * 3])
                for x in range(ow)] for y in range(oh)]
        for y in range(oh):
            for x in range(ow):
                assert out[y * ow + x] == yuv[y][x][0], (std, y, x)
        for by in range(och):
            for bx in range(ocw):
                block = [yuv[y][x] for y in range(2 * by, min(2 * by + 2, oh)) for x in range(2 * bx, min(2 * bx + 2, ow))]
                for c in (1, 2):
                    want = sum(p[c] for p in block) // len(block)
                    assert out[ow * oh + (c - 1) * ocw * och + by * ocw + bx] == want, (std, by, bx, c)
    check_packed(k, "rgb32-uyvy-%s.raw" % tag, "uyvy")
check_packed(coefficients("bt601", "full"), "rgb32-yuy2.raw", "yuy2")
check_packed(coefficients("bt709", "limited"), "rgb32-yuy2-709.raw", "yuy2")
EOF

echo "== BMP files read by Pillow and ffmpeg"
for vf in "rgb24 bgr24" "rgb32 bgra" "rgb565 rgb565le"; do
    set -- $vf
    to=$1 pf=$2
    "$Z" convert -q in-rgb24.raw "b-%02d.bmp" --from rgb24 --size ${OW}x${OH} --to "$to"
    "$Z" convert -q in-rgb24.raw "b.raw" --from rgb24 --size ${OW}x${OH} --to "$to"
    [ -f b-01.bmp ] && [ -f b-0$N.bmp ] && [ ! -f b-00.bmp ] && ok || bad "BMP sequence names for $to"
    ff -i b-%02d.bmp -f rawvideo -pix_fmt "$pf" ff-b.raw
    same b.raw ff-b.raw "ffmpeg read of $to BMP sequence"
    "$PY" - "$pf" ${OW} ${OH} <<'EOF' && ok || bad "Pillow read of $to BMP"
import sys
from PIL import Image
pf, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
raw = open("b.raw", "rb").read()[: w * h * {"bgr24": 3, "bgra": 4, "rgb565le": 2}[pf]]
im = Image.open("b-01.bmp").convert("RGB")
assert im.size == (w, h), im.size
px = im.load()
for y in range(h):
    for x in range(w):
        if pf == "bgr24":
            b, g, r = raw[(y * w + x) * 3 : (y * w + x) * 3 + 3]
        elif pf == "bgra":
            b, g, r, _ = raw[(y * w + x) * 4 : (y * w + x) * 4 + 4]
        else:
            v = raw[(y * w + x) * 2] | raw[(y * w + x) * 2 + 1] << 8
            # Readers widen 5 and 6 bits in slightly different ways: allow a step of rounding.
            want = ((v >> 11) * 255 / 31, ((v >> 5) & 63) * 255 / 63, (v & 31) * 255 / 31)
            got = px[x, y]
            assert all(abs(got[i] - want[i]) <= 2 for i in range(3)), (x, y, got, want)
            continue
        assert px[x, y] == (r, g, b), (x, y, px[x, y], (r, g, b))
EOF
    rm -f b-*.bmp
done
# A single BMP and a BMP sequence as input.
"$Z" convert -q in-rgb24.raw one.bmp --from rgb24 --size ${OW}x${OH} --to rgb24 --frames 1
ff -f rawvideo -pix_fmt bgr24 -s ${OW}x${OH} -i in-rgb24.raw -frames:v 1 ffone.bmp
"$Z" convert -q ffone.bmp ffone.raw --to rgb24
head -c $((OW * OH * 3)) in-rgb24.raw >first.raw
same first.raw ffone.raw "ffmpeg-written BMP read"

echo "== pipes with ffmpeg"
src ${W}x${H} yuyv422 -f rawvideo - | "$Z" convert -q - - --from yuy2 --size ${W}x${H} --to rgb24 |
    ff -f rawvideo -pix_fmt bgr24 -s ${W}x${H} -i - -c:v rawvideo -pix_fmt bgr24 piped.avi
ff -i piped.avi -f rawvideo -pix_fmt bgr24 piped.raw
same g-rgb24.raw piped.raw "ffmpeg | zorconv | ffmpeg"
cat in-yuy2.raw | "$Z" convert -q - piped-out.avi --from yuy2 --size ${W}x${H} --to rgb32
[ "$(probe piped-out.avi)" = "${W},${H},bgra" ] && ok || bad "AVI written from a pipe: $(probe piped-out.avi)"
"$Z" convert -q in-rgb24.avi - --to rgb24 --frames 2 | cmp -s - <(head -c $((OW * OH * 3 * 2)) in-rgb24.raw) && ok || bad "AVI to stdout"
# A FIFO named as the output is written in place, as standard output is: its reader gets the same
# bytes and the FIFO stays a FIFO; an AVI goes in its pipe form. Should zorconv fail before opening
# it, the FIFO is opened here so that its reader ends.
mkfifo fifo-out.raw fifo-out.avi
for out in fifo-out.raw fifo-out.avi; do
    cat "$out" >"got-$out" &
    rpid=$!
    "$Z" convert -q in-yuy2.raw "$out" --from yuy2 --size ${W}x${H} --to rgb32 || { bad "convert into the FIFO $out"; : >"$out"; }
    wait $rpid
done
"$Z" convert -q in-yuy2.raw - --from yuy2 --size ${W}x${H} --to rgb32 | cmp -s - got-fifo-out.raw && ok || bad "a FIFO's reader gets what standard output gets"
"$Z" convert -q got-fifo-out.avi fifo-back.raw --to rgb32 && same got-fifo-out.raw fifo-back.raw "AVI written into a FIFO"
[ -p fifo-out.raw ] && [ -p fifo-out.avi ] && ok || bad "the FIFOs were replaced: $(ls -l fifo-out.*)"
# An AVI on standard input is recognised; ffmpeg writing to a pipe leaves the sizes open.
src ${OW}x${OH} bgr24 -c:v rawvideo -f avi - | "$Z" convert -q - fromstdin.raw --to rgb24
same in-rgb24.raw fromstdin.raw "ffmpeg AVI through a pipe"
"$Z" info - <in-rgb24.avi | grep -q "container:  AVI" && ok || bad "info of an AVI on standard input"

echo "== demo pictures"
"$Z" demo demo >demo.txt
grep -q "^engine: graph: .*ZorConvFilter.ax in a graph built through the filter mapper" demo.txt && ok ||
    bad "demo runs through the module and the mapper: $(head -2 demo.txt)"
grep -q "DIFFERS\|WRONG" demo.txt && bad "demo reports wrong frames" || ok
"$PY" - <<'EOF' && ok || bad "Pillow reads the demo's PNG files"
from PIL import Image
import glob
names = glob.glob("demo/*.png")
assert len(names) >= 26, names
for n in names:
    Image.open(n).load()
assert Image.open("demo/pattern.png").size == (320, 240)
sheet = Image.open("demo/contact-sheet.png")
# five by five half-size pictures with labels around them
assert 5 * 164 < sheet.size[0] < 5 * 164 + 120 and 5 * 124 < sheet.size[1] < 5 * 124 + 40, sheet.size
EOF

echo "== bench and --threads"
"$Z" bench --size 64x48 --frames 3 --json >bench.json
"$Z" bench --size 64x48 --frames 3 --json --engine core --from yuy2 --to rgb32 >bench-core.json
"$Z" formats >formats.txt
"$PY" - <<'EOF' && ok || bad "bench --json: $(head -c 300 bench.json)"
import json
rows = json.load(open("bench.json"))
keys = {"from", "to", "order", "converter", "threads", "engine", "fps", "standard"}
assert all(set(r) == keys for r in rows), rows[0]
assert all(r["engine"] == "graph" and r["fps"] > 0 and r["order"] in ("same", "opposite") for r in rows)
# every conversion of the module's table, both row orders but for YUY2 to YUY2
table = [l.split() for l in open("formats.txt").read().splitlines()[1:]]
want = {(t[0], t[1], "same", t[2]) for t in table} | {(t[0], t[1], "opposite", t[3]) for t in table if t[0] != "yuy2" or t[1] != "yuy2"}
assert {(r["from"], r["to"], r["order"], r["converter"]) for r in rows} == want, want
core = json.load(open("bench-core.json"))
assert [(r["order"], r["converter"], r["engine"], r["threads"]) for r in core] == \
    [("same", "Yuy2ToRgb32", "core", 1), ("opposite", "Yuy2ToRgb32Flip", "core", 1)], core
EOF
# Conversions the filter does not take, run as convert runs them in both engines: every layout
# named by --from or --to, both row orders where RGB takes part, the standard on the rows that
# compute colours and left out with no YUV side to apply it to.
benchcases=(
    "i420-any   --from i420"
    "nv12-rgb32 --from nv12 --to rgb32 --matrix bt709 --range limited"
    "yuy2-rgb32 --from yuy2 --to rgb32 --matrix bt709"
    "rgb24-any  --from rgb24 --range limited"
)
for eng in graph core; do
    for c in "${benchcases[@]}"; do
        set -- $c
        name=$1
        shift
        "$Z" bench --size 66x34 --frames 3 --json --engine $eng "$@" >"bench-$name-$eng.json"
    done
done
"$Z" bench --size 66x34 --frames 3 --from nv12 --to rgb32 >bench-nv12.txt
"$PY" - <<'EOF' && ok || bad "bench of the core's conversions: $(head -c 400 bench-i420-any-graph.json)"
import json
yuv = ["yuy2", "uyvy", "nv12", "i420", "yv12"]
rgb = ["rgb24", "rgb32", "argb32", "rgb565"]
def rows(src, dst, std):
    name = src.capitalize() + "To" + dst.capitalize()
    colour = std if (src in yuv) != (dst in yuv) else None
    orders = ["same"] if src in yuv and dst in yuv else ["same", "opposite"]
    return {(src, dst, o, name + ("Flip" if o == "opposite" else ""), colour) for o in orders}
want = {
    "i420-any": set().union(*(rows("i420", d, "bt601 full") for d in yuv + rgb)),
    "nv12-rgb32": rows("nv12", "rgb32", "bt709 limited"),
    "yuy2-rgb32": rows("yuy2", "rgb32", "bt709 full"),
    "rgb24-any": set().union(*(rows("rgb24", d, "bt601 limited") for d in yuv)),
}
for eng in ("graph", "core"):
    for name, expect in want.items():
        got = json.load(open(f"bench-{name}-{eng}.json"))
        assert all(r["engine"] == eng and r["fps"] > 0 and r["threads"] == 1 for r in got), (name, eng, got)
        have = {(r["from"], r["to"], r["order"], r["converter"], r["standard"]) for r in got}
        assert have == expect, (name, eng, sorted(have ^ expect))
EOF
grep -q "^nv12 .*Nv12ToRgb32Flip\* .*bt601 full" bench-nv12.txt && grep -q "^\*: the filter does not take it" bench-nv12.txt &&
    ok || bad "bench marks the core's rows in the graph: $(cat bench-nv12.txt)"
# A filter with a thread setting converts to the same bytes on any count; one without says so.
if "$Z" bench --size 64x48 --frames 2 --threads 2 --from yuy2 --to rgb32 >/dev/null 2>threads.txt; then
    "$Z" convert -q in-yuy2.raw threads-1.raw --from yuy2 --size ${W}x${H} --to rgb32 --threads 1
    "$Z" convert -q in-yuy2.raw threads-4.raw --from yuy2 --size ${W}x${H} --to rgb32 --threads 4
    same threads-1.raw threads-4.raw "--threads 4 against --threads 1"
else
    grep -q -- "--threads 2: this filter module has no thread setting" threads.txt && ok ||
        bad "--threads with a filter without the setting: $(cat threads.txt)"
fi

# Conversions on the core take --threads too, through the graph and on the core engine: frames
# large enough to be split (about 1 MiB read and written a band) give the bytes of one thread, at
# an odd size, in both row orders, with a 4:2:0 side on either end.
"$PY" -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(random.randbytes(3 * 1386403))' >big-nv12.raw
for eng in graph core; do
    for conv in "nv12 rgb32 td" "nv12 rgb24 bu" "nv12 i420 td"; do
        set -- $conv
        "$Z" convert -q big-nv12.raw "big-$2-$3-1.raw" --from nv12 --size 1281x721 --to "$2" --out-order "$3" --engine $eng --threads 1
        "$Z" convert -q big-nv12.raw "big-$2-$3-4.raw" --from nv12 --size 1281x721 --to "$2" --out-order "$3" --engine $eng --threads 4
        same "big-$2-$3-1.raw" "big-$2-$3-4.raw" "nv12 to $2 ($3, $eng engine) on 4 threads against 1"
    done
    "$Z" convert -q big-rgb24-bu-1.raw "big-yv12-1.raw" --from rgb24 --size 1281x721 --in-order bu --to yv12 --engine $eng --threads 1
    "$Z" convert -q big-rgb24-bu-1.raw "big-yv12-4.raw" --from rgb24 --size 1281x721 --in-order bu --to yv12 --engine $eng --threads 4
    same big-yv12-1.raw big-yv12-4.raw "bottom-up rgb24 to yv12 ($eng engine) on 4 threads against 1"
done
"$Z" convert -q big-nv12.raw big-rgb32-td-0.raw --from nv12 --size 1281x721 --to rgb32 --threads 0
same big-rgb32-td-1.raw big-rgb32-td-0.raw "nv12 to rgb32 on the automatic thread count against 1"

echo "== registration in the platform's registry file"
"$Z" filters | grep -q "no filters registered" && ok || bad "a fresh registry lists no filters"
"$Z" register >reg.txt && grep -q "registered .*ZorConvFilter.ax in $ZORCONV_REGISTRY" reg.txt && ok || bad "register: $(cat reg.txt)"
"$Z" filters >filters.txt
grep -q "{C246C9F2-0B6B-48AC-80FB-A921E3C43A60}  Zorvel Conversion Filter" filters.txt && grep -q "in .*ZorVideoInput .*yuy2" filters.txt &&
    grep -q "out .*ZorVideoOutput" filters.txt && grep -q "module $root/$build/ZorConvFilter.ax" filters.txt && ok ||
    bad "filters after register: $(cat filters.txt)"
"$Z" unregister -q && "$Z" filters | grep -q "no filters registered" && ok || bad "unregister leaves an entry"

echo "== an interrupted conversion leaves nothing behind"
mkdir -p intr
(cat in-rgb24.raw; sleep 5) | "$Z" convert -q - intr/out.avi --from rgb24 --size ${OW}x${OH} --to rgb32 &
zpid=$!
sleep 1
kill -INT $zpid 2>/dev/null || true
wait $zpid 2>/dev/null || true
[ -z "$(ls -A intr)" ] && ok || bad "interrupted conversion left $(ls -A intr)"

echo "== errors: exit code, message, no output left"
head -c 3000 in-rgb24.avi >truncated.avi
printf 'RIFF\x04\x00\x00\x00WAVE' >wave.avi
head -c 30 ffone.bmp >truncated.bmp
printf 'hello' >garbage.bmp
"$Z" convert -q in-rgb24.avi empty-src.avi --to rgb24 --frames 1
"$PY" - <<'EOF'
# The same file with its one frame chunk renamed to a chunk of another stream: no frames left.
d = bytearray(open("empty-src.avi", "rb").read())
i = d.find(b"00db", d.find(b"movi"))
d[i:i + 4] = b"01wb"
open("empty.avi", "wb").write(d)
EOF
head -c 1000 in-rgb24.raw >short.raw
expect() { # expect CODE MESSAGE ARGS...
    local code=$1 msg=$2
    shift 2
    rm -f out.* .out.*
    local rc=0
    "$Z" "$@" 2>err.txt >/dev/null || rc=$?
    if [ "$rc" != "$code" ]; then
        bad "zorconv $*: exit $rc, want $code ($(cat err.txt))"
    elif ! grep -q -- "$msg" err.txt; then
        bad "zorconv $*: message '$(cat err.txt)' lacks '$msg'"
    elif [ "$(wc -l <err.txt)" != 1 ]; then
        bad "zorconv $*: more than one line on stderr: $(cat err.txt)"
    elif ls out.* .out.* >/dev/null 2>&1; then
        bad "zorconv $*: left $(ls -a out.* .out.* 2>/dev/null)"
    else
        ok
    fi
}
expect 2 "unknown format 'rgb48'" convert in-rgb24.avi out.avi --to rgb48
expect 2 "needs --to" convert in-rgb24.avi out.avi
expect 2 "raw input needs --from" convert in-rgb24.raw out.avi --to rgb32
expect 2 "rgb555 is an input format only" convert in-rgb24.avi out.avi --to rgb555
expect 2 "rgb565 is an output format only" convert in-rgb24.raw out.avi --from rgb565 --size ${OW}x${OH} --to rgb32
expect 2 "needs an even width" convert in-rgb24.avi out.avi --to yuy2
expect 2 "a BMP cannot hold yuy2" convert in-rgb24.avi out.bmp --to yuy2
expect 2 "RGB565 bottom-up only" convert in-rgb24.avi out.avi --to rgb565 --out-order td
expect 2 "a BMP holds one frame" convert in-rgb24.avi out.bmp --to rgb24
expect 2 "does not match the file's" convert in-rgb24.avi out.avi --to rgb24 --size 10x10
expect 2 "at least one frame" convert in-rgb24.avi out.avi --to rgb24 --frames 0
expect 2 "avi-riff-limit: expected a size" convert in-rgb24.avi out.avi --to rgb24 --avi-riff-limit 0
"$Z" --help | grep -q -- --avi-riff-limit && bad "--help shows the switch point the tests lower" || ok
expect 1 "holds no frames" convert empty.avi out.avi --to rgb24
expect 2 "unknown command" frobnicate
expect 2 "unknown option" convert a b --colour
expect 1 "short.raw: size 1000 bytes is not a whole number" convert short.raw out.avi --from rgb24 --size ${OW}x${OH} --to rgb32
expect 1 "truncated.avi: truncated AVI" convert truncated.avi out.avi --to rgb32
expect 1 "wave.avi: not an AVI file" convert wave.avi out.avi --to rgb32
expect 1 "truncated.bmp: truncated BMP" convert truncated.bmp out.avi --to rgb32
expect 1 "garbage.bmp: not a BMP file" convert garbage.bmp out.avi --to rgb32
expect 1 "missing.avi: No such file" convert missing.avi out.avi --to rgb32
expect 1 "missing.avi: No such file" info missing.avi
expect 2 "bench takes no file names" bench in-rgb24.avi
expect 2 "rgb24 to rgb32 has no YUV side" convert in-rgb24.raw out.raw --from rgb24 --size ${OW}x${OH} --to rgb32 --matrix bt709
expect 2 "--range: expected full or limited, got 'tv'" convert in-nv12.raw out.raw --from nv12 --size ${OW}x${OH} --to rgb24 --range tv
expect 2 "uyvy needs an even width" convert in-nv12.raw out.raw --from nv12 --size ${OW}x${OH} --to uyvy
expect 2 "an AVI stores i420 top-down only" convert in-nv12.raw out.avi --from nv12 --size ${OW}x${OH} --to i420 --out-order bu
expect 2 "a BMP cannot hold nv12" convert in-i420.raw out.bmp --from i420 --size ${OW}x${OH} --to nv12 --frames 1
expect 2 "colour standard bt709 full (--matrix, --range): rgb24 to rgb32 has no YUV side" bench --from rgb24 --to rgb32 --matrix bt709
expect 2 "--size: uyvy needs an even width, got 65" bench --from nv12 --to uyvy --size 65x4
# 1.5 GiB of NV12 is 4 GiB of RGB32: refused before anything is read or written.
expect 2 "out.raw: rgb32 output: frame size 32768x32768 is too large" convert - out.raw --from nv12 --size 32768x32768 --to rgb32 < <(:)
expect 1 "is not a whole number of 65x48 nv12 frames (4704 bytes each)" convert in-nv12.raw out.raw --from nv12 --size 65x48 --to i420
expect 2 "--threads: expected 0 (automatic)" convert in-rgb24.avi out.avi --to rgb32 --threads many
expect 2 "yuy2 needs an even width" bench --from yuy2 --size 65x4
expect 2 "--to rgb555 is an input format only" bench --from rgb555 --to rgb555
# A stream that ends inside a frame: the output written so far is removed.
rc=0
head -c 20000 in-rgb24.raw | "$Z" convert - out.avi --from rgb24 --size ${OW}x${OH} --to rgb32 2>err.txt || rc=$?
[ $rc = 1 ] && grep -q "ends inside a frame" err.txt && ! ls out.avi .out.avi* >/dev/null 2>&1 && ok ||
    bad "partial stream: exit $rc, $(cat err.txt)"
# A writer that fails while the input pipe stays quiet: zorconv ends at once, without waiting for
# the input (the limit is for a hang only).
rc=0
exec {quiet}< <(head -c $((OW * OH * 3)) in-rgb24.raw; exec sleep 60)
quietpid=$!
timeout 30 "$Z" convert - - --from rgb24 --size ${OW}x${OH} --to rgb32 <&$quiet >/dev/full 2>err.txt || rc=$?
exec {quiet}<&-
kill $quietpid 2>/dev/null || true
[ $rc = 1 ] && grep -q "<stdout>: write error: No space left on device" err.txt && ok ||
    bad "a failing writer with a quiet input: exit $rc, $(cat err.txt)"
# A module that is not there, named explicitly.
expect 1 "nowhere.ax" convert in-rgb24.avi out.avi --to rgb32 --module "$work/nowhere.ax"

echo
tally "tools tests"
