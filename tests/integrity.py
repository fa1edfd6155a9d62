"""What a run guarantees to a data set, tried the way it breaks in use.

Usage: integrity.py [--kernel NAME] [unittest options] -- COMMAND...

Runs the generator (COMMAND and --kernel as for end_to_end.py) and kills it
at random moments, interrupts it, runs two at once, plants links and FIFOs at
the names it writes, and points --check at hostile directories. Every case
must be either its old pair or its new pair, or an .in whose .out is missing,
and a rerun must leave exactly the new set.
"""

import os
import random
import resource
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import end_to_end as e2e
from end_to_end import batch_text, model, snapshot

POSIX = os.name == "posix"
# Under AddressSanitizer or ThreadSanitizer, as the ctest presets set them.
SANITIZED = "ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ
TEMP = re.compile(r"^\.[1-9][0-9]*\.(in|out)(\.[0-9a-f]{8})?\.tmp$")


def posix_only(test):
    """Signals, FIFOs and links are POSIX matters; under wine they are not
    what a Windows user meets."""
    def run(self):
        if e2e.CRLF or not POSIX:
            self.skipTest("POSIX only")
        return test(self)
    run.__name__ = test.__name__
    return run


def regular_files_only(directory):
    """Asserts that nothing but regular files is left, so snapshot cannot
    block on a FIFO."""
    for name in os.listdir(directory):
        mode = os.lstat(os.path.join(directory, name)).st_mode
        if not stat.S_ISREG(mode):
            raise AssertionError("%s is not a regular file" % name)


