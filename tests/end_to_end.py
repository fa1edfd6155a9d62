"""End-to-end tests of the generator executable.

Usage: end_to_end.py [--kernel NAME] [unittest options] -- COMMAND...
COMMAND runs the generator (for the Windows build: the emulator, then
generator.exe). Each test runs it in a fresh temporary directory and reads
the case files it leaves there byte for byte. With --kernel, every run has
GENERATOR_KERNEL=NAME; where the tool says that it cannot run that kernel,
the suite exits with status 77, skipped.

The expected files come from model(), a plain Python rendering of the tool:
the runtime's random generator, the divisor pass tried k by k, and a
breadth-first search for the answer. It shares no code with the tool.
"""

import contextlib
import errno
import glob
import os
import random
import re
import resource
import select
import shlex
import shutil
import signal
import stat
import subprocess
import tarfile
import sys
import tempfile
import threading
import time
import unittest
import zipfile

COMMAND = []
# The Windows build writes its case files in text mode: every line end is
# CR LF there.
CRLF = False


# The Windows build says system errors in Windows's own words, from the
# system's message table, whose texts differ between Windows and wine.
WINDOWS_WORDS = {
    errno.ENOENT: ["The system cannot find the file specified",
                   "The system cannot find the path specified",
                   "File not found", "Path not found"],
    errno.ENOTDIR: ["The directory name is invalid", "Directory name invalid"],
    # Where the runtime, not the system, tells of a full disk, as for a
    # stream's flush, its errno has no Windows code to say it by.
    errno.ENOSPC: ["There is not enough space on the disk", "Disk full",
                   os.strerror(errno.ENOSPC)],
}


def system_words(err):
    """The words the platform may say errno err in: POSIX's own, one."""
    return WINDOWS_WORDS[err] if CRLF else [os.strerror(err)]


def said_as(template, err):
    """template % words, for each of the words the platform may say err in."""
    return [template % w for w in system_words(err)]


def newline(data):
    return data.replace(b"\n", b"\r\n") if CRLF else data


class Rand:
    """The Windows C runtime's srand/rand."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


_quotients = [[]]


def quotients(x):
    """x / d for every odd divisor d >= 3 of x with x / d >= 2."""
    while len(_quotients) <= x:  # sieve, doubling the range each time
        old = len(_quotients)
        size = 2 * old
        table = _quotients + [[] for _ in range(old, size)]
        for d in range(3, size, 2):
            for q in range(2, (size - 1) // d + 1):
                if q * d >= old:
                    table[q * d].append(q)
        _quotients[:] = table
    return _quotients[x]


def moves(n, blocked):
    """Fewest moves from n to 1 avoiding blocked values, or -1."""
    if n in blocked:
        return -1
    if n == 1:
        return 0
    dist = {n: 0}
    frontier = [n]
    while frontier:
        nxt = []
        for x in frontier:
            for y in [x - 1] + quotients(x):
                if y == 1:
                    return dist[x] + 1
                if y not in dist and y not in blocked:
                    dist[y] = dist[x] + 1
                    nxt.append(y)
        frontier = nxt
    return -1


def reached(n, blocked):
    """The values n reaches avoiding blocked values, 1 aside."""
    seen = {n}
    frontier = [n]
    while frontier:
        nxt = []
        for x in frontier:
            for y in [x - 1] + quotients(x):
                if y >= 2 and y not in seen and y not in blocked:
                    seen.add(y)
                    nxt.append(y)
        frontier = nxt
    return seen


def why_no_answer(n, blocked):
    """Why 1 is out of n's reach, in the tool's words."""
    if n in blocked:
        return "n is blocked"
    if 2 in blocked:
        return "2 is blocked, and 1 is reached only from 2"
    values = reached(n, blocked)
    if len(values) == 1:
        return ("%d reaches no other value: every move out of it lands on a "
                "blocked value" % n)
    return ("%d reaches %d values, the smallest %d, and every move out of "
            "them lands on a blocked value" % (n, len(values), min(values)))


def case_values(n, m, rand):
    """A case's blocked values: the divisors of n from 3 up, then draws."""
    values = []
    k = 3
    while k < n and len(values) < m:
        if n % k == 0:
            values.append(k)
        k += 1
    while len(values) < m:
        values.append(rand.next() % n + 1)
    return values


def model(batch, seed, line_end=None):
    """The files a run writes: {name: bytes}, for a list of (n, m); every
    line end is line_end, or else the platform's."""
    rand = Rand(seed)
    files = {}
    for i, (n, m) in enumerate(batch, 1):
        values = case_values(n, m, rand)
        text = "%d %d\n" % (n, m) + "".join("%d " % v for v in values)
        answer = moves(n, set(values))
        out = "-1\n" if answer < 0 else "%d" % answer
        for name, data in [(".%d.in" % i, text), (".%d.out" % i, out)]:
            data = data.encode()
            files[name] = (newline(data) if line_end is None
                           else data.replace(b"\n", line_end))
    return files


# The input validator that a kattis export writes, as the program carries
# it.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                       "generator", "input_validator.py"), "rb") as f:
    VALIDATOR = f.read()


def model_inputs(batch, seed):
    """The case input files that a run writes, LF: those of model(), without
    solving the cases."""
    rand = Rand(seed)
    files = {}
    for i, (n, m) in enumerate(batch, 1):
        values = case_values(n, m, rand)
        files[".%d.in" % i] = ("%d %d\n" % (n, m) +
                               "".join("%d " % v for v in values)).encode()
    return files


def batch_text(batch):
    return "%d\n" % len(batch) + "".join("%d %d\n" % c for c in batch)


def snapshot(directory):
    result = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isdir(path):
            result[name] = "<dir %s>" % sorted(os.listdir(path))
        else:
            with open(path, "rb") as f:
                result[name] = f.read()
    return result


class Terminal:
    """The tool run at a pseudo-terminal, as a setter meets it: standard
    input, output and error are the terminal (under wine, the console wine
    makes of it). What it writes is gathered as it comes. argv, where
    given, is run instead, with the variables of env added."""

    def __init__(self, args, cwd, argv=None, env=None):
        import pty  # not on Windows
        env = dict(os.environ, LC_ALL="C.UTF-8", **(env or {}))  # as wine
        argv = argv or COMMAND + list(args)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        self.output = b""
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._drain)
        self.reader.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self.fd, 4096)
            except OSError:  # EIO on Linux, once the run has ended
                return
            if not data:
                return
            with self.lock:
                self.output += data

    def text(self):
        """What it wrote, without wine's cursor codes, with CR LF as LF,
        and with lines whole. Wine draws a space as "clear to the end of the
        line, one to the right"."""
        with self.lock:
            data = self.output
        data = data.replace(b"\x1b[K\x1b[1C", b" ")
        data = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", data)
        data = re.sub(rb"\r+\n", b"\n", data)
        if CRLF:
            # Wine's console breaks a line at its 80 columns.
            data = re.sub(rb"(?m)^(.{80})\n", rb"\1", data)
        return data

    def wait_for(self, data, timeout=60):
        deadline = time.monotonic() + timeout
        while data not in self.text():
            if time.monotonic() > deadline:
                raise AssertionError("%r never came; got %r" %
                                     (data, self.text()))
            time.sleep(0.02)

    def type(self, data):
        """Types data. Wine's console reads the terminal raw, once the tool
        first reads from it; what comes before is taken in the terminal's
        own line mode, which wine then misreads, so it waits for that."""
        if CRLF:
            import termios
            deadline = time.monotonic() + 60
            while termios.tcgetattr(self.fd)[3] & termios.ICANON:
                if time.monotonic() > deadline:
                    raise AssertionError("wine's console never took the "
                                         "terminal")
                time.sleep(0.02)
        os.write(self.fd, data)

    def wait(self, timeout=60):
        """The exit status, once it has ended."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise AssertionError("still running; got %r" % self.text())
            time.sleep(0.02)
        self.reader.join()
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


# Names that would forge a line, steer the terminal or break UTF-8 if a
# message printed them as they stand. The last two are not UTF-8, which
# no Windows name can be.
HOSTILE_NAMES = [
    b"x\n1 case checked, all hold",  # a forged summary line
    b"x\rgenerator: .1.in: missing",  # written over at a terminal
    b"\x1b]0;owned\x07\x1b[2J",  # sets the title, clears the screen
    b"\x1b[31mred\x1b[0m",
    b"tab\tbell\x07del\x7f",
    b"\xc2\x9b2J",  # the C1 CSI, in UTF-8
    b"\xe2\x80\xaetxt.exe",  # right-to-left override
    b"\xe2\x81\xa7exe.\xe2\x81\xa9txt",  # an isolate, its text reordered
    b"bad\xff\xfeutf-8",
    b"cut\xc3",
]
UTF8_NAMES = [n for n in HOSTILE_NAMES if n[-1:] != b"\xc3"
              and b"\xff" not in n]

# What a terminal takes as other than text, or that breaks or reorders
# the line.
UNSAFE = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u061c\u200e\u200f"
                    "\u2028-\u202e\u2066-\u2069]")


def quoted_names(text):
    """The names quoted in a message's text, as the bytes they stand for."""
    def byte(m):
        e = m.group(1)
        return b"\n" if e == b"n" else b"\r" if e == b"r" else \
            bytes([int(e[1:], 16)])
    return [re.sub(rb"\\(x[0-9A-F]{2}|n|r)", byte, q) for q in
            re.findall(rb'"((?:[^"\\]|\\x[0-9A-F]{2}|\\[nr])*)"', text)]


def assert_harmless(test, output):
    """Output is UTF-8 text with no control byte but its line ends."""
    text = output.replace(b"\r\n", b"\n").decode("utf-8")  # strictly
    test.assertIsNone(UNSAFE.search(text), text)


