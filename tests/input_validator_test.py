"""Tests of generator/input_validator.py, the input validator that the
export writes into a kattis package.

Usage: input_validator_test.py [unittest options] -- COMMAND...
COMMAND runs the generator (for the Windows build: the emulator, then
generator.exe). Its sets, turned into the judges' text, are the files the
validator must accept; each single fault in them it must refuse, with
status 43 and one line naming the field. A plain reading of the judges'
text, which rebuilds the file from its numbers and compares, is the
oracle for files changed at random.
"""

import importlib.util
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

COMMAND = []
VALIDATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                         os.pardir, "generator", "input_validator.py")
ACCEPT, REFUSE = 42, 43


def load_validator():
    found = importlib.util.spec_from_file_location("input_validator",
                                                   VALIDATOR)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def validate(data):
    """The validator's exit status and standard error for data."""
    done = subprocess.run([sys.executable, VALIDATOR], input=data,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=300)
    return done.returncode, done.stderr.decode("ascii", "replace")


def judges_text(case_input):
    """A case input file in the judges' text: the header line, then the
    values parted by single spaces and ended by a line end, or the header
    alone where there are none."""
    header, _, rest = case_input.partition(b"\n")
    header = header.rstrip(b"\r")
    n, m = (int(t) for t in header.split(b" "))
    values = rest.split()
    assert len(values) == max(m, 0), (n, m, len(values))
    return header + b"\n" + (b" ".join(values) + b"\n" if values else b"")


def make_set(pairs, seed):
    """The judges' text of each case input file that the generator writes
    for the batch of pairs with seed."""
    batch = "%d\n%s" % (len(pairs), "".join("%d %d\n" % p for p in pairs))
    with tempfile.TemporaryDirectory() as d:
        subprocess.run(COMMAND + ["-C", d, "--seed", str(seed)],
                       input=batch.encode(), check=True, timeout=300)
        files = []
        for i in range(1, len(pairs) + 1):
            with open(os.path.join(d, ".%d.in" % i), "rb") as f:
                files.append(judges_text(f.read()))
        return files


def plainly_valid(data):
    """The oracle: data is valid where it parses as whitespace-separated
    integers n, m and max(m, 0) values in range, and is byte for byte the
    text those numbers make."""
    tokens = data.split()
    if len(tokens) < 2 or any(len(t) > 30 for t in tokens):
        return False
    try:
        numbers = [int(t) for t in tokens]
    except ValueError:
        return False
    n, m, values = numbers[0], numbers[1], numbers[2:]
    if not (1 <= n <= 100099 and -2**31 <= m < 2**31):
        return False
    if len(values) != max(m, 0) or not all(1 <= v <= n for v in values):
        return False
    text = b"%d %d\n" % (n, m)
    if values:
        text += b" ".join(b"%d" % v for v in values) + b"\n"
    return data == text


def ordinal(k):
    suffix = "th" if k % 100 in (11, 12, 13) else \
        {1: "st", 2: "nd", 3: "rd"}.get(k % 10, "th")
    return "%d%s" % (k, suffix)


