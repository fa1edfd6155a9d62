"""Times --recipe against the gate (--check --seed N < batch) on the same set.

Usage: recipe_runs.py GENERATOR [REPEAT] [--against OTHER_GENERATOR]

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
the runs are held to them too. With --against, the other generator's
--recipe runs in the same rounds (recipe, other, gate, gate, other,
recipe, ...), against this one's gate, and has a line of its own.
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
    args = sys.argv[1:]
    other = None
    if "--against" in args:
        at = args.index("--against")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        other = os.path.abspath(args[at + 1])
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    generator = os.path.abspath(args[0])
    repeat = int(args[1]) if len(args) > 1 else 9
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
            gate = [generator, "-C", s, "--check", "--seed", "1797734618"]
            recipes = [[g, "-C", s, "--recipe"]
                       for g in [generator] + ([other] if other else [])]
            times = [[] for _ in recipes]
            ratios = [[] for _ in recipes]
            for k in range(repeat):
                order = recipes + [gate]
                if k % 2 == 1:
                    order.reverse()
                got = {}
                for command in order:
                    with open(batch) as f:
                        stdin = f if command is gate else subprocess.DEVNULL
                        got[id(command)] = timed(command, stdin)
                t_gate, g = got[id(gate)]
                for j, recipe in enumerate(recipes):
                    t_recipe, r = got[id(recipe)]
                    if r.returncode != 0 or g.returncode != 0:
                        sys.exit("%s: %r %r" % (name, r.stderr, g.stderr))
                    if b"writes this set exactly" not in r.stderr:
                        sys.exit("%s: %r" % (name, r.stderr))
                    times[j].append(t_recipe)
                    ratios[j].append(t_recipe / t_gate)
            for j, whose in enumerate(["", " (other)"][:len(recipes)]):
                t, r = times[j], ratios[j]
                q = statistics.quantiles(r, n=4)
                print("%-16s --recipe%s %.3f/%.3f/%.3f s (min/median/max), to "
                      "the gate %.2f (quartiles %.2f-%.2f, range %.2f-%.2f)" %
                      (name, whose, min(t), statistics.median(t), max(t),
                       statistics.median(r), q[0], q[2], min(r), max(r)))


if __name__ == "__main__":
    main()