class Run(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def run_tool(self, stdin, *args, cwd=None):
        if isinstance(stdin, str):
            stdin = stdin.encode()
        # The tool never fails without saying why. Under a loaded wine, the
        # program now and then never starts: status 1, and not a byte on
        # either stream. Such a run did nothing, and is made again.
        for _ in range(3):
            r = subprocess.run(COMMAND + list(args), input=stdin,
                               cwd=cwd or self.dir, capture_output=True,
                               timeout=600)
            said = (r.returncode, r.stdout, r.stderr)
            if not (CRLF and said == (1, b"", b"")):
                break
        return r

    @staticmethod
    def stop(p):
        """Stops process p (SIGSTOP) and waits until it has stopped, so that
        its files no longer change; False, with its exit status kept, where
        it ended first. POSIX only."""
        if p.poll() is not None:
            return False
        # Not reaped yet: had it just ended, the signal finds it unreaped
        # and its exit is what comes back.
        os.kill(p.pid, signal.SIGSTOP)
        _, status = os.waitpid(p.pid, os.WUNTRACED)
        if not os.WIFSTOPPED(status):
            p.returncode = os.waitstatus_to_exitcode(status)
            return False
        return True

    def generate(self, batch, seed, *args, said=b""):
        """Runs a batch with a seed; asserts a success that says nothing
        on standard error but said (by default, a silent one)."""
        r = self.run_tool(batch_text(batch), "--seed", str(seed), *args)
        self.assertEqual(
            (r.returncode, r.stdout, r.stderr.replace(b"\r\n", b"\n")),
            (0, b"", said))
        return snapshot(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def clear(self):
        """Empties the test's directory."""
        for name in os.listdir(self.dir):
            path = os.path.join(self.dir, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)


class Batches(Run):
    def test_worked_example(self):
        files = self.generate([(12, 3)], 1)
        self.assertEqual(files, {".1.in": newline(b"12 3\n3 4 6 "),
                                 ".1.out": b"4"})

    def test_small_cases(self):
        rows = [
            ((1, 0), b"1 0\n", b"0"),
            ((1, 1), b"1 1\n1 ", b"-1\n"),
            ((1, 3), b"1 3\n1 1 1 ", b"-1\n"),
            ((12, 0), b"12 0\n", b"4"),
            ((12, -7), b"12 -7\n", b"4"),
            ((12, -2147483648), b"12 -2147483648\n", b"4"),
            ((12, 2), b"12 2\n3 4 ", b"4"),
            # Seed 1 draws 41 and 18467: 6 and 12; 12 itself is blocked.
            ((12, 5), b"12 5\n3 4 6 6 12 ", b"-1\n"),
        ]
        for case, want_in, want_out in rows:
            with self.subTest(case=case):
                files = self.generate([case], 1)
                self.assertEqual(files, {".1.in": newline(want_in),
                                         ".1.out": newline(want_out)})

    def test_no_cases_writes_nothing(self):
        # Text after a count of 0 looks like cases that T forgot: a warning,
        # and still success.
        warning = (b"generator: the batch goes on after its 0 cases; only 0 "
                   b"cases were written (is the test count right?)\n")
        for text, said in [("0\n", b""), ("-3\n", b""), ("0 \n \t\n", b""),
                           ("0 12 3", warning)]:
            with self.subTest(text=text):
                r = self.run_tool(text)
                self.assertEqual((r.returncode, r.stdout,
                                  r.stderr.replace(b"\r\n", b"\n")),
                                 (0, b"", said))
                self.assertEqual(snapshot(self.dir), {})

    def test_smaller_case_after_larger(self):
        batch = [(3000, 0), (12, 3), (2999, 2), (30, 0)]
        self.assertEqual(self.generate(batch, 5), model(batch, 5))

    def test_second_run_overwrites(self):
        self.write(".1.in", b"x" * 5000)
        self.write(".1.out", b"stale\n")
        self.write(".3.in", b"left alone")
        batch = [(12, 3), (7, 6)]
        want = model(batch, 9)
        want[".3.in"] = b"left alone"
        left = (b"generator: case 3 of an earlier run is left; --prune "
                b"removes it\n")
        self.assertEqual(self.generate(batch, 9, said=left), want)
        self.assertEqual(self.generate(batch, 9, said=left), want)

    def test_agrees_with_the_model_on_a_mixed_batch(self):
        rng = random.Random(7)
        batch = [(1, 0), (1, 1), (2, 1), (100099, 3), (99225, 40),
                 (32769, 50), (65536, 0)]
        for _ in range(60):
            n = rng.randint(1, 2500)
            batch.append((n, rng.choice([-3, 0, 1, 2, n // 8, n // 2, n])))
        for seed in [0, 1, 4294967295]:
            with self.subTest(seed=seed):
                self.assertEqual(self.generate(batch, seed),
                                 model(batch, seed))

    def test_line_ends_chosen(self):
        # Headers and answers of -1 alike, on every platform; either kind
        # passes both checks.
        batch = [(12, 3), (1, 1), (12, 5), (7, -2), (100099, 40), (5, 2)]
        for name, line_end in [("lf", b"\n"), ("crlf", b"\r\n")]:
            for form in [["--line-ends", name], ["--line-ends=" + name]]:
                with self.subTest(form=form):
                    self.clear()
                    files = self.generate(batch, 6, *form)
                    self.assertEqual(files, model(batch, 6, line_end))
                    for args, stdin in [([], b""),
                                        (["--seed", "6"], batch_text(batch))]:
                        r = self.run_tool(stdin, "--check", *args)
                        self.assertEqual((r.returncode, r.stderr), (0, b""))
                        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                         b"6 cases checked, all hold\n")
        # A rerun of the other kind replaces every file.
        self.assertEqual(self.generate(batch, 6, "--line-ends", "lf"),
                         model(batch, 6, b"\n"))

    def test_same_seed_same_files(self):
        batch = [(97, 30), (1000, 400), (5, 5)]
        first = self.generate(batch, 123)
        self.assertEqual(self.generate(batch, 123), first)
        self.assertNotEqual(self.generate(batch, 124), first)

    def test_clock_seeded_run_answers_its_own_cases(self):
        batch = [(500, 200), (97, 60), (64, 10), (1000, 3)]
        r = self.run_tool(batch_text(batch))
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        files = snapshot(self.dir)
        for i, (n, m) in enumerate(batch, 1):
            text = files[".%d.in" % i].replace(b"\r\n", b"\n").decode()
            header, values = text.split("\n")
            self.assertEqual(header, "%d %d" % (n, m))
            blocked = [int(v) for v in values.split(" ")[:-1]]
            self.assertEqual(len(blocked), m)
            self.assertTrue(all(1 <= v <= n for v in blocked))
            answer = moves(n, set(blocked))
            want = "-1\n" if answer < 0 else "%d" % answer
            self.assertEqual(files[".%d.out" % i], newline(want.encode()))


class CommandLine(Run):
    def test_help_and_version(self):
        # The help in the platform's terms: Ctrl-C and README.txt on
        # Windows, where /? asks for it too; signals and the manual page
        # elsewhere.
        where = b"README.txt" if CRLF else b"generator(1)"
        rows = [("--help", where), ("-h", where),
                ("--version", b"generator 1.")]
        if CRLF:
            rows.append(("/?", b"Ctrl-C"))
        for arg, word in rows:
            with self.subTest(arg=arg):
                r = self.run_tool("", arg)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertIn(word, r.stdout)
                self.assertNotIn(b"SIGINT" if CRLF else b"README.txt",
                                 r.stdout)
                if CRLF:  # in a Windows user's words
                    for word in [b"ls -A", b"current directory"]:
                        self.assertNotIn(word, r.stdout)
                self.assertEqual(snapshot(self.dir), {})
        # Each layout --export writes on a line of its own, with its files.
        help_text = self.run_tool("", "--help").stdout.replace(b"\r\n", b"\n")
        for layout, files in [(b"kattis", b"data/secret/N.in, N.ans"),
                              (b"polygon", b"tests/N, N.a, from 01"),
                              (b"hackerrank",
                               b"inputN.txt, outputN.txt, from 00"),
                              (b"cms", b"input.N, output.N"),
                              (b"plain", b"N.in, N.out")]:
            with self.subTest(layout=layout):
                self.assertRegex(help_text, b"\n +" + layout + b" +" +
                                 re.escape(files) + b"\n")
        self.assertIn(b"--samples LIST   with --export kattis, put the cases "
                      b"LIST (such as\n                   1,2 or 1-3) in "
                      b"data/sample instead\n", help_text)

    def test_short_options_together(self):
        # As getopt takes them: -vC DIR and -vCDIR are -v -C DIR.
        os.mkdir(os.path.join(self.dir, "set"))
        for args in [["-vC", "set"], ["-vCset"], ["-Cset", "-v"]]:
            with self.subTest(args=args):
                r = self.run_tool(batch_text([(12, 3)]), "--seed", "1", *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn(b"generator: seed 1;", r.stderr)
                self.assertEqual(snapshot(os.path.join(self.dir, "set")),
                                 model([(12, 3)], 1))
        for args, said in [(["-vx"], b'unknown option -x in "-vx"'),
                           (["-vv"], b"-v given twice"),
                           (["-vC"], b"-C needs a directory")]:
            with self.subTest(args=args):
                r = self.run_tool(b"", *args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(said, r.stderr)

    def test_a_kernel_is_forced_or_refused(self):
        # GENERATOR_KERNEL forces a kernel, which --version names; one that
        # is unknown is refused with status 2 before anything is done.
        env = dict(os.environ)
        env.pop("GENERATOR_KERNEL", None)
        r = subprocess.run(COMMAND + ["--version"], capture_output=True,
                           env=env)
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, rb"--check kernel: (portable|avx2)\r?\n")
        for name in ["portable", "avx2"]:
            env["GENERATOR_KERNEL"] = name
            r = subprocess.run(COMMAND + ["--version"], capture_output=True,
                               env=env)
            if r.returncode == 2:  # a processor or build without it
                self.assertIn(b"GENERATOR_KERNEL is %s, which this processor "
                              b"cannot run" % name.encode(), r.stderr)
                continue
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertIn(b"--check kernel: " + name.encode(), r.stdout)
        for name in ["avx512", "AVX2", "sse"]:
            env["GENERATOR_KERNEL"] = name
            for args in [["--version"], ["--check"], ["--seed", "1"]]:
                r = subprocess.run(COMMAND + args, input=b"1\n12 3\n",
                                   capture_output=True, env=env, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(
                    r.stderr.replace(b"\r\n", b"\n"),
                    b'generator: GENERATOR_KERNEL is "%s", must be portable '
                    b'or avx2\n' % name.encode())
                self.assertEqual(snapshot(self.dir), {})

    def test_seed_forms(self):
        a = self.generate([(12, 5)], 77)
        r = self.run_tool(batch_text([(12, 5)]), "--seed=77")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(snapshot(self.dir), a)


class Options(Run):
    """-C, -v and --prune."""

    BATCH = [(12, 3), (1, 1), (30, 4), (7, 6)]

    def test_directory_for_both_modes(self):
        os.mkdir(os.path.join(self.dir, "set"))
        for args in [["-C", "set"], ["--directory=set"],
                     ["--directory", "set"]]:
            with self.subTest(args=args):
                r = self.run_tool(batch_text(self.BATCH), "--seed", "3", *args)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, b"", b""))
                self.assertEqual(snapshot(os.path.join(self.dir, "set")),
                                 model(self.BATCH, 3))
                r = self.run_tool(b"", "--check", *args)
                self.assertEqual(r.returncode, 0, r.stderr)
        # Nothing lands in the directory it was started in.
        self.assertEqual(os.listdir(self.dir), ["set"])

    def test_folder_names_in_any_script(self):
        # Outside any one ANSI code page on Windows: Cyrillic and CJK
        # together. Given with -C, and as the directory a run starts in.
        name = "наборы 日本"
        where = os.path.join(self.dir, name)
        os.mkdir(where)
        want = model(self.BATCH, 3)
        for args, cwd in [(["-C", name], None), ([], where)]:
            with self.subTest(args=args):
                for mode in [[], ["--prune"]]:
                    r = self.run_tool(batch_text(self.BATCH), "--seed", "3",
                                      *(args + mode), cwd=cwd)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(snapshot(where), want)
                for mode in [["--check"], ["--check", "--seed", "3"]]:
                    r = self.run_tool(
                        batch_text(self.BATCH) if "--seed" in mode else b"",
                        *(args + mode), cwd=cwd)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
        r = self.run_tool(b"", "--check", "-C", "нет 日本")
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertIn(r.stderr.replace(b"\r\n", b"\n").decode(),
                      said_as('generator: "нет 日本": %s\n', errno.ENOENT))

    def test_names_show_at_the_console(self):
        # Through the console's own calls on Windows, not the code page.
        t = Terminal(["--check", "-C", "нет 日本"], self.dir)
        self.assertEqual(t.wait(), 1)
        self.assertIn(t.text().decode(),
                      said_as('generator: "нет 日本": %s\n', errno.ENOENT))

    def test_hostile_names_on_the_command_line(self):
        # Each said whole, quoted, on a line of its own; none reaches the
        # terminal as it stands.
        names = HOSTILE_NAMES if not CRLF else UTF8_NAMES
        for name in names:
            for args, said in [(["--solve", name], b"--solve"),
                               (["-C", name, "--check"], b"-C"),
                               ([b"--seed=" + name], b"--seed is"),
                               ([b"-" + name], b"unknown option"),
                               ([b"+" + name], b"unknown argument"),
                               # A DEST where LAYOUT goes.
                               (["--export", name, "out"], b"layout is"),
                               ([b"--line-ends=" + name], b"--line-ends is"),
                               (["--export", "kattis", "out",
                                 b"--samples=" + name], b"--samples has")]:
                with self.subTest(name=name, args=said):
                    r = self.run_tool(b"", *args)
                    self.assertNotEqual(r.returncode, 0)
                    self.assertEqual(r.stdout, b"")
                    assert_harmless(self, r.stderr)
                    lines = r.stderr.replace(b"\r\n", b"\n").splitlines()
                    self.assertTrue(lines[0].startswith(b"generator: "),
                                    lines)
                    # The usage text that follows a bad argument names none.
                    # --samples names the item, up to a comma.
                    self.assertIn(name.split(b",")[0] if said ==
                                  b"--samples has" else name,
                                  [n.lstrip(b"-+").replace(b"--seed=", b"")
                                   for n in quoted_names(lines[0])])

    def test_a_directory_that_is_not_there(self):
        self.write("file", b"x")
        for where in ["missing", "file", "missing/deeper"]:
            for mode in [[], ["--check"]]:
                with self.subTest(where=where, mode=mode):
                    r = self.run_tool(b"" if mode else batch_text(self.BATCH),
                                      "-C", where, *mode)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(
                        r.stderr.replace(b"\r\n", b"\n").decode(),
                        said_as('generator: "' + where + '": %s\n',
                                errno.ENOTDIR if where == "file"
                                else errno.ENOENT))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["file"])

    def test_verbose_says_the_seed_and_what_was_written(self):
        r = self.run_tool(batch_text(self.BATCH), "--seed", "3", "-v")
        self.assertEqual((r.returncode, r.stdout), (0, b""))
        files = model(self.BATCH, 3)
        answers = [files[".%d.out" % i].strip() for i in range(1, 5)]
        self.assertEqual(answers, [b"4", b"-1", b"2", b"-1"])
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                         b"generator: seed 3; 4 cases written; 2 of them answer "
                         b"-1, the largest answer is 4\n")
        r = self.run_tool(b"", "--check", "--verbose")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                         b"generator: case 1 holds: 4 moves, "
                         b"12 -> 11 -> 10 -> 2 -> 1\n"
                         b"generator: case 2 holds: -1, n is blocked\n"
                         b"generator: case 3 holds: 2 moves, 30 -> 2 -> 1\n"
                         b"generator: case 4 holds: -1, n is blocked\n")
        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                         b"4 cases checked, all hold\n")

    @staticmethod
    def summary(count):
        """The -v summary of count cases of (12, 3), whose answer is 4."""
        return (b"generator: seed 3; %d cases written; 0 of them answer -1, "
                b"the largest answer is 4\n" % count)

    def held_verbose_run(self, terminal):
        """A -v run of (12, 3) cases held up for over a second while cases
        remain, so that the progress line is due however fast the machine
        is: it is stopped (SIGSTOP) once it writes case files and continued
        after the pause. Its standard error is a pseudo-terminal if terminal
        is true, else a pipe. Returns the number of cases and what it wrote
        there."""
        count = 10000
        for _ in range(5):
            err = self.held_verbose_run_of(count, terminal)
            if err is not None:
                return count, err
            # It ended (or nearly) before it was stopped: a larger batch.
            count *= 2
        self.fail("every run ended before it could be stopped")

    def held_verbose_run_of(self, count, terminal):
        """One try of held_verbose_run with count cases; None when it got too
        far before it could be stopped."""
        self.clear()  # its case files tell how far it is: none from before
        first = os.path.join(self.dir, ".1.out")
        # The next to last case's answer file: while it is missing, at
        # least one progress line comes before the last case's.
        near_end = os.path.join(self.dir, ".%d.out" % (count - 1))
        # Once .1.out is there, the batch is read and the second after
        # which the line is due has begun.
        held = self.held_run(["--seed", "3", "-v"],
                             batch_text([(12, 3)] * count), terminal,
                             lambda pid, err: os.path.exists(first),
                             lambda pid, err: not os.path.exists(near_end))
        if held is None:
            return None
        self.assertEqual(held[0], 0)
        return held[1]

    def held_run(self, args, stdin_text, terminal, begun, left):
        """Runs the tool with args and stdin_text on its standard input,
        held up for over a second: stopped (SIGSTOP) once begun(pid, err)
        is true, err being what it has written to standard error, and
        continued after the pause. Its standard error is a pseudo-terminal
        if terminal is true, else a pipe. Returns its exit status and what
        it wrote there; or None where it ended before it could be stopped,
        or where left(pid, err), asked while it is stopped, says that too
        little
        of the work was left for a progress line to be due after the
        pause."""
        command = COMMAND + args
        chunks = []
        with contextlib.ExitStack() as stack:
            stdin = stack.enter_context(tempfile.TemporaryFile())
            stdin.write(stdin_text.encode())
            stdin.seek(0)
            if terminal:
                import pty  # not on Windows
                import tty
                source, stderr = pty.openpty()
                # Raw, so that the bytes come as written, with no line end
                # turned into CR LF.
                tty.setraw(stderr)
            else:
                source, stderr = os.pipe()
            stack.callback(os.close, source)
            try:
                p = subprocess.Popen(command, stdin=stdin, cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=stderr)
            finally:
                os.close(stderr)  # so that the end of the run ends the data

            # Read as it comes, so that a full terminal or pipe cannot stall
            # the run. Once the run has ended, a pipe gives end of file; a
            # terminal gives that or, on Linux, EIO.
            def drain():
                while True:
                    try:
                        data = os.read(source, 4096)
                    except OSError:
                        return
                    if not data:
                        return
                    chunks.append(data)
            reader = threading.Thread(target=drain)
            reader.start()
            stack.callback(reader.join)
            stack.callback(p.wait)
            stack.callback(lambda: p.returncode is None and p.kill())
            while not begun(p.pid, b"".join(chunks)) and p.poll() is None:
                time.sleep(0.001)
            if not self.stop(p):
                self.assertEqual(p.returncode, 0)  # what each run here ends
                return None
            time.sleep(1.2)  # the second, and some to spare
            # Stopped, it has written all it will until it goes on.
            held = left(p.pid, b"".join(chunks))
            os.kill(p.pid, signal.SIGCONT)
            status = p.wait(timeout=600)
        if not held:
            return None
        return status, b"".join(chunks)

    @staticmethod
    def screen(err):
        """What err leaves on a terminal, a line at a time (carriage
        returns going back to the start of the line), with trailing spaces
        dropped; and the texts of the progress lines drawn, in order."""
        lines, line, at = [], bytearray(), 0
        for piece in re.split(rb"([\r\n])", err):
            if piece == b"\r":
                at = 0
            elif piece == b"\n":
                lines.append(bytes(line).rstrip(b" "))
                line, at = bytearray(), 0
            else:
                line[at:at + len(piece)] = piece
                at += len(piece)
        lines.append(bytes(line).rstrip(b" "))
        drawn = [d.rstrip(b" ") for d in
                 re.findall(rb"\r(generator: [a-z]+ case [^\r\n]*)", err)]
        return lines, drawn

    def test_sync_makes_the_set_durable_before_it_exits(self):
        # The same files, and before the run exits 0 they are made durable:
        # on Linux one syncfs on the directory, seen by strace where it is.
        batch = [(12, 5), (30, 10), (100099, 2000)]
        r = self.run_tool(batch_text(batch), "--seed", "3", "--sync")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(snapshot(self.dir), model(batch, 3))
        # (Not under the sanitizers: LeakSanitizer does not run traced.)
        if sys.platform.startswith("linux") and not CRLF and \
                shutil.which("strace") and "ASAN_OPTIONS" not in os.environ \
                and "TSAN_OPTIONS" not in os.environ:
            log = os.path.join(tempfile.mkdtemp(dir=self.dir), "log")
            subprocess.run(["strace", "-f", "-o", log, "-e", "trace=syncfs"]
                           + COMMAND + ["--seed", "4", "--sync"],
                           input=batch_text(batch).encode(), cwd=self.dir,
                           capture_output=True, check=True)
            with open(log) as f:
                self.assertEqual(f.read().count("syncfs("), 1)
            shutil.rmtree(os.path.dirname(log))
        for args in [["--check", "--sync"], ["--solve", "x.in", "--sync"]]:
            r = self.run_tool(b"", *args)
            self.assertEqual((r.returncode, r.stdout), (2, b""))
            self.assertIn(b"writes nothing: it takes no --sync", r.stderr)

    def test_cases_left_from_an_earlier_run_are_said(self):
        # After a larger batch its higher cases stay, and the check counts
        # them and an export ships them: one line says so, with or without
        # -v, and what removes them; the status stays 0.
        summary = b"generator: seed 1; 1 case written; it answers 4\n"
        rows = [
            (1, [], b""),
            (2, [], b"generator: case 2 of an earlier run is left; --prune "
                    b"removes it\n"),
            (3, [], b"generator: cases 2 to 3 of an earlier run are left; "
                    b"--prune removes them\n"),
            # Case 4 keeps its .in only; case 3 is gone.
            (5, [".3.in", ".3.out", ".4.out"],
             b"generator: 3 cases numbered 2 to 5, of an earlier run, are "
             b"left; --prune removes them\n"),
        ]
        for earlier, gone, said in rows:
            for verbose in [[], ["-v"]]:
                with self.subTest(earlier=earlier, verbose=verbose):
                    self.clear()
                    self.generate([(12, 3)] * earlier, 1)
                    for name in gone:
                        os.remove(os.path.join(self.dir, name))
                    before = snapshot(self.dir)
                    r = self.run_tool(batch_text([(12, 3)]), "--seed", "1",
                                      *verbose)
                    self.assertEqual(
                        (r.returncode, r.stderr.replace(b"\r\n", b"\n")),
                        (0, (summary if verbose else b"") + said))
                    self.assertEqual(snapshot(self.dir), before)
                    # --prune takes them away, and says nothing of them.
                    r = self.run_tool(batch_text([(12, 3)]), "--seed", "1",
                                      "--prune")
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(snapshot(self.dir), model([(12, 3)], 1))

    def test_directories_named_as_cases_are_not_said_to_be_pruned(self):
        # --prune leaves a directory alone, so the note about cases left
        # must not count one, nor promise that --prune removes it.
        summary = b"generator: seed 1; 1 case written; it answers 4\n"
        rows = [
            ([".3.in"], [], b""),
            ([".3.in", ".4.out"], [], b""),
            # Case 3 keeps its .out as a file: that one is left.
            ([".3.in"], [".3.out"],
             b"generator: case 3 of an earlier run is left; --prune "
             b"removes it\n"),
        ]
        for dirs, files, said in rows:
            with self.subTest(dirs=dirs, files=files):
                self.clear()
                self.generate([(12, 3)], 1)
                for name in dirs:
                    os.mkdir(os.path.join(self.dir, name))
                for name in files:
                    with open(os.path.join(self.dir, name), "wb") as f:
                        f.write(b"4")
                r = self.run_tool(batch_text([(12, 3)]), "--seed", "1",
                                  "-v")
                self.assertEqual(
                    (r.returncode, r.stderr.replace(b"\r\n", b"\n")),
                    (0, summary + said))

    def test_prune_removes_nothing_where_the_batch_goes_on(self):
        # A test count typed too small (3 for 5): --prune would take the
        # very cases the setter meant. Nothing is written or removed, one
        # line says why, status 1; without --prune, the run of today and
        # its warning.
        batch = [(12, 3), (30, 4), (7, 1), (100, 2), (5, 2)]
        self.generate(batch, 2)
        before = snapshot(self.dir)
        short = "3\n" + batch_text(batch).split("\n", 1)[1]
        for seed in ["2", "3"]:
            with self.subTest(seed=seed):
                r = self.run_tool(short, "--seed", seed, "--prune", "-v")
                self.assertEqual(
                    (r.returncode, r.stdout,
                     r.stderr.replace(b"\r\n", b"\n")),
                    (1, b"", b"generator: the batch goes on after its 3 "
                     b"cases; with --prune nothing was written or removed "
                     b"(is the test count right?)\n"))
                self.assertEqual(snapshot(self.dir), before)
        r = self.run_tool(short, "--seed", "3")
        self.assertEqual(
            (r.returncode, r.stderr.replace(b"\r\n", b"\n")),
            (0, b"generator: cases 4 to 5 of an earlier run are left; "
             b"--prune removes them\n"
             b"generator: the batch goes on after its 3 cases; only 3 cases "
             b"were written (is the test count right?)\n"))
        want = model(batch[:3], 3)
        want.update({k: v for k, v in before.items()
                     if k.startswith((".4.", ".5."))})
        self.assertEqual(snapshot(self.dir), want)

    def test_verbose_shows_a_progress_line_on_a_terminal(self):
        # Stopping a run, and a pseudo-terminal, are POSIX matters.
        if CRLF or os.name != "posix":
            self.skipTest("POSIX only")
        count, err = self.held_verbose_run(terminal=True)
        # One or more progress lines drawn over each other, then spaces
        # over the last of them, and the summary as the only line.
        m = re.fullmatch(rb"((?:\rgenerator: writing case \d+ of %d)+)\r( +)"
                         rb"\r([^\r\n]*\n)" % count, err)
        self.assertTrue(m, err)
        shown = re.findall(rb"\r(generator: writing case (\d+) of \d+)",
                           m.group(1))
        done = [int(k) for _, k in shown]
        self.assertLess(done[0], count, err)
        self.assertEqual(done, sorted(done), err)
        self.assertLessEqual(done[-1], count, err)
        # The spaces cover the whole of the line they blank.
        self.assertGreaterEqual(len(m.group(2)), len(shown[-1][0]), err)
        self.assertEqual(m.group(3), self.summary(count))

    def test_progress_line_within_a_large_case(self):
        # One case of 2 * 10^7 values, held up while most of them are yet
        # to be written: the line says how many are, of how many.
        if CRLF or os.name != "posix":
            self.skipTest("POSIX only")
        m = 20000000
        def temp():
            return glob.glob(os.path.join(glob.escape(self.dir),
                                          ".1.in.*.tmp"))
        def left(pid, err):
            # Each value takes two bytes at least: far from the end.
            names = temp()
            return len(names) == 1 and os.path.getsize(names[0]) < m
        held = self.held_run(["--seed", "3", "-v"],
                             batch_text([(100000, m)]), True,
                             lambda pid, err: temp(), left)
        if held is None:
            self.skipTest("the case was written before it could be held")
        status, err = held
        self.assertEqual(status, 0)
        lines, drawn = self.screen(err)
        self.assertEqual(lines, [b"generator: seed 3; 1 case written; it "
                                 b"answers -1", b""])
        self.assertTrue(drawn, err)
        done = []
        for text in drawn:
            k = re.fullmatch(rb"generator: writing case 1 of 1, (\d+) of %d "
                             rb"values" % m, text)
            self.assertTrue(k, text)
            done.append(int(k.group(1)))
        self.assertEqual(done, sorted(done))
        self.assertLessEqual(done[-1], m)

    def test_progress_line_within_a_large_file_checked(self):
        # One file of 113 MB, the check held up while most of it is yet to
        # be read (what the process has read says how far it is): the line
        # says how much is, of how much.
        if CRLF or not os.path.exists("/proc/self/io"):
            self.skipTest("Linux only")
        self.generate([(100000, 20000000)], 3)
        size = os.path.getsize(os.path.join(self.dir, ".1.in"))
        def read(pid):
            try:
                with open("/proc/%d/io" % pid) as f:
                    return int(re.search(r"rchar: (\d+)", f.read()).group(1))
            except OSError:  # ended
                return size
        for _ in range(5):
            held = self.held_run(["-v", "--check"], "", True,
                                 lambda pid, err: read(pid) > size // 20,
                                 lambda pid, err: read(pid) < size // 2)
            if held is not None:
                break
        else:
            self.skipTest("every check read the file before it was held")
        status, err = held
        self.assertEqual(status, 0)
        lines, drawn = self.screen(err)
        self.assertEqual(lines, [b"generator: case 1 holds: -1, 2 is "
                                 b"blocked, and 1 is reached only from 2",
                                 b""])
        self.assertTrue(drawn, err)
        done = []
        for text in drawn:
            k = re.fullmatch(rb"generator: checking case 1 of 1, ([0-9.]+) of "
                             rb"%.1f MB" % (size / 1e6), text)
            self.assertTrue(k, text)
            done.append(float(k.group(1)))
        self.assertEqual(done, sorted(done))
        self.assertLessEqual(done[-1], size / 1e6)

    def test_progress_line_of_a_check_and_an_export(self):
        # Many small cases, held up after the first: the line names the
        # case in hand, and each case's -v line stands whole under it.
        if CRLF or os.name != "posix":
            self.skipTest("POSIX only")
        holds = b"holds: 4 moves, 12 -> 11 -> 10 -> 2 -> 1"
        outside = tempfile.mkdtemp()  # not in the set
        self.addCleanup(shutil.rmtree, outside)
        dest = os.path.join(outside, "out")
        for args, doing in [(["--check"], b"checking"),
                            (["--export", "kattis", dest], b"exporting")]:
            with self.subTest(doing=doing):
                count = 4000
                for _ in range(5):
                    self.clear()
                    self.generate([(12, 3)] * count, 1)
                    held = self.held_run(
                        ["-v"] + args, "", True,
                        lambda pid, err: b"case 1 " + holds in err,
                        lambda pid, err: b"case %d " % count + holds not in
                        err)
                    if held is not None:
                        break
                    shutil.rmtree(dest, ignore_errors=True)
                    count *= 2
                else:
                    self.fail("every check ended before it could be held")
                status, err = held
                self.assertEqual(status, 0)
                lines, drawn = self.screen(err)
                want = [b"generator: case %d " % k + holds
                        for k in range(1, count + 1)]
                if doing == b"exporting":
                    want.append(b'generator: exported to "%s"' %
                                dest.encode())
                self.assertEqual(lines, want + [b""])
                self.assertTrue(drawn, err)
                shown = []
                for text in drawn:
                    # Of no total while the directory is listed beside.
                    k = re.fullmatch(rb"generator: %s case (\d+)(?: of %d)?" %
                                     (doing, count), text)
                    self.assertTrue(k, text)
                    shown.append(int(k.group(1)))
                self.assertEqual(shown, sorted(shown))
                self.assertLessEqual(shown[-1], count)
                shutil.rmtree(dest, ignore_errors=True)

    def test_verbose_shows_no_progress_line_unless_on_a_terminal(self):
        if CRLF or os.name != "posix":
            # Not held up there, the run must last over a second by itself:
            # under wine a case takes many times as long, and 300 of them
            # are enough.
            count = 300
            r = self.run_tool(batch_text([(12, 3)] * count), "--seed", "3",
                              "-v")
            self.assertEqual(r.returncode, 0)
            err = r.stderr.replace(b"\r\n", b"\n")
        else:
            count, err = self.held_verbose_run(terminal=False)
        self.assertNotIn(b"\r", err)
        self.assertEqual(err, self.summary(count))

    def test_prune_removes_exactly_the_cases_above_the_batch(self):
        self.generate(self.BATCH + [(5, 1), (9, 2)], 1)
        keep = {"notes.txt": b"mine", ".7.in.txt": b"x", ".07.in": b"x",
                ".x.out": b"x", "-3.in": b"x"}
        for name, data in keep.items():
            self.write(name, data)
        self.write(".12.out", b"from a much larger batch")
        os.mkdir(os.path.join(self.dir, ".9.in"))
        # Without --prune, nothing but the batch's own files changes.
        before = snapshot(self.dir)
        # The directory .9.in is no case that --prune removes: not counted.
        self.generate(self.BATCH[:2], 2,
                      said=b"generator: 5 cases numbered 3 to 12, of an "
                           b"earlier run, are left; --prune removes them\n")
        after = snapshot(self.dir)
        for name in before:
            if name not in (".1.in", ".1.out", ".2.in", ".2.out"):
                self.assertEqual(after[name], before[name], name)
        # The gate says what takes each away: --prune, but not a directory.
        def gate_says():
            r = self.run_tool(batch_text(self.BATCH[:2]), "--check", "--seed",
                              "2")
            self.assertEqual(r.returncode, 1)
            return r.stderr.decode().splitlines()[0] + "\n"  # then the others
        self.assertEqual(gate_says(),
                         "generator: .3.in to .12.out: not in the batch of 2 "
                         "cases; --prune removes the files, but leaves .9.in, "
                         "a directory, alone: remove it by hand\n")
        r = self.run_tool(batch_text(self.BATCH[:2]), "--seed", "2",
                          "--prune", "-v")
        # The directory .9.in is not the tool's to remove, and it keeps the
        # set from being exactly the batch: named, and a failure.
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertTrue(r.stderr.replace(b"\r\n", b"\n").endswith(
            b"generator: .9.in: is a directory, which --prune leaves alone, "
            b"so the directory holds more than the batch: remove it by "
            b"hand\n"), r.stderr)
        self.assertEqual(gate_says(),
                         "generator: .9.in: not in the batch of 2 cases; it is "
                         "a directory, which --prune leaves alone: remove it "
                         "by hand\n")
        lines = r.stderr.decode().splitlines()
        removed = [n for n in lines if n.startswith("generator: removed ")]
        self.assertEqual(removed, ["generator: removed " + n for n in
                                   [".3.in", ".3.out", ".4.in", ".4.out",
                                    ".5.in", ".5.out", ".6.in", ".6.out",
                                    ".12.out"]])
        # The summary counts them.
        self.assertEqual(lines[len(removed)],
                         "generator: seed 2; 2 cases written; 1 of them answers "
                         "-1, the largest answer is 4; 9 files removed")
        want = model(self.BATCH[:2], 2)
        want.update(keep)
        want[".9.in"] = "<dir []>"
        self.assertEqual(snapshot(self.dir), want)

    def test_prune_with_check_is_refused(self):
        r = self.run_tool(b"", "--check", "--prune")
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--check takes no --prune", r.stderr)


EARLIER = {".1.in": b"12 3\n3 4 6 ", ".1.out": b"4", ".2.in": b"old"}


class AtTheTerminal(Run):
    """A batch typed at a terminal, Enter being CR as a terminal sends it."""

    PROMPT = b'generator: type the test count T, then T lines "n m"; '

    def test_a_typed_batch(self):
        for args in [[], ["--check"]]:
            with self.subTest(args=args):
                t = Terminal(args + ["--seed", "3"], self.dir)
                t.wait_for(self.PROMPT)
                t.type(b"2\r12 3\r30 4\r")
                self.assertEqual(t.wait(), 0, t.text())
                self.assertEqual(snapshot(self.dir),
                                 model([(12, 3), (30, 4)], 3))
                # The run starts by itself after the T-th pair: the prompt
                # says so, and asks for no end of input.
                self.assertIn(self.PROMPT + b"it goes on once the T-th is in "
                              b"(Ctrl-C stops it, writing nothing)\n",
                              t.text())

    def test_a_typo_costs_only_its_line(self):
        # The line with a bad token is said and dropped, pairs it finished
        # too, and typed again; the lines before it stay taken. From a file
        # or a pipe the same text ends the run (BadInput).
        again = b"; that line is dropped: type it again\n"
        for args in [[], ["--check"]]:
            with self.subTest(args=args):
                t = Terminal(args + ["--seed", "3"], self.dir)
                t.wait_for(self.PROMPT)
                t.type(b"3\r12 3\r30 x\r")
                t.wait_for(b'generator: case 2: expected m, found "x"' + again)
                t.type(b"30 4 7 99999999999\r")
                t.wait_for(b"generator: case 3: m is 99999999999, must be "
                           b"-2147483648..2147483647" + again)
                t.type(b"30 4 7 1\r")
                self.assertEqual(t.wait(), 0, t.text())
                self.assertEqual(snapshot(self.dir),
                                 model([(12, 3), (30, 4), (7, 1)], 3))

    def test_a_seed_from_the_clock_is_said(self):
        # At a terminal, so that the setter can write the set again; in a
        # script, nothing.
        t = Terminal([], self.dir)
        t.wait_for(self.PROMPT)
        t.type(b"2\r12 3\r30 4\r")
        self.assertEqual(t.wait(), 0, t.text())
        m = re.search(rb"\ngenerator: seed ([0-9]+), from the clock; --seed "
                      rb"([0-9]+) writes this set again\n$", t.text())
        self.assertTrue(m, t.text())
        self.assertEqual(m.group(1), m.group(2))
        r = self.run_tool(batch_text([(12, 3), (30, 4)]), "--check",
                          "--seed", m.group(1).decode())
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        r = self.run_tool(batch_text([(12, 3), (30, 4)]))
        self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_check_v_at_the_terminal(self):
        # Each case's line, then the summary, in that order, however the
        # two streams are buffered.
        self.generate([(12, 3), (1, 1), (30, 4)], 3)
        t = Terminal(["--check", "-v"], self.dir)
        self.assertEqual(t.wait(), 0)
        self.assertEqual(t.text(),
                         b"generator: case 1 holds: 4 moves, "
                         b"12 -> 11 -> 10 -> 2 -> 1\n"
                         b"generator: case 2 holds: -1, n is blocked\n"
                         b"generator: case 3 holds: 2 moves, 30 -> 2 -> 1\n"
                         b"3 cases checked, all hold\n")

    def test_no_prompt_unless_at_a_terminal(self):
        # The null device is a character device, not a terminal.
        for given, stdin in [("null device", {"stdin": subprocess.DEVNULL}),
                             ("empty pipe", {"input": b""})]:
            with self.subTest(stdin=given):
                r = subprocess.run(COMMAND, cwd=self.dir, capture_output=True,
                                   timeout=600, **stdin)
                self.assertEqual(
                    (r.returncode, r.stderr.replace(b"\r\n", b"\n")),
                    (1, b"generator: expected the test count, found end of "
                        b"input\n"))

    def test_ctrl_c_while_the_batch_is_typed(self):
        # Ends as any interrupted run ends, having written nothing.
        for args in [[], ["--check"]]:
            with self.subTest(args=args):
                t = Terminal(args + ["--seed", "3"], self.dir)
                t.wait_for(self.PROMPT)
                t.type(b"2\r12 3\r")
                t.wait_for(b"12 3\n")
                t.type(b"\x03")
                self.assertEqual(t.wait(), 130, t.text())
                # On a line of its own, whatever the terminal echoed.
                self.assertTrue(t.text().endswith(
                    b"\ngenerator: interrupted while reading the batch; "
                    b"nothing was written\n"), t.text())
                self.assertEqual(os.listdir(self.dir), [])


class PastedDocs(Run):
    """The commands of the manual page's examples and of the README's
    round trip, pasted in order into a folder that starts empty, with
    "generator" on the PATH, do what the page says."""

    TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    PAGE = os.path.join(TOP, "generator.1")

    def setUp(self):
        super().setUp()
        self._bin = tempfile.TemporaryDirectory()
        tool = os.path.join(self._bin.name, "generator")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\nexec %s \"$@\"\n" %
                    " ".join(shlex.quote(a) for a in COMMAND))
        os.chmod(tool, 0o755)
        self.path = {"PATH": self._bin.name + os.pathsep + os.environ["PATH"]}

    def tearDown(self):
        self._bin.cleanup()
        super().tearDown()

    @staticmethod
    def examples(page):
        """[command, [line shown, ...]] for each line of EXAMPLES that
        starts with "$ ", in a display or a .Dl, as a reader sees it."""
        with open(page, encoding="utf-8") as f:
            lines = f.read().split("\n")
        examples, literal = [], False
        for line in lines[lines.index(".Sh EXAMPLES") + 1:]:
            if line.startswith(".Sh "):
                break
            if line.startswith(".Bd -literal"):
                literal = True
                continue
            if line == ".Ed" or not (literal or line.startswith(".Dl ")):
                literal = False
                continue
            text = line[4:] if line.startswith(".Dl ") else line
            text = text.replace("\\e", "\\").replace("\\&", "")
            if text.startswith("$ "):
                examples.append([text[2:], []])
            elif line.startswith(".Dl "):
                continue  # the Windows commands
            elif examples:
                examples[-1][1].append(text)
        return examples

    def test_the_examples_run_as_pasted(self):
        try:
            import pty  # noqa: F401
        except ImportError:
            self.skipTest("no pseudo-terminal here")
        examples = self.examples(self.PAGE)
        self.assertIn("printf '2\\n12 3\\n30 10\\n' > batch.txt",
                      [c for c, _ in examples])
        for command, shown in examples:
            with self.subTest(command=command):
                t = Terminal([], self.dir, ["sh", "-c", command],
                             dict(self.path, COLUMNS="80"))
                status = t.wait()
                said = t.text().decode()
                want = "".join(line + "\n" for line in shown)
                if "--seed" not in command:  # the clock's
                    said = re.sub(r"seed [0-9]+", "seed N", said)
                    want = re.sub(r"seed [0-9]+", "seed N", want)
                self.assertEqual((status, said), (0, want))

    def test_the_readme_round_trip_runs_as_pasted(self):
        with open(os.path.join(self.TOP, "README.md"), encoding="utf-8") as f:
            text = f.read()
        block = text.split("<!-- ci: the round trip -->\n```sh\n")[1]
        commands = block.split("```")[0].splitlines()
        self.assertEqual(len(commands), 4, commands)
        shutil.copy(os.path.join(self.TOP, "examples", "batch.txt"), self.dir)
        for command in commands:
            with self.subTest(command=command):
                r = subprocess.run(["sh", "-c", command], cwd=self.dir,
                                   env=dict(os.environ, **self.path),
                                   capture_output=True, timeout=600)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
        # The set, exported for the judge and packed with its dot names.
        self.assertTrue(os.path.isfile(os.path.join(
            self.dir, "problem", "data", "secret", "1.in")))
        with tarfile.open(os.path.join(self.dir, "set.tar")) as tar:
            self.assertIn("./.1.in", tar.getnames())

    def test_the_readme_usage_is_the_tools(self):
        # The README's usage block is the one --help prints, line for line.
        with open(os.path.join(self.TOP, "README.md"), encoding="utf-8") as f:
            text = f.read()
        block = text.split("## Options\n\n")[1].split("\n\n")[0]
        readme = [line.strip() for line in block.splitlines()]
        usage = self.run_tool("", "--help").stdout.decode()
        usage = usage.replace("\r\n", "\n").split("\n\n")[0]
        usage = [line.replace("usage: ", "", 1).strip()
                 for line in usage.splitlines()]
        self.assertEqual(readme, usage)


class BadInput(Run):
    """Rejected input or command lines leave the directory as it was."""

    def check_rejected(self, stdin, args, status, message):
        for name, data in EARLIER.items():
            self.write(name, data)
        r = self.run_tool(stdin, *args)
        self.assertEqual(r.returncode, status)
        self.assertEqual(r.stdout, b"")
        self.assertTrue(r.stderr.startswith(b"generator: "), r.stderr)
        self.assertIn(message.encode(), r.stderr)
        # One line, to which a bad command line adds the usage.
        lines = r.stderr.splitlines()
        if status == 1:
            self.assertEqual(len(lines), 1, r.stderr)
        else:
            self.assertTrue(lines[1].startswith(b"usage: generator"))
        self.assertEqual(snapshot(self.dir), EARLIER)

    def test_rejected(self):
        rows = [
            ("", [], 1, "expected the test count, found end of input"),
            ("abc", [], 1, 'expected the test count, found "abc"'),
            ("4294967296", [], 1, "the test count is 4294967296, must be"),
            ("3\n1 1\n100100 0\n1 1\n", [], 1,
             "case 2: n is 100100, must be 1..100099"),
            ("1\n0 5\n", [], 1, "case 1: n is 0, must be 1..100099"),
            ("1\n-4 1\n", [], 1, "case 1: n is -4, must be 1..100099"),
            ("2\n5 5\n7 abc\n", [], 1, 'case 2: expected m, found "abc"'),
            ("2\n5 5\n7 abc\n7 1\n", [], 1,
             'case 2: expected m, found "abc"'),
            ("1\n7 2147483648\n", [], 1, "case 1: m is 2147483648, must be"),
            ("10\n1 1\n2 2\n3 3\n4 4\n", [], 1,
             "input ends after 4 of 10 cases"),
            ("2\n12 3\n12", [], 1, "case 2: input ends before m"),
            ("1\n12 3\n", ["--seed", "-1"], 2, '--seed is "-1"'),
            ("1\n12 3\n", ["--seed", "4294967296"], 2,
             '--seed is "4294967296"'),
            ("1\n12 3\n", ["--seed", "12x"], 2, '--seed is "12x"'),
            ("1\n12 3\n", ["--seed"], 2, "--seed needs a value"),
            ("1\n12 3\n", ["--seed", "1", "--seed", "2"], 2,
             "--seed given twice"),
            ("1\n12 3\n", ["--frobnicate"], 2, '"--frobnicate"'),
            ("1\n12 3\n", ["12"], 2, '"12"'),
            # The whole line is checked before any of it is acted on.
            ("1\n12 3\n", ["--help", "--bogus"], 2, '"--bogus"'),
            ("", ["--check", "--check"], 2, "--check given twice"),
            ("", ["--version", "--version"], 2, "--version given twice"),
            ("1\n12 3\n", ["--line-ends", "cr"], 2,
             '--line-ends is "cr", must be lf or crlf'),
            ("1\n12 3\n", ["--line-ends=LF"], 2,
             '--line-ends is "LF", must be lf or crlf'),
            ("1\n12 3\n", ["--line-ends"], 2, "--line-ends needs a value"),
            ("1\n12 3\n", ["--line-ends", "lf", "--line-ends", "crlf"], 2,
             "--line-ends given twice"),
            ("", ["--check", "--line-ends", "lf"], 2,
             "--check writes no case files: it takes no --line-ends"),
            ("", ["--solve", "x.in", "--line-ends", "crlf"], 2,
             "--solve writes no case files: it takes no --line-ends"),
            ("", ["--recipe", "--recipe"], 2, "--recipe given twice"),
            ("", ["--recipe", "--seed", "3"], 2,
             "--recipe takes no --seed: it finds the seed"),
            ("", ["--check", "--recipe"], 2, "--recipe takes no --check"),
            ("", ["--recipe", "--prune"], 2, "--recipe takes no --prune"),
            ("", ["--recipe", "--line-ends", "lf"], 2,
             "--recipe writes no case files: it takes no --line-ends"),
            ("", ["--export", "plain", "out", "--line-ends", "lf"], 2,
             "--export takes no --line-ends"),
            ("", ["--export", "plain", "out", "--recipe"], 2,
             "--export takes no --recipe"),
            ("", ["--keep-bytes"], 2, "--keep-bytes goes with --export"),
            ("", ["--check", "--keep-bytes"], 2,
             "--keep-bytes goes with --export"),
            ("", ["--export", "plain", "out", "--keep-bytes",
                  "--keep-bytes"], 2, "--keep-bytes given twice"),
            # The judges' layouts, and the one with a place for samples.
            ("", ["--export", "Kattis", "out"], 2,
             '--export\'s layout is "Kattis", must be kattis, polygon, '
             'hackerrank, cms or plain'),
            ("", ["--samples", "1"], 2, "--samples goes with --export kattis"),
            ("", ["--check", "--samples", "1"], 2,
             "--samples goes with --export kattis"),
            ("", ["--export", "cms", "out", "--samples=1"], 2,
             "--samples: the cms layout has no place for samples; only "
             "kattis has"),
            ("", ["--export", "kattis", "out", "--samples"], 2,
             "--samples needs a list"),
            ("", ["--export", "kattis", "out", "--samples", "1",
                  "--samples", "2"], 2, "--samples given twice"),
        ]
        for stdin, args, status, message in rows:
            with self.subTest(stdin=stdin, args=args):
                self.check_rejected(stdin, args, status, message)

    def test_a_batch_file_named_as_an_argument(self):
        # The batch goes on standard input, which a file's name says; the
        # folder goes with -C, which a folder's name says; a name of
        # nothing is just unknown.
        self.write("b3.txt", b"1\n12 3\n")
        os.mkdir(os.path.join(self.dir, "set"))
        unknown = 'generator: unknown argument "%s"'
        folder = unknown + '; the folder to work in is given with -C: -C "%s"'
        for arg, said, args in [
                ("../b3.txt", unknown + "; the batch is read from "
                 'standard input: < "%s"', ["--seed", "1"]),
                ("../b4.txt", unknown, ["--seed", "1"]),
                ("..", folder, ["--seed", "1"]),
                ("../set", folder, ["--seed", "1"]),
                ("../set", folder, ["--check"])]:
            with self.subTest(arg=arg, args=args):
                r = self.run_tool(b"", *args, arg,
                                  cwd=os.path.join(self.dir, "set"))
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.splitlines()[0].decode(),
                                 said.replace("%s", arg))
                self.assertEqual(os.listdir(os.path.join(self.dir, "set")),
                                 [])


