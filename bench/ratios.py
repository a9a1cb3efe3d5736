#!/usr/bin/env python3
"""Prints the time of our converters over each peer's for the same work, from a Google Benchmark
JSON file written by zorconv_bench: one row per conversion and frame size, one column per peer.
A ratio below 1.0 means ours is faster. Of several repetitions the fastest is used (the one
least disturbed by other work on the machine), else the median.

Usage: bench/ratios.py build-bench/bench.json [--size 1920x1080]
"""
import json
import sys
from collections import defaultdict

PEERS = ["libyuv", "swscale", "memcpy"]


def load(path):
    """(implementation, (conversion, size)) -> time per frame in microseconds. Of the repetitions of a
    benchmark the fastest is taken when reported ("min"), else the median, else the single run."""
    with open(path) as f:
        data = json.load(f)
    rank = {"min": 3, "median": 2}
    times, ranks = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate":
            r = rank.get(b.get("aggregate_name"), 0)
            if r == 0:
                continue
        else:
            r = 1
        # <implementation>/<conversion>/<width>x<height>[/real_time]
        parts = b.get("run_name", b["name"]).split("/")
        if len(parts) < 3:
            continue
        k = (parts[0], (parts[1], parts[2]))
        if r > ranks.get(k, 0):
            times[k], ranks[k] = b["real_time"], r
    return times


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    only = None
    if "--size" in argv:
        only = argv[argv.index("--size") + 1]
    times = load(argv[1])
    keys = sorted({k for (impl, k) in times if impl == "zorconv"}, key=lambda k: (int(k[1].split("x")[0]), k[0]))
    header = f"{'conversion':<22} {'size':>10} {'ours us':>9}" + "".join(f" {p + ' x':>10}" for p in PEERS)
    print(header)
    print("-" * len(header))
    worst = defaultdict(float)
    for key in keys:
        conversion, size = key
        if only and size != only:
            continue
        ours = times[("zorconv", key)]
        cells = []
        for p in PEERS:
            t = times.get((p, key))
            if t is None or t <= 0:
                cells.append(f" {'-':>10}")
                continue
            r = ours / t
            worst[p] = max(worst[p], r)
            cells.append(f" {r:>10.2f}")
        print(f"{conversion:<22} {size:>10} {ours:>9.1f}" + "".join(cells))
    print()
    print("ratio = our time / peer time for the same conversion and size (below 1.0: ours is faster)")
    for p in PEERS:
        if p in worst:
            print(f"highest ratio against {p}: {worst[p]:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
