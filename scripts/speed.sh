#!/usr/bin/env bash
# Measures zorconv's speed side by side with ffmpeg and with its own core engine, in one run:
# 30 frames of 1920x1080 from a tmpfs file to /dev/null in both directions (YUY2 -> RGB32 and
# RGB32 -> YUY2), the same through a pipe chain (cat | X - - | cat), the largest memory use at 90
# and at 900 frames, and `zorconv bench` through the graph against the core and with 1 and 8
# threads at 3840x2160. Times are medians of 3 runs taken in turn, so the machine's load falls on
# every command alike. Prints figures and ratios; fails only when a command fails.
# Usage: scripts/speed.sh [RUNS]   (ZORCONV_BUILD: the build folder, build/ by default)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${ZORCONV_BUILD:-build}
runs=${1:-3}

scripts/deps.sh base media
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${ZORCONV_JOBS:-$(nproc)}" --target zorconv ZorConvFilter >/dev/null

shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
work=$(mktemp -d "$shm/zorconv-speed-XXXXXX")
trap 'rm -rf "$work"' EXIT
export ZORCONV_REGISTRY="$work/registry"

ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 30 -pix_fmt yuyv422 -f rawvideo "$work/in.yuv"
ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuyv422 -s 1920x1080 -i "$work/in.yuv" -f rawvideo -pix_fmt bgra "$work/in.bgra"

echo "zorconv speed, $(nproc) processors, input in $shm; medians of $runs runs, milliseconds"
ZORCONV="$root/$build/zorconv" WORK="$work" RUNS="$runs" python3 - <<'PY'
import json, os, statistics, subprocess, time

Z, W, RUNS = os.environ["ZORCONV"], os.environ["WORK"], int(os.environ["RUNS"])

def timed(cmds):
    """Runs every command RUNS times, in turn, and returns the median milliseconds of each."""
    times = {name: [] for name in cmds}
    for _ in range(RUNS):
        for name, cmd in cmds.items():
            t0 = time.perf_counter()
            subprocess.run(["bash", "-c", "set -o pipefail; " + cmd], check=True)
            times[name].append((time.perf_counter() - t0) * 1000)
    return {name: statistics.median(t) for name, t in times.items()}

def show(title, cmds, targets):
    print(f"\n== {title}")
    ms = timed(cmds)
    for name, cmd in cmds.items():
        print(f"  {ms[name]:8.1f}  {name:<14} {cmd}")
    for a, b, limit in targets:
        r = ms[a] / ms[b]
        print(f"  {a} / {b}: {r:.2f} (target at most {limit})")

directions = [("yuy2", "yuyv422", "rgb32", "bgra", "in.yuv"), ("rgb32", "bgra", "yuy2", "yuyv422", "in.bgra")]
for zin, fin, zout, fout, name in directions:
    src = f"{W}/{name}"
    z = f"{Z} convert {src} - --from {zin} --size 1920x1080 --to {zout} -q > /dev/null"
    show(f"1080p {zin} -> {zout}, 30 frames from a tmpfs file to /dev/null", {
        "read alone": f"cat {src} > /dev/null",
        "zorconv": z,
        "zorconv core": z.replace(" -q", " -q --engine core"),
        "ffmpeg": f"ffmpeg -nostdin -v error -f rawvideo -pix_fmt {fin} -s 1920x1080 -i {src} -f rawvideo -pix_fmt {fout} - > /dev/null",
    }, [("zorconv", "ffmpeg", 0.4), ("zorconv", "zorconv core", 1.2)])
    show(f"1080p {zin} -> {zout}, the same in a pipe chain", {
        "cat | cat": f"cat {src} | cat | cat > /dev/null",
        "zorconv": f"cat {src} | {Z} convert - - --from {zin} --size 1920x1080 --to {zout} -q | cat > /dev/null",
        "ffmpeg": f"cat {src} | ffmpeg -nostdin -v error -f rawvideo -pix_fmt {fin} -s 1920x1080 -i - -f rawvideo -pix_fmt {fout} - | cat > /dev/null",
    }, [("zorconv", "ffmpeg", 0.8)])

def peak_kib(frames):
    """Largest resident size of zorconv converting `frames` frames fed through a pipe by cat."""
    feed = subprocess.Popen(["bash", "-c", f"for i in $(seq {frames // 30}); do cat {W}/in.yuv; done"],
                            stdout=subprocess.PIPE)
    p = subprocess.Popen([Z, "convert", "-", "/dev/null", "--from", "yuy2", "--size", "1920x1080", "--to", "rgb32", "-q"],
                         stdin=feed.stdout)
    feed.stdout.close()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    feed.wait()
    if p.returncode:
        raise SystemExit(f"zorconv failed with {p.returncode}")
    return usage.ru_maxrss

# How many of the pipeline's buffers get filled depends on how the threads happen to run, so one short
# run may stay below the bound: each count's figure is the largest of three runs.
print("\n== memory: largest resident size, 1080p yuy2 -> rgb32 through a pipe (largest of 3 runs)")
small, large = (max(peak_kib(n) for _ in range(3)) for n in (90, 900))
print(f"  {small / 1024:8.1f} MiB at 90 frames, {large / 1024:.1f} MiB at 900 frames: ratio {large / small:.2f} (flat: 1.0)")

def bench(*args):
    out = subprocess.run([Z, "bench", "--json", *args], check=False, capture_output=True, text=True)
    if out.returncode:
        return None, out.stderr.strip()
    return {(r["from"], r["to"], r["order"]): r for r in json.loads(out.stdout)}, ""

print("\n== zorconv bench at 1920x1080, graph against core (fps, median of runs)")
pairs = ["--from", "yuy2", "--to", "rgb32"], ["--from", "rgb32", "--to", "yuy2"]
for sel in pairs:
    fps = {"graph": [], "core": []}
    keys = None
    for _ in range(RUNS):
        for engine in fps:
            rows, err = bench(*sel, "--engine", engine)
            if rows is None:
                raise SystemExit(f"zorconv bench failed: {err}")
            fps[engine].append(rows)
            keys = rows.keys()
    for k in keys:
        g = statistics.median(r[k]["fps"] for r in fps["graph"])
        c = statistics.median(r[k]["fps"] for r in fps["core"])
        print(f"  {k[0]} -> {k[1]} {k[2]:<8}  graph {g:8.1f}  core {c:8.1f}  graph / core {g / c:.2f} (target at least 0.8)")

print("\n== zorconv bench at 3840x2160 through the graph, 8 threads against 1 (time per frame, median of runs)")
for sel in pairs:
    fps = {"1": [], "8": []}
    err = ""
    for _ in range(RUNS):
        for threads in fps:
            # 400 frames: bench's default for 4K (48) ends before the threads' start-up fades out
            rows, err = bench(*sel, "--size", "3840x2160", "--frames", "400", "--threads", threads)
            if rows is None:
                break
            fps[threads].append(rows)
        if err:
            break
    if err:
        print(f"  {sel[1]} -> {sel[3]}: not measured: {err}")
        continue
    for k in fps["1"][0]:
        one = statistics.median(r[k]["fps"] for r in fps["1"])
        eight = statistics.median(r[k]["fps"] for r in fps["8"])
        print(f"  {k[0]} -> {k[1]} {k[2]:<8}  1 thread {1000 / one:6.2f} ms, 8 threads {1000 / eight:6.2f} ms:"
              f" {one / eight:.2f} of one thread's time (target at most 0.45)")
PY