class FailedWrites(Run):
    def test_directory_in_the_way(self):
        os.mkdir(os.path.join(self.dir, ".2.in"))
        self.write(".2.in/inside", b"keep")
        batch = [(12, 3), (30, 2), (40, 1)]
        r = self.run_tool(batch_text(batch), "--seed", "1")
        self.assertEqual(r.returncode, 1)
        # In the words POSIX has for it, on Windows too.
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                         b"generator: .2.in: Is a directory; the case keeps "
                         b"its old pair\n")
        want = {k: v for k, v in model(batch, 1).items()
                if k in (".1.in", ".1.out")}
        want[".2.in"] = "<dir ['inside']>"
        self.assertEqual(snapshot(self.dir), want)

    def test_read_only_case_files(self):
        # A read-only answer file is replaced, on every platform: the run
        # moves the old one aside and removes it itself, read-only or not,
        # so that no leftover keeps a later run from repairing the set. A
        # read-only input file is replaced where the system allows it
        # (POSIX asks nothing of the file a rename replaces); on Windows it
        # cannot be, and the case keeps its old pair, said at once.
        batch = [(12, 5), (30, 10)]
        old = self.generate(batch, 1)
        for name in [".1.out", ".2.out"]:
            os.chmod(os.path.join(self.dir, name), 0o444)
        for seed in [2, 3]:
            self.assertEqual(self.generate(batch, seed), model(batch, seed))
        os.chmod(os.path.join(self.dir, ".1.in"), 0o444)
        r = self.run_tool(batch_text(batch), "--seed", "4")
        if CRLF:
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                             b"generator: .1.in: is read-only; the case keeps "
                             b"its old pair\n")
            self.assertEqual(snapshot(self.dir), model(batch, 3))
        else:
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(snapshot(self.dir), model(batch, 4))
        self.assertNotEqual(old, model(batch, 4))

    @contextlib.contextmanager
    def small_disk(self, size):
        """A tmpfs of size mounted in the test's directory, for a full disk;
        skips the test where it cannot be mounted (root on Linux only)."""
        if not (sys.platform.startswith("linux") and os.geteuid() == 0):
            self.skipTest("needs root on Linux to mount a small tmpfs")
        mount = os.path.join(self.dir, "small")
        os.mkdir(mount)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size,
                            "tmpfs", mount], capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount tmpfs: %s" % r.stderr.decode())
        try:
            yield mount
        finally:
            subprocess.run(["umount", mount])

    @contextlib.contextmanager
    def small_ext4(self, megabytes):
        """An ext4 file system of that size, on a loop device mounted in the
        test's directory; skips the test where none can be made."""
        if CRLF or not (sys.platform.startswith("linux")
                        and os.geteuid() == 0 and shutil.which("mkfs.ext4")):
            self.skipTest("needs the Linux build, root and mkfs.ext4")
        image = os.path.join(self.dir, "image")
        with open(image, "wb") as f:
            f.truncate(megabytes << 20)
        mount = os.path.join(self.dir, "small")
        os.mkdir(mount)
        for command in (["mkfs.ext4", "-q", "-F", image],
                        ["mount", "-o", "loop", image, mount]):
            r = subprocess.run(command, capture_output=True)
            if r.returncode != 0:
                self.skipTest("%s: %s" % (command[0], r.stderr.decode()))
        try:
            os.rmdir(os.path.join(mount, "lost+found"))
            yield mount
        finally:
            subprocess.run(["umount", mount])

    def test_space_set_aside_ahead_on_a_small_ext4(self):
        # Past 8 MB a file has the next 32 MB set aside ahead of its writes,
        # which a disk of some 22 MB free cannot give: a file of 12 MB is
        # written all the same, and leaves the rest of the room free; one
        # of 28 MB fails as on any full disk, and leaves the room as it was.
        with self.small_ext4(28) as mount:
            def free():
                st = os.statvfs(mount)
                return st.f_bavail * st.f_frsize
            fits, too_large = (100000, 2100000), (100000, 5000000)
            want = model([fits], 5)
            size = len(want[".1.in"])
            before = free()
            self.assertTrue(size < before < (8 + 32 << 20), before)
            r = self.run_tool(batch_text([fits]), "--seed", "5", cwd=mount)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(snapshot(mount), want)
            os.sync()
            self.assertGreaterEqual(free(), before - size - (64 << 10))
            before = free()
            r = self.run_tool(batch_text([too_large]), "--seed", "5",
                              cwd=mount)
            self.assertEqual((r.returncode, r.stderr), (1, b"generator: "
                             b".1.in: No space left on device\n"))
            self.assertEqual(snapshot(mount), want)
            os.sync()
            self.assertEqual(free(), before)

    def test_full_disk_keeps_the_earlier_file(self):
        with self.small_disk("64k") as mount:
            old = b"2 1\n1 "
            with open(os.path.join(mount, ".2.in"), "wb") as f:
                f.write(old)
            # Case 2 lists 100000 values, about 600 kB: far over 64 kB.
            batch = [(12, 3), (100000, 100000), (5, 0)]
            r = self.run_tool(batch_text(batch), "--seed", "3", cwd=mount)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b".2.in: ", r.stderr)
            if not CRLF:
                self.assertEqual(r.stderr, b"generator: .2.in: "
                                 b"No space left on device\n")
            want = {k: v for k, v in model(batch[:1], 3).items()}
            want[".2.in"] = old
            self.assertEqual(snapshot(mount), want)

    def test_a_failed_write_stops_at_once(self):
        with self.small_disk("1m") as mount:
            # Some 15 GB of values: the first write that fails ends the run,
            # instead of going on generating what can no longer be written.
            before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
            r = self.run_tool(batch_text([(100000, 2147483647)]), "--seed",
                              "1", cwd=mount)
            used = resource.getrusage(resource.RUSAGE_CHILDREN).ru_utime
            self.assertEqual(r.returncode, 1)
            # Wine's runtime words the reason its own way.
            self.assertIn(b".1.in: " if CRLF else
                          b".1.in: No space left on device", r.stderr)
            self.assertEqual(os.listdir(mount), [])
            self.assertLess(used - before, 10)  # seconds of CPU, against 30