# Each single fault in a file the export writes, and what the message
# must name: (what, the file, a pattern of the message).
BASE = b"12 3\n3 4 6\n"
FAULTS = [
    ("an empty file", b"", r"line 1: the file is empty"),
    ("a CR before the header's line end", b"12 3\r\n3 4 6\n",
     r"line 1, column 5: a CR"),
    ("a CR before the last line end", b"12 3\n3 4 6\r\n",
     r"line 2, column 6: a CR"),
    ("a CR between values", b"12 3\n3 4\r6\n", r"line 2, column 4: a CR"),
    ("a CR in the header", b"12\r3\n3 4 6\n", r"line 1, column 3: a CR"),
    ("a CR at the end", b"12 3\n3 4 6\n\r", r"line 3, column 1: a CR"),
    ("a CR after a header alone", b"5 0\r\n", r"line 1, column 4: a CR"),
    ("no final line end", b"12 3\n3 4 6",
     r"line 2: no line end at the end of the file"),
    ("no line end after a header alone", b"5 0",
     r"line 1: no line end after the header"),
    ("no line end after a header of m > 0", b"12 3",
     r"line 1: no line end after the header"),
    ("a value 0", b"12 3\n3 0 6\n",
     r'line 2: the 2nd value is "0", must be 1\.\.12'),
    ("a value n + 1", b"12 3\n3 4 13\n",
     r'line 2: the 3rd value is "13", must be 1\.\.12'),
    ("a value n + 1 where n is 1", b"1 2\n1 2\n",
     r'line 2: the 2nd value is "2", must be 1\.\.1'),
    ("a negative value", b"12 3\n-3 4 6\n",
     r'line 2: the 1st value is "-3", must be 1\.\.12'),
    ("one value too many", b"12 3\n3 4 6 7\n",
     r"line 2: 4 values, the header says m = 3"),
    ("one value too few", b"12 3\n3 4\n",
     r"line 2: 2 values, the header says m = 3"),
    ("no values line", b"12 3\n", r"line 2: missing; .* m = 3"),
    ("a value where m is 0", b"5 0\n3\n",
     r'line 2: "3" after the header; with m = 0'),
    ("a value where m is negative", b"5 -1\n3\n",
     r'line 2: "3" after the header; with m = -1'),
    ("two spaces between values", b"12 3\n3  4 6\n",
     r"line 2: two spaces after the 1st value"),
    ("a space before the first value", b"12 3\n 3 4 6\n",
     r"line 2: a space before the 1st value"),
    ("a space before the line end", b"12 3\n3 4 6 \n",
     r"line 2: a space after the last value, before the line end"),
    ("the file as the set holds it", b"12 3\n3 4 6 ",
     r"line 2: no line end at the end of the file"),
    ("two spaces in the header", b"12  3\n3 4 6\n",
     r'line 1: the header is "12  3", must be n and m'),
    ("a space before the header", b" 12 3\n3 4 6\n", r"line 1: the header"),
    ("a space after the header", b"12 3 \n3 4 6\n", r"line 1: the header"),
    ("a tab in the header", b"12\t3\n3 4 6\n", r"line 1: the header"),
    ("a tab between values", b"12 3\n3\t4 6\n",
     r'line 2: the 1st value is "3\\x094"'),
    ("a header of one number", b"12\n", r"line 1: the header"),
    ("a header of three numbers", b"12 3 3\n3 4 6\n",
     r'line 1: the header is "12 3 3"'),
    ("a leading zero in a value", b"12 3\n3 04 6\n",
     r'line 2: the 2nd value is "04", .*leading zero'),
    ("a leading zero in n", b"012 3\n3 4 6\n",
     r'line 1: n is "012", .*leading zero'),
    ("a leading zero in m", b"12 03\n3 4 6\n",
     r'line 1: m is "03", .*leading zero'),
    ("a plus sign on a value", b"12 3\n3 +5 6\n",
     r'line 2: the 2nd value is "\+5", .*plus sign'),
    ("a plus sign on n", b"+12 3\n3 4 6\n", r'line 1: n is "\+12"'),
    ("a plus sign on m", b"12 +3\n3 4 6\n", r'line 1: m is "\+3"'),
    ("-0 as m", b"12 -0\n", r'line 1: m is "-0", .*0 has no sign'),
    ("n is 0", b"0 0\n", r'line 1: n is "0", must be 1\.\.100099'),
    ("n is 100100", b"100100 1\n1\n",
     r'line 1: n is "100100", must be 1\.\.100099'),
    ("n is negative", b"-1 0\n", r'line 1: n is "-1", must be 1\.\.100099'),
    ("m is 2^31", b"12 2147483648\n",
     r'line 1: m is "2147483648", must be -2147483648\.\.2147483647'),
    ("m is below -2^31", b"12 -2147483649\n",
     r'line 1: m is "-2147483649", must be -2147483648\.\.2147483647'),
    ("m of many digits", b"12 " + b"9" * 5000 + b"\n",
     r'line 1: m is "9{24}"\.\.\., must be'),
    ("a blank line at the end", b"12 3\n3 4 6\n\n",
     r"line 3: a blank line after the values line"),
    ("a blank line after a header alone", b"5 0\n\n",
     r"line 2: a blank line after the header"),
    ("a blank line before the values", b"12 3\n\n3 4 6\n",
     r"line 2: a blank line; the header says m = 3"),
    ("the values on two lines", b"12 3\n3 4\n6\n",
     r'line 3: "6" after the values line'),
    ("Arabic-Indic digits as a value", b"12 3\n3 \xd9\xa4 6\n",
     r'line 2: the 2nd value is "\\xD9\\xA4", not an integer'),
    ("full-width digits as n", b"\xef\xbc\x91\xef\xbc\x92 3\n3 4 6\n",
     r'line 1: n is "\\xEF\\xBC\\x91'),
    ("a NUL after the values", b"12 3\n3 4 6\x00\n",
     r'line 2: the 3rd value is "6\\x00"'),
    ("a UTF-8 byte-order mark", b"\xef\xbb\xbf12 3\n3 4 6\n",
     r'line 1: n is "\\xEF\\xBB\\xBF12"'),
]


