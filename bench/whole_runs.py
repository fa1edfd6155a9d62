"""Times whole runs of the generator against the same run without solving.

Usage: whole_runs.py BUILD_DIR [REPEAT] [--against OTHER_GENERATOR]
       whole_runs.py BUILD_DIR [REPEAT] --export
       whole_runs.py BUILD_DIR [REPEAT] --small [--against OTHER_GENERATOR]
       (BUILD_DIR a build with GENERATOR_BENCH=ON; for --export, any)

  fast: the generator itself.
  none: the same run without solving: same input, same case input files
        through the same writer, 0 as every answer (bench_run none).
  memo: the same run with the memoised solver (bench_run memo), on the
        40-case large batch only.

The runs of each comparison alternate (fast, none, none, fast, ...), each
in a fresh temporary directory, REPEAT times (default 9, at least 7); a
ratio is taken pair by pair, and its minimum and median are printed. Wall
time includes starting the process. One case of m = 5*10^7 is timed
against cat copying its file. --check, and --check --seed with the batch,
are timed the same way against reading the files with cat, and against
each other, on that case,
on the dense set and on two contest-like sets (30 cases, 260 MB: 20
small, 8 of m about 10^6, 2 of m = 2*10^7; and 67 MB, those 2 of m =
2*10^6), then again with both held to one processor, to two, to four
and to eight.

With --against, only OTHER_GENERATOR against this build is timed, side by
side: writing the dense, mixed and contest-like sets, then --check and
--check --seed of each, on every processor and held to one, two, four
and eight; each line gives the median ratio of this build's time to the
other's and its quartiles.

With --export, only --export is timed, against cp -r copying the same
set into a new directory, alternating: plain (--export plain) and with
the batch (--export plain --seed 1 < batch), on the contest-like set and
on 10^5 tiny cases, on every processor and (the contest-like set) held
to one, two, four and eight; each line gives the ratio's median,
quartiles and range.

With --small, only --check and --check --seed of 10^5 tiny cases are
timed, against read_floor (built beside the generator, POSIX only), which
opens, reads and closes each case file on as many threads as there are
processors, the least that such a check must do; held to one processor,
to eight, and on every one. With --against, the other generator's checks
are timed against the floor too, alternating in the same way. Then this
build's --check against the floor whose threads each open their files in
a table of descriptors of their own (read_floor's "own"), as the check's
workers do.
"""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def batch_text(cases):
    return ("%d\n" % len(cases) + "".join("%d %d\n" % c for c in cases)).encode()


def shapes():
    rng = random.Random(1)
    large = lambda: (rng.randint(100000, 100099), rng.randint(0, 10))
    mixed = []
    for _ in range(300):
        n = rng.randint(1, 100099)
        mixed.append((n, rng.randint(-10, n)))
    dense = []
    for k in range(20):
        n = rng.randint(50000, 100099)
        dense.append((n, n if k % 2 else 3 * n))
    return {
        "large 40": [large() for _ in range(40)],
        "one case": [(100099, 0)],
        "n grows": [(min(100099, 2 ** k + 1), 0) for k in range(18)],
        "mixed 300": mixed,
        "large 10000": [large() for _ in range(10000)],
        "dense 20": dense,
    }


def timed(command, stdin=None, cwd=None):
    """Seconds one run takes, in cwd or a fresh directory."""
    with tempfile.TemporaryDirectory() as work:
        start = time.perf_counter()
        subprocess.run(command, input=stdin, cwd=cwd or work, check=True,
                       stdout=subprocess.DEVNULL)
        return time.perf_counter() - start


def compare(a, b, repeat):
    """Runs a() and b() alternately; returns their times and the ratios."""
    ta, tb = [], []
    for k in range(repeat):
        for run in ((a, b) if k % 2 == 0 else (b, a)):
            (ta if run is a else tb).append(run())
    ratios = sorted(x / y for x, y in zip(ta, tb))
    return ta, tb, ratios


def quartiles(ratios):
    q = statistics.quantiles(ratios, n=4)
    return q[0], q[2]


def line(name, what, ta, tb, ratios):
    print("%-12s %-30s min %.2f  median %.2f  max %.2f   (e.g. %.1f ms "
          "against %.1f ms)"
          % (name, what, ratios[0], statistics.median(ratios), ratios[-1],
             1000 * statistics.median(ta), 1000 * statistics.median(tb)))


def contest(largest=20000000):
    """30 cases as a contest's set might have them, in no order of size:
    the two largest of m = largest (260 MB in all; 67 MB at 2*10^6)."""
    rng = random.Random(5)
    cases = [(rng.randint(1000, 100099), rng.randint(0, 3000))
             for _ in range(20)]
    cases += [(rng.randint(90000, 100099), 1000000 + rng.randint(0, 100000))
              for _ in range(8)]
    cases += [(100000, largest), (100001, largest)]
    rng.shuffle(cases)
    return cases