class Check(Run):
    """--check on data sets the generator wrote, whole and damaged."""

    BATCH = [(12, 3), (1, 1), (30, 4), (100, 2), (500, 250)]

    def check(self, *args):
        before = snapshot(self.dir)
        stamps = {n: os.stat(os.path.join(self.dir, n)).st_mtime_ns
                  for n in before}
        r = self.run_tool(b"", "--check", *args)
        self.assertEqual(snapshot(self.dir), before)
        self.assertEqual({n: os.stat(os.path.join(self.dir, n)).st_mtime_ns
                          for n in before}, stamps)
        return r

    def test_generated_sets_hold(self):
        rng = random.Random(3)
        batch = self.BATCH + [(n, rng.randint(-2, n)) for n in
                              [rng.randint(1, 100099) for _ in range(40)]]
        files = self.generate(batch, 42)
        for line_end in [b"\n", b"\r\n"]:
            with self.subTest(line_end=line_end):
                for name, data in files.items():
                    data = data.replace(b"\r\n", b"\n")
                    self.write(name, data.replace(b"\n", line_end))
                r = self.check()
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"45 cases checked, all hold\n")

    def test_files_about_one_block_long(self):
        # Input files by hand, each of an exact size about a page and the
        # check's block (64 kB), its values "7 " and "77 ", whole and with
        # each fault at its end named as for any file; and an answer file
        # longer than the 64 bytes of it that are read.
        blocked = {7, 77}
        answer = b"%d" % moves(100000, blocked)
        for size in (4095, 4096, 4097, 8192, 65535, 65536, 65537):
            m = 0
            while True:  # the header's length depends on m
                head = newline(b"100000 %d\n" % m)
                left = size - len(head)
                if left >= 2 * m and left <= 3 * m:
                    break
                m = left // 2
            longer = left - 2 * m  # values of 3 bytes
            data = head + b"77 " * longer + b"7 " * (m - longer)
            self.assertEqual(len(data), size)
            rows = [
                (data, answer, b""),
                (data[:-1], answer, b"generator: .1.in: the last value, 7, has"
                 b" no space after it; the generator ends every value with "
                 b"one: printf ' ' >> \".1.in\" adds it\n"),
                (data + b"7 ", answer, b"generator: .1.in: %d values, the "
                 b"header says %d\n" % (m + 1, m)),
                (data, b"9" * 100, b"generator: .1.out: says "
                 b'"999999999999999999999999"..., the answer is ' + answer),
            ]
            for text, said, message in rows:
                with self.subTest(size=len(text), answer=said[:3],
                                  message=message):
                    self.write(".1.in", text)
                    self.write(".1.out", said)
                    r = self.check()
                    err = r.stderr.replace(b"\r\n", b"\n")
                    if not message:
                        self.assertEqual((r.returncode, err), (0, b""))
                    else:
                        self.assertEqual(r.returncode, 1)
                        self.assertTrue(err.startswith(message), err)

    def test_damaged_sets(self):
        lf, crlf = newline(b"\n"), newline(b"-1\n")
        rows = [
            (".1.out", lambda d: b"5", ".1.out: says 5, the answer is 4"),
            (".1.out", lambda d: b"4" + lf,
             '.1.out: is "4%s", must be "4" with no line end'
             % ("\\r\\n" if CRLF else "\\n")),
            (".2.out", lambda d: b"-1", '.2.out: is "-1", must be "-1" and'),
            (".2.out", lambda d: b"0", ".2.out: says 0, the answer is -1"),
            (".1.in", lambda d: d.replace(b"4 6 ", b"0 6 "),
             ".1.in: the 2nd value, 0, is outside 1..12"),
            (".1.in", lambda d: d.replace(b"4 6 ", b"13 6 "),
             ".1.in: the 2nd value, 13, is outside 1..12"),
            (".1.in", lambda d: d.replace(b"4 6 ", b"9" * 20 + b" 6 "),
             '.1.in: the 2nd value, "99999999999999999999", is outside '
             '1..12'),
            (".1.in", lambda d: d[:-1],
             ".1.in: the last value, 6, has no space after it; the generator "
             "ends every value with one: printf ' ' >> \".1.in\" adds it"),
            (".1.in", lambda d: d.replace(b"4 6 ", b"04 6 "),
             '.1.in: the 2nd value, 04, has a leading zero, which "%d" never '
             'writes'),
            (".1.in", lambda d: d.replace(b"4 6 ", b"4  6 "),
             ".1.in: the 2nd value is followed by 2 spaces, must be one"),
            (".1.in", lambda d: d.replace(b"4 6 ", b"4\t6 "),
             '.1.in: the 2nd value, 4, is followed by "\\x096 ", must be one '
             'space'),
            (".1.in", lambda d: d + b"7 ", ".1.in: 4 values, the header says 3"),
            # Past the first block read, whose bytes the header's were.
            (".5.in", lambda d: newline(b"500 -12000\n") + b"".join(
                b"%d " % (1 + k * 7 % 500) for k in range(20000)),
             ".5.in: 20000 values, the header says -12000, which asks for "
             "none"),
            (".1.in", lambda d: d + newline(b"\n"),
             ".1.in: ends with a line end after its last value; the "
             "generator ends the values with a space and no line end: "
             "truncate -s -%d \".1.in\" removes it" % len(newline(b"\n"))),
            (".1.in", lambda d: d[:-1] + newline(b"\n"),
             ".1.in: ends with a line end after its last value, 6; the "
             "generator ends the values with a space and no line end: the "
             "file must end \"6 \", which truncate -s -%d \".1.in\" && "
             "printf ' ' >> \".1.in\" makes" % len(newline(b"\n"))),
            (".1.in", lambda d: d.replace(b"4 6 ", b"4 "),
             ".1.in: 2 values, the header says 3"),
            (".1.in", lambda d: d.replace(b"12 3", b"12  3"),
             ".1.in: the header has 2 spaces between n and m, must be one"),
            (".1.in", lambda d: d.replace(b"12 3", b"012 3"),
             '.1.in: n is 012, with a leading zero, which "%d" never writes'),
            (".1.in", lambda d: d.replace(b"12 3", b"12 03"),
             '.1.in: m is 03, with a leading zero, which "%d" never writes'),
            (".1.in", lambda d: b"",
             '.1.in: the file is empty, must start with the header "n m"'),
            (".1.in", lambda d: d.replace(b"12 3", b"100100 3"),
             ".1.in: n is 100100, must be 1..100099"),
            (".1.in", lambda d: d.replace(b"12 3", b"9" * 20 + b" 3"),
             '.1.in: n is "99999999999999999999", must be 1..100099'),
            (".1.in", lambda d: d.replace(b"12 3", b"12 " + b"9" * 20),
             '.1.in: m is "99999999999999999999", must be -2147483648..'),
            (".1.out", lambda d: b"9" * 30,
             '.1.out: says "999999999999999999999999"..., the answer is 4'),
            (".3.out", None, ".3.out: missing"),
        ]
        files = self.generate(self.BATCH, 8)
        self.assertEqual(files[".2.out"], crlf)
        for name, damage, message in rows:
            with self.subTest(message=message):
                for n, data in files.items():
                    self.write(n, data)
                if damage is None:
                    os.remove(os.path.join(self.dir, name))
                else:
                    self.write(name, damage(files[name]))
                r = self.check()
                self.assertEqual(r.returncode, 1)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, r.stderr)
                self.assertTrue(lines[0].startswith("generator: " + message),
                                r.stderr)
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"5 cases checked, 1 fails\n")

    def test_the_evidence_for_the_right_answer(self):
        # A failing answer gets the evidence for the true one, as -v gives
        # it for one that holds: a path of fewest moves, or why there is
        # none, in terms a setter can check by hand.
        cases = [
            (b"16 0\n", b"5", "says 5, the answer is 4: 16 -> "),
            (b"12 1\n2 ", b"3", "says 3, the answer is -1: 2 is blocked, and "
             "1 is reached only from 2"),
            (b"7 1\n6 ", b"1", "says 1, the answer is -1: 7 reaches no other "
             "value: every move out of it lands on a blocked value"),
            (b"15 3\n14 3 4 ", b"2", "says 2, the answer is -1: 15 reaches 2 "
             "values, the smallest 5, and every move out of them lands on a "
             "blocked value"),
            (b"9 1\n9 ", b"0", "says 0, the answer is -1: n is blocked"),
        ]
        for i, (data, answer, _) in enumerate(cases, 1):
            self.write(".%d.in" % i, newline(data))
            self.write(".%d.out" % i, answer)
        r = self.check()
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.replace(b"\r\n", b"\n").decode().splitlines()
        self.assertEqual(len(lines), len(cases), lines)
        for i, (line, (data, _, said)) in enumerate(zip(lines, cases), 1):
            self.assertTrue(line.startswith("generator: .%d.out: %s"
                                            % (i, said)), line)
        # The path is one of fewest moves, each a move, none blocked.
        path = [int(v) for v in lines[0].split(": ")[-1].split(" -> ")]
        self.assertEqual((path[0], path[-1], len(path)), (16, 1, 5))
        for x, y in zip(path, path[1:]):
            self.assertTrue(y == x - 1 or y in quotients(x), (x, y))
        # What -v says of the same cases where they hold.
        for i, (data, _, said) in enumerate(cases, 1):
            answer = said.split("the answer is ")[1].split(":")[0]
            self.write(".%d.out" % i,
                       newline(b"-1\n") if answer == "-1" else answer.encode())
        r = self.check("-v")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = r.stderr.replace(b"\r\n", b"\n").decode().splitlines()
        for line, (_, _, said) in zip(lines[1:], cases[1:]):
            self.assertTrue(line.endswith(": -1, " + said.split(": ", 1)[1]),
                            line)

    def test_large_sets_report_in_case_order(self):
        # Files this large are read ahead on worker threads where there is
        # more than one processor; the lines still come in case order.
        files = self.generate([(100099 - k, 60000) for k in range(8)], 5)
        self.assertGreater(len(files[".1.in"]), 256 * 1024)
        for name, data in files.items():
            self.write(name, data)
        self.write(".3.out", b"0")
        middle = files[".5.in"][len(files[".5.in"]) // 2:]
        cut = len(files[".5.in"]) - len(middle) + middle.index(b" ") + 1
        self.write(".5.in", files[".5.in"][:cut] + b"x" +
                   files[".5.in"][cut:])
        os.remove(os.path.join(self.dir, ".7.in"))
        r = self.check()
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 3, r.stderr)
        self.assertTrue(lines[0].startswith("generator: .3.out: says 0"))
        self.assertTrue(lines[1].startswith("generator: .5.in: the "))
        self.assertEqual(lines[2],
                         "generator: .7.in: missing, but .7.out is here")
        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                         b"8 cases checked, 3 fail\n")

    def test_many_small_cases_report_in_case_order(self):
        # Past 256 small files the workers take them in runs of several;
        # faults on and beside where the runs and the start meet are
        # said in case order, the same on one processor as on all, and
        # so is the gate's word on a file that differs.
        rng = random.Random(11)
        batch = [(rng.randint(1, 400), rng.randint(0, 5)) for _ in range(1500)]
        self.generate(batch, 7)
        self.write(".1.out", b"99")
        self.write(".256.out", b"99")
        self.write(".257.in", b"5 1\n9 ")
        os.remove(os.path.join(self.dir, ".511.in"))
        for i in (1000, 1001, 1002):
            os.remove(os.path.join(self.dir, ".%d.in" % i))
            os.remove(os.path.join(self.dir, ".%d.out" % i))
        os.remove(os.path.join(self.dir, ".1499.out"))
        expected = [
            ".1.out: says 99",
            ".256.out: says 99",
            ".257.in: the 1st value, 9, is outside 1..5",
            ".511.in: missing, but .511.out is here",
            ".1000.in to .1002.in: missing, 3 cases",
            ".1499.out: missing",
        ]
        r = self.on_each_processor_count(b"", "--check")
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), len(expected), r.stderr)
        for line, start in zip(lines, expected):
            self.assertTrue(line.startswith("generator: " + start), line)
        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                         b"1500 cases checked, 8 fail\n")
        r = self.on_each_processor_count(batch_text(batch).encode(), "--check",
                                         "--seed", "7")
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), len(expected), r.stderr)
        self.assertTrue(lines[2].startswith("generator: .257.in: the header "
                                            "is 5 1, the batch says "), lines[2])

    def test_large_files_among_many_small_ones(self):
        # Past 256 small files each worker opens and closes them in a
        # table of descriptors of its own; a file read in pieces that
        # turns up then is read on threads that share the process's. Whole
        # or damaged, plain or against the batch, it is said as a large
        # file alone is, and so are the small files after it: one of eight
        # pieces of 2 MB, and one of two, the fewest read in pieces.
        for m, pieces in (3000000, 8), (800000, 2):
            with self.subTest(m=m):
                self.clear()
                self.check_large_files_among_small_ones(m, pieces)

    def check_large_files_among_small_ones(self, m, pieces):
        rng = random.Random(12)
        small = lambda count: [(rng.randint(1, 400), rng.randint(0, 5))
                               for _ in range(count)]
        batch = small(600) + [(100000, m)] + small(300) + [
            (100000, 3000000)] + small(100)
        files = self.generate(batch, 7)
        values = files[".601.in"].split(b"\n", 1)[1]
        self.assertEqual(len(files[".601.in"]) >> 21, pieces)
        r = self.on_each_processor_count(b"", "--check")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        r = self.on_each_processor_count(batch_text(batch).encode(), "--check",
                                         "--seed", "7")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        start = values.rindex(b" ", 0, len(values) // 2) + 1
        end = values.index(b" ", start)
        k = values.count(b" ", 0, start) + 1
        self.write(".601.in", files[".601.in"][:-len(values)] +
                   values[:start] + b"100001" + values[end:])
        self.write(".950.out", b"99")
        said = "the %s value, 100001, is outside 1..100000" % ordinal(k)
        for words in (), ("--seed", "7"):
            with self.subTest(words=words):
                r = self.on_each_processor_count(batch_text(batch).encode(),
                                                 "--check", *words)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 2, r.stderr)
                self.assertTrue(lines[0].startswith(
                    "generator: .601.in: " + said), lines[0])
                self.assertTrue(lines[1].startswith(
                    "generator: .950.out: says 99"), lines[1])
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"1002 cases checked, 2 fail\n")

    def test_cases_read_while_the_directory_is_listed(self):
        # A directory of many entries is listed on a thread of its own
        # while the first cases are read, each input file taken to be its
        # case's, up to the first that is missing: every case's line
        # comes once, in case order, whenever the listing ends, and the
        # missing ones are said as the listing has them.
        if CRLF:
            self.skipTest("the Windows build lists first: its directories "
                          "give no size that tells their entries")
        rng = random.Random(12)
        count = 12000
        batch = [(rng.randint(1, 300), rng.randint(0, 3)) for _ in range(count)]
        self.generate(batch, 5)
        broken = {2: ".2.out: says 99", 350: ".350.out: says 99",
                  9000: ".9000.out: says 99"}
        for i in broken:
            self.write(".%d.out" % i, b"99")
        for i in (400, 401):
            os.remove(os.path.join(self.dir, ".%d.in" % i))
            os.remove(os.path.join(self.dir, ".%d.out" % i))
        os.remove(os.path.join(self.dir, ".600.in"))
        expected = []
        for i in range(1, count + 1):
            if i in broken:
                expected.append(broken[i])
            elif i == 400:
                expected.append(".400.in to .401.in: missing, 2 cases")
            elif i == 600:
                expected.append(".600.in: missing, but .600.out is here")
            elif i != 401:
                expected.append("case %d holds" % i)
        for stdin, args in ((b"", ["--check"]),
                            (batch_text(batch).encode(),
                             ["--check", "--seed", "5"])):
            with self.subTest(args=args):
                r = self.on_each_processor_count(stdin, "-v", *args)
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), len(expected))
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith("generator: " + start),
                                    line)
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"%d cases checked, 6 fail\n" % count)

    def test_an_input_file_gone_before_the_listing_came_to_it(self):
        # Case 110's input file is read while the directory is listed, and
        # removed once it is closed, before the listing comes to its entry
        # (it comes to it near the end): the listing has one input file
        # fewer than were judged. The check must still end, with the case
        # judged as it was read, or said to be missing where the listing
        # came first after all. (It waited for a file that the listing
        # left no room for, for ever.)
        if CRLF or not sys.platform.startswith("linux"):
            self.skipTest("needs Linux's inotify, to act once the file is "
                          "read")
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        rng = random.Random(13)
        count = 12000
        self.generate([(rng.randint(1, 300), rng.randint(0, 3))
                       for _ in range(count)], 5)
        entries = os.listdir(self.dir)  # in the order a listing has them
        name = [n for n in entries if re.fullmatch(r"\.\d{1,3}\.in", n)][-1]
        if entries.index(name) < len(entries) * 9 // 10:
            self.skipTest("this file system lists no early case's input "
                          "file near the end")
        path = os.path.join(self.dir, name)
        data = open(path, "rb").read()
        for _ in range(3):
            watch = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
            self.assertGreaterEqual(watch, 0)
            libc.inotify_add_watch(watch, path.encode(), 0x10)  # closed
            p = subprocess.Popen(COMMAND + ["--check"], cwd=self.dir,
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            if select.select([watch], [], [], 60)[0]:
                os.remove(path)
            os.close(watch)
            try:
                out, err = p.communicate(timeout=60)
            except subprocess.TimeoutExpired:
                p.kill()
                p.communicate()
                self.fail("the check did not end")
            self.assertIn((p.returncode, out, err), [
                (0, b"%d cases checked, all hold\n" % count, b""),
                (1, b"%d cases checked, 1 fails\n" % count,
                 b"generator: %s: missing, but %s is here\n" %
                 (name.encode(), name[:-2].encode() + b"out"))])
            self.write(name, data)

    def large_case(self, n, m, least=16 << 20):
        """Writes one case of least bytes or more with seed 9; returns its
        files, its input file's header and values, the middle of the
        values, the start and the space of the value there, and how many
        come before it."""
        files = self.generate([(n, m)], 9)
        data = files[".1.in"]
        self.assertGreater(len(data), least)
        head = data[:data.index(b"\n") + 1]
        values = data[len(head):]
        half = len(values) // 2
        start = values.rindex(b" ", 0, half) + 1
        end = values.index(b" ", start)
        return files, head, values, half, start, end, values.count(b" ", 0,
                                                                 start)

    def assert_case_1_fails(self, r, message):
        """Asserts that the check r failed with one line, on .1.in, that
        starts with message."""
        self.assertEqual(r.returncode, 1)
        lines = r.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, r.stderr)
        self.assertTrue(lines[0].startswith("generator: .1.in: " + message),
                        lines[0])

    def on_each_processor_count(self, stdin, *args):
        """Runs the tool on every processor there is and, where the system
        lets a test say so, on one alone, as a machine of one processor
        runs it: a large file is read in pieces either way. Asserts that
        both say the same; returns what they said."""
        r = self.run_tool(stdin, *args)
        if hasattr(os, "sched_setaffinity"):
            one = [min(os.sched_getaffinity(0))]
            alone = subprocess.run(
                COMMAND + list(args), input=stdin, cwd=self.dir,
                capture_output=True, timeout=600,
                preexec_fn=lambda: os.sched_setaffinity(0, one))
            self.assertEqual((alone.returncode, alone.stdout, alone.stderr),
                             (r.returncode, r.stdout, r.stderr))
        return r

    def test_a_large_input_file_is_read_in_pieces(self):
        # An input file of 4 MB or more is parsed in pieces, however many
        # processors there are; faults on and beside the middle, where two
        # pieces meet, are worded as a file read whole has them. A plain
        # check compares a file the generator wrote, in pieces (eight, and
        # two, the fewest), with the text its first values say, and
        # parses it where it differs: a file that differs and holds (two
        # values swapped) holds, and each fault is worded as parsing
        # words it.
        for n, m, least in (100000, 3000000, 16 << 20), (100000, 800000,
                                                          4 << 20):
            with self.subTest(m=m):
                self.check_faults_in_a_large_file(n, m, least)

    def check_faults_in_a_large_file(self, n, m, least):
        files, head, values, half, start, end, k = self.large_case(n, m, least)
        a, b, c = start, end, values.index(b" ", end + 1)
        while values[a:b] == values[b + 1:c]:
            a, b, c = b + 1, c, values.index(b" ", c + 1)
        swapped = values[:a] + values[b + 1:c] + b" " + values[a:b] + values[c:]
        rows = [
            (values, None),
            (swapped, None),
            (values[:start] + b"%d" % (n + 1) + values[end:],
             "the %s value, %d, is outside 1..%d" % (ordinal(k + 1), n + 1, n)),
            (values[:end] + values[end + 1:],
             "the %s value, " % ordinal(k + 1)),
            (values[:end] + b" " + values[end:],
             "the %s value is followed by 2 spaces, must be one" %
             ordinal(k + 1)),
            (values[:half] + b"x" + values[half:], "the "),
            (values[:values.rindex(b" ", 0, len(values) - 1) + 1],
             "%d values, the header says %d" % (m - 1, m)),
        ]
        self.write(".1.out", files[".1.out"])
        for damaged, message in rows:
            with self.subTest(message=message):
                self.write(".1.in", head + damaged)
                r = self.on_each_processor_count(b"", "--check")
                if message is None:
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    continue
                self.assert_case_1_fails(r, message)
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"1 case checked, 1 fails\n")
        # A header that is not one: the file is read whole from its start.
        self.write(".1.in", head.replace(b" ", b"  ") + values)
        self.assert_case_1_fails(self.on_each_processor_count(b"", "--check"),
                                 "the header has 2 spaces between n and m")

    def test_every_piece_marks_its_values(self):
        # 100003 is prime, so its one move is to 100002: blocked, the
        # answer is -1, and a check that lost the marks of the piece that
        # blocks it would solve it as 2. The value stands first, in the
        # middle of each piece of 2 MB in turn, or last of 9 million others.
        n, count = 100003, 9000000
        filler = b"1 " * (count - 1)
        self.assertGreater(len(filler), 16 << 20)
        pieces = len(filler) >> 21
        self.write(".1.out", newline(b"-1\n"))
        for at in [0] + [2 * (count * (2 * f + 1) // (2 * pieces))
                         for f in range(pieces)] + [len(filler)]:
            with self.subTest(at=at):
                self.write(".1.in", newline(b"%d %d\n" % (n, count)) +
                           filler[:at] + b"100002 " + filler[at:])
                r = self.on_each_processor_count(b"", "--check")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                 b"1 case checked, all hold\n")

    def test_a_large_input_file_is_compared_in_pieces(self):
        # --check --seed compares an input file of 4 MB or more in pieces,
        # however many processors there are; what differs in any piece (a
        # value changed to another of its length, first, last, on the
        # middle, where two pieces meet, and at each eighth), and beside
        # the middle, is named as comparing it whole names it, and a
        # header ending in LF or CR LF is the same file (with an answer of
        # -1 of the same kind).
        n, m = 100000, 3000000
        files, head, values, half, start, end, k = self.large_case(n, m)
        def changed(at):
            """The values with the one that starts at byte at changed to
            another of the same length, so that only comparing its piece
            can tell; and what is said of it."""
            stop = values.index(b" ", at)
            was = int(values[at:stop])
            new = was + 1 if was % 10 != 9 else was - 1
            return (head, values[:at] + b"%d" % new + values[stop:],
                    "the %s value is %d, seed 9 writes %d"
                    % (ordinal(values.count(b" ", 0, at) + 1), new, was))
        first = values.index(b" ", values.index(b" ", values.index(b" ") + 1)
                             + 1) + 1
        last = values.rindex(b" ", 0, len(values) - 1) + 1
        lf_head = head.replace(b"\r\n", b"\n")
        rows = [
            (lf_head, values, None),
            (lf_head.replace(b"\n", b"\r\n"), values, None),
            changed(first),
            changed(start),
            changed(last),
        ] + [changed(values.index(b" ", len(values) * f // 8) + 1)
             for f in [1, 3, 5, 7]] + [
            (head, values[:end] + values[end + 1:],
             "the %s value, " % ordinal(k + 1)),
            (head, values + b"1 ", "%d values, the header says %d" % (m + 1, m)),
            (head, values[:-1],
             "the last value, "),
        ]
        lf_out = files[".1.out"].replace(b"\r\n", b"\n")
        for h, damaged, message in rows:
            with self.subTest(message=message, head=h):
                self.write(".1.in", h + damaged)
                self.write(".1.out", lf_out.replace(b"\n", h[len(lf_head) - 1:]))
                r = self.on_each_processor_count(batch_text([(n, m)]).encode(),
                                                 "--check", "--seed", "9")
                if message is None:
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    continue
                self.assert_case_1_fails(r, message)

    def test_gaps_and_strays_fail(self):
        """A missing .in is reported, one line per gap however long."""
        rows = [
            ([".3.in"], [], ".3.in: missing, but .3.out is here"),
            ([".3.in", ".3.out"], [], ".3.in: missing"),
            ([".2.in", ".2.out", ".3.in", ".3.out"], [],
             ".2.in to .3.in: missing, 2 cases"),
            ([], [".9.out"], ".6.in to .8.in: missing, 3 cases"),
            ([], [".2147483647.in"],
             ".6.in to .2147483646.in: missing, 2147483641 cases"),
        ]
        files = self.generate(self.BATCH, 8)
        for removed, added, message in rows:
            with self.subTest(message=message):
                self.clear()
                for n, data in files.items():
                    if n not in removed:
                        self.write(n, data)
                for n in added:
                    self.write(n, b"1 0\n")
                r = self.check()
                self.assertEqual(r.returncode, 1)
                self.assertIn(("generator: " + message + "\n").encode(),
                              r.stderr.replace(b"\r\n", b"\n"))
                self.assertLessEqual(r.stderr.count(b"\n"), 2, r.stderr)

    def test_no_case_files(self):
        self.write(".x.in", b"12 0\n")
        self.write(".01.in", b"12 0\n")
        self.write("notes.txt", b"12 0\n")
        r = self.check()
        self.assertEqual((r.returncode, r.stdout),
                         (1, b""))
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                         b"generator: no case files in the current "
                         b"directory\n")
        # Pointed at an export, the check says where a set's files are.
        hint = (b"an exported name: a set's case files are the hidden .1.in "
                b"and .1.out, in the folder the export was made from\n")
        for layout, entry in [("kattis", "data"),
                              ("kattis/data/secret", "01.in"),
                              ("polygon", "tests"), ("polygon/tests", "01"),
                              ("hackerrank", "input00.txt"),
                              ("cms", "input.000"), ("plain", "1.in"),
                              ("notes", None)]:
            with self.subTest(layout=layout):
                folder = os.path.join(self.dir, layout)
                os.makedirs(folder, exist_ok=True)
                if entry in ("data", "tests"):
                    os.mkdir(os.path.join(folder, entry))
                elif entry is not None:
                    open(os.path.join(folder, entry), "wb").close()
                r = self.run_tool(b"", "-C", layout, "--check")
                said = b'generator: no case files in "%s"' % layout.encode()
                self.assertEqual(
                    (r.returncode, r.stderr.replace(b"\r\n", b"\n")),
                    (1, said + (b"\n" if entry is None else
                                b'; it holds "%s", ' % entry.encode() + hint)))

    def test_bad_command_lines(self):
        for args in [["extra"], ["--prune"], ["--check"]]:
            with self.subTest(args=args):
                r = self.check(*args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(b"usage: generator", r.stderr)


def check_evidence(test, files, err):
    """Checks each line of --check -v against the case files: a path of
    fewest moves, move by move against the case's blocked values, or the
    reason for -1. Returns the kinds of evidence seen."""
    lines = err.splitlines()
    test.assertEqual(len(lines), len(files) // 2)
    seen = set()
    for i, line in enumerate(lines, 1):
        head, text = line.split(": ", 1)[1].split(": ", 1)
        test.assertEqual(head, "case %d holds" % i)
        n = int(files[".%d.in" % i].split()[0])
        blocked = set(values_of(files[".%d.in" % i]))
        answer = int(files[".%d.out" % i])
        if answer < 0:
            reason = why_no_answer(n, blocked)
            test.assertEqual(text, "-1, " + reason, "case %d" % i)
            seen.add(reason.split(",")[0] if "reaches" not in reason
                     else "reaches")
            continue
        seen.add("path")
        count, path = text.split(", ", 1)
        test.assertEqual(count, "%d %s" % (answer,
                                           "move" if answer == 1 else "moves"))
        path = [int(v) for v in path.split(" -> ")]
        test.assertEqual((path[0], path[-1], len(path)), (n, 1, answer + 1))
        for x, y in zip(path, path[1:]):
            move = y == x - 1 or (y >= 2 and x % y == 0 and (x // y) % 2 == 1
                                  and x // y >= 3)
            test.assertTrue(move, "case %d: %d -> %d" % (i, x, y))
            test.assertTrue(y == 1 or y not in blocked,
                            "case %d: %d is blocked" % (i, y))
    return seen


def values_of(data):
    """The blocked values of a case input file's bytes."""
    return [int(v) for v in data.split(b"\n", 1)[1].split()]


def ordinal(k):
    suffix = "th" if 11 <= k % 100 <= 13 else \
        {1: "st", 2: "nd", 3: "rd"}.get(k % 10, "th")
    return "%d%s" % (k, suffix)


class OwnCases(Run):
    """--solve: a setter's own case input files, made by hand."""

    def test_own_cases_get_their_answers(self):
        # Each checked as --check checks one, and solved: its answer in the
        # answer file's bytes, so that > 31.out makes the case whole.
        rng = random.Random(23)
        for k in range(40):
            n = rng.choice([rng.randint(1, 40), rng.randint(1, 100099)])
            values = [rng.randint(1, n) for _ in range(rng.randint(0, 60))]
            self.write("own.in", newline(b"%d %d\n" % (n, len(values)) +
                                         b"".join(b"%d " % v for v in values)))
            answer = moves(n, set(values))
            r = self.run_tool(b"", "--solve", "own.in")
            with self.subTest(k=k):
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, newline(b"-1\n") if answer < 0
                                 else b"%d" % answer)
        # Made whole beside a set of its own, the pair checks.
        os.mkdir(os.path.join(self.dir, "own"))
        self.write("own/.1.in", newline(b"12 3\n3 4 6 "))
        with open(os.path.join(self.dir, "own", ".1.out"), "wb") as f:
            r = subprocess.run(COMMAND + ["-C", "own", "--solve", ".1.in"],
                               cwd=self.dir, stdout=f, timeout=600)
        self.assertEqual(r.returncode, 0)
        r = self.run_tool(b"", "-C", "own", "--check")
        self.assertEqual((r.returncode, r.stderr), (0, b""))

    def test_bad_files_and_several(self):
        self.write("a.in", newline(b"12 3\n3 4 6 "))
        self.write("b.in", newline(b"12 1\n2 "))
        self.write("c.in", newline(b"12 3\n3 0 6 "))
        r = self.run_tool(b"", "--solve", "c.in")
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                         b'generator: "c.in": the 2nd value, 0, is outside '
                         b'1..12\n')
        r = self.run_tool(b"", "-v", "--solve", "a.in", "b.in", "c.in",
                          "none.in")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                         b'"a.in": 4\n"b.in": -1\n')
        lines = r.stderr.replace(b"\r\n", b"\n").decode().splitlines()
        self.assertEqual(
            lines[:3],
            ['generator: "a.in": 4 moves, 12 -> 11 -> 10 -> 2 -> 1',
             'generator: "b.in": -1, 2 is blocked, and 1 is reached only '
             'from 2',
             'generator: "c.in": the 2nd value, 0, is outside 1..12'])
        self.assertIn(lines[3:],
                      [[w] for w in said_as('generator: "none.in": %s',
                                            errno.ENOENT)])
        # The answers are the product: where they cannot go, a failure,
        # standard output closed as much as full.
        closed = ["standard output is closed; --solve writes the answers "
                  "there"]
        if CRLF:
            # Wine hands a Windows program a handle for a descriptor its
            # parent closed, which fails only once written.
            closed.append("standard output: Bad file descriptor")
        outputs = [(">&-", closed)]
        if os.path.exists("/dev/full"):
            outputs.append((">/dev/full", said_as("standard output: %s",
                                                  errno.ENOSPC)))
        for redirect, said in outputs:
            with self.subTest(redirect=redirect):
                r = subprocess.run(
                    ["sh", "-c", '"$@" ' + redirect, "sh"] + COMMAND +
                    ["--solve", "a.in"], cwd=self.dir, capture_output=True,
                    timeout=600)
                self.assertEqual(r.returncode, 1)
                self.assertIn(r.stderr.replace(b"\r\n", b"\n").decode(),
                              ["generator: %s\n" % w for w in said])
        # A hand-made file's faults, each named as it is.
        rows = [
            (b"12 -2\n3 4 ", "2 values, the header says -2, which asks for "
                             "none"),
            (b"12 03\n3 4 6 ", 'm is 03, with a leading zero, which "%d" never '
                               'writes'),
            (b"", 'the file is empty, must start with the header "n m" and a '
                  'line end'),
            (b"12 3\n3  4 6 ", "the 1st value is followed by 2 spaces, must "
                               "be one"),
            (b"12 3\n3 4 6\n", "ends with a line end after its last value, 6; "
                               "the generator ends the values with a space "
                               "and no line end: the file must end \"6 \", "
                               "which truncate -s -1 \"d.in\" && printf ' ' "
                               ">> \"d.in\" makes"),
        ]
        for text, said in rows:
            with self.subTest(text=text):
                self.write("d.in", text)
                r = self.run_tool(b"", "--solve", "d.in")
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr.replace(b"\r\n", b"\n").decode(),
                                 'generator: "d.in": %s\n' % said)
        for args, said in [(["--solve"], b"--solve needs a case input file"),
                           (["--solve", "a.in", "--check"],
                            b"--solve takes no --check"),
                           (["--solve", "a.in", "--seed", "1"],
                            b"--solve takes no --seed")]:
            r = self.run_tool(b"", *args)
            self.assertEqual((r.returncode, r.stdout), (2, b""))
            self.assertIn(said, r.stderr)

    def test_a_remedy_run_as_given_mends_the_file(self):
        # The command a fault's words give names the file itself, from
        # where the tool started (through -C too), as one word to a shell
        # whatever the name holds: run as it stands, it mends the file.
        if CRLF or os.name != "posix" or not shutil.which("truncate"):
            self.skipTest("POSIX, with sh and truncate")
        folder = os.path.join(self.dir, "my set")
        os.mkdir(folder)
        for name in ["d.in", "it's $HOME `x`.in", "./-d.in"]:
            for text in [b"12 3\n3 4 6\n", b"12 3\n3 4 6 \n", b"12 3\n3 4 6",
                         b"12 3\r\n3 4 6\r\n"]:
                for where in ([], ["-C", "my set"]):
                    with self.subTest(name=name, text=text, where=where):
                        path = os.path.join(folder if where else self.dir,
                                            name)
                        with open(path, "wb") as f:
                            f.write(text)
                        r = self.run_tool(b"", *where, "--solve", name)
                        self.assertEqual((r.returncode, r.stdout), (1, b""))
                        said = r.stderr.decode()
                        remedy = re.search(r"(?:: |which )((?:truncate|printf"
                                           r") .*) (?:removes it|makes|adds "
                                           r"it)\n$", said)
                        self.assertIsNotNone(remedy, said)
                        sh = subprocess.run(["sh", "-c", remedy.group(1)],
                                            cwd=self.dir, capture_output=True)
                        self.assertEqual(sh.returncode, 0, said)
                        r = self.run_tool(b"", *where, "--solve", name)
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (0, b"4", b""), said)
                        own = os.path.basename(name)
                        self.assertEqual(
                            (sorted(os.listdir(self.dir)), os.listdir(folder)),
                            (["my set"], [own]) if where else
                            (sorted(["my set", own]), []))
                        os.remove(path)
        # --check names a case file of the set the same way.
        r = self.run_tool(b"1\n12 3\n", "-C", "my set", "--seed", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(folder, ".1.in"), "ab") as f:
            f.write(b"\n")
        r = self.run_tool(b"", "-C", "my set", "--check")
        remedy = re.search(r": (truncate .*) removes it\n$", r.stderr.decode())
        self.assertIsNotNone(remedy, r.stderr)
        self.assertIn('"my set/.1.in"', remedy.group(1))
        subprocess.run(["sh", "-c", remedy.group(1)], cwd=self.dir, check=True)
        r = self.run_tool(b"", "-C", "my set", "--check")
        self.assertEqual(r.returncode, 0, r.stderr)


    def test_hostile_names_are_quoted_whole(self):
        # Solved, their names on standard output and in the evidence are
        # quoted whole, as in the messages.
        if CRLF:
            self.skipTest("no Windows name holds a control character")
        for name in HOSTILE_NAMES:
            with open(os.path.join(self.dir.encode(), name), "wb") as f:
                f.write(newline(b"12 3\n3 4 6 "))
        for names in [HOSTILE_NAMES, HOSTILE_NAMES[:1]]:
            r = self.run_tool(b"", "-v", "--solve", *names)
            self.assertEqual(r.returncode, 0, r.stderr)
            for output in [r.stdout, r.stderr]:
                assert_harmless(self, output)
            lines = r.stderr.splitlines()
            self.assertEqual([n for line in lines for n in quoted_names(line)],
                             names)
            for line in lines:
                self.assertTrue(line.endswith(b": 4 moves, 12 -> 11 -> 10 -> "
                                              b"2 -> 1"), line)
            if len(names) > 1:
                self.assertEqual(r.stdout.splitlines(),
                                 [b"%s: 4" % q for q in
                                  re.findall(rb'^generator: (".*"): 4 moves',
                                             r.stderr, re.M)])
                self.assertEqual(quoted_names(r.stdout), names)