class Accepts(unittest.TestCase):
    """Every case input file the generator writes, in the judges' text."""

    BATCHES = [
        ("n = 1, m = 0", [(1, 0)]),
        ("negative m", [(1, -1), (7, -5), (100099, -2147483648)]),
        ("n = 100099, m = 1", [(100099, 1)]),
        ("n = 1 with values", [(1, 1), (1, 7)]),
        ("small", [(12, 3), (30, 10), (2, 2), (3, 9), (16, 0)]),
        ("m = 3n", [(5, 15), (1000, 3000), (99999, 299997)]),
        ("one case past many chunks", [(100099, 10**6)]),
    ]

    def test_the_sets_of_many_batches(self):
        rng = random.Random(40)
        mixed = [(rng.randint(1, 100099), rng.randint(-10, 3000))
                 for _ in range(40)]
        for name, pairs in self.BATCHES + [("mixed 40", mixed)]:
            for seed in (1, 77, 4294967295):
                for i, data in enumerate(make_set(pairs, seed), 1):
                    with self.subTest(batch=name, seed=seed, case=i):
                        self.assertEqual(validate(data), (ACCEPT, ""))
                if len(pairs) == 1 and pairs[0][1] > 10**5:
                    break  # one seed is enough for a large case

    def test_the_bounds(self):
        for data in [b"1 0\n", b"100099 0\n", b"5 -2147483648\n",
                     b"1 1\n1\n", b"100099 2\n1 100099\n",
                     b"10 3\n10 10 10\n"]:
            with self.subTest(data=data):
                self.assertEqual(validate(data), (ACCEPT, ""))

    @unittest.skipIf(os.name != "posix", "runs the file by its first line")
    def test_runs_by_its_first_line(self):
        with open(VALIDATOR, "rb") as f:
            self.assertEqual(f.readline(), b"#!/usr/bin/env python3\n")
        done = subprocess.run([VALIDATOR], input=BASE, timeout=60)
        self.assertEqual(done.returncode, ACCEPT)