def tiny():
    """10^5 cases of a few bytes each."""
    rng = random.Random(6)
    return [(rng.randint(1, 300), rng.randint(0, 3)) for _ in range(100000)]


def exports_against_cp(generator, repeat):
    """--export into a new directory against cp -r of the same set, each
    destination removed after its run, untimed."""
    for name, cases in (("contest 30", contest()), ("tiny 100000", tiny())):
        batch = batch_text(cases)
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "set"))
            subprocess.run([generator, "--seed", "1"], input=batch,
                           cwd=os.path.join(work, "set"), check=True)
            dest = os.path.join(work, "dest")

            def once(command, stdin=None):
                took = timed(command, stdin, cwd=work)
                shutil.rmtree(dest)
                return took

            # Creating 2*10^5 files is the file system's work, whatever
            # the processors: the tiny cases only on all of them.
            for held, said in holds() if name == "contest 30" else [([], "")]:
                cp = lambda: once(held + ["cp", "-r", "set", "dest"])
                for what, words, stdin in (
                        ("--export", [], None),
                        ("--export --seed", ["--seed", "1"], batch)):
                    command = held + [generator, "-C", "set", "--export",
                                      "plain", "dest"] + words
                    ratios = compare(lambda: once(command, stdin), cp,
                                     repeat)[2]
                    low, high = quartiles(ratios)
                    print("%-12s %-30s median %.2f  quartiles %.2f-%.2f  "
                          "range %.2f-%.2f"
                          % (name, what + " / cp -r" + said,
                             statistics.median(ratios), low, high,
                             ratios[0], ratios[-1]))


def small_against_floor(build, others, repeat):
    """--check and --check --seed of 10^5 tiny cases against read_floor,
    for this build and each of others."""
    cases = tiny()
    batch = batch_text(cases)
    floor = os.path.join(build, "read_floor")
    cpus = sorted(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(build, "generator"), "--seed", "1"],
                       input=batch, cwd=work, check=True)
        for count in sorted({1, min(8, len(cpus)), len(cpus)}):
            held = ["taskset", "-c", ",".join(map(str, cpus[:count]))]
            reading = lambda: timed(held + [floor, str(len(cases)),
                                            str(count)], cwd=work)
            for who, generator in [("this", os.path.join(build, "generator"))] \
                    + [("other", o) for o in others]:
                for what, words, stdin in (
                        ("--check", [], None),
                        ("--check --seed", ["--seed", "1"], batch)):
                    command = held + [generator, "--check"] + words
                    tiny_line("%s, %s / floor, %d cpu%s"
                              % (what, who, count, "s" if count > 1 else ""),
                              *compare(lambda: timed(command, stdin, cwd=work),
                                       reading, repeat))
            if count == 1:
                continue  # one thread: no table to share
            own = lambda: timed(held + [floor, str(len(cases)), str(count),
                                        "own"], cwd=work)
            command = held + [os.path.join(build, "generator"), "--check"]
            tiny_line("--check / floor, own tables, %d cpus" % count,
                      *compare(lambda: timed(command, cwd=work), own, repeat))


def tiny_line(what, ta, tb, ratios):
    low, high = quartiles(ratios)
    print("%-12s %-34s median %.2f  quartiles %.2f-%.2f  "
          "(e.g. %.0f ms against %.0f ms)"
          % ("tiny 100000", what, statistics.median(ratios), low, high,
             1000 * statistics.median(ta), 1000 * statistics.median(tb)))