class CheckSeed(Run):
    """--check --seed N < batch: the set is exactly what the batch and seed
    write, and nothing more."""

    # Case 4 lists its divisors only; the others draw random values.
    BATCH = [(12, 5), (1, 1), (30, 10), (100, 2), (500, 250), (97, 3)]
    SEED = 77

    def check_seed(self, batch, seed, *args):
        before = snapshot(self.dir)
        r = self.run_tool(batch_text(batch), "--check", "--seed", str(seed),
                          *args)
        self.assertEqual(snapshot(self.dir), before)  # changes nothing
        return (r.returncode, r.stdout.replace(b"\r\n", b"\n").decode(),
                r.stderr.replace(b"\r\n", b"\n").decode())

    def test_what_the_batch_did_not_write_fails_the_gate(self):
        # The batch itself kept in the folder; a backup, a patch's leftover,
        # a note, a case file without its dot, a folder: the folder is what
        # is shipped, so each fails the gate, named up to ten, then counted;
        # plain --check, knowing no batch, passes.
        n = len(self.BATCH)
        rows = [
            (["batch.txt"], "1 other entry"),
            ([".3.in~", ".5.in.orig", "b30.txt", "8.in", ".31.ans", "own"],
             "6 other entries"),
        ]
        for strays, said in rows:
            with self.subTest(said=said):
                self.clear()
                self.generate(self.BATCH, self.SEED)
                for name in strays:
                    if name == "own":
                        os.mkdir(os.path.join(self.dir, name))
                    else:
                        self.write(name, batch_text(self.BATCH).encode())
                r = self.check_seed(self.BATCH, self.SEED)
                self.assertEqual(r, (
                    1, "%d cases checked, all hold, but the folder is not "
                       "exactly the batch: %s\n" % (n, said),
                    "".join('generator: "%s": not written by the batch\n' %
                            name for name in sorted(strays))))
                r = self.run_tool(b"", "--check")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
        # The last row's six and twenty more.
        for k in range(20):
            self.write("note%02d.txt" % k, b"")
        code, out, err = self.check_seed(self.BATCH, self.SEED)
        self.assertEqual(code, 1)
        self.assertEqual(len(err.splitlines()), 11, err)
        self.assertTrue(err.endswith(
            "generator: and 16 more entries not written by the batch\n"), err)
        self.assertIn("26 other entries", out)

    def test_hostile_names_are_quoted_whole(self):
        # Each a line of its own that names it whole: none forges a line,
        # a title or a screen cleared.
        if CRLF:
            self.skipTest("no Windows name holds a control character")
        self.generate(self.BATCH, self.SEED)
        for name in HOSTILE_NAMES:
            with open(os.path.join(self.dir.encode(), name), "wb"):
                pass
        r = self.run_tool(batch_text(self.BATCH), "--check", "--seed",
                          str(self.SEED))
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"%d cases checked, all hold, but the "
                         b"folder is not exactly the batch: %d other "
                         b"entries\n" % (len(self.BATCH), len(HOSTILE_NAMES)))
        assert_harmless(self, r.stderr)
        lines = r.stderr.splitlines()
        self.assertEqual(len(lines), len(HOSTILE_NAMES), lines)
        for line in lines:
            self.assertRegex(line, rb'^generator: ".*": not written by the '
                             rb'batch$')
        self.assertEqual([n for line in lines for n in quoted_names(line)],
                         sorted(HOSTILE_NAMES))

    def test_a_batch_that_goes_on_fails_the_gate(self):
        # The run writes T cases and warns, keeping its status, as head -n
        # would; the gate, which says what is shipped, fails.
        batch = [(12, 3), (30, 10)]
        text = batch_text(batch) + "40 1\n"
        r = self.run_tool(text, "--seed", "5")
        self.assertEqual(r.returncode, 0)
        warning = ("generator: the batch goes on after its 2 cases; only 2 "
                   "cases were %s (is the test count right?)\n")
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n").decode(),
                         warning % "written")
        r = self.run_tool(text, "--check", "--seed", "5")
        self.assertEqual(
            (r.returncode, r.stdout.replace(b"\r\n", b"\n").decode(),
             r.stderr.replace(b"\r\n", b"\n").decode()),
            (1, "2 cases checked, all hold, but the folder is not exactly the "
                "batch: the batch goes on after its 2 cases\n",
             warning % "checked"))

    def test_one_stray_case_is_named_as_its_two_files(self):
        self.generate(self.BATCH + [(12, 3)], self.SEED)
        code, out, err = self.check_seed(self.BATCH, self.SEED)
        self.assertEqual(code, 1)
        self.assertEqual(err, "generator: .7.in and .7.out: not in the batch "
                              "of 6 cases; --prune removes them\n")

    def test_sets_against_their_batch(self):
        batch, seed = self.BATCH, self.SEED
        files = model(batch, seed)
        other = model(batch, seed + 1)
        larger = model(batch + [(5, 1), (9, 2), (8, 0)], seed)
        crlf = {n: d.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
                for n, d in files.items()}
        lf = {n: d.replace(b"\r\n", b"\n") for n, d in files.items()}

        def changed(**names):
            out = dict(files)
            for name, data in names.items():
                out[name.replace("_", ".")] = data
            return out

        # Two values of case 5 swapped by hand: both checks would pass.
        v5 = values_of(files[".5.in"])
        swapped = list(v5)
        swapped[3], swapped[7] = swapped[7], swapped[3]
        assert swapped != v5
        swapped_in = b"500 250" + newline(b"\n") + \
            b"".join(b"%d " % v for v in swapped)
        # The first two cases from another seed: case 1 differs at its
        # first random value, after its divisors 3, 4 and 6.
        v1, w1 = values_of(files[".1.in"]), values_of(other[".1.in"])
        k = next(k for k in range(len(v1)) if v1[k] != w1[k])
        interrupted = {n: d for n, d in files.items()
                       if int(n.split(".")[1]) < 4}
        # A Windows rerun in a Linux-made folder, stopped after case 3.
        rerun = {k: (crlf if int(k.split(".")[1]) <= 3 else lf)[k]
                 for k in files}
        n = len(batch)
        fix = ("; a run of the batch with its seed and --line-ends lf or crlf "
               "writes one kind")
        mixed = ("%d cases checked, all hold, but the folder is not exactly "
                 "the batch: LF and CR LF line ends mixed" % n)
        rows = [
            ("exact", files, 0, [], "%d cases checked, all hold" % n),
            ("exact, CR LF", crlf, 0, [], "%d cases checked, all hold" % n),
            ("exact, LF", lf, 0, [], "%d cases checked, all hold" % n),
            ("line ends mixed", rerun, 1,
             ["line ends mixed: cases 1 to 3 end their lines with CR LF, "
              "cases 4 to 6 with LF" + fix], mixed),
            # Case 2's answer is -1: an answer of CR LF under an LF header.
            ("line ends mixed in a case", dict(lf, **{".2.out": b"-1\r\n"}),
             1, ["line ends mixed: case 1 ends its lines with LF, case 2 with "
                 "LF in its input file and CR LF in its answer file, cases 3 "
                 "to 6 with LF" + fix], mixed),
            # An answer with no line end is alike with either kind.
            ("numbers with CR LF headers",
             dict(crlf, **{k: lf[k] for k in [".1.out", ".3.out"]}),
             0, [], "%d cases checked, all hold" % n),
            ("interrupted", interrupted, 1,
             [".4.in to .6.in: missing, 3 cases"],
             "%d cases checked, 3 fail" % n),
            ("interrupted between renames",
             {k: v for k, v in files.items() if k != ".6.out"}, 1,
             [".6.out: missing"], "%d cases checked, 1 fails" % n),
            ("stale above T", larger, 1,
             [".7.in to .9.out: not in the batch of 6 cases; --prune "
              "removes them"],
             "%d cases checked, all hold, but the folder is not exactly the "
             "batch: 3 cases not in the batch" % n),
            ("one stale file", dict(files, **{".7.out": b"1"}), 1,
             [".7.out: not in the batch of 6 cases; --prune removes it"],
             "%d cases checked, all hold, but the folder is not exactly the "
             "batch: 1 case not in the batch" % n),
            ("files named like cases", dict(files, **{".07.in": b"x",
                                                      ".0.out": b"4"}), 1,
             ['".0.out": named like a case file, but no case\'s name',
              '".07.in": named like a case file, but no case\'s name'],
             "%d cases checked, all hold, but the folder is not exactly the "
             "batch: 2 files named like case files" % n),
            ("the first cases from another seed",
             dict(files, **{".1.in": other[".1.in"],
                            ".1.out": other[".1.out"],
                            ".2.in": other[".2.in"],
                            ".2.out": other[".2.out"]}), 1,
             [".1.in: the %s value is %d, seed %d writes %d"
              % (ordinal(k + 1), w1[k], seed, v1[k])],
             "%d cases checked, 1 fails" % n),
            ("values reordered by hand", changed(_5_in=swapped_in), 1,
             [".5.in: the 4th value is %d, seed %d writes %d"
              % (swapped[3], seed, v5[3])],
             "%d cases checked, 1 fails" % n),
            ("a header changed",
             changed(_4_in=files[".4.in"].replace(b"100 2", b"100 3")
                     + b"10 "), 1,
             [".4.in: the header is 100 3, the batch says 100 2"],
             "%d cases checked, 1 fails" % n),
            ("malformed", changed(_3_in=files[".3.in"][:-1]), 1,
             [".3.in: the last value, %d, has no space after it; the "
              "generator ends every value with one: printf ' ' >> \".3.in\" "
              "adds it" % values_of(files[".3.in"])[-1]],
             "%d cases checked, 1 fails" % n),
            ("a wrong answer", changed(_4_out=b"7"), 1,
             [".4.out: says 7, the answer is %s: 100 -> 99 -> 98 -> 2 -> 1"
              % files[".4.out"].decode().strip()],
             "%d cases checked, 1 fails" % n),
        ]
        for what, layout, status, errors, summary in rows:
            with self.subTest(what):
                self.clear()
                for name, data in layout.items():
                    self.write(name, data)
                self.assertEqual(
                    self.check_seed(batch, seed),
                    (status, summary + "\n",
                     "".join("generator: %s\n" % e for e in errors)))

    def test_a_rerun_of_the_other_kind_is_named(self):
        # The first cases rerun with the other line end, as a co-setter on
        # the other platform leaves them when stopped: case 3, of 10 MB, is
        # read in pieces. Plain --check names the mix and passes; the gate
        # fails until a whole run gives the set one kind.
        batch = [(12, 5), (1, 1), (100099, 1500000), (30, 10), (500, 250)]
        seed = 5
        for first, then, kinds in [("crlf", "lf", ("CR LF", "LF")),
                                   ("lf", "crlf", ("LF", "CR LF"))]:
            with self.subTest(first=first):
                self.clear()
                self.generate(batch, seed, "--line-ends", then)
                self.generate(batch[:3], seed, "--line-ends", first,
                              said=b"generator: cases 4 to 5 of an earlier "
                                   b"run are left; --prune removes them\n")
                said = ("generator: line ends mixed: cases 1 to 3 end their "
                        "lines with %s, cases 4 and 5 with %s" % kinds)
                r = self.run_tool(b"", "--check")
                self.assertEqual(
                    (r.returncode, r.stdout.replace(b"\r\n", b"\n").decode(),
                     r.stderr.replace(b"\r\n", b"\n").decode()),
                    (0, "5 cases checked, all hold\n", said + "\n"))
                self.assertEqual(self.check_seed(batch, seed), (
                    1, "5 cases checked, all hold, but the folder is not "
                       "exactly the batch: LF and CR LF line ends mixed\n",
                    said + "; a run of the batch with its seed and "
                    "--line-ends lf or crlf writes one kind\n"))
                self.generate(batch, seed, "--line-ends", first)
                self.assertEqual(self.check_seed(batch, seed),
                                 (0, "5 cases checked, all hold\n", ""))

    def test_a_bad_batch_is_refused_as_a_run_refuses_it(self):
        self.generate(self.BATCH, self.SEED)
        for text in [b"", b"2\n12 3\n", b"1\n100100 1\n", b"1\n5 x\n"]:
            with self.subTest(batch=text):
                r = self.run_tool(text, "--check", "--seed", "1")
                run = subprocess.run(COMMAND + ["--seed", "1"], input=text,
                                     cwd=tempfile.mkdtemp(dir=self.dir),
                                     capture_output=True, timeout=600)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", run.stderr))
                self.assertEqual(run.returncode, 1)

    def test_verbose_shows_the_evidence_for_each_answer(self):
        # Generated sets: small cases, whose -1 comes both ways (3 with 2
        # blocked cannot reach 1), and larger ones with long paths.
        rng = random.Random(19)
        batch = [(3, 1)] * 20 + [(2, 1)] * 5 + [
            (rng.randint(1, 3000), rng.choice([0, 1, 5, 40, 400, 2000]))
            for _ in range(150)]
        for seed in [1, 7]:
            with self.subTest(seed=seed):
                files = self.generate(batch, seed)
                status, out, err = self.check_seed(batch, seed, "-v")
                self.assertEqual((status, out),
                                 (0, "%d cases checked, all hold\n" %
                                  len(batch)))
                reasons = check_evidence(self, files, err)
                self.assertLessEqual({"n is blocked", "2 is blocked",
                                      "path"}, reasons)
                r = self.run_tool(b"", "--check", "-v")
                self.assertEqual(r.stderr.replace(b"\r\n", b"\n").decode(),
                                 err)

    def test_no_cases(self):
        # An empty batch: an empty folder is exactly it, and any case file
        # is too much.
        self.assertEqual(self.check_seed([], 1),
                         (0, "0 cases checked, all hold\n", ""))
        self.write(".1.in", b"1 0\n")
        self.assertEqual(
            self.check_seed([], 1),
            (1, "0 cases checked, all hold, but the folder is not exactly the "
                "batch: 1 case not in the batch\n",
             "generator: .1.in: not in the batch of 0 cases; --prune "
             "removes it\n"))

    def test_generated_sets_hold_and_another_seed_does_not(self):
        # Batches of every shape, checked against the run that wrote them:
        # what --check --seed makes again is what the run wrote.
        rng = random.Random(11)
        for k in range(12):
            batch = []
            for _ in range(rng.randint(1, 25)):
                n = rng.choice([rng.randint(1, 40), rng.randint(1, 100099)])
                batch.append((n, rng.choice([rng.randint(-3, 50),
                                             rng.randint(0, 3 * n)])))
            seed = rng.randint(0, 2 ** 32 - 1)
            with self.subTest(k=k):
                self.clear()
                self.generate(batch, seed)
                self.assertEqual(self.check_seed(batch, seed),
                                 (0, "%d cases checked, all hold\n"
                                  % len(batch), ""))
                draws = any(m > len([d for d in range(3, n) if n % d == 0])
                            for n, m in batch)
                if draws:
                    self.assertEqual(self.check_seed(batch, seed ^ 1)[0], 1)