class Refuses(unittest.TestCase):

    def test_each_single_fault(self):
        self.assertEqual(validate(BASE), (ACCEPT, ""))
        for what, data, said in FAULTS:
            with self.subTest(what):
                status, message = validate(data)
                self.assertEqual(status, REFUSE, message)
                self.assertRegex(message, "^" + said)
                self.assertTrue(message.endswith("\n"), message)
                self.assertNotIn("\n", message[:-1])
                self.assertFalse(plainly_valid(data))

    def test_faults_where_the_line_is_cut_for_splitting(self):
        # The values line is split in pieces; a fault on either side of a
        # cut, or on the cut itself, is named by its place on the line.
        module = load_validator()
        (data,) = make_set([(100099, 30000)], 5)
        start = data.index(b"\n") + 1
        line = data[start:-1]
        spaces = [i for i, b in enumerate(line) if b == 32]
        cut = -1
        for piece in (1, 2, 3):
            cut = line.index(b" ", cut + 1 + module.CHUNK)
            k = spaces.index(cut) + 1  # the cut follows the k-th value
            for j in range(k - 2, k + 3):
                begin = spaces[j - 2] + 1 if j > 1 else 0
                end = spaces[j - 1]
                zero = line[:begin] + b"0" + line[end:]
                double = line[:end] + b" " + line[end:]
                for bad, said in [
                        (zero, 'the %s value is "0", must be 1..100099'
                         % ordinal(j)),
                        (double, "two spaces after the %s value"
                         % ordinal(j))]:
                    with self.subTest(piece=piece, value=j, said=said):
                        with self.assertRaises(module.Refused) as refused:
                            module.validate(data[:start] + bad + b"\n")
                        self.assertEqual(str(refused.exception),
                                         "line 2: " + said)
        trailing = data[:-1] + b" \n"
        with self.assertRaisesRegex(module.Refused, "before the line end"):
            module.validate(trailing)


    @unittest.skipUnless(hasattr(os, "fork"), "limits a child's memory")
    def test_long_lines_in_little_memory(self):
        # 40 MB lines that split into 4·10^7 fields, refused within 250 MB
        # of address space, as a judge may give its validator; a list of
        # their fields would take 320 MB.
        import resource

        def limit():
            resource.setrlimit(resource.RLIMIT_AS, (250 << 20, 250 << 20))
        big = 40 * 10**6
        for data, said in [
                (b"1" + b" " * big + b"2\n", "line 1: the header is"),
                (b"5 1\n" + b" " * big + b"\n",
                 "line 2: a space before the 1st value"),
                (b"5 1\n1" + b" " * big + b"\n",
                 "line 2: two spaces after the 1st value"),
                (b"5 1\n" + b"7" * big + b"\n", 'line 2: the 1st value is')]:
            with self.subTest(said=said):
                done = subprocess.run(
                    [sys.executable, VALIDATOR], input=data,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=limit, timeout=300)
                self.assertEqual(done.returncode, REFUSE, done.stderr)
                self.assertTrue(done.stderr.decode().startswith(said))


class AgainstThePlainReading(unittest.TestCase):
    """Files of the export changed at random, a byte or a few, judged by
    the validator and by the oracle alike."""

    def test_random_changes(self):
        module = load_validator()
        rng = random.Random(39)
        bases = [BASE, b"1 0\n", b"5 -2\n", b"1 1\n1\n"]
        bases += make_set([(12, 3), (1000, 40), (7, 21), (30, 0)], 9)
        alphabet = b"0123456789 -+\r\n\t\x00\xd9"
        accepted = refused = 0
        for _ in range(50000):
            data = bytearray(rng.choice(bases))
            for _ in range(rng.randint(1, 3)):
                at = rng.randint(0, len(data))
                what = rng.randrange(3)
                if what == 0 and at < len(data):
                    del data[at]
                elif what == 1 and at < len(data):
                    data[at] = rng.choice(alphabet)
                else:
                    data[at:at] = bytes([rng.choice(alphabet)])
            data = bytes(data)
            try:
                module.validate(data)
                valid = True
            except module.Refused:
                valid = False
            with self.subTest(data=data):
                self.assertEqual(valid, plainly_valid(data))
            accepted += valid
            refused += not valid
        # Both verdicts turn up often enough for the comparison to mean
        # something.
        self.assertGreater(accepted, 500)
        self.assertGreater(refused, 5000)


def main():
    global COMMAND
    if "--" not in sys.argv:
        sys.exit(__doc__)
    cut = sys.argv.index("--")
    COMMAND = [os.path.abspath(a) if os.path.isfile(a) else a
               for a in sys.argv[cut + 1:]]
    unittest.main(argv=sys.argv[:cut], verbosity=2)


if __name__ == "__main__":
    main()
