#!/usr/bin/env python3
"""Prints, from a Google Benchmark JSON file written by zorconv_threads_bench, each conversion's time
per frame on one thread and its time with N threads over the one-thread time (below 1.0: N threads
are faster). Of several repetitions the fastest is used, as bench/ratios.py does.

Usage: bench/thread_ratios.py build-bench/threads.json
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ratios import load  # noqa: E402


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    times = load(argv[1])
    counts = sorted({int(impl[len("threads"):]) for (impl, _) in times if impl.startswith("threads")})
    keys = sorted({k for (impl, k) in times if impl == "threads1"}, key=lambda k: (int(k[1].split("x")[0]), k[0]))
    header = f"{'conversion':<22} {'size':>10} {'1 thr us':>9}" + "".join(f" {str(n) + ' thr x':>9}" for n in counts[1:])
    print(header)
    print("-" * len(header))
    for key in keys:
        conversion, size = key
        one = times[("threads1", key)]
        cells = []
        for n in counts[1:]:
            t = times.get((f"threads{n}", key))
            cells.append(f" {t / one:>9.2f}" if t else f" {'-':>9}")
        print(f"{conversion:<22} {size:>10} {one:>9.1f}" + "".join(cells))
    print()
    print("ratio = time with N threads / time with one thread, same frames (below 1.0: N threads are faster)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