class StandardInput(Run):
    """What plain --check and the gate take from standard input, the same
    however and whenever its text arrives."""

    BATCH = [(12, 3), (30, 10)]
    SEED = 5
    REFUSED = (b"generator: --check reads no batch; --check --seed N checks "
               b"the set against the batch on standard input\n")
    GOES_ON = (b"generator: the batch goes on after its 2 cases; only 2 cases "
               b"were checked (is the test count right?)\n")

    def slow_pipe(self, parts, *args):
        """Runs the tool with parts written to its standard input by another
        process, one at a time, a pause after each: what the tool makes of
        them must not depend on when each arrives."""
        listed = self.dir + ".parts"  # beside the set, not in it
        with open(listed, "w") as f:
            f.write("\n".join(p.hex() for p in parts))
        code = ("import os, sys, time\n"
                "try:\n"
                "    for part in open(sys.argv[1]).read().split('\\n'):\n"
                "        os.write(1, bytes.fromhex(part))\n"
                "        time.sleep(0.3)\n"
                "except BrokenPipeError:\n"
                "    pass\n")
        writer = subprocess.Popen([sys.executable, "-c", code, listed],
                                  stdout=subprocess.PIPE)
        try:
            r = subprocess.run(COMMAND + list(args), stdin=writer.stdout,
                               cwd=self.dir, capture_output=True, timeout=600)
        finally:
            writer.stdout.close()
            writer.wait()
            os.remove(listed)
        return (r.returncode, r.stdout.replace(b"\r\n", b"\n"),
                r.stderr.replace(b"\r\n", b"\n"))

    def fed_by_yes(self, head, line, args, sig=None):
        """Runs the tool with head, then line from yes again and again, on
        its standard input, a writer that never stops; with sig, sends it
        to the tool a second after the start. Returns the exit status and
        what was said, or None where the tool had not ended 20 s later."""
        writer = subprocess.Popen(
            ["sh", "-c", 'printf %s "$1"; exec yes "$2"', "sh", head, line],
            stdout=subprocess.PIPE)
        tool = subprocess.Popen(COMMAND + args, stdin=writer.stdout,
                                cwd=self.dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        writer.stdout.close()
        try:
            if sig is not None:
                time.sleep(1)
                tool.send_signal(sig)
            out, err = tool.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            tool.kill()
            tool.communicate()
            return None
        finally:
            writer.kill()
            writer.wait()
        return (tool.returncode, out.replace(b"\r\n", b"\n"),
                err.replace(b"\r\n", b"\n"))

    def test_a_plain_check_refuses_a_batch_only_from_a_file(self):
        self.generate(self.BATCH, self.SEED)
        batch = batch_text(self.BATCH).encode()
        path = self.dir + ".b"  # beside the set, not in it
        self.addCleanup(os.remove, path)
        # Over two of the reads a file is looked at in, 64 kB each.
        long = batch_text([(5, 1)] * 40000).encode()
        self.assertGreater(len(long), 2 * 65536)
        # A file whose text from its offset is exactly one batch, then at
        # most white space, is refused, read from that offset and left
        # there, for whatever reads it next; a file of other text is left
        # alone, as is one read to its end, and so is one whose text starts
        # as a batch and goes on, as what a loop leaves of a list of
        # folders 1 to 10 does, or a batch of no cases.
        rows = [(batch, 0, "rb", 2), (b"dirs\n" + batch, 5, "rb", 2),
                (batch, 0, "a+b", 2), (b"x" + batch, 1, "a+b", 2),
                (batch, len(batch), "rb", 0), (b"x" + batch, 0, "rb", 0),
                (b"own\nsecond\n", 0, "rb", 0), (b"3\n12 3\n", 0, "rb", 0),
                (b"", 0, "rb", 0), (batch + b" \r\n\t\n", 0, "rb", 2),
                (batch + b"40 1\n", 0, "rb", 0),
                (b"2\n3\n4\n5\n6\n7\n8\n9\n10\n", 0, "rb", 0),
                (b"0\n", 0, "rb", 0), (long, 0, "rb", 2),
                (long + b"\n" * 70000, 0, "rb", 2),
                (long + b"\n" * 70000 + b"x\n", 0, "rb", 0)]
        # An export without --seed reads no batch either, and is refused
        # the same, with nothing exported.
        dest = self.dir + ".out"  # beside the set, not in it
        for text, offset, mode, code in rows:
            for args in [["--check"], ["--export", "plain", dest]]:
                with self.subTest(text=text[:8], size=len(text),
                                  offset=offset, mode=mode, args=args[0]):
                    with open(path, "wb") as f:
                        f.write(text)
                    with open(path, mode) as f:
                        f.seek(offset)
                        r = subprocess.run(COMMAND + args, stdin=f,
                                           cwd=self.dir, capture_output=True,
                                           timeout=600)
                        self.assertEqual(f.tell(), offset)
                    exported = os.path.isdir(dest)
                    shutil.rmtree(dest, ignore_errors=True)
                    self.assertEqual(r.returncode, code, r.stderr)
                    self.assertEqual(exported, code == 0 and len(args) > 1)
                    if code == 2:
                        self.assertEqual(r.stdout, b"")
                        self.assertTrue(r.stderr.replace(b"\r\n", b"\n")
                                        .startswith(self.REFUSED), r.stderr)
                    else:
                        self.assertEqual(r.stderr, b"")
        # A pipe is not read, whatever it holds and whenever it comes: the
        # check's own status stands, and nothing is said of it.
        held = b"2 cases checked, all hold\n"
        for parts in [[batch], [b"1\n"], [b"", b"1\n"], [b"1", b"\n"],
                      [b"own\n"]]:
            with self.subTest(parts=parts):
                self.assertEqual(self.slow_pipe(parts, "--check"),
                                 (0, held, b""))
        # A loop that reads folder names from standard input: each check
        # leaves the rest of the lines to the loop, and what is left of them
        # is no batch, though it may start as one ("2 3 4 ...").
        names = ["a", "b"] + [str(k) for k in range(1, 11)]
        for name in names:
            os.mkdir(os.path.join(self.dir, name))
            self.generate(self.BATCH, self.SEED, "-C", name)
        with open(path, "wb") as f:
            f.write("".join(name + "\n" for name in names).encode())
        script = ('while read d; do "$@" -C "$d" --check >/dev/null; '
                  'echo "$d $?"; done')
        with open(path, "rb") as f:
            r = subprocess.run(["sh", "-c", script, "sh"] + COMMAND, stdin=f,
                               cwd=self.dir, capture_output=True, timeout=600)
        self.assertEqual((r.stdout, r.stderr),
                         ("".join(name + " 0\n" for name in names).encode(),
                          b""))

    def test_the_gate_reads_its_batch_to_the_end(self):
        self.generate(self.BATCH, self.SEED)
        batch = batch_text(self.BATCH).encode()
        goes_on = (1, b"2 cases checked, all hold, but the folder is not "
                      b"exactly the batch: the batch goes on after its 2 "
                      b"cases\n", self.GOES_ON)
        # The line end of the T-th pair the 65536th byte of the input: the
        # end of a read, where the pipe may or may not hold what follows.
        tail = batch[2:]
        at_a_read_end = b"2\n" + b" " * (65536 - 2 - len(tail)) + tail
        self.assertEqual(len(at_a_read_end), 65536)
        rows = [
            ([batch, b"40 1\n"], goes_on),
            ([batch[:-1], b"\n", b"40", b" 1\n"], goes_on),
            ([batch, b" \n", b"\n", b"x"], goes_on),
            ([at_a_read_end, b"40 1\n"], goes_on),
            ([at_a_read_end + b"40 1\n"], goes_on),
            ([batch, b" \n", b"\n"], (0, b"2 cases checked, all hold\n", b"")),
            ([batch[:5], batch[5:]], (0, b"2 cases checked, all hold\n", b"")),
        ]
        for parts, want in rows:
            with self.subTest(parts=[p[-12:] for p in parts]):
                self.assertEqual(
                    self.slow_pipe(parts, "--check", "--seed", str(self.SEED)),
                    want)
        # The same through cat, which hands on what it reads at once.
        path = self.dir + ".b"  # beside the set, not in it
        self.addCleanup(os.remove, path)
        with open(path, "wb") as f:
            f.write(at_a_read_end + b"40 1\n")
        with open(path, "rb") as f:
            cat = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
            r = subprocess.run(COMMAND + ["--check", "--seed", str(self.SEED)],
                               stdin=cat.stdout, cwd=self.dir,
                               capture_output=True, timeout=600)
            cat.stdout.close()
            cat.wait()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.replace(b"\r\n", b"\n"), self.GOES_ON)

    def test_the_gate_stops_reading_once_the_batch_goes_on(self):
        # The first text past the T-th pair decides: what follows it, which
        # here never ends, is not read.
        self.generate(self.BATCH, self.SEED)
        before = snapshot(self.dir)
        batch = batch_text(self.BATCH)
        seed = ["--seed", str(self.SEED)]
        dest = self.dir + ".out"  # beside the set, not in it
        held = (b"2 cases checked, all hold, but the folder is not exactly "
                b"the batch: the batch goes on after its 2 cases\n")
        rows = [
            (["--check"] + seed, [(1, held, self.GOES_ON)]),
            # An export that fails says its summary with its other words.
            (["--export", "plain", dest] + seed,
             [(1, b"", self.GOES_ON + b"generator: " + held +
               b'generator: "' + dest.encode() +
               b'": nothing exported, since the set does not hold\n')]),
            # A run reads no further than the batch, as it always has, and
            # warns where its read brought more than the batch.
            (seed, [(0, b"", b""),
                    (0, b"", b"generator: the batch goes on after its 2 "
                             b"cases; only 2 cases were written (is the test "
                             b"count right?)\n")]),
        ]
        for args, wants in rows:
            with self.subTest(args=args):
                self.assertIn(self.fed_by_yes(batch, "7", args), wants)
                self.assertFalse(os.path.exists(dest))
                self.assertEqual(snapshot(self.dir), before)

    def test_a_signal_stops_a_read_that_never_ends(self):
        # A writer that never stops keeps text waiting, so that no read is
        # ever interrupted: the signal is acted on all the same, within a
        # read. Where it came before the tool was ready for it, it ends the
        # tool as it would any other program: also right.
        if CRLF:
            self.skipTest("POSIX signals")
        self.generate(self.BATCH, self.SEED)
        before = snapshot(self.dir)
        seed = ["--seed", str(self.SEED)]
        dest = self.dir + ".out"  # beside the set, not in it
        said = b"generator: interrupted while reading the batch; nothing was "\
               b"written\n"
        # White space past the batch decides nothing, and is read on; a
        # batch of 2^31 - 1 cases, padded, grows slowly as it is read.
        rows = [(["--check"] + seed, batch_text(self.BATCH), ""),
                (["--export", "kattis", dest] + seed, batch_text(self.BATCH),
                 ""),
                (seed, "2147483647\n", "5 1" + " " * 4000)]
        for args, head, line in rows:
            for sig in [signal.SIGINT, signal.SIGTERM]:
                with self.subTest(args=args, sig=sig):
                    r = self.fed_by_yes(head, line, args, sig)
                    self.assertIsNotNone(r, "not ended 20 s after the signal")
                    if r[0] != -sig:
                        self.assertEqual(r, (128 + sig, b"", said))
                    self.assertFalse(os.path.exists(dest))
                    self.assertEqual(snapshot(self.dir), before)


class Recipe(Run):
    """--recipe: the batch and the seed read back from the set alone."""

    TOP = 1 << 31

    def recipe(self, *args):
        before = snapshot(self.dir)
        r = self.run_tool(b"", "--recipe", *args)
        self.assertEqual(snapshot(self.dir), before)  # changes nothing
        return (r.returncode, r.stdout.replace(b"\r\n", b"\n").decode(),
                r.stderr.replace(b"\r\n", b"\n").decode())

    @staticmethod
    def named(err):
        """The seeds that the lines of err name, in order."""
        return [int(s) for s in re.findall(r"--seed (\d+)", err)]

    def test_the_batch_and_the_seed_come_back(self):
        # Each set written with --seed S, the batch then lost: the batch
        # comes back byte for byte, and the seeds named each write the set
        # exactly, as the model says.
        contest = [(12, 5), (100000, 40), (30, 10), (99991, 3), (1, 4)]
        small = [(12, 11), (50, 40), (7, 30), (1, 1)]
        rows = [
            # batch, seed, how many seeds write it
            (contest, 1797734618, 2),
            (contest, 0, 2),
            (contest, self.TOP - 1, 2),
            (contest, self.TOP, 2),
            (contest, 0xFFFFFFFF, 2),
            (small, 12345, 2),  # no n of 32768 or more
            (small, 0xFFFFFFFF, 2),
            # 64 draws only the low 6 bits of each value, which only the
            # seed's low 22 bits reach.
            ([(64, 20)], 5, 1 << 10),
            # One draw: 15 bits of one state, 2^17 states left.
            ([(100003, 1)], 7, 1 << 17),
            # Three large draws, all in a later case.
            ([(12, 3), (99991, 3)], 99, 2),
        ]
        for batch, seed, count in rows:
            with self.subTest(batch=batch, seed=seed):
                self.clear()
                files = self.generate(batch, seed)
                code, out, err = self.recipe()
                self.assertEqual((code, out), (0, batch_text(batch)), err)
                lines = err.splitlines()
                self.assertEqual(lines[0], "%d case%s checked, all hold" %
                                 (len(batch), "s" if len(batch) > 1 else ""))
                lines = lines[1:]
                self.assertEqual(lines[0], "generator: --seed %d writes this "
                                 "set exactly" % (seed % self.TOP))
                if count == 2:
                    self.assertEqual(self.named(lines[1]),
                                     [seed % self.TOP + self.TOP])
                else:
                    self.assertIn("so do %d other seeds, the lowest" %
                                  (count - 1), lines[1])
                    self.assertEqual(len(self.named(lines[1])), 9)
                self.assertEqual(len(lines), 2)
                for named in self.named(err):
                    self.assertEqual(model(batch, named), files, named)

    def test_a_set_with_no_random_values(self):
        # Divisors only, and n = 1, whose draws are all 1: no value tells.
        for batch in ([(12, 3), (100, 2)], [(12, 3), (1, 50)]):
            with self.subTest(batch=batch):
                self.clear()
                self.generate(batch, 3)
                code, out, err = self.recipe()
                self.assertEqual((code, out, err), (0, batch_text(batch), (
                    "%d cases checked, all hold\n"
                    "generator: any seed writes this set exactly: no value in "
                    "it depends on the seed\n" % len(batch))))

    def test_a_damaged_set_is_named(self):
        # One value changed, where the search starts or in another case:
        # the gate says where the set differs, and the seed that writes
        # the rest is named. A divisor changed leaves the random values.
        batch = [(30, 10), (100000, 50), (97, 20)]
        seed = 4242
        for case, k, said in ((2, 40, "comes nearest"),
                              (3, 5, "comes nearest"),
                              (1, 9, "comes nearest"),
                              (2, 30, "writes its random values")):
            with self.subTest(case=case, k=k):
                self.clear()
                files = self.generate(batch, seed)
                name = ".%d.in" % case
                head, values = files[name].split(b"\n", 1)
                values = values.split(b" ")
                was = int(values[k - 1])
                values[k - 1] = b"%d" % (was % 7 + 1)
                self.write(name, head + b"\n" + b" ".join(values))
                code, out, err = self.recipe()
                self.assertEqual((code, out), (1, batch_text(batch)))
                self.assertTrue(err.endswith(
                    "generator: no seed writes this set exactly; --seed %d "
                    "%s\n" % (seed, said)), err)
                self.assertIn("generator: %s: the %s value is %d, seed %d "
                              "writes %d\n" % (name, ordinal(k), was % 7 + 1,
                                                seed, was), err)

    def test_a_fault_in_a_small_case_fails_as_the_gate_says(self):
        # A set of many small cases, each input file's head its whole, is
        # read once where it holds; a fault in one of them, or in the
        # folder, still fails, in the gate's words and then the seed's.
        rng = random.Random(43)
        batch = [(12, 5)] + [(rng.randint(1, 300), rng.randint(0, 3))
                             for _ in range(1500)] + [(99991, 100)]
        seed = 77

        def change(name, old, new):
            def damage():
                with open(os.path.join(self.dir, name), "rb") as f:
                    data = f.read()
                self.assertIn(old, data)
                self.write(name, data.replace(old, new, 1))
            return damage

        values = self.generate(batch, seed)[".1.in"].split(b"\n", 1)[1]
        last = ".%d.in" % len(batch)
        tail = self.generate(batch, seed)[last].split(b" ")[-2]
        for what, damage in (
                ("nothing", lambda: None),
                ("a divisor", change(".1.in", b"3 4 6 ", b"3 4 5 ")),
                ("a random value", change(
                    ".1.in", values, values[:6] + b"%d " % (
                        int(values[6:].split(b" ")[0]) % 12 + 1)
                    + b" ".join(values[6:].split(b" ")[1:]))),
                ("an answer", lambda: self.write(".1.out", b"7")),
                # The other line end than a run here writes: mixed ends.
                ("a header's line end", change(".1.in", b"\r\n", b"\n")
                 if CRLF else change(".1.in", b"\n", b"\r\n")),
                ("a value past the head's", change(
                    last, b" %s " % tail, b" %d " % (int(tail) % 99991 + 1))),
                ("another file", lambda: self.write("notes.txt", b"x"))):
            with self.subTest(what=what):
                self.clear()
                self.generate(batch, seed)
                damage()
                gate = self.run_tool(batch_text(batch), "--check", "--seed",
                                     str(seed))
                # The gate's summary, on its standard output, comes last.
                said = (gate.stderr + gate.stdout).replace(b"\r\n",
                                                           b"\n").decode()
                code, out, err = self.recipe()
                self.assertEqual((code, out), (gate.returncode,
                                               batch_text(batch)))
                self.assertTrue(err.startswith(said), (err, said))
                more = err[len(said):].splitlines()
                if code == 0:
                    self.assertEqual(more[0], "generator: --seed %d writes "
                                     "this set exactly" % seed)
                else:
                    self.assertEqual(len(more), 1, more)
                    self.assertTrue(more[0].startswith(
                        "generator: no seed writes this set exactly"), more)

    def test_no_batch_without_every_header(self):
        batch = [(30, 10), (100000, 50), (97, 20)]
        self.generate(batch, 8)
        self.write(".2.in", b"100000\n5 6 ")
        self.assertEqual(self.recipe(), (1, "", (
            'generator: .2.in: header is "100000\\n", must be "n m" and a '
            'line end\n'
            "generator: no batch can be read back without every header\n")))
        os.remove(os.path.join(self.dir, ".2.in"))
        self.assertEqual(self.recipe(), (1, "", (
            "generator: .2.in: missing\n"
            "generator: no batch can be read back with a case missing\n")))
        self.clear()
        self.assertEqual(self.recipe(),
                         (1, "", "generator: no case files in the current "
                                 "directory\n"))

    def test_a_set_of_many_cases_read_on_every_thread(self):
        # Enough cases that their heads are read on several threads: the
        # batch comes back in case order, and the files with no header
        # are said in case order, however the threads took them.
        rng = random.Random(11)
        batch = [(rng.randint(1, 300), rng.randint(0, 3)) for _ in range(3000)]
        self.generate(batch, 5)
        code, out, err = self.recipe()
        self.assertEqual((code, out), (0, batch_text(batch)))
        self.assertEqual(self.named(err)[0], 5)
        broken = [1, 64, 65, 700, 1500, 2999, 3000]
        for i in broken:
            self.write(".%d.in" % i, b"x\n")
        self.assertEqual(self.recipe(), (1, "", "".join(
            'generator: .%d.in: header is "x\\n", must be "n m" and a line '
            'end\n' % i for i in broken) +
            "generator: no batch can be read back without every header\n"))

    def test_the_gate_says_which_seed_wrote_the_set(self):
        batch = [(30, 10), (100000, 50), (97, 20)]
        self.generate(batch, 42)
        r = self.run_tool(batch_text(batch), "--check", "--seed", "3")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.replace(b"\r\n", b"\n").endswith(
            b"generator: written with --seed 42, not 3\n"), r.stderr)

    def test_the_gate_says_that_the_values_run_on(self):
        # A case changed in the batch after the set was written, or a case
        # put in front: every case from it on differs.
        batch = [(30, 10), (12, 3), (100000, 50), (97, 20), (50, 30)]
        changed = batch[:1] + [(30, 12)] + batch[2:]
        in_front = [(200, 30)] + batch
        for written, checked, first in ((batch, changed, 2),
                                        (batch[1:], batch, 1),
                                        (in_front, batch, 1)):
            with self.subTest(written=written, checked=checked):
                self.clear()
                self.generate(written, 42)
                r = self.run_tool(batch_text(checked), "--check", "--seed",
                                  "42")
                self.assertEqual(r.returncode, 1)
                self.assertIn(
                    b"generator: every case that draws random values differs "
                    b"from case %d on: the random values run on from case to "
                    b"case, so a change to an earlier case, or a case put in "
                    b"front, changes every later case's values" % first,
                    r.stderr)
        # One damaged case, or one that cannot be read (a directory in its
        # place, whose draws are passed over all the same), with cases
        # after it that hold, or the last case that draws: not said.
        for damage in ("value", "directory", "last"):
            with self.subTest(damage=damage):
                self.clear()
                files = self.generate(batch, 42)
                if damage == "value":
                    self.write(".3.in", files[".3.in"][:-3] + b"1 ")
                elif damage == "last":
                    head, values = files[".5.in"].split(b"\n", 1)
                    values = values.split(b" ")
                    values[10] = b"%d" % (int(values[10]) % 50 + 1)
                    self.write(".5.in", head + b"\n" + b" ".join(values))
                else:
                    os.remove(os.path.join(self.dir, ".3.in"))
                    os.mkdir(os.path.join(self.dir, ".3.in"))
                r = self.run_tool(batch_text(batch), "--check", "--seed",
                                  "42")
                self.assertEqual(r.returncode, 1)
                self.assertNotIn(b"run on", r.stderr)
                self.assertNotIn(b"written with", r.stderr)

    def assert_named_seeds_write_the_set(self, batch, err, files):
        """Each seed that err names as writing the set writes its input
        files, and the gate passes the set with it."""
        lines = [line for line in err.splitlines()
                 if "writes this set exactly" in line or "so do" in line]
        named = self.named("\n".join(lines))
        self.assertTrue(named, err)
        for seed in named:
            written = model_inputs(batch, seed)
            for name, data in written.items():
                self.assertEqual(files[name].replace(b"\r\n", b"\n"), data,
                                 "--seed %d: %s" % (seed, name))
        for seed in named[:3]:
            r = self.run_tool(batch_text(batch), "--check", "--seed",
                              str(seed))
            self.assertEqual(r.returncode, 0, (seed, r.stderr))

    def test_every_seed_named_writes_the_set(self):
        # Shapes whose draws are all of small powers of two but one: the
        # powers of two reach only the seed's low bits, and the one draw
        # that reaches bit 30 must not be passed over, wherever it is and
        # however many draws come before it.
        pow2 = [(16384, 76)] * 64
        rows = [
            (pow2 + [(12000, 200)], 1073741829),
            (pow2 + [(12000, 200)], 5),
            ([(12000, 60)] + pow2, 1073741829),
            (pow2[:20] + [(3, 2)] + pow2[:20], 0x40000007),
            ([(1, 64)] * 70 + [(100000, 64)], 77),
            ([(1, 64)] * 70 + [(100000, 64)], 0xC0000001),
            ([(2, 300)] * 20 + [(4096, 70)] * 60 + [(99991, 2)], 1 << 30),
            ([(64, 20)] * 300, 5),  # only powers of two: 2^10 seeds
        ]
        for batch, seed in rows:
            with self.subTest(batch=batch[:2], seed=seed):
                self.clear()
                files = self.generate(batch, seed)
                code, out, err = self.recipe()
                self.assertEqual((code, out), (0, batch_text(batch)), err)
                self.assertIn("--seed %d writes this set exactly" %
                              (seed & (self.TOP - 1)), err)
                self.assert_named_seeds_write_the_set(batch, err, files)
                # And the gate, given another seed, names only a seed that
                # writes the set.
                r = self.run_tool(batch_text(batch), "--check", "--seed",
                                  str(seed ^ 0x40000000))
                said = self.named(re.findall(
                    r"written with --seed \d+", r.stderr.decode())[0]) \
                    if b"written with" in r.stderr else []
                for s in said:
                    self.assertEqual(model_inputs(batch, s),
                                     model_inputs(batch, seed))

    def test_random_shapes_of_powers_of_two(self):
        # Sets drawn at random, biased to the shapes above: more draws of
        # powers of two than the search takes, and a few others.
        rng = random.Random(39)
        for trial in range(25):
            batch = []
            for _ in range(rng.choice([3, 80, 150, 200])):
                if rng.random() < 0.97:
                    batch.append((1 << rng.choice([14, 14, 14, 13, 9, 1]),
                                  rng.choice([2, 80, 90])))
                else:  # odd, so that it lists few divisors
                    batch.append((rng.randrange(3, 16000, 2),
                                  rng.randint(1, 8)))
            seed = rng.getrandbits(32)
            with self.subTest(trial=trial, batch=batch, seed=seed):
                self.clear()
                files = self.generate(batch, seed)
                code, out, err = self.recipe()
                self.assertEqual((code, out), (0, batch_text(batch)), err)
                if "any seed" not in err:
                    self.assert_named_seeds_write_the_set(batch, err, files)

    def test_a_set_with_crlf_line_ends_is_named_with_them(self):
        # The words said are a command that writes the set again.
        batch = [(12, 5), (100000, 40), (30, 10), (1, 2), (7, 1), (6, 6)]
        for line_end, word in (("crlf", "" if CRLF else " --line-ends crlf"),
                               ("lf", " --line-ends lf" if CRLF else "")):
            with self.subTest(line_end=line_end):
                self.clear()
                files = self.generate(batch, 9, "--line-ends", line_end)
                code, out, err = self.recipe()
                self.assertEqual(code, 0, err)
                self.assertIn("generator: --seed 9%s writes this set exactly\n"
                              % word, err)
                args = re.search(r"generator: (--seed \d+.*) writes this set",
                                 err).group(1).split()
                again = os.path.join(self.dir, "again")
                os.mkdir(again)
                r = self.run_tool(out, *args, cwd=again)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(snapshot(again), files)

    def test_a_hand_edit_past_the_first_values(self):
        # The 213th value of case 2 changed, far past what a head holds: no
        # seed writes the set, and none is named as writing it.
        batch = [(30, 10), (16384, 300), (97, 20)]
        files = self.generate(batch, 3)
        head, values = files[".2.in"].split(b"\n", 1)
        values = values.split(b" ")
        values[212] = b"%d" % (int(values[212]) % 7 + 1)
        self.write(".2.in", head + b"\n" + b" ".join(values))
        code, out, err = self.recipe()
        self.assertEqual((code, out), (1, batch_text(batch)))
        self.assertTrue(err.endswith(
            "generator: no seed writes this set exactly; --seed 3 writes the "
            "first random values of every case\n"), err)
        for seed in (4, 3, 3 | self.TOP):
            r = self.run_tool(batch_text(batch), "--check", "--seed",
                              str(seed))
            self.assertEqual(r.returncode, 1)
            self.assertNotIn(b"written with", r.stderr)
            self.assertNotIn(b"run on", r.stderr)

    def edit_value(self, name, k, value):
        """Sets the k-th value (from 1) of a case input file."""
        with open(os.path.join(self.dir, name), "rb") as f:
            head, values = f.read().split(b"\n", 1)
        values = values.split(b" ")
        values[k - 1] = value
        self.write(name, head + b"\n" + b" ".join(values))

    def test_a_fault_among_the_first_values(self):
        # A value that is not one (0, or above n) ends what a head holds:
        # the seed that makes the rest is the nearest, and where no value
        # was read before the fault, no seed is named.
        # The seed is named only where the values read leave it alone,
        # with bits to spare.
        rows = [
            ([(97, 10), (99991, 10)], 1, b"0", "--seed 42 comes nearest\n"),
            ([(97, 10), (99991, 10)], 2, b"98", "--seed 42 comes nearest\n"),
            ([(97, 10), (99991, 10)], 2, b"x", "--seed 42 comes nearest\n"),
            ([(97, 10)], 1, b"0", None),
            ([(97, 10)], 3, b"0", None),  # 2 values: many seeds give them
            ([(99991, 200)], 2, b"0", None),  # 1 value
            ([(97, 10), (50, 10)], 1, b"0", None),  # 7 values of 50
        ]
        for batch, k, value, said in rows:
            with self.subTest(batch=batch, k=k, value=value):
                self.clear()
                self.generate(batch, 42)
                self.edit_value(".1.in", k, value)
                code, out, err = self.recipe()
                self.assertEqual((code, out), (1, batch_text(batch)), err)
                last = err.splitlines()[-1] + "\n"
                if said is None:
                    self.assertEqual(
                        last, "generator: no seed writes this set exactly\n")
                else:
                    self.assertEqual(last, "generator: no seed writes this set "
                                     "exactly; " + said)

    def test_words_that_a_hand_edit_does_not_earn(self):
        # A hand edit, not another seed: where few values are read, where
        # a file without random values changed, where the line ends mix,
        # or where the batch is another one altogether.
        rows = [
            # batch written, seed, edit, batch checked, seed checked
            ([(12, 3), (97, 10)], 42,
             lambda: self.write(".1.in", b"12 3\n3 5 6 "), None, 43),
            ([(97, 10)] * 3, 5,
             lambda: self.write(".2.in", model([(97, 10)] * 3, 5)[".2.in"]
                                .replace(b"\n", b"\r\n", 1)), None, 6),
            ([(97, 3)], 5, lambda: self.edit_value(".1.in", 2, b"80"), None,
             5),
            ([(50, 5), (60, 5)], 9, None, [(97, 10), (97, 10)], 9),
            # Headers changed in place: one of them stands elsewhere in
            # the batch, but nothing moved.
            ([(97, 10)] * 3, 5, None, [(97, 10), (89, 10), (89, 10)], 5),
        ] + [
            ([(97, 10), (99991, 2)], seed,
             lambda: self.edit_value(".2.in", 2, b"%d" % (
                 (int(values_of(open(os.path.join(self.dir, ".2.in"),
                                     "rb").read())[1]) + 1000) % 99991 + 1)),
             None, seed) for seed in range(1, 41)
        ]
        for written, seed, edit, checked, against in rows:
            with self.subTest(written=written, seed=seed):
                self.clear()
                self.generate(written, seed)
                if edit is not None:
                    edit()
                r = self.run_tool(batch_text(checked or written), "--check",
                                  "--seed", str(against))
                self.assertEqual(r.returncode, 1)
                for words in (b"written with", b"run on", b"from case"):
                    self.assertNotIn(words, r.stderr)

    def test_the_gate_says_what_a_run_stopped_partway_leaves(self):
        # Cases 3 on written with seed 20, those before with 10: a run of
        # the batch with seed 10 stopped partway among seed 20's cases.
        # The words name both, and their remedy writes the set whole.
        batch = [(30, 10), (100000, 50), (97, 20), (50, 30), (12, 3)]
        for cut in (2, 3):
            with self.subTest(cut=cut):
                self.clear()
                later = model(batch, 20)
                self.generate(batch, 10)
                for i in range(cut + 1, len(batch) + 1):
                    for name in (".%d.in" % i, ".%d.out" % i):
                        self.write(name, later[name])
                r = self.run_tool(batch_text(batch), "--check", "--seed",
                                  "10")
                self.assertEqual(r.returncode, 1)
                err = r.stderr.replace(b"\r\n", b"\n").decode()
                self.assertIn(
                    "generator: from case %d on, the cases are what --seed 20 "
                    "writes, and those before it what --seed 10 writes: a run "
                    "stopped partway leaves its first cases among an earlier "
                    "run's; run the batch with --seed 10 again\n" % (cut + 1),
                    err)
                self.assertNotIn("run on", err)
                self.assertNotIn("written with", err)
                self.generate(batch, 10)
                r = self.run_tool(batch_text(batch), "--check", "--seed",
                                  "10")
                self.assertEqual(r.returncode, 0, r.stderr)


