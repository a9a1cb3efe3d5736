#!/usr/bin/env python3
"""Prints, from a Google Benchmark JSON file written by zorconv_threads_bench, each conversion's time
per frame on one thread and its time with N threads over the one-thread time (below 1.0: N threads
are faster), one table per family (threads, stream, floor; see bench/threads_bench.cpp). Of several
repetitions the fastest is used, as bench/ratios.py does.

Usage: bench/thread_ratios.py build-bench/threads.json
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ratios import load  # noqa: E402


def table(times, family):
    counts = sorted({int(impl[len(family):]) for (impl, _) in times
                     if impl.startswith(family) and impl[len(family):].isdigit()})
    keys = sorted({k for (impl, k) in times if impl == f"{family}1"}, key=lambda k: (int(k[1].split("x")[0]), k[0]))
    if not keys:
        return
    header = f"{family + ' ' + 'conversion':<22} {'size':>10} {'1 thr us':>9}" + "".join(
        f" {str(n) + ' thr x':>9}" for n in counts[1:])
    print(header)
    print("-" * len(header))
    for key in keys:
        conversion, size = key
        one = times[(f"{family}1", key)]
        cells = []
        for n in counts[1:]:
            t = times.get((f"{family}{n}", key))
            cells.append(f" {t / one:>9.2f}" if t else f" {'-':>9}")
        print(f"{conversion:<22} {size:>10} {one:>9.1f}" + "".join(cells))
    print()


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    times = load(argv[1])
    # threads: one frame converted again and again; stream: a new frame from memory each turn;
    # floor: the stream's bytes moved without arithmetic.
    for family in ("threads", "stream", "floor"):
        table(times, family)
    print("ratio = time with N threads / time with one thread, same frames (below 1.0: N threads are faster)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