def main():
    args = sys.argv[1:]
    if "--export" in args:
        args.remove("--export")
        if len(args) not in (1, 2):
            sys.exit(__doc__)
        exports_against_cp(os.path.join(os.path.abspath(args[0]),
                                        "generator"),
                           max(7, int(args[1]) if len(args) == 2 else 9))
        return
    against = None
    if "--against" in args:
        k = args.index("--against")
        against = os.path.abspath(args[k + 1])
        del args[k:k + 2]
    small = "--small" in args
    if small:
        args.remove("--small")
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    repeat = max(7, int(args[1]) if len(args) == 2 else 9)
    fast = [os.path.join(build, "generator"), "--seed", "1"]
    none = [os.path.join(build, "bench_run"), "none", "1"]
    memo = [os.path.join(build, "bench_run"), "memo", "1"]
    if small:
        small_against_floor(build, [against] if against else [], repeat)
        return
    if against:
        side_by_side(os.path.join(build, "generator"), against, repeat)
        return

    for name, cases in shapes().items():
        data = batch_text(cases)
        ta, tb, ratios = compare(lambda: timed(fast, data),
                                 lambda: timed(none, data), repeat)
        line(name, "generator / no solving", ta, tb, ratios)
        if name == "large 40":
            # The memoised run takes seconds: a few alternations only.
            ta, tb, ratios = compare(lambda: timed(memo, data),
                                     lambda: timed(fast, data), 3)
            line(name, "memoised / generator", ta, tb, ratios)

    check = [os.path.join(build, "generator"), "--check"]
    large_m = [(100000, 50000000)]
    with tempfile.TemporaryDirectory() as work:
        # Writing one case of m = 5*10^7 (a 283 MB .in), against cat
        # copying the same file from the page cache.
        data = batch_text(large_m)
        subprocess.run(fast, input=data, cwd=work, check=True)
        source = os.path.join(work, ".1.in")
        ta, tb, ratios = compare(
            lambda: timed(fast, data),
            lambda: timed(["sh", "-c", 'cat "$0" > copy', source]), repeat)
        line("m = 5e7", "generator / cat copy", ta, tb, ratios)
        checks_against_cat("m = 5e7", check, fast, large_m, work, repeat)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(fast, input=batch_text(shapes()["dense 20"]),
                       cwd=work, check=True)
        checks_against_cat("dense 20", check, fast, shapes()["dense 20"],
                           work, repeat)
    for name, cases in ("contest 30", contest()), ("contest 67",
                                                    contest(2000000)):
        with tempfile.TemporaryDirectory() as work:
            subprocess.run(fast, input=batch_text(cases), cwd=work, check=True)
            checks_against_cat(name, check, fast, cases, work, repeat)


def holds():
    """The runs on every processor, then held to one, two, four and
    eight."""
    cpus = sorted(os.sched_getaffinity(0)) \
        if hasattr(os, "sched_getaffinity") else []
    result = [([], "")]
    for count in (1, 2, 4, 8):
        if len(cpus) >= count and shutil.which("taskset"):
            result.append((["taskset", "-c", ",".join(map(str, cpus[:count]))],
                           ", %d cpu%s" % (count, "s" if count > 1 else "")))
    return result


def side_by_side(this, other, repeat):
    """This generator against another, writing and checking the dense,
    mixed and contest-like sets, on every processor and held to fewer."""
    sets = {"dense 20": shapes()["dense 20"],
            "mixed 300": shapes()["mixed 300"], "contest 30": contest(),
            "contest 67": contest(2000000)}
    for name, cases in sets.items():
        batch = batch_text(cases)
        for held, said in holds():
            ratios = compare(lambda: timed(held + [this, "--seed", "1"], batch),
                             lambda: timed(held + [other, "--seed", "1"], batch),
                             repeat)[2]
            low, high = quartiles(ratios)
            print("%-12s %-34s median %.2f  quartiles %.2f-%.2f"
                  % (name, "writing / other" + said,
                     statistics.median(ratios), low, high))
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([this, "--seed", "1"], input=batch, cwd=work,
                           check=True)
            for held, said in holds():
                for what, words, stdin in (
                        ("--check", ["--check"], None),
                        ("--check --seed", ["--check", "--seed", "1"], batch)):
                    ratios = compare(
                        lambda: timed(held + [this] + words, stdin, cwd=work),
                        lambda: timed(held + [other] + words, stdin, cwd=work),
                        repeat)[2]
                    low, high = quartiles(ratios)
                    print("%-12s %-34s median %.2f  quartiles %.2f-%.2f"
                          % (name, what + " / other" + said,
                             statistics.median(ratios), low, high))


def checks_against_cat(name, check, fast, cases, work, repeat):
    """--check, and --check --seed with the batch, in work, which holds the
    set of cases, against cat reading its files, and the one against the
    other: on every processor, then held to one, two, four and eight."""
    names = sorted(os.listdir(work))
    batch = batch_text(cases)
    seeded = check + ["--seed", "1"]
    for held, said in holds():
        cat = lambda: timed(held + ["cat"] + names, cwd=work)
        ta, tb, ratios = compare(lambda: timed(held + check, cwd=work), cat,
                                 repeat)
        line(name, "--check / cat" + said, ta, tb, ratios)
        ta, tb, ratios = compare(
            lambda: timed(held + seeded, batch, cwd=work), cat, repeat)
        line(name, "--check --seed / cat" + said, ta, tb, ratios)
        ta, tb, ratios = compare(
            lambda: timed(held + check, cwd=work),
            lambda: timed(held + seeded, batch, cwd=work), repeat)
        line(name, "--check / --check --seed" + said, ta, tb, ratios)


if __name__ == "__main__":
    main()