def layout_names(layout, i, total, sample=False):
    """Case i's input and answer names in an export of total cases, as
    each judge's documents have them."""
    w = len(str(total))
    if layout == "kattis":
        d = "data/sample" if sample else "data/secret"
        return "%s/%0*d.in" % (d, w, i), "%s/%0*d.ans" % (d, w, i)
    if layout == "polygon":
        # Polygon's own numbers, whatever the count: 01 ... 99, 100.
        return "tests/%02d" % i, "tests/%02d.a" % i
    if layout == "hackerrank":
        w = max(2, len(str(total - 1)))
        return "input%0*d.txt" % (w, i - 1), "output%0*d.txt" % (w, i - 1)
    if layout == "cms":
        return "input.%0*d" % (w, i), "output.%0*d" % (w, i)
    assert layout == "plain"
    return "%0*d.in" % (w, i), "%0*d.out" % (w, i)


def judge_text(data, answer):
    """A case file as the judges' tools want it, from the set's file: LF
    line ends; the header line, then the values on one line parted by
    single spaces and ended by LF; an answer's number and LF."""
    tokens = data.split()
    if answer:
        return tokens[0] + b"\n"
    text = b" ".join(tokens[:2]) + b"\n"
    return text + (b" ".join(tokens[2:]) + b"\n" if tokens[2:] else b"")


def tree(top):
    """Every regular file under top by its path from there, with "/"
    between names, and every directory as None; anything else (a FIFO,
    which a read would wait on) as "<other>"."""
    files = {}
    for at, dirs, names in os.walk(top):
        rel = os.path.relpath(at, top).replace(os.sep, "/")
        for d in dirs:
            files[d if rel == "." else rel + "/" + d] = None
        for name in names:
            path = os.path.join(at, name)
            key = name if rel == "." else rel + "/" + name
            if not os.path.isfile(path):
                files[key] = "<other>"
                continue
            with open(path, "rb") as f:
                files[key] = f.read()
    return files