class Integrity(e2e.Run):
    # 1500 small cases: a run long enough to be hit mid-case.
    BATCH = [(n, n // 7) for n in range(200, 1700)]

    @classmethod
    def setUpClass(cls):
        cls.old = model(cls.BATCH, 1)
        cls.new = model(cls.BATCH, 2)

    def setUp(self):
        super().setUp()
        self._other = tempfile.TemporaryDirectory()
        self.other = self._other.name
        self.stdin_path = os.path.join(self.other, "batch.txt")
        with open(self.stdin_path, "w") as f:
            f.write(batch_text(self.BATCH))

    def tearDown(self):
        self._other.cleanup()
        super().tearDown()

    def lay_out(self, files):
        self.clear()
        for name, data in files.items():
            self.write(name, data)

    def spawn(self, *args):
        """The generator with its standard input a pipe, left open."""
        return subprocess.Popen(e2e.COMMAND + list(args),
                                stdin=subprocess.PIPE, cwd=self.dir,
                                stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    @staticmethod
    def reap(p):
        p.kill()
        p.wait()
        for f in (p.stdin, p.stdout, p.stderr):
            if f is not None:
                f.close()

    def start(self, seed):
        with open(self.stdin_path, "rb") as stdin:
            return subprocess.Popen(e2e.COMMAND + ["--seed", str(seed)],
                                    stdin=stdin, cwd=self.dir,
                                    stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)

    def run_duration(self):
        """Seconds a whole run takes here, over the old set."""
        self.lay_out(self.old)
        begin = time.monotonic()
        p = self.start(2)
        p.communicate(timeout=600)
        self.assertEqual(p.returncode, 0)
        return time.monotonic() - begin

    def assert_pairs_whole(self, allow_missing_out):
        """Every case is its old or new pair (or, if allowed, an .in without
        its .out); returns the names of leftover temporary files."""
        files = snapshot(self.dir)
        leftovers = sorted(n for n in files if TEMP.match(n))
        names = set(self.old) | set(leftovers)
        self.assertEqual(set(files) - names, set())
        for i in range(1, len(self.BATCH) + 1):
            pair = (files.get(".%d.in" % i), files.get(".%d.out" % i))
            allowed = [(self.old[".%d.in" % i], self.old[".%d.out" % i]),
                       (self.new[".%d.in" % i], self.new[".%d.out" % i])]
            if allow_missing_out:
                allowed += [(a, None) for a, _ in allowed]
            self.assertIn(pair, allowed, "case %d" % i)
        return leftovers

    @posix_only
    def test_killed_runs_leave_whole_pairs(self):
        duration = self.run_duration()
        rng = random.Random(1)
        for attempt in range(10):
            with self.subTest(attempt=attempt):
                self.lay_out(self.old)
                p = self.start(2)
                time.sleep(rng.uniform(0, duration))
                p.kill()
                p.communicate(timeout=600)
                self.assert_pairs_whole(allow_missing_out=True)
                # --check names what the kill left: a missing .out, a
                # leftover; a set that is whole passes.
                r = self.run_tool(b"", "--check")
                if r.returncode != 0:
                    self.assertRegex(r.stderr, rb"(missing|left over)")
                # A rerun repairs it, leaving the new set and nothing else.
                self.assertEqual(self.generate(self.BATCH, 2), self.new)

    @posix_only
    def test_interrupted_runs_finish_or_drop_the_case_in_hand(self):
        duration = self.run_duration()
        rng = random.Random(2)
        for attempt in range(12):
            sig = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP][attempt % 3]
            with self.subTest(attempt=attempt, sig=sig):
                self.lay_out(self.old)
                p = self.start(2)
                time.sleep(rng.uniform(0, duration * 0.8))
                p.send_signal(sig)
                _, err = p.communicate(timeout=600)
                self.assertEqual(self.assert_pairs_whole(False), [])
                files = snapshot(self.dir)
                if (p.returncode, err) in [
                        (-sig, b""),
                        (128 + sig, b"generator: interrupted while reading "
                                    b"the batch; nothing was written\n")]:
                    # Before the signal was caught, or while the batch was
                    # read: nothing is touched.
                    self.assertEqual(files, self.old)
                    continue
                if p.returncode == 0:
                    # After the last case.
                    self.assertEqual(err, b"")
                    self.assertEqual(files, self.new)
                    continue
                self.assertEqual(p.returncode, 128 + sig, err)
                m = re.fullmatch(rb"generator: interrupted after case "
                                 rb"([1-9]\d*) of 1500\n", err)
                if err == (b"generator: interrupted while case 1 was "
                           b"written; no case was written\n"):
                    done = 0
                else:
                    self.assertTrue(m, err)
                    done = int(m.group(1))
                want = dict(self.old)
                for i in range(1, done + 1):
                    for ext in (".in", ".out"):
                        want[".%d%s" % (i, ext)] = self.new[".%d%s" % (i, ext)]
                self.assertEqual(files, want)

    def helper(self, name):
        """The command of a test helper built beside the generator."""
        path = os.path.join(os.path.dirname(e2e.COMMAND[-1]),
                            name + (".exe" if e2e.CRLF else ""))
        if not os.path.exists(path):
            self.skipTest("needs %s, built with the tests" % name)
        return e2e.COMMAND[:-1] + [path]

    def hold_lock(self, how, where=None):
        """hold_lock: the directory's lock taken as a run ("run") or a check
        ("check") takes it, and held until its standard input closes.
        Returns the process, once it has said what came of it."""
        p = subprocess.Popen(self.helper("hold_lock") + [how, where or "."],
                             cwd=self.dir, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE)
        said = p.stdout.readline().strip()
        if said != b"taken":
            self.reap(p)
            self.fail("hold_lock %s: %r" % (how, said))
        return p

    def holds_lock(self, p):
        """Whether process p holds the directory's lock: on Linux an flock
        in /proc/locks; under wine, whether anyone does, as hold_lock finds
        when it cannot take it."""
        if e2e.CRLF:
            r = subprocess.run(self.helper("hold_lock") + ["try", "."],
                               cwd=self.dir, capture_output=True, timeout=60)
            return r.stdout.strip() == b"busy"
        if not os.path.exists("/proc/locks"):
            self.skipTest("needs /proc/locks to see the lock held")
        with open("/proc/locks") as f:
            return any(line.split()[1:2] == ["FLOCK"] and
                       line.split()[4:5] == [str(p.pid)] for line in f)

    def test_a_run_waiting_for_its_batch_holds_no_lock(self):
        """Until its batch is in, a run has not touched the directory: a
        check and another run there go ahead meanwhile."""
        first = self.spawn("--seed", "5")
        try:
            first.stdin.write(b"3\n12 3\n")
            first.stdin.flush()
            second = self.run_tool(batch_text([(7, 1)]), "--seed", "9")
            self.assertEqual((second.returncode, second.stderr), (0, b""))
            r = self.run_tool(b"", "--check")
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            out, err = first.communicate(b"30 4\n500 100\n", timeout=600)
            self.assertEqual((first.returncode, out, err), (0, b"", b""))
        finally:
            self.reap(first)
        self.assertEqual(snapshot(self.dir),
                         model([(12, 3), (30, 4), (500, 100)], 5))

    def test_two_exports_into_one_package(self):
        """An export into a package holds the package's lock, as a run holds
        its directory's (hold_lock takes the same): a second export there
        is refused at once and touches nothing; once the first lets go, it
        goes ahead."""
        r = self.run_tool(batch_text([(12, 3), (30, 4)]), "--seed", "5")
        self.assertEqual(r.returncode, 0, r.stderr)
        pkg = os.path.join(self.other, "problem")
        os.mkdir(pkg)
        with open(os.path.join(pkg, "problem.yaml"), "wb") as f:
            f.write(b"name: p\n")
        first = self.hold_lock("run", pkg)
        try:
            r = self.run_tool(b"", "--export", "kattis", pkg)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn(b": another export is writing into this package; "
                          b"try again once it is done", r.stderr)
            self.assertEqual(os.listdir(pkg), ["problem.yaml"])
        finally:
            self.reap(first)
        r = self.run_tool(b"", "--export", "kattis", pkg)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(pkg)),
                         ["data", "input_validators", "problem.yaml"])

    @posix_only
    def test_two_runs_at_once(self):
        """A run that holds the lock, stopped there: a second run and
        --check fail at once and touch nothing."""
        big = os.path.join(self.other, "big.txt")
        for count in [300, 1200, 4800]:
            with open(big, "w") as f:
                f.write(batch_text([(100099 - k, 50000)
                                    for k in range(count)]))
            self.clear()
            with open(big, "rb") as stdin:
                first = subprocess.Popen(e2e.COMMAND + ["--seed", "5"],
                                         stdin=stdin, cwd=self.dir,
                                         stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
            try:
                while not self.holds_lock(first) and first.poll() is None:
                    time.sleep(0.001)
                if not self.stop(first):
                    self.assertEqual(first.returncode, 0)
                    continue  # done before it was caught: a longer run
                before = snapshot(self.dir)
                for args in [["--check"], ["--seed", "9"]]:
                    r = self.run_tool(b"" if "--check" in args
                                      else batch_text([(7, 1)]), *args)
                    self.assertEqual((r.returncode, r.stderr),
                                     (1, b"generator: another run is "
                                         b"writing case files here\n"))
                self.assertEqual(snapshot(self.dir), before)
                os.kill(first.pid, signal.SIGCONT)
                out, err = first.communicate(timeout=600)
                self.assertEqual((first.returncode, out, err), (0, b"", b""))
            finally:
                self.reap(first)
            r = self.run_tool(open(big, "rb").read(), "--check", "--seed",
                              "5")
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            return
        self.fail("every run ended before it could be stopped")

    @posix_only
    def test_a_signal_ignored_from_the_start_stays_ignored(self):
        # As nohup leaves SIGHUP, and a shell its background jobs' SIGINT:
        # the run goes on through them, while it reads and while it writes.
        def ignore():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)
            signal.signal(signal.SIGINT, signal.SIG_IGN)
        p = subprocess.Popen(e2e.COMMAND + ["--seed", "3"],
                             stdin=subprocess.PIPE, cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=ignore)
        try:
            p.stdin.write(b"2\n12 3\n")
            p.stdin.flush()
            time.sleep(0.2)
            p.send_signal(signal.SIGHUP)
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(b"30 4\n", timeout=60)
            self.assertEqual((p.returncode, out, err), (0, b"", b""))
        finally:
            self.reap(p)
        self.assertEqual(snapshot(self.dir), model([(12, 3), (30, 4)], 3))

    def test_pipe_left_open_after_the_last_pair(self):
        p = self.spawn("--seed", "3")
        try:
            p.stdin.write(b"2\n12 3\n30 4\n")
            p.stdin.flush()
            self.assertEqual(p.wait(timeout=60), 0)
        finally:
            self.reap(p)
        self.assertEqual(snapshot(self.dir), model([(12, 3), (30, 4)], 3))

    @unittest.skipUnless(POSIX, "needs wait4 for the child's peak memory")
    def test_trailing_text_is_not_read(self):
        # Two gigabytes after the batch, in a sparse file that costs no
        # disk: the run reads no further than its last pair.
        path = os.path.join(self.other, "long.txt")
        with open(path, "wb") as f:
            f.write(b"1\n12 3\n")
            f.truncate(2 << 30)
        with open(path, "rb") as stdin:
            p = subprocess.Popen(e2e.COMMAND + ["--seed", "1"], stdin=stdin,
                                 cwd=self.dir)
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = 0
        self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        self.assertLess(usage.ru_maxrss, 200 * 1024)  # kB
        self.assertEqual(snapshot(self.dir), model([(12, 3)], 1))

    def test_an_answer_file_that_cannot_be_written(self):
        batch = [(12, 3), (30, 4), (40, 2)]
        old = model(batch, 1)
        self.lay_out(old)
        os.remove(os.path.join(self.dir, ".2.out"))
        os.mkdir(os.path.join(self.dir, ".2.out"))
        self.write(".2.out/inside", b"keep")
        r = self.run_tool(batch_text(batch), "--seed", "2")
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr, rb"^generator: \.2\.out: [^\n]+\n$")
        want = dict(old)
        want[".1.in"], want[".1.out"] = model(batch, 2)[".1.in"], \
            model(batch, 2)[".1.out"]
        want[".2.out"] = "<dir ['inside']>"
        self.assertEqual(snapshot(self.dir), want)

    def test_a_failed_rename_keeps_the_old_pair(self):
        # The new .2.in cannot go into place: the old .2.out must still be
        # there afterwards, and the rerun the message suggests, once the
        # obstacle is gone, must repair the set.
        batch = [(12, 3), (30, 4), (40, 2)]
        old, new = model(batch, 1), model(batch, 2)
        path = os.path.join(self.dir, ".2.in")

        def directory():
            os.remove(path)
            os.mkdir(path)
            self.write(".2.in/inside", b"keep")
            return lambda: shutil.rmtree(path)

        def immutable():
            if subprocess.run(["chattr", "+i", path],
                              capture_output=True).returncode != 0:
                self.skipTest("chattr +i does not work here")
            return lambda: subprocess.run(["chattr", "-i", path])

        def bind_mount():
            victim = os.path.join(self.other, "mounted")
            with open(victim, "wb") as f:
                f.write(old[".2.in"])
            if subprocess.run(["mount", "--bind", victim, path],
                              capture_output=True).returncode != 0:
                self.skipTest("cannot bind-mount a file here")
            return lambda: subprocess.run(["umount", path])

        for name, obstacle in [("directory", directory),
                               ("immutable", immutable),
                               ("bind mount", bind_mount)]:
            with self.subTest(name):
                if name != "directory" and (not POSIX or e2e.CRLF or
                                            os.geteuid() != 0):
                    self.skipTest("needs root on Linux")
                self.lay_out(old)
                remove = obstacle()
                try:
                    before = snapshot(self.dir)
                    r = self.run_tool(batch_text(batch), "--seed", "2")
                    after = snapshot(self.dir)
                finally:
                    remove()
                self.assertEqual(r.returncode, 1)
                self.assertRegex(r.stderr.replace(b"\r\n", b"\n"),
                                 rb"^generator: \.2\.in: [^\n;]+; "
                                 rb"the case keeps its old pair\n$")
                want = dict(before)
                want[".1.in"], want[".1.out"] = new[".1.in"], new[".1.out"]
                self.assertEqual(after, want)
                self.assertEqual(after[".2.out"], old[".2.out"])
                self.lay_out(old)
                self.run_tool(batch_text(batch), "--seed", "2")
                self.assertEqual(snapshot(self.dir), new)

    def test_a_file_another_program_holds(self):
        # On Windows a virus scanner or an editor may hold a case file with
        # no sharing for a moment: the run, --prune and --check wait for
        # it, a few seconds at most, then say that another program holds
        # it, and either way the old pair is kept.
        holder = os.path.join(os.path.dirname(e2e.COMMAND[-1]),
                              "hold_file.exe")
        if not e2e.CRLF or not os.path.exists(holder):
            self.skipTest("Windows only, with hold_file.exe")
        batch = [(12, 3), (30, 4), (40, 2)]
        old, new = model(batch, 1), model(batch, 2)
        held = (b"another program holds it (a virus scanner, an indexer or "
                b"an editor, say), still after three seconds of trying")
        run = (batch_text(batch), "--seed", "2")
        prune = (batch_text(batch[:1]), "--seed", "1", "--prune")
        check = (b"", "--check")
        # What is held, for how long, what runs, and what it says: its
        # status, standard error, standard output, and the files after.
        rows = [
            (".1.out", 700, run, 0, b"", b"", new),
            (".1.out", -1, run, 1,
             b"generator: .1.out: " + held + b"; the case keeps its old "
             b"pair\n", b"", old),
            (".3.out", 700, prune, 0, b"", b"",
             {k: v for k, v in old.items() if k.startswith(".1.")}),
            (".3.out", -1, prune, 1, b"generator: .3.out: " + held + b"\n",
             b"", {k: v for k, v in old.items() if not k.startswith(".2.")
                   and k != ".3.in"}),
            (".2.in", 700, check, 0, b"", b"3 cases checked, all hold\n",
             old),
            (".2.in", -1, check, 1, b"generator: .2.in: " + held + b"\n",
             b"3 cases checked, 1 fails\n", old),
        ]
        for name, ms, (stdin, *args), status, err, out, after in rows:
            with self.subTest(held=name, held_for=ms, args=args):
                self.lay_out(old)
                hold = subprocess.Popen(
                    e2e.COMMAND[:-1] + [holder, name, str(ms)],
                    cwd=self.dir, stdout=subprocess.PIPE)
                try:
                    self.assertEqual(hold.stdout.readline().strip(), b"held")
                    r = self.run_tool(stdin, *args)
                finally:
                    self.reap(hold)
                self.assertEqual(
                    (r.returncode, r.stderr.replace(b"\r\n", b"\n"),
                     r.stdout.replace(b"\r\n", b"\n")), (status, err, out))
                self.assertEqual(snapshot(self.dir), after)

    @posix_only
    def test_planted_links_and_fifos_are_never_followed(self):
        batch = [(12, 3), (30, 4)]
        names = [".1.in", ".1.out", ".1.in.0badc0de.tmp",
                 ".2.out.12345678.tmp", ".2.out"]
        # A link to a directory, too: moved aside and removed as the link
        # it is, the directory and what it holds untouched.
        for kind in ["symlink", "dangling", "hardlink", "fifo", "dirlink"]:
            with self.subTest(kind=kind):
                self.lay_out({})
                outside = tempfile.mkdtemp(dir=self.other)
                victim = os.path.join(outside, "victim")
                with open(victim, "wb") as f:
                    f.write(b"victim")
                for name in names:
                    path = os.path.join(self.dir, name)
                    if kind == "symlink":
                        os.symlink(victim, path)
                    elif kind == "dangling":
                        os.symlink(os.path.join(outside, "new" + name), path)
                    elif kind == "hardlink":
                        os.link(victim, path)
                    elif kind == "dirlink":
                        os.symlink(outside, path)
                    else:
                        os.mkfifo(path)
                r = self.run_tool(batch_text(batch), "--seed", "4")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(os.listdir(outside), ["victim"])
                with open(victim, "rb") as f:
                    self.assertEqual(f.read(), b"victim")
                regular_files_only(self.dir)
                self.assertEqual(snapshot(self.dir), model(batch, 4))


