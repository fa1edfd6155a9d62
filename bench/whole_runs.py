"""Times whole runs of the generator against two others on the same batches.

Usage: whole_runs.py BUILD_DIR   (a build with GENERATOR_BENCH=ON)

  fast: the generator itself (and its --check on the mixed set).
  memo: the same run with the memoised solver over every value 1..n.
  none: the same run without solving: same input, same case input files
        through the same writer, 0 as every answer.

Each run starts in a fresh temporary directory; a figure is the median wall
time of several runs, process start included.
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time


def batch(kind, count, seed):
    rng = random.Random(seed)
    lines = ["%d" % count]
    for _ in range(count):
        if kind == "large":  # n near the top of the table, few blocked
            n, m = rng.randint(100000, 100099), rng.randint(0, 5)
        else:  # any n, m from negative to n
            n = rng.randint(1, 100099)
            m = rng.randint(-10, n)
        lines.append("%d %d" % (n, m))
    return ("\n".join(lines) + "\n").encode()


def seconds(command, stdin, repeat):
    times = []
    for _ in range(repeat):
        with tempfile.TemporaryDirectory() as work:
            start = time.perf_counter()
            subprocess.run(command, input=stdin, cwd=work, check=True)
            times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    fast = [os.path.join(build, "generator"), "--seed", "1"]
    other = os.path.join(build, "bench_run")
    runs = {"fast": fast, "memo": [other, "memo", "1"],
            "none": [other, "none", "1"]}
    batches = {"large": batch("large", 200, 1), "mixed": batch("mixed", 200, 2)}

    figures = {}
    for name, data in batches.items():
        for run, command in runs.items():
            if run == "memo" and name != "large":
                continue  # tens of seconds, and only the large ratio counts
            repeat = 1 if run == "memo" else 9
            figures[name, run] = seconds(command, data, repeat)
            print("%-6s %-5s %9.1f ms" % (name, run, 1000 * figures[name, run]))
    # --check on the mixed set, against reading its files.
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(fast, input=batches["mixed"], cwd=work, check=True)
        check = [os.path.join(build, "generator"), "--check"]

        def read_all():
            for name in os.listdir(work):
                with open(os.path.join(work, name), "rb") as f:
                    f.read()

        times = []
        for _ in range(9):
            start = time.perf_counter()
            subprocess.run(check, cwd=work, check=True, stdout=subprocess.DEVNULL)
            times.append(time.perf_counter() - start)
        figures["check"] = statistics.median(times)
        times = []
        for _ in range(9):
            start = time.perf_counter()
            read_all()
            times.append(time.perf_counter() - start)
        figures["read"] = statistics.median(times)
    print("mixed  check %9.1f ms (reading the files: %.1f ms)"
          % (1000 * figures["check"], 1000 * figures["read"]))
    print("large: the generator is %.0f times faster than with the memoised solver"
          % (figures["large", "memo"] / figures["large", "fast"]))
    for name in batches:
        print("%s: the generator takes %.2f times as long as the run without solving"
              % (name, figures[name, "fast"] / figures[name, "none"]))


if __name__ == "__main__":
    main()