class Export(Run):
    """--export: the set checked and copied into a judge's layout."""

    LAYOUTS = ["kattis", "polygon", "hackerrank", "cms", "plain"]
    # 12 cases, so that numbers are padded; and for the read-back, one
    # more large enough to be read in pieces, and so copied piece by piece
    # (only there: writing it for every test costs minutes under wine).
    BATCH = [(12, 3), (1, 1), (30, 4), (100, 2), (500, 250), (7, 0),
             (40, 5), (9, 9), (64, 10), (3, 1), (2, 0), (99, 98)]
    LARGE = (100000, 2000000)

    def setUp(self):
        super().setUp()
        self.batch = self.BATCH
        if self._testMethodName in ("test_each_layout_reads_back_as_the_set",
                                    "test_crlf_and_lf_sets_export_alike"):
            self.batch = self.BATCH + [self.LARGE]
        self.set = os.path.join(self.dir, "set")
        os.mkdir(self.set)
        r = self.run_tool(batch_text(self.batch), "--seed", "5", cwd=self.set)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.files = snapshot(self.set)

    def export(self, *args, stdin=b""):
        return self.run_tool(stdin, "-C", "set", "--export", *args)

    def expected(self, layout, samples=(), files=None, keep=False):
        """The export of the set (or of files, another set of the same
        batch), from the set's own files: as the judges want the text, or
        with keep, the set's bytes."""
        files = files or self.files
        total = len(self.batch)
        want = {d: None for d in {"kattis": ["data", "data/secret"] +
                                  (["data/sample"] if samples else []),
                                  "polygon": ["tests"]}.get(layout, [])}
        if layout == "kattis" and not keep:  # a new package has none
            want["input_validators"] = None
            want["input_validators/validate.py"] = VALIDATOR
        for i in range(1, total + 1):
            names = layout_names(layout, i, total, i in samples)
            for name, own in zip(names, (".%d.in" % i, ".%d.out" % i)):
                data = files[own]
                want[name] = data if keep else judge_text(data, own[-4:] ==
                                                          ".out")
        return want

    def make_package(self, top, entries):
        """A judge's package as a setter keeps it: entries by path, each a
        file's bytes, or None for a folder."""
        for name, data in sorted(entries.items()):
            path = os.path.join(self.dir, top, name)
            if data is None:
                os.makedirs(path, exist_ok=True)
            else:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)

    def archive_tree(self, name):
        """An archive's entries as tree() gives a directory's: folders as
        None, files by their bytes; tested whole by zipfile, and by unzip
        where it is installed."""
        path = os.path.join(self.dir, name)
        with zipfile.ZipFile(path) as z:
            self.assertIsNone(z.testzip())
            got = {}
            for info in z.infolist():
                self.assertFalse(info.filename.startswith(("/", "./")))
                self.assertNotIn("\\", info.filename)
                if info.is_dir():
                    got[info.filename.rstrip("/")] = None
                else:
                    got[info.filename] = z.read(info)
        if shutil.which("unzip"):
            r = subprocess.run(["unzip", "-tq", path], capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return got

    def test_the_exported_validator_takes_the_exported_files(self):
        # The validator a kattis export writes accepts every case input
        # file of the export, and refuses one changed by a byte.
        r = self.export("kattis", "problem")
        self.assertEqual(r.returncode, 0, r.stderr)
        top = os.path.join(self.dir, "problem")
        validator = os.path.join(top, "input_validators", "validate.py")
        secret = os.path.join(top, "data", "secret")
        for name in sorted(os.listdir(secret)):
            if not name.endswith(".in"):
                continue
            with open(os.path.join(secret, name), "rb") as f:
                data = f.read()
            for text, want in ((data, 42), (data[:-1], 43),
                               (data.replace(b"\n", b"\r\n", 1), 43)):
                with self.subTest(name=name, want=want):
                    v = subprocess.run([sys.executable, validator],
                                       input=text, capture_output=True)
                    self.assertEqual(v.returncode, want, v.stderr)

    def make_many(self, total):
        """A set of total cases of a few bytes each, in the folder many."""
        many = os.path.join(self.dir, "many")
        os.mkdir(many)
        r = self.run_tool(batch_text([(1, 0)] * total), "--seed", "1",
                          cwd=many)
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_an_archive_of_more_entries_than_16_bits_count(self):
        # 33,000 cases make 66,000 entries: the archive's counts need
        # zip64, which every reader must take.
        if CRLF:
            self.skipTest("66,000 files take minutes under wine")
        total = 33000
        self.make_many(total)
        r = self.run_tool(b"", "-C", "many", "--export", "cms", "many.zip")
        self.assertEqual(r.returncode, 0, r.stderr)
        got = self.archive_tree("many.zip")
        self.assertEqual(len(got), 2 * total)
        width = len(str(total))
        self.assertEqual(got["input.%0*d" % (width, total)], b"1 0\n")
        self.assertEqual(got["output.%0*d" % (width, 1)], b"0\n")

    def test_an_exports_memory_does_not_grow_with_its_cases(self):
        # Of 33,000 tiny cases, an export holds about what the check of
        # the same set holds: nothing a case for the files it is done
        # with, nor a name for each of an archive's entries, whose
        # central directory goes aside past its first megabyte. The
        # archive's buffers (the deflaters', the directory's, the
        # output's) take a few megabytes more, whatever the cases.
        if CRLF or not sys.platform.startswith("linux"):
            self.skipTest("the peak memory is read from Linux's rusage")
        if "ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizers' memory is their own")
        self.make_many(33000)
        # A child's peak counts what it shared of its parent before exec:
        # the runs are started by a small interpreter, not by this one.
        starter = ("import os, sys\n"
                   "pid = os.fork()\n"
                   "if pid == 0:\n"
                   "    fd = os.open(os.devnull, os.O_RDWR)\n"
                   "    for k in range(3): os.dup2(fd, k)\n"
                   "    os.execvp(sys.argv[1], sys.argv[1:])\n"
                   "_, status, usage = os.wait4(pid, 0)\n"
                   "print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)\n")

        def peak(*args):
            """The run's peak resident memory, in kB."""
            r = subprocess.run([sys.executable, "-I", "-S", "-c", starter] +
                               COMMAND + ["-C", "many"] + list(args),
                               cwd=self.dir, capture_output=True, check=True)
            status, kb = map(int, r.stdout.split())
            self.assertEqual(status, 0, args)
            return kb

        check = peak("--check")
        for dest, more in (("many-dir", 1 << 10), ("many.zip", 8 << 10)):
            with self.subTest(dest=dest):
                self.assertLessEqual(peak("--export", "cms", dest),
                                     check + more)

    def test_an_archive_of_large_files_within_a_limit_on_memory(self):
        # Several large files compressed at once, on a limit of the address
        # space (ulimit -v) that the directory export of the same set
        # keeps well within: the archive is written all the same, not
        # refused for memory the export never touches.
        if CRLF or os.name != "posix":
            self.skipTest("a limit on the address space is set through POSIX")
        if "ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizers reserve more address space")
        large = os.path.join(self.dir, "large")
        os.mkdir(large)
        batch = [(100000, 3000000)] * 6
        r = self.run_tool(batch_text(batch), "--seed", "1", cwd=large)
        self.assertEqual(r.returncode, 0, r.stderr)
        limit = (256 + 16 * os.cpu_count()) << 20

        def limited():
            resource.setrlimit(resource.RLIMIT_STACK, (8 << 20, 8 << 20))
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        for dest in ["large-dir", "large.zip"]:
            with self.subTest(dest=dest):
                r = subprocess.run(
                    COMMAND + ["-C", "large", "--export", "plain", dest],
                    cwd=self.dir, capture_output=True, timeout=600,
                    preexec_fn=limited)
                self.assertEqual(r.returncode, 0, r.stderr)
        got = self.archive_tree("large.zip")
        self.assertEqual(got, snapshot(os.path.join(self.dir, "large-dir")))

    def test_an_archive_is_whole_or_nothing(self):
        # A set that does not hold, or an archive that is there already:
        # no archive, and nothing left beside it.
        with open(os.path.join(self.set, ".3.out"), "wb") as f:
            f.write(b"99")
        r = self.export("kattis", "a.zip")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.dir)), ["set"])
        with open(os.path.join(self.set, ".3.out"), "wb") as f:
            f.write(self.files[".3.out"])
        self.write("b.zip", b"mine")
        r = self.export("plain", "b.zip")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"exists; --export writes only a new archive", r.stderr)
        with open(os.path.join(self.dir, "b.zip"), "rb") as f:
            self.assertEqual(f.read(), b"mine")
        self.assertEqual(sorted(os.listdir(self.dir)), ["b.zip", "set"])

    def test_a_package_is_rebuilt_in_place(self):
        # The setter's package around the data: the export replaces the
        # files an export writes in its folder, the old set's among them
        # (case 77, an old sample), and keeps every other entry, in the
        # folder and outside it, byte for byte.
        own = {"problem.yaml": b"name: p\nuuid: 1\n",
               "problem_statement/problem.en.tex": b"\\problemname{p}\n",
               "submissions/accepted/a.py": b"print(1)\n"}
        kept = {"data/testdata.yaml": b"grading: default\n",
                "data/secret/hand-01.in": b"1 0\n",
                "data/secret/hand-01.ans": b"0\n",
                "data/secret/group/x.in": b"1 0\n"}
        old = {"data/secret/77.in": b"1 0\n", "data/secret/77.ans": b"0\n",
               "data/sample/01.in": b"1 0\n", "data/sample/01.ans": b"0\n"}
        # The setter's own validators, in today's folder or the older one:
        # left as they are, and none written beside them.
        for folder in (None, "input_validators", "input_format_validators"):
            with self.subTest(validators=folder):
                shutil.rmtree(os.path.join(self.dir, "problem"),
                              ignore_errors=True)
                before = dict(own, **kept, **old)
                validators = {folder + "/mine/validate.cc":
                              b"int main(){}\n"} if folder else {}
                before.update(validators)
                self.make_package("problem", before)
                r = self.export("kattis", "problem")
                self.assertEqual(r.returncode, 0, r.stderr)
                want = self.expected("kattis")
                if folder:
                    del want["input_validators"]
                    del want["input_validators/validate.py"]
                    want.update(validators)
                    want.update({folder: None, folder + "/mine": None})
                want.update(own)
                want.update(kept)
                # Folders stay, data/sample too, though the old samples in
                # it were the export's.
                want.update({"problem_statement": None, "submissions": None,
                             "submissions/accepted": None,
                             "data/secret/group": None, "data/sample": None})
                self.assert_same_tree(tree(os.path.join(self.dir, "problem")),
                                      want)
                self.assertEqual(os.listdir(self.dir), ["set", "problem"]
                                 if os.listdir(self.dir)[0] == "set" else
                                 ["problem", "set"])

    def test_kept_entries_keep_their_permissions_and_times(self):
        # A private case, a script, a read-only folder: kept as they are,
        # their modes and times with them; and the old folder, read-only
        # parts and all, leaves nothing behind.
        if CRLF:  # known once the command line is read, not before
            self.skipTest("POSIX permissions and times")
        self.make_package("problem", {
            "problem.yaml": b"x", "data/secret/hand-01.in": b"1 0\n",
            "data/gen.sh": b"#!/bin/sh\n", "data/ro/x.txt": b"x"})
        top = os.path.join(self.dir, "problem")
        modes = {"data/secret/hand-01.in": 0o600, "data/gen.sh": 0o755,
                 "data/ro/x.txt": 0o444, "data/ro": 0o555,
                 "data/secret": 0o750, "data": 0o751}
        for name, mode in modes.items():
            os.chmod(os.path.join(top, name), mode)
        os.utime(os.path.join(top, "data/secret/hand-01.in"),
                 (978307200, 978307200))
        r = self.export("kattis", "problem")
        self.assertEqual(r.returncode, 0, r.stderr)
        for name, mode in modes.items():
            self.assertEqual(
                stat.S_IMODE(os.lstat(os.path.join(top, name)).st_mode), mode,
                name)
        self.assertEqual(os.stat(os.path.join(
            top, "data/secret/hand-01.in")).st_mtime, 978307200)
        self.assertEqual(sorted(os.listdir(top)),
                         ["data", "input_validators", "problem.yaml"])
        os.chmod(os.path.join(top, "data/ro"), 0o755)

    def test_a_file_where_the_validators_folder_goes_is_refused(self):
        self.make_package("problem", {"problem.yaml": b"x",
                                      "input_validators": b"mine"})
        before = tree(os.path.join(self.dir, "problem"))
        r = self.export("kattis", "problem")
        self.assertEqual(r.returncode, 1)
        self.assertIn(
            b'problem/input_validators": is not a folder, where a package '
            b"keeps its input validators; remove it or make it one",
            r.stderr.replace(b"\\", b"/"))
        self.assertEqual(tree(os.path.join(self.dir, "problem")), before)

    def test_a_polygon_package_keeps_its_own_tests_folder_entries(self):
        self.make_package("pkg", {"problem.xml": b"<problem/>\n",
                                  "tests/01": b"old\n", "tests/01.a": b"0\n",
                                  "tests/13": b"old\n",
                                  "tests/tests.desc": b"1 manual\n"})
        r = self.export("polygon", "pkg")
        self.assertEqual(r.returncode, 0, r.stderr)
        want = self.expected("polygon")
        want.update({"problem.xml": b"<problem/>\n",
                     "tests/tests.desc": b"1 manual\n"})
        self.assert_same_tree(tree(os.path.join(self.dir, "pkg")), want)

    def test_a_package_stays_as_it_was_where_the_export_fails(self):
        # A set that does not hold, or an entry the export cannot keep (a
        # FIFO in the folder): the package is the old one, untouched, and
        # no temporary folder is left in it.
        package = {"problem.yaml": b"name: p\n", "data/secret/01.in": b"1 0\n",
                   "data/secret/01.ans": b"0\n"}
        for fault in ("set", "fifo"):
            with self.subTest(fault=fault):
                shutil.rmtree(os.path.join(self.dir, "problem"),
                              ignore_errors=True)
                self.make_package("problem", package)
                if fault == "set":
                    with open(os.path.join(self.set, ".3.out"), "wb") as f:
                        f.write(b"99")
                else:
                    if not hasattr(os, "mkfifo"):
                        self.skipTest("no FIFOs here")
                    os.mkfifo(os.path.join(self.dir, "problem/data/pipe"))
                before = tree(os.path.join(self.dir, "problem"))
                r = self.export("kattis", "problem")
                # Nor a summary on standard output, as if it had gone in.
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(tree(os.path.join(self.dir, "problem")),
                                 before)
                if fault == "fifo":
                    self.assertIn(b"pipe", r.stderr)
                with open(os.path.join(self.set, ".3.out"), "wb") as f:
                    f.write(self.files[".3.out"])

    def test_a_packages_folder_given_as_dest_is_refused(self):
        # problem/data for problem/, pkg/tests for pkg/: an export there
        # would write data/data/; nothing is written.
        for layout, package, folder in (
                ("kattis", {"problem.yaml": b"x",
                            "data/secret/01.in": b"1 0\n"}, "data"),
                ("kattis", {"problem.yaml": b"x", "data": None}, "data"),
                ("kattis", {"problem.yaml": b"x",
                            "data/testdata.yaml": b"x"}, "data"),
                ("polygon", {"problem.xml": b"x", "tests/01": b"1 0\n"},
                 "tests"),
                ("polygon", {"problem.xml": b"x", "tests": None}, "tests")):
            with self.subTest(layout=layout, package=package):
                shutil.rmtree(os.path.join(self.dir, layout),
                              ignore_errors=True)
                self.make_package(layout, package)
                before = tree(os.path.join(self.dir, layout))
                r = self.export(layout, layout + "/" + folder)
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"is named as a package's %s folder; give "
                              b"the package that holds it as DEST"
                              % folder.encode(), r.stderr)
                self.assertEqual(tree(os.path.join(self.dir, layout)), before)

    def test_a_folder_that_is_no_package_is_left_alone(self):
        # Someone's folder with a data/ in it, but no problem.yaml: not a
        # package, and not written into.
        for layout, marker in (("kattis", "problem.yaml"),
                               ("polygon", "problem.xml")):
            with self.subTest(layout=layout):
                shutil.rmtree(os.path.join(self.dir, "home"),
                              ignore_errors=True)
                self.make_package("home", {"data/secret/1.in": b"mine",
                                           "tests/01": b"mine"})
                r = self.export(layout, "home")
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"nor a package with " + marker.encode(),
                              r.stderr)
                self.assertEqual(tree(os.path.join(self.dir, "home")), {
                    "data": None, "data/secret": None,
                    "data/secret/1.in": b"mine", "tests": None,
                    "tests/01": b"mine"})

    def test_a_layout_at_dests_top_wants_a_new_dest(self):
        for layout in ("hackerrank", "cms", "plain"):
            with self.subTest(layout=layout):
                self.make_package("dest", {"mine.txt": b"x"})
                r = self.export(layout, "dest")
                self.assertEqual(r.returncode, 1)
                self.assertIn(b"exists, and is not an empty directory", r.stderr)
                self.assertEqual(tree(os.path.join(self.dir, "dest")),
                                 {"mine.txt": b"x"})

    def assert_same_tree(self, got, want):
        """got and want, trees as tree() makes them, are one: the same
        names, then each file's bytes, said by where they first differ
        (a diff of a file of megabytes takes unittest minutes)."""
        self.assertEqual(sorted(got), sorted(want))
        for name in sorted(want):
            a, b = got[name], want[name]
            if a != b:
                at = next((k for k, (x, y) in enumerate(zip(a, b)) if x != y),
                          min(len(a), len(b)))
                self.fail("%s: %d bytes, %d wanted, differs at %d: %r, %r "
                          "wanted" % (name, len(a), len(b), at,
                                      a[max(0, at - 8):at + 8],
                                      b[max(0, at - 8):at + 8]))

    def assert_same_tokens(self, dest, layout, files=None):
        """Each file of the export at dest holds the set's tokens, split
        on white space: the values and answers are the set's."""
        files = files or self.files
        got = tree(os.path.join(self.dir, dest))
        total = len(self.batch)
        for i in range(1, total + 1):
            names = layout_names(layout, i, total)
            for name, own in zip(names, (".%d.in" % i, ".%d.out" % i)):
                self.assertTrue(name in got, "%s: not exported" % name)
                self.assertTrue(got[name].split() == files[own].split(),
                                "%s: not the tokens of %s" % (name, own))

    def write_set(self, name, line_ends):
        """Another set of the batch and seed, with the line ends given;
        its files."""
        os.mkdir(os.path.join(self.dir, name))
        r = self.run_tool(batch_text(self.batch), "--seed", "5",
                          "--line-ends", line_ends,
                          cwd=os.path.join(self.dir, name))
        self.assertEqual(r.returncode, 0, r.stderr)
        return snapshot(os.path.join(self.dir, name))

    def assert_nothing_left(self, before):
        """Nothing beside the set changed: no DEST, no temporary tree."""
        self.assertEqual(sorted(os.listdir(self.dir)), before)
        self.assertEqual(snapshot(self.set), self.files)

    def test_each_layout_reads_back_as_the_set(self):
        gate = ["--seed", "5"]
        for layout in self.LAYOUTS:
            for how in ([], gate):
                with self.subTest(layout=layout, gate=bool(how)):
                    dest = "out-%s-%d" % (layout, len(how))
                    r = self.export(layout, dest, *how,
                                    stdin=batch_text(self.batch) if how
                                    else b"")
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                                     b"%d cases checked, all hold\n"
                                     % len(self.batch))
                    self.assert_same_tree(tree(os.path.join(self.dir, dest)),
                                          self.expected(layout))
                    self.assert_same_tokens(dest, layout)
        # As an archive: its entries at the top, read back by Python's own
        # reader (and unzip, where there is one), are the directory's.
        for layout in self.LAYOUTS:
            with self.subTest(layout=layout, archive=True):
                dest = "out-%s.zip" % layout
                r = self.export(layout, dest)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(self.archive_tree(dest),
                                 tree(os.path.join(self.dir,
                                                   "out-%s-0" % layout)))
                if layout == "kattis":
                    # Unpacked, the validator is a program still, made
                    # on Windows too.
                    with zipfile.ZipFile(os.path.join(self.dir, dest)) as z:
                        mode = z.getinfo(
                            "input_validators/validate.py").external_attr
                    self.assertEqual(mode >> 16 & 0o111, 0o111)
        self.assertEqual(snapshot(self.set), self.files)
        # An edit in the export leaves the set as it was: no links.
        path = os.path.join(self.dir, "out-plain-0", "01.in")
        with open(path, "ab") as f:
            f.write(b"x")
        self.assertEqual(snapshot(self.set), self.files)

    def test_crlf_and_lf_sets_export_alike(self):
        # A set written on Windows and the Linux set of the same batch and
        # seed are one export, with the large case read in pieces after a
        # CR LF header; cases with no values and -1 answers among them.
        self.assertIn((7, 0), self.batch)
        self.assertIn(b"-1", [self.files[".%d.out" % i].strip()
                              for i in range(1, len(self.batch) + 1)])
        sets = {ends: self.write_set("set-" + ends, ends)
                for ends in ("lf", "crlf")}
        self.assertTrue(sets["crlf"][".1.in"].startswith(b"12 3\r\n"))
        self.assertTrue(sets["lf"][".1.in"].startswith(b"12 3\n"))
        self.assertIn(b"-1\r\n", sets["crlf"].values())
        gate = ["--seed", "5"]
        for layout in self.LAYOUTS:
            for how in ([], gate):
                with self.subTest(layout=layout, gate=bool(how)):
                    trees = {}
                    for ends, files in sets.items():
                        dest = "out-%s-%s-%d" % (layout, ends, len(how))
                        r = self.run_tool(
                            batch_text(self.batch) if how else b"", "-C",
                            "set-" + ends, "--export", layout, dest, *how)
                        self.assertEqual((r.returncode, r.stderr), (0, b""))
                        trees[ends] = tree(os.path.join(self.dir, dest))
                        self.assert_same_tokens(dest, layout, files)
                        shutil.rmtree(os.path.join(self.dir, dest))
                    self.assert_same_tree(trees["crlf"], trees["lf"])
                    self.assert_same_tree(trees["lf"], self.expected(layout))
        # And as archives, whose small files are copied in memory.
        for ends in sets:
            with self.subTest(ends=ends, archive=True):
                dest = "out-%s.zip" % ends
                r = self.run_tool(b"", "-C", "set-" + ends, "--export",
                                  "kattis", dest)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assert_same_tree(self.archive_tree(dest),
                                      self.expected("kattis"))
        # The text by hand, for one small case of each kind.
        want = self.expected("plain")
        self.assertEqual(want["01.in"], b"12 3\n3 4 6\n")
        self.assertEqual(want["01.out"], b"4\n")
        self.assertEqual(want["06.in"], b"7 0\n")

    def test_keep_bytes_keeps_the_sets_bytes(self):
        for ends in ("lf", "crlf"):
            files = self.write_set("set-" + ends, ends)
            for layout in self.LAYOUTS:
                with self.subTest(layout=layout, ends=ends):
                    dest = "out-%s-%s" % (layout, ends)
                    r = self.run_tool(b"", "-C", "set-" + ends, "--export",
                                      layout, dest, "--keep-bytes")
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assert_same_tree(tree(os.path.join(self.dir, dest)),
                                          self.expected(layout, files=files,
                                                        keep=True))

    def test_samples_go_to_kattis_sample_directory(self):
        r = self.export("kattis", "out", "--samples", "1-2,5")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(tree(os.path.join(self.dir, "out")),
                         self.expected("kattis", samples=(1, 2, 5)))

    def test_an_empty_directory_is_filled(self):
        os.mkdir(os.path.join(self.dir, "out"))
        r = self.export("cms", "out")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(tree(os.path.join(self.dir, "out")),
                         self.expected("cms"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["out", "set"])

    def test_bad_command_lines(self):
        before = sorted(os.listdir(self.dir))
        for args, message in [
                (["bogus", "out"], b'--export\'s layout is "bogus"'),
                (["kattis"], b"--export needs LAYOUT and DEST"),
                (["polygon", "out", "--samples", "1"],
                 b"the polygon layout has no place for samples"),
                (["kattis", "out", "--samples", "3-1"],
                 b'--samples has "3-1", a span that runs backwards'),
                (["kattis", "out", "--samples", "1,x"], b'--samples has "x"'),
                (["kattis", "out", "--samples", "0"], b'--samples has "0"'),
                (["kattis", "out", "--samples", "2,13"],
                 b"--samples: case 13 is not in the set, whose cases are "
                 b"1..12"),
                (["plain", "out", "--prune"], b"--export takes no --prune")]:
            with self.subTest(args=args):
                r = self.export(*args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assert_nothing_left(before)

    def test_a_failed_export_leaves_nothing(self):
        os.mkdir(os.path.join(self.dir, "full"))
        with open(os.path.join(self.dir, "full", "mine"), "wb") as f:
            f.write(b"mine")
        with open(os.path.join(self.dir, "file"), "wb") as f:
            f.write(b"file")
        before = sorted(os.listdir(self.dir))
        batch = batch_text(self.batch).encode()
        for args, stdin, message in [
                (["plain", "full"], b"",
                 b'generator: "full": exists, and is not an empty directory'),
                (["plain", "file"], b"",
                 b'generator: "file": exists, and is not an empty directory'),
                (["plain", "gone/out"], b"", b"gone/out."),
                (["kattis", "out", "--seed", "6"], batch,
                 b'generator: "out": nothing exported, since the set does '
                 b"not hold\n"),
                (["kattis", "out", "--seed", "5"], batch[:-1] + b"\n9 9\n",
                 b"nothing exported")]:
            with self.subTest(args=args):
                r = self.export(*args, stdin=stdin)
                self.assertEqual((r.returncode, r.stdout), (1, b""), r.stderr)
                # A path as Windows writes it, with its own line ends.
                said = r.stderr.replace(b"\r\n", b"\n").replace(b"\\", b"/")
                self.assertIn(message, said)
                self.assert_nothing_left(before)
                self.assertEqual(tree(os.path.join(self.dir, "full")),
                                 {"mine": b"mine"})
        # A case that fails, with or without the batch: the check's
        # summary goes with its lines, not to standard output, where a
        # script would take it for a plain check's.
        self.write("set/.3.out", newline(b"5\n"))
        for how in ([], ["--seed", "5"]):
            with self.subTest(damaged=True, gate=bool(how)):
                r = self.export("hackerrank", "out", *how,
                                stdin=batch if how else b"")
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertIn(b"generator: .3.out: ", r.stderr)
                self.assertTrue(r.stderr.replace(b"\r\n", b"\n").endswith(
                    b"generator: 12 cases checked, 1 fails\n"
                    b'generator: "out": nothing exported, since the set does '
                    b"not hold\n"), r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), before)

    def test_a_copy_that_cannot_be_written_says_nothing_on_stdout(self):
        # The set holds, but a copy fails (here on a limit on file size):
        # standard output says nothing, as for any export that fails, not
        # the check's "all hold".
        if CRLF or os.name != "posix":
            self.skipTest("POSIX, for ulimit -f")
        for dest in ("out", "out.zip"):
            with self.subTest(dest=dest):
                r = subprocess.run(
                    COMMAND + ["-C", "set", "--export", "plain", dest],
                    cwd=self.dir, input=b"", capture_output=True,
                    timeout=600, preexec_fn=lambda: resource.setrlimit(
                        resource.RLIMIT_FSIZE, (512, 512)))
                self.assertEqual((r.returncode, r.stdout), (1, b""), r.stderr)
                self.assertIn(b"nothing exported to", r.stderr)
                self.assert_nothing_left(["set"])

    def test_dest_is_where_the_tool_started(self):
        r = self.export("plain", "out")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertFalse(os.path.exists(os.path.join(self.set, "out")))
        self.assertEqual(tree(os.path.join(self.dir, "out")),
                         self.expected("plain"))

    def test_dest_with_a_trailing_separator(self):
        # As tab completion writes it: the temporary tree goes beside DEST,
        # not inside a DEST that is not there yet.
        dests = ["out/", "out//"] + (["out\\"] if CRLF else [])
        for dest in dests:
            for empty in (False, True):
                with self.subTest(dest=dest, empty=empty):
                    if empty:
                        os.mkdir(os.path.join(self.dir, "out"))
                    r = self.export("polygon", dest)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertEqual(sorted(os.listdir(self.dir)),
                                     ["out", "set"])
                    self.assertEqual(tree(os.path.join(self.dir, "out")),
                                     self.expected("polygon"))
                    shutil.rmtree(os.path.join(self.dir, "out"))

    def test_dest_inside_the_set_is_refused(self):
        os.mkdir(os.path.join(self.set, "sub"))
        before = sorted(os.listdir(self.dir))
        for dest in ["set/kattis", "set/sub/kattis", "set/../set/kattis",
                     "set/sub/../kattis", "set/sub"]:
            with self.subTest(dest=dest):
                r = self.export("kattis", dest)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(
                    r.stderr.replace(b"\r\n", b"\n"),
                    b'generator: "%s": is inside "set", the set it exports; '
                    b"give DEST outside it\n" % dest.encode())
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                self.assertEqual(os.listdir(os.path.join(self.set, "sub")),
                                 [])
        self.assertEqual(sorted(os.listdir(self.set)),
                         sorted(list(self.files) + ["sub"]))
        os.rmdir(os.path.join(self.set, "sub"))
        if CRLF or os.name != "posix":
            return
        # Through a link to the set, either way round.
        os.symlink("set", os.path.join(self.dir, "link"))
        for args, said in [(["-C", "link", "--export", "plain", "set/out"],
                            b'"set/out": is inside "link"'),
                           (["-C", "set", "--export", "plain", "link/out"],
                            b'"link/out": is inside "set"')]:
            with self.subTest(args=args):
                r = self.run_tool(b"", *args)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(said, r.stderr)
                self.assert_nothing_left(sorted(before + ["link"]))

    def test_a_package_that_holds_the_set_is_refused(self):
        # The set kept in the package's folder that the export replaces
        # would go with it: refused, naming that folder, and nothing is
        # written. Kept elsewhere in the package, it is the setter's own
        # entry: the export goes ahead and leaves it as it is.
        for layout, marker, folder in (("kattis", "problem.yaml", "data"),
                                       ("polygon", "problem.xml", "tests")):
            package = os.path.join(self.dir, "pkg")
            os.makedirs(os.path.join(package, folder))
            with open(os.path.join(package, marker), "wb") as f:
                f.write(b"x")
            inside = os.path.join(package, folder, "set")
            shutil.move(self.set, inside)
            for dest in ("pkg", package):
                with self.subTest(layout=layout, dest=dest):
                    before = snapshot(package)
                    r = self.run_tool(b"", "-C", inside, "--export", layout,
                                      dest)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(
                        r.stderr.replace(b"\r\n", b"\n"),
                        b'generator: "%s": holds "%s" in its %s folder, '
                        b"which the export replaces; keep the set outside "
                        b"%s\n" % (dest.encode(), inside.encode(),
                                   folder.encode(), folder.encode()))
                    self.assertEqual(snapshot(package), before)
            aside = os.path.join(package, "set")
            shutil.move(inside, aside)
            with self.subTest(layout=layout, kept="beside"):
                r = self.run_tool(b"", "-C", aside, "--export", layout, "pkg")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(snapshot(aside), self.files)
                self.assertTrue(os.listdir(os.path.join(package, folder)))
            shutil.move(aside, self.set)
            shutil.rmtree(package)

    def test_a_start_directory_that_cannot_be_named(self):
        # Removed under the shell, or with a path too long to name: a DEST
        # relative to it is refused, never taken in -C's directory; a full
        # path still serves.
        if CRLF or os.name != "posix":
            self.skipTest("POSIX only")
        gone = os.path.join(self.dir, "gone")
        deep = os.path.join(self.dir, "deep")
        step = "d" * 200
        def removed():
            os.mkdir(gone)
            os.chdir(gone)
            os.rmdir(gone)
        def too_long():
            os.mkdir(deep)
            os.chdir(deep)
            for _ in range(25):
                os.mkdir(step)
                os.chdir(step)
        reasons = {removed: b"No such file or directory",
                   too_long: b"its path is longer than 4096 bytes"}
        for start, reason in reasons.items():
            with self.subTest(start=start.__name__):
                r = subprocess.run(
                    COMMAND + ["-C", self.set, "--export", "plain", "out"],
                    input=b"", capture_output=True, timeout=600,
                    preexec_fn=start)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(
                    r.stderr, b'generator: "out": the directory it is taken '
                    b"from cannot be named (" + reason + b"), and -C leaves "
                    b"it; give DEST as a full path\n")
                self.assertEqual(snapshot(self.set), self.files)
                self.assertEqual(sorted(os.listdir(self.set)),
                                 sorted(self.files))
        shutil.rmtree(deep)
        full = os.path.join(self.dir, "out")
        r = subprocess.run(COMMAND + ["-C", self.set, "--export", "plain",
                                      full],
                           input=b"", capture_output=True, timeout=600,
                           preexec_fn=removed)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(tree(full), self.expected("plain"))

    def test_a_stray_answer_file_far_above_the_set(self):
        # The export costs what the check costs: its verdict, at once, and
        # not "out of memory" from a table of every number up to the stray.
        for number in (2000000, 2000000000):
            with self.subTest(number=number):
                stray = os.path.join(self.set, ".%d.out" % number)
                with open(stray, "wb") as f:
                    f.write(newline(b"5\n"))
                r = self.export("plain", "out")
                os.remove(stray)
                self.assertEqual(r.returncode, 1, r.stderr)
                said = r.stderr.replace(b"\r\n", b"\n")
                self.assertIn(b"generator: .%d.in: missing, but .%d.out is "
                              b"here\n" % (number, number), said)
                self.assertTrue(said.endswith(
                    b'generator: "out": nothing exported, since the set does '
                    b"not hold\n"), said)
                self.assert_nothing_left(["set"])

    def test_output_that_cannot_be_written_exports_nothing(self):
        # The summary goes out before DEST goes in place: a status of 1
        # means that nothing was exported, whatever failed.
        if CRLF or os.name != "posix" or not os.path.exists("/dev/full"):
            self.skipTest("POSIX, with /dev/full")
        for verbose, stdout, stderr, said in [
                ([], "/dev/full", None,
                 b"generator: standard output: No space left on device; "
                 b'nothing exported to "out"\n'),
                (["-v"], None, "/dev/full", b"")]:
            with self.subTest(stdout=stdout, stderr=stderr):
                with contextlib.ExitStack() as files:
                    out = stdout and files.enter_context(open(stdout, "wb"))
                    err = stderr and files.enter_context(open(stderr, "wb"))
                    r = subprocess.run(
                        COMMAND + verbose + ["-C", "set", "--export", "plain",
                                             "out"],
                        cwd=self.dir, input=b"", timeout=600,
                        stdout=out or subprocess.PIPE,
                        stderr=err or subprocess.PIPE)
                self.assertEqual(r.returncode, 1)
                if stderr is None:
                    self.assertEqual(r.stderr, said)
                self.assert_nothing_left(["set"])

    def test_a_closed_pipe_exports_nothing(self):
        # "--export kattis dest | true", and "2>&1 | head -n 1" on a set
        # that fails: SIGPIPE ends the export, as it ends any program, once
        # the tree is removed.
        if CRLF or os.name != "posix":
            self.skipTest("POSIX only")
        for damaged, where in [(False, ["stdout"]), (True, ["stderr"]),
                               (True, ["stdout", "stderr"])]:
            with self.subTest(damaged=damaged, where=where):
                if damaged:
                    self.write("set/.3.out", newline(b"5\n"))
                read, write = os.pipe()
                os.close(read)
                streams = {name: write for name in where}
                r = subprocess.run(
                    COMMAND + ["-C", "set", "--export", "kattis", "out"],
                    cwd=self.dir, input=b"", timeout=600,
                    stdout=streams.get("stdout", subprocess.DEVNULL),
                    stderr=streams.get("stderr", subprocess.PIPE))
                os.close(write)
                self.write("set/.3.out", self.files[".3.out"])
                self.assertEqual(r.returncode, -signal.SIGPIPE, r.stderr)
                self.assertEqual(sorted(os.listdir(self.dir)), ["set"])


def force_kernel(name):
    """Has every run of the tool use kernel name; exits with 77, skipped,
    where the tool cannot run it here."""
    os.environ["GENERATOR_KERNEL"] = name
    r = subprocess.run(COMMAND + ["--version"], capture_output=True)
    if r.returncode == 2 and b"cannot run" in r.stderr:
        print("skipped: " + r.stderr.decode().strip())
        sys.exit(77)
    if r.returncode != 0 or (b"kernel: %s" % name.encode()) not in r.stdout:
        sys.exit("GENERATOR_KERNEL=%s: %r" % (name, r))


def command_line(usage):
    """Takes the command after "--" (COMMAND, CRLF) and forces the kernel
    that --kernel names; returns the arguments left for unittest, or exits
    with usage where the command line is not of that shape."""
    global COMMAND, CRLF
    if "--" not in sys.argv:
        sys.exit(usage)
    cut = sys.argv.index("--")
    COMMAND = [os.path.abspath(a) if os.path.isfile(a) else a
               for a in sys.argv[cut + 1:]]
    CRLF = COMMAND[-1].lower().endswith(".exe")
    argv = sys.argv[:cut]
    if "--kernel" in argv:
        k = argv.index("--kernel")
        if k + 1 == len(argv):
            sys.exit(usage)
        force_kernel(argv[k + 1])
        del argv[k:k + 2]
    return argv


def main():
    unittest.main(argv=command_line(__doc__), verbosity=2)


if __name__ == "__main__":
    main()