class InterruptedExport(e2e.Run):
    """An export stopped by a signal at a random moment leaves the layout
    whole or nothing at all, never a half tree or its temporary name."""

    BATCH = Integrity.BATCH

    def setUp(self):
        super().setUp()
        self.set = os.path.join(self.dir, "set")
        os.mkdir(self.set)
        r = self.run_tool(batch_text(self.BATCH), "--seed", "1", cwd=self.set)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.files = snapshot(self.set)
        total = len(self.BATCH)
        self.whole = {"tests": None}
        for i in range(1, total + 1):
            names = e2e.layout_names("polygon", i, total)
            self.whole[names[0]] = e2e.judge_text(self.files[".%d.in" % i],
                                                  False)
            self.whole[names[1]] = e2e.judge_text(self.files[".%d.out" % i],
                                                  True)

    dest = "out"

    def start(self, preexec_fn=None):
        return subprocess.Popen(
            e2e.COMMAND + ["-C", "set", "--export", "polygon", self.dest],
            stdin=subprocess.DEVNULL, cwd=self.dir, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=preexec_fn)

    # SIGINT, SIGTERM and SIGHUP end it with 128 + the signal; every other
    # signal a user, a pipe or a limit sends ends it by the signal itself,
    # once the tree is removed. Only SIGKILL may leave the tree.
    STOPS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
    ENDINGS = [signal.SIGPIPE, signal.SIGQUIT, signal.SIGALRM,
               signal.SIGXCPU, signal.SIGVTALRM, signal.SIGPROF,
               signal.SIGUSR1, signal.SIGUSR2, signal.SIGTRAP, signal.SIGSYS,
               signal.SIGABRT, signal.SIGRTMIN + 2]

    def assert_whole_or_nothing(self, p, sig, err):
        self.assertEqual(snapshot(self.set), self.files)
        if p.returncode == 0:
            # The signal came after the rename, or too late to stop it:
            # the layout is whole, and the status says so.
            self.assertEqual(err, b"")
            self.assertEqual(sorted(os.listdir(self.dir)),
                             sorted([self.dest, "set"]))
            out = os.path.join(self.dir, self.dest)
            if self.dest.endswith(".zip"):
                with zipfile.ZipFile(out) as z:
                    self.assertIsNone(z.testzip())
                    got = {i.filename.rstrip("/"): None if i.is_dir()
                           else z.read(i) for i in z.infolist()}
                self.assertEqual(got, self.whole)
                os.remove(out)
            else:
                self.assertEqual(e2e.tree(out), self.whole)
                shutil.rmtree(out)
            return
        # Before the signal was caught, or once the export had begun:
        # nothing beside the set either way.
        self.assertIn(p.returncode,
                      [-sig, 128 + sig] if sig in self.STOPS else [-sig], err)
        if p.returncode != -sig or err:
            self.assertTrue(err.endswith(
                b'generator: interrupted; nothing was exported to "%s"\n'
                % self.dest.encode()), err)
        self.assertEqual(os.listdir(self.dir), ["set"])

    @posix_only
    def test_whole_or_nothing(self):
        self.stop_at_random(self.STOPS * 4 + self.ENDINGS * 2)

    @posix_only
    def test_an_archive_whole_or_nothing(self):
        self.dest = "out.zip"
        self.stop_at_random(self.STOPS * 2 + self.ENDINGS[:6])

    def stop_at_random(self, signals):
        begin = time.monotonic()
        p = self.start()
        p.communicate(timeout=600)
        self.assertEqual(p.returncode, 0)
        duration = time.monotonic() - begin
        out = os.path.join(self.dir, self.dest)
        if os.path.isdir(out):
            shutil.rmtree(out)
        else:
            os.remove(out)
        rng = random.Random(3)
        for attempt, sig in enumerate(signals):
            with self.subTest(attempt=attempt, sig=sig):
                p = self.start()
                time.sleep(rng.uniform(0, duration))
                p.send_signal(sig)
                _, err = p.communicate(timeout=600)
                self.assert_whole_or_nothing(p, sig, err)

    @posix_only
    def test_a_cpu_time_limit(self):
        # ulimit -t: SIGXCPU once the process has had a second of processor
        # time. The time spent before the exec counts, so that most of the
        # second is spent first and the rest lands in the export.
        rng = random.Random(5)
        landed = 0
        for attempt in range(6):
            left = rng.uniform(0.02, 0.4)
            def limit():
                resource.setrlimit(resource.RLIMIT_CPU,
                                   (1, resource.RLIM_INFINITY))
                while sum(os.times()[:2]) < 1 - left:
                    pass
            with self.subTest(attempt=attempt, left=left):
                p = self.start(limit)
                _, err = p.communicate(timeout=600)
                self.assert_whole_or_nothing(p, signal.SIGXCPU, err)
                landed += p.returncode == -signal.SIGXCPU
        if landed == 0:
            self.skipTest("the limit came after every export ended")


