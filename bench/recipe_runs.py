"""Times --recipe against the gate (--check --seed N < batch) on the same set.

Usage: recipe_runs.py GENERATOR [REPEAT]

Two sets: a contest-like one (30 cases, two of m = 10^6, n up to 100099),
where a value of n >= 32768 gives 15 bits of a state and a search over
2^17 states finds the seed; and one of small n only (20 cases, n from 2 to
60), where each value gives its draw only modulo n and the search tries
2^31 / 60 states. Then one case of n = 3 and one of n = 2, the search's
worst (2^31 / 3 and 2^30 states; n = 2 leaves 2^15 seeds, as its values
reach only the seed's low 17 bits). Then whole_runs.py's contest-like set
(30 cases, 260 MB: 20 small, 8 of m about 10^6, 2 of m = 2*10^7). Last,
its 10^5 tiny cases (n up to 300, m up to 3), each input file's head its
whole. The runs alternate (recipe,
gate, gate, recipe, ...) REPEAT times (default 9); each line gives the
minimum, median and maximum of --recipe's wall time, and its ratio to
the gate's, pair by pair: median, quartiles and range. Held to some
processors, as in `taskset -c 0 python3 bench/recipe_runs.py GENERATOR`,
the runs are held to them too.
"""

import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import whole_runs


def batch_text(cases):
    return "%d\n" % len(cases) + "".join("%d %d\n" % c for c in cases)


def sets():
    rng = random.Random(3)
    contest = [(rng.randint(1, 100099), rng.randint(0, 1000))
               for _ in range(28)]
    contest += [(100003, 10 ** 6), (99991, 10 ** 6)]
    small = [(rng.randint(2, 60), rng.randint(1, 200)) for _ in range(20)]
    return [("contest-like 30", contest), ("small n 20", small),
            ("n = 3 only", [(3, 60)]), ("n = 2 only", [(2, 40)]),
            ("contest 260 MB", whole_runs.contest()),
            ("tiny 100000", whole_runs.tiny())]


def timed(command, stdin):
    start = time.perf_counter()
    r = subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    return elapsed, r


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    generator = os.path.abspath(sys.argv[1])
    repeat = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    for name, cases in sets():
        with tempfile.TemporaryDirectory() as d:
            batch = os.path.join(d, "batch.txt")
            with open(batch, "w") as f:
                f.write(batch_text(cases))
            s = os.path.join(d, "set")
            os.mkdir(s)
            with open(batch) as f:
                subprocess.run([generator, "-C", s, "--seed", "1797734618"],
                               stdin=f, check=True)
            recipe = [generator, "-C", s, "--recipe"]
            gate = [generator, "-C", s, "--check", "--seed", "1797734618"]
            times, ratios = [], []
            for k in range(repeat):
                order = [recipe, gate] if k % 2 == 0 else [gate, recipe]
                got = {}
                for command in order:
                    with open(batch) as f:
                        stdin = f if command is gate else subprocess.DEVNULL
                        got[id(command)] = timed(command, stdin)
                t_recipe, r = got[id(recipe)]
                t_gate, g = got[id(gate)]
                if r.returncode != 0 or g.returncode != 0:
                    sys.exit("%s: %r %r" % (name, r.stderr, g.stderr))
                if b"writes this set exactly" not in r.stderr:
                    sys.exit("%s: %r" % (name, r.stderr))
                times.append(t_recipe)
                ratios.append(t_recipe / t_gate)
            q = statistics.quantiles(ratios, n=4)
            print("%-16s --recipe %.3f/%.3f/%.3f s (min/median/max), to the "
                  "gate %.2f (quartiles %.2f-%.2f, range %.2f-%.2f)" %
                  (name, min(times), statistics.median(times), max(times),
                   statistics.median(ratios), q[0], q[2], min(ratios),
                   max(ratios)))


if __name__ == "__main__":
    main()