class Edges(e2e.Run):
    """The promises at the edges a user meets: signals during --prune,
    resource limits, closed descriptors, text after the batch."""

    def setUp(self):
        super().setUp()
        self._other = tempfile.TemporaryDirectory()
        self.other = self._other.name

    def tearDown(self):
        self._other.cleanup()
        super().tearDown()

    def run_with(self, data, args, setup=None, **kwargs):
        # A plain --check is given no batch: it would refuse one.
        if data is not None and ("--check" not in args or "--seed" in args):
            kwargs["input"] = data
        return subprocess.run(e2e.COMMAND + list(args), cwd=self.dir,
                              capture_output=True, timeout=600,
                              preexec_fn=setup, **kwargs)

    @posix_only
    def test_interrupted_in_the_first_case(self):
        # Caught while case 1 is written, the run says that no case was
        # written, neither "after case 0" nor "before the first case",
        # which a setter who saw it start would doubt; caught once its
        # renames began, it
        # finishes case 1 and says so. Either is right, as the signal lands.
        data = e2e.batch_text([(100000, 30000000), (12, 3)]).encode()
        path = os.path.join(self.other, "batch.txt")
        with open(path, "wb") as f:
            f.write(data)
        with open(path, "rb") as stdin:
            p = subprocess.Popen(e2e.COMMAND + ["--seed", "1"], stdin=stdin,
                                 cwd=self.dir, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        while p.poll() is None and not any(
                n.endswith(".tmp") for n in os.listdir(self.dir)):
            time.sleep(0.001)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=600)
        # Done before the signal, or stopped after case 1: the cases written
        # are whole pairs that hold, and nothing else is left.
        written = {
            b"": 2,
            b"generator: interrupted after case 1 of 2\n": 1,
            b"generator: interrupted while case 1 was written; no case was "
            b"written\n": 0,
        }
        self.assertIn(err, written)
        self.assertEqual(p.returncode, 0 if err == b"" else 130, err)
        done = written[err]
        self.assertEqual(sorted(os.listdir(self.dir)),
                         [".%d.%s" % (i, ext) for i in range(1, done + 1)
                          for ext in ("in", "out")])
        if done > 0:
            r = self.run_with(None, ["--check"])
            self.assertEqual((r.returncode, r.stdout, r.stderr),
                             (0, b"%d case%s checked, all hold\n" %
                              (done, b"s" if done > 1 else b""), b""))

    @posix_only
    def test_prune_stops_at_a_signal(self):
        for sig, status in [(signal.SIGINT, 130), (signal.SIGTERM, 143),
                            (signal.SIGHUP, 129)]:
            with self.subTest(signal=sig):
                self.clear()
                count = 20000
                while True:
                    stale = count + 1
                    for i in range(2, stale + 1):
                        for ext in ("in", "out"):
                            open(os.path.join(self.dir, ".%d.%s" % (i, ext)),
                                 "wb").close()
                    batch = os.path.join(self.other, "batch.txt")
                    with open(batch, "wb") as f:
                        f.write(b"1\n5 1\n")
                    with open(batch, "rb") as f:
                        p = subprocess.Popen(
                            e2e.COMMAND + ["--seed", "1", "--prune"], stdin=f,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            cwd=self.dir)
                    # Held once it has begun removing, and sent the signal
                    # while held, so that it comes mid-prune however fast
                    # the machine is.
                    first = os.path.join(self.dir, ".2.in")
                    while os.path.exists(first) and p.poll() is None:
                        time.sleep(0.0005)
                    last = os.path.join(self.dir, ".%d.out" % stale)
                    stopped = self.stop(p)
                    if stopped and os.path.exists(last):
                        break
                    if stopped:
                        os.kill(p.pid, signal.SIGCONT)
                    p.communicate(timeout=600)
                    self.assertEqual(p.returncode, 0)
                    count *= 4  # it finished first: more files
                    self.clear()
                os.kill(p.pid, sig)
                os.kill(p.pid, signal.SIGCONT)
                out, err = p.communicate(timeout=600)
                left = len([n for n in os.listdir(self.dir)
                            if n not in (".1.in", ".1.out")])
                if p.returncode == 0:
                    # Held after it looked for a signal the last time, before
                    # the last file went: it finished, and all are gone.
                    self.assertEqual((left, err), (0, b""))
                    continue
                self.assertEqual(p.returncode, status, err)
                self.assertGreater(left, 0)
                self.assertEqual(
                    err.decode(),
                    "generator: interrupted after removing %d of %d files "
                    "above the batch\n" % (2 * count - left, 2 * count))

    @posix_only
    def test_a_file_size_limit_is_a_failed_write(self):
        # SIGXFSZ would kill the run silently; the write fails instead, and
        # the run stops as for a full disk: in the file's last buffer, or
        # (a file of 28 MB, the limit at 12 MB) while the writer thread
        # holds one.
        for m, limit in [(50000, 100000), (5000000, 12 << 20)]:
            with self.subTest(m=m):
                self.clear()
                batch = [(12, 3), (100000, m), (30, 4)]
                old = model([(12, 3), (5, 1), (30, 4)], 1)
                for name, data in old.items():
                    self.write(name, data)

                def low():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                r = self.run_with(batch_text(batch).encode(), ["--seed", "2"],
                                  low)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stderr.decode(),
                                 "generator: .2.in: File too large\n")
                want = dict(old)
                new = model(batch[:1], 2)
                want[".1.in"], want[".1.out"] = new[".1.in"], new[".1.out"]
                self.assertEqual(snapshot(self.dir), want)  # no .tmp

    @posix_only
    def test_closed_standard_descriptors(self):
        self.generate([(12, 3)], 1)
        close = lambda *fds: (lambda: [os.close(fd) for fd in fds])
        rows = [
            # A closed standard input is an empty batch.
            (["--seed", "1"], close(0), 1, b"",
             b"generator: expected the test count, found end of input\n"),
            # Output that goes nowhere is not an error; the check is not
            # confused by the files it opens itself.
            (["--check"], close(0, 1), 0, b"", b""),
            (["--check", "-v"], close(1), 0, b"",
             b"generator: case 1 holds: 4 moves, 12 -> 11 -> 10 -> 2 -> 1\n"),
            (["--check", "--seed", "1"], close(0), 1, b"",
             b"generator: expected the test count, found end of input\n"),
        ]
        for args, setup, status, out, err in rows:
            with self.subTest(args=args):
                r = self.run_with(None, args, setup,
                                  stdin=subprocess.DEVNULL)
                self.assertEqual((r.returncode, r.stderr), (status, err))
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 [".1.in", ".1.out"])

    @posix_only
    def test_a_small_stack(self):
        # 32 kB, or 128 kB under the sanitizers, whose own frames and calls
        # take more: under AddressSanitizer a check overflowed 32 kB inside
        # ASan's allocator, at the report's first write, in 2 runs of 60 on
        # a loaded machine, the code before this limit's change alike.
        size = 32 << 10
        if SANITIZED:
            size = 128 << 10
        if "TSAN_OPTIONS" in os.environ:
            # ThreadSanitizer keeps each thread's state in its thread-local
            # storage, which the C library carves from the thread's stack,
            # sized from this same limit: at 128 and 256 kB a check died of
            # SIGSEGV in about 1 run of 30 on a loaded machine, 638cb40's
            # too; at 1 MB in none of 120.
            size = 1 << 20

        def small():
            resource.setrlimit(resource.RLIMIT_STACK, (size, size))
        batch = [(100099, 300000)] * 3  # large files: read ahead on threads
        r = self.run_with(batch_text(batch).encode(), ["--seed", "1"], small)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        for args in (["--check"], ["--check", "--seed", "1"]):
            r = self.run_with(batch_text(batch).encode(), args, small)
            self.assertEqual((r.returncode, r.stderr), (0, b""), args)
            self.assertEqual(r.stdout, b"3 cases checked, all hold\n")

    @posix_only
    def test_a_tiny_address_space(self):
        # The solver's tables are made when the first case needs them: with
        # a few MB, --version works, and a run or a check that has no room
        # for them says "out of memory" with status 1, leaving no file,
        # never dying of a signal before main.
        if SANITIZED:
            self.skipTest("the sanitizers reserve more than these limits")
        out_of_memory = (1, b"", b"generator: out of memory\n")
        data = batch_text([(100000, 5)]).encode()
        started = []
        for limit in range(2 << 20, 12 << 20, 512 << 10):
            def low():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            with self.subTest(limit=limit):
                try:
                    r = self.run_with(None, ["--version"], low)
                except OSError:
                    continue  # too little to load the program at all
                # Or room to map it, but not for the C library to set the
                # process up: --version, which does nothing else, dies of a
                # signal before main, or the C library says it has no room
                # for the threads' storage. A limit that small loads nothing.
                if not r.stdout and (
                        r.returncode == -signal.SIGSEGV or
                        (r.returncode == 127 and
                         r.stderr.startswith(b"Fatal glibc error"))):
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                started.append(limit)
                with tempfile.TemporaryDirectory() as fresh:
                    r = subprocess.run(
                        e2e.COMMAND + ["--seed", "1"], input=data, cwd=fresh,
                        capture_output=True, timeout=600, preexec_fn=low)
                    self.assertIn((r.returncode, r.stdout, r.stderr),
                                  [out_of_memory, (0, b"", b"")])
                    if r.returncode == 0:
                        self.assertEqual(len(os.listdir(fresh)), 2)
                    else:
                        self.assertEqual(os.listdir(fresh), [])
        self.assertTrue(started and started[0] <= 5 << 20, started)

    @posix_only
    def test_little_memory_loses_nothing(self):
        # Under limits on address space from where the tool can start: a
        # run writes its set or stops with "out of memory", leaving no
        # temporary file (one case has a table of its own draws, the last a
        # file large enough to be checked in pieces); a check says what it
        # says reading that file whole on one processor, unless memory runs
        # out there too.
        if SANITIZED:
            self.skipTest("the sanitizers reserve more than these limits")
        batch = [(100, 5), (3, 524288), (100099, 3000000)]
        data = batch_text(batch).encode()
        self.generate(batch, 4)
        self.assertGreater(os.path.getsize(os.path.join(self.dir, ".3.in")),
                           16 << 20)
        one_cpu = [min(os.sched_getaffinity(0))]
        out_of_memory = (1, b"", b"generator: out of memory\n")
        for limit in range(8 << 20, 14 << 20, 128 << 10):
            def low(one=False):
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
                if one:
                    os.sched_setaffinity(0, one_cpu)
            with self.subTest(limit=limit):
                if self.run_with(None, ["--help"], low).returncode != 0:
                    continue  # too little to start at all
                r = self.run_with(None, ["--check"], low)
                whole = self.run_with(None, ["--check"], lambda: low(True))
                said = (r.returncode, r.stdout, r.stderr)
                if whole.returncode == 0:
                    self.assertEqual(said, (0, b"3 cases checked, all hold\n",
                                            b""))
                else:
                    self.assertIn(said, [out_of_memory, (
                        whole.returncode, whole.stdout, whole.stderr)])
                with tempfile.TemporaryDirectory() as fresh:
                    r = subprocess.run(
                        e2e.COMMAND + ["--seed", "4"], input=data, cwd=fresh,
                        capture_output=True, timeout=600, preexec_fn=low)
                    if r.returncode != 0:
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         out_of_memory)
                    for name in os.listdir(fresh):
                        self.assertRegex(name, r"^\.[0-9]+\.(in|out)$")
        # Above those limits the checks start threads, which could find no
        # memory for what a thread keeps of its own (glibc stopped the
        # process then): both checks hold or run out of memory, never stop
        # on a signal.
        for limit in range(14 << 20, 40 << 20, 256 << 10):
            def low():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            with self.subTest(limit=limit):
                for args in (["--check"], ["--check", "--seed", "4"]):
                    r = self.run_with(data, args, low)
                    self.assertIn((r.returncode, r.stdout, r.stderr), [
                        out_of_memory,
                        (0, b"3 cases checked, all hold\n", b"")], args)

    @posix_only
    def test_many_small_cases_short_of_memory(self):
        # --recipe reads the heads and searches for the seed on threads,
        # and the checks read on threads: under limits where some of them
        # start and others find no memory, each does what it does without
        # a limit or says "out of memory", never ending on a signal (an
        # exception past a thread ends the process). The recipe may have
        # written its batch by then, never a part of it.
        if SANITIZED:
            self.skipTest("the sanitizers reserve more than these limits")
        batch = [(1 + i % 50, i % 3) for i in range(2000)]
        data = batch_text(batch).encode()
        self.generate(batch, 5)
        runs = [(["--recipe"], None), (["--check", "--seed", "5"], data),
                (["--check"], None)]
        whole = {}
        for args, stdin in runs:
            r = self.run_with(stdin, args)
            self.assertEqual(r.returncode, 0, r.stderr)
            whole[args[-1]] = r
        for limit in range(8 << 20, 64 << 20, 256 << 10):
            def low():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            if self.run_with(None, ["--help"], low).returncode != 0:
                continue  # too little to start at all
            for args, stdin in runs:
                with self.subTest(args=args, limit=limit):
                    r = self.run_with(stdin, args, low)
                    want = whole[args[-1]]
                    if r.returncode == 0:
                        self.assertEqual((r.stdout, r.stderr),
                                         (want.stdout, want.stderr))
                        continue
                    self.assertEqual((r.returncode, r.stderr[-25:]),
                                     (1, b"generator: out of memory\n"))
                    self.assertIn(r.stdout, [b"", want.stdout]
                                  if args == ["--recipe"] else [b""])
        # Folders in the input files' places, each opened on a reading
        # thread and its fault worded there: where the words find no
        # memory, that is out of memory too.
        odd = os.path.join(self.dir, "odd")
        os.mkdir(odd)
        for i in range(1, 1001):
            os.mkdir(os.path.join(odd, ".%d.in" % i))
            with open(os.path.join(odd, ".%d.out" % i), "wb") as f:
                f.write(b"0")
        whole = self.run_with(None, ["-C", "odd", "--check"])
        self.assertEqual(whole.stdout, b"1000 cases checked, 1000 fail\n")
        for limit in range(8 << 20, 64 << 20, 64 << 10):
            def low():
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
            with self.subTest(folders=True, limit=limit):
                r = self.run_with(None, ["-C", "odd", "--check"], low)
                self.assertEqual(r.returncode, 1)
                if r.stdout:
                    self.assertEqual((r.stdout, r.stderr),
                                     (whole.stdout, whole.stderr))
                else:
                    self.assertEqual(r.stderr[-25:],
                                     b"generator: out of memory\n")

    @posix_only
    def test_an_export_out_of_memory_leaves_nothing(self):
        # Memory that runs out once the temporary tree is begun: the tree is
        # removed before the tool says so, and DEST is whole or not there.
        if SANITIZED:
            self.skipTest("the sanitizers reserve more than these limits")
        batch = [(100, 5), (3, 524288), (100099, 3000000)] + [
            (n, 3) for n in range(20, 300)]
        self.generate(batch, 4)
        os.mkdir(os.path.join(self.dir, "set"))
        for name in os.listdir(self.dir):
            if name != "set":
                os.rename(os.path.join(self.dir, name),
                          os.path.join(self.dir, "set", name))
        files = snapshot(os.path.join(self.dir, "set"))
        # A directory, and an archive, whose entries are held in memory
        # until their turn.
        for dest in ("out", "out.zip"):
            outcomes = set()
            for limit in range(6 << 20, 40 << 20, 256 << 10):
                def low():
                    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
                with self.subTest(dest=dest, limit=limit):
                    if self.run_with(None, ["--help"], low).returncode != 0:
                        continue  # too little to start at all
                    r = self.run_with(None, ["-C", "set", "--export",
                                             "plain", dest], low)
                    self.assertEqual(snapshot(os.path.join(self.dir, "set")),
                                     files)
                    outcomes.add(r.returncode)
                    out = os.path.join(self.dir, dest)
                    if r.returncode == 0 and dest == "out":
                        self.assertEqual(len(os.listdir(out)), 2 * len(batch))
                        shutil.rmtree(out)
                    elif r.returncode == 0:
                        with zipfile.ZipFile(out) as z:
                            self.assertIsNone(z.testzip())
                            self.assertEqual(len(z.namelist()),
                                             2 * len(batch))
                        os.remove(out)
                    else:
                        self.assertEqual((r.returncode, r.stderr[-25:]),
                                         (1, b"generator: out of memory\n"))
                    self.assertEqual(os.listdir(self.dir), ["set"])
            self.assertEqual(outcomes, {0, 1}, dest)

    @posix_only
    def test_a_low_descriptor_limit_is_no_verdict(self):
        # 24 large files, read ahead on threads; a limit of a few
        # descriptors, and the same with descriptors held open above a free
        # one, so that the tool's own count of what is spare runs short.
        batch = [(100099 - k, 150000) for k in range(24)]
        self.generate(batch, 3)
        held = [os.open(os.devnull, os.O_RDONLY) for _ in range(14)]
        try:
            high = [fd for fd in held if fd >= 8]
            rows = [(8, []), (10, []), (16, high), (20, high)]
            if SANITIZED:
                # Where the descriptors run out, the sanitizers' own checks,
                # which need descriptors to look at memory, report faults
                # that are not there.
                rows = [row for row in rows if not row[1]]
            for limit, keep in rows:
                def low():
                    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
                for args in (["--check"], ["--check", "--seed", "3"]):
                    with self.subTest(limit=limit, held=len(keep), args=args):
                        for fd in held:
                            if fd not in keep:
                                os.set_inheritable(fd, False)
                        r = subprocess.run(
                            e2e.COMMAND + args,
                            input=batch_text(batch).encode()
                            if "--seed" in args else b"", cwd=self.dir,
                            capture_output=True, timeout=600,
                            preexec_fn=low, pass_fds=keep)
                        self.assertEqual(
                            (r.returncode, r.stdout, r.stderr),
                            (0, b"24 cases checked, all hold\n", b""))
        finally:
            for fd in held:
                os.close(fd)

    @posix_only
    def test_no_descriptor_ever_free_is_no_verdict(self):
        # So few descriptors that, with the set's lock and the archive held,
        # none is ever free to read a case: the check waits for one once,
        # then stops and says why, neither failing the set's cases one by
        # one (which took 10 s a case) nor exporting anything.
        batch = [(12, 3), (5, 1), (30, 4)]
        self.generate(batch, 1)
        away = tempfile.TemporaryDirectory()
        self.addCleanup(away.cleanup)
        dest = os.path.join(away.name, "out.zip")
        for limit, args, last in (
                (5, ["--export", "kattis", dest],
                 b'generator: "%s": nothing exported, since the check '
                 b"could not read the set\n" % dest.encode()),):
            def low():
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
            with self.subTest(args=args):
                before = set(os.listdir(self.dir))
                r = subprocess.run(e2e.COMMAND + args, cwd=self.dir,
                                   capture_output=True, timeout=600,
                                   preexec_fn=low)
                self.assertEqual(
                    (r.returncode, r.stdout, r.stderr),
                    (1, b"", b"generator: .1.in: Too many open files: no "
                     b"descriptor came free to read it; the limit on open "
                     b"files is too low for this check, which stops with no "
                     b"verdict\n" + last))
                self.assertEqual(set(os.listdir(self.dir)), before)
                self.assertEqual(os.listdir(away.name), [])

    @posix_only
    def test_an_archive_under_a_low_descriptor_limit(self):
        # Large files (copied into files of their own) and small ones (in
        # memory), some read again where descriptors ran out: the archive
        # is byte for byte the one made without the limit.
        batch = [(100099 - k, 150000) for k in range(6)] + [
            (n, 3) for n in range(20, 60)]
        self.generate(batch, 3)
        r = self.run_tool(b"", "--export", "plain",
                          os.path.join(self.other, "free.zip"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.other, "free.zip"), "rb") as f:
            free = f.read()
        for limit in (8, 10, 12, 16):
            def low():
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
            with self.subTest(limit=limit):
                dest = os.path.join(self.other, "%d.zip" % limit)
                r = subprocess.run(
                    e2e.COMMAND + ["--export", "plain", dest], cwd=self.dir,
                    capture_output=True, timeout=600, preexec_fn=low)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                with open(dest, "rb") as f:
                    self.assertTrue(f.read() == free)

    @posix_only
    def test_a_refused_run_says_what_holds_the_directory(self):
        # The lock as a check holds it (shared) and as a run holds it.
        import fcntl
        rows = [(fcntl.LOCK_SH, b"a --check is reading the case files here"),
                (fcntl.LOCK_EX, b"another run is writing case files here")]
        for how, message in rows:
            with self.subTest(message=message):
                fd = os.open(self.dir, os.O_RDONLY)
                try:
                    fcntl.flock(fd, how)
                    r = self.run_tool(b"1\n12 3\n", "--seed", "1")
                finally:
                    os.close(fd)
                self.assertEqual((r.returncode, r.stderr),
                                 (1, b"generator: " + message + b"\n"))
                self.assertEqual(os.listdir(self.dir), [])

    def test_text_after_the_batch(self):
        rows = [
            ("1\n12 3\n", "", b""),
            ("1\n12 3\r\n \n", " \n", b""),
            ("1\n12 3  \n30 10\nmore", "30 10\nmore",
             b"generator: the batch goes on after its 1 case; only 1 case "
             b"was written (is the test count right?)\n"),
            ("1 12 3 30 10\n", "30 10\n",
             b"generator: the batch goes on after its 1 case; only 1 case "
             b"was written (is the test count right?)\n"),
            # A blank line after the pair's line is left, as head -n
            # leaves it.
            ("1\n12 3\n\nsecond part\n", "\nsecond part\n",
             b"generator: the batch goes on after its 1 case; only 1 case "
             b"was written (is the test count right?)\n"),
        ]
        # Where the first read ends at the pair, or inside its line, the
        # file is read on: neither the warning nor the offset depends on it.
        # Only from a file that can be read on and given back: not from a
        # pipe, nor where reads are text mode (Windows).
        at_a_read_end = []
        if not e2e.CRLF:
            for tail in [b"12 3\n", b"12 3 "]:
                pad = b"1\n" + b" " * (65536 - 2 - len(tail))
                after = b"5 5\n" if tail.endswith(b"\n") else b"\n5 5\n"
                at_a_read_end.append(
                    ((pad + tail + after).decode(), "5 5\n", rows[2][2]))
        for text, rest, warning in rows + at_a_read_end:
            with self.subTest(text=text[-24:]):
                self.clear()
                path = os.path.join(self.other, "batch.txt")
                with open(path, "wb") as f:
                    f.write(text.encode())
                with open(path, "rb") as f:
                    r = subprocess.run(e2e.COMMAND + ["--seed", "1"],
                                       stdin=f, cwd=self.dir,
                                       capture_output=True, timeout=600)
                    # What follows is left for the next reader, as head -n
                    # leaves it (not where reads are text mode: Windows).
                    if not e2e.CRLF:
                        self.assertEqual(f.read(), rest.encode())
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr.replace(b"\r\n", b"\n"), warning)
                if len(text) > 65536:
                    continue
                # The same through a pipe: only the warning.
                r = self.run_tool(text, "--seed", "1")
                self.assertEqual((r.returncode,
                                  r.stderr.replace(b"\r\n", b"\n")),
                                 (0, warning))
                # And for --check --seed, which checks what it read: the
                # gate fails on a batch that goes on, with the same words.
                r = self.run_tool(text, "--check", "--seed", "1")
                self.assertEqual(r.returncode, 1 if warning else 0)
                self.assertEqual(r.stderr.replace(b"\r\n", b"\n"),
                                 warning.replace(b"written", b"checked"))

    @posix_only
    def test_verbose_output_that_cannot_be_written(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        self.generate([(12, 3)], 1)
        for args in (["--seed", "1", "-v"], ["--check", "-v"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    r = subprocess.run(e2e.COMMAND + args,
                                       input=b"" if "--check" in args
                                       else b"1\n12 3\n",
                                       cwd=self.dir, stdout=subprocess.PIPE,
                                       stderr=full, timeout=600)
                self.assertEqual(r.returncode, 1)


class HostileCheck(e2e.Run):
    """--check ends promptly with status 1 and says what it found."""

    def check(self, *, user=None, command=None):
        kwargs = {}
        if user is not None:
            def drop():
                os.setgroups([])
                os.setgid(user)
                os.setuid(user)
            kwargs["preexec_fn"] = drop
        return subprocess.run((command or e2e.COMMAND) + ["--check"],
                              cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, **kwargs)

    def skip_unless_others_reach(self, path):
        """Skips the test when another user cannot get to path: every
        directory above it must let others through (o+x)."""
        path = os.path.realpath(path)
        while True:
            parent = os.path.dirname(path)
            if parent == path:
                return
            path = parent
            if not os.stat(path).st_mode & stat.S_IXOTH:
                self.skipTest("another user cannot reach the temporary "
                              "directories: %s lets no others through" % path)

    def command_for_others(self):
        """The command with its executable copied where any user can run
        it: the build may sit under a directory closed to others (a
        checkout in /root), which would stop another user before the tool
        even starts."""
        exe = e2e.COMMAND[-1]
        if not os.path.isfile(exe):
            return e2e.COMMAND  # found on the PATH, open to all
        where = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, where)
        os.chmod(where, 0o755)
        self.skip_unless_others_reach(where)
        copy = os.path.join(where, os.path.basename(exe))
        shutil.copyfile(exe, copy)
        os.chmod(copy, 0o755)
        return e2e.COMMAND[:-1] + [copy]

    def lay_out_set(self):
        self.generate([(12, 3), (30, 4), (40, 2)], 1)

    @posix_only
    def test_things_that_are_not_regular_files(self):
        rows = [
            (".1.in", "fifo", ".1.in: is a FIFO, not a regular file"),
            (".2.out", "fifo", ".2.out: is a FIFO, not a regular file"),
            (".1.in", "zero", ".1.in: is a symbolic link, not a regular file"),
            (".3.in", "dir", ".3.in: is a directory, not a regular file"),
            (".2.in", "dangling",
             ".2.in: is a symbolic link, not a regular file"),
            (".2.in", "link", ".2.in: is a symbolic link, not a regular file"),
            (".3.out", "link",
             ".3.out: is a symbolic link, not a regular file"),
        ]
        for name, kind, message in rows:
            with self.subTest(name=name, kind=kind):
                self.clear()
                self.lay_out_set()
                path = os.path.join(self.dir, name)
                # A link to the very file that was there, moved aside: the
                # link is what fails, not what it points to.
                aside = os.path.join(self.dir, "moved")
                os.rename(path, aside)
                if kind == "fifo":
                    os.mkfifo(path)
                elif kind == "zero":
                    os.symlink("/dev/zero", path)
                elif kind == "dir":
                    os.mkdir(path)
                elif kind == "link":
                    os.symlink(aside, path)
                else:
                    os.symlink(os.path.join(self.dir, "nowhere"), path)
                r = self.check()
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(),
                                 "generator: %s\n" % message)
                self.assertEqual(r.stdout, b"3 cases checked, 1 fails\n")

    def test_leftovers_are_reported(self):
        self.lay_out_set()
        self.write(".2.in.0123abcd.tmp", b"12 3\n")
        self.write(".7.out.tmp", b"4")
        self.write(".2.in.notours.tmp", b"")
        os.mkdir(os.path.join(self.dir, ".3.out.00000000.tmp"))
        r = self.check()
        self.assertEqual(r.returncode, 1)
        self.assertEqual(
            r.stderr.replace(b"\r\n", b"\n").decode(),
            'generator: ".2.in.0123abcd.tmp": left over from an interrupted '
            'run\n'
            'generator: ".3.out.00000000.tmp": is a directory named like a '
            "temporary file, which no run removes\n")
        self.assertEqual(r.stdout.replace(b"\r\n", b"\n"),
                         b"3 cases checked, all hold, but 1 temporary file "
                         b"left over, 1 directory named like a temporary "
                         b"file\n")
        # The next run removes it, names it with -v, and removes no others:
        # .7.out.tmp, which no run writes, is someone's own.
        r = self.run_tool(batch_text([(5, 1)]), "--seed", "1", "-v")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stderr.replace(b"\r\n", b"\n").startswith(
            b'generator: removed ".2.in.0123abcd.tmp", left over from an '
            b"interrupted run\n"), r.stderr)
        self.assertEqual(
            sorted(n for n in os.listdir(self.dir) if n.endswith(".tmp")),
            [".2.in.notours.tmp", ".3.out.00000000.tmp", ".7.out.tmp"])

    def peak_memory(self):
        """Runs --check; returns its output and its peak memory in kB."""
        p = subprocess.Popen(e2e.COMMAND + ["--check"], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        out, err = p.stdout.read(), p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        p.communicate()
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out, b"1 case checked, all hold\n")
        return usage.ru_maxrss

    @posix_only  # wait4 gives the child's peak memory; under wine, wine's
    def test_memory_does_not_grow_with_the_file(self):
        # The peak of a small file against one of 60 MB, both started the
        # same way (a forked child's peak includes some of this process).
        self.write(".1.out", b"%d" % e2e.moves(100099, {1}))
        sizes = []
        for count in [10, 30_000_000]:
            with open(os.path.join(self.dir, ".1.in"), "wb") as f:
                f.write(b"100099 %d\n" % count)
                chunk = b"1 " * 1_000_000
                for _ in range(count // 1_000_000):
                    f.write(chunk)
                f.write(b"1 " * (count % 1_000_000))
            sizes.append(self.peak_memory())
        self.assertLess(sizes[1] - sizes[0], 16 * 1024)  # kB, against 60 MB

    @posix_only
    def test_directories_it_may_not_read(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run as another user")
        self.skip_unless_others_reach(self.dir)
        command = self.command_for_others()
        self.lay_out_set()
        nobody = 65534
        os.chmod(self.dir, 0o755)
        # Files it may not open: one message each.
        for name in [".1.in", ".3.out"]:
            os.chmod(os.path.join(self.dir, name), 0)
        r = self.check(user=nobody, command=command)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"generator: .1.in: Permission denied\n"
                         b"generator: .3.out: Permission denied\n")
        self.assertEqual(r.stdout, b"3 cases checked, 2 fail\n")
        # A directory it may not list (0o711) or not search (0o744): one
        # message.
        for mode in [0o711, 0o744]:
            os.chmod(self.dir, mode)
            r = self.check(user=nobody, command=command)
            self.assertEqual((r.returncode, r.stdout), (1, b""))
            self.assertEqual(r.stderr, b"generator: cannot lock the current "
                             b"directory: Permission denied\n")
        # Reached with -C, the directory is named as it was given.
        os.chmod(self.dir, 0o711)
        name = os.path.basename(self.dir)
        def drop():
            os.setgroups([])
            os.setgid(nobody)
            os.setuid(nobody)
        r = subprocess.run(command + ["-C", name, "--check"],
                           cwd=os.path.dirname(self.dir),
                           stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60, preexec_fn=drop)
        self.assertEqual((r.returncode, r.stderr),
                         (1, b'generator: cannot lock "' + name.encode() +
                          b'": Permission denied\n'))
        os.chmod(self.dir, 0o700)


def main():
    unittest.main(argv=e2e.command_line(__doc__), verbosity=2)


if __name__ == "__main__":
    main()
