"""The tool's zip archives, read back by readers this project did not write.

Usage: zip_readers.py [unittest options] -- COMMAND...
COMMAND runs zip_dir (for the Windows build: the emulator, then
zip_dir.exe), which writes an archive through the tool's zip writer. Each
test builds a tree in a fresh temporary directory, has it archived, and
reads the archive with Python's zipfile and, where it is installed, with
`unzip -t`: every entry's name, in order, and every file's bytes must be
the tree's. GENERATOR_ZIP_HUGE=1 adds a test of files past 4 GiB, which
takes about 9 GB of disk and some minutes, and is skipped otherwise.
"""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

COMMAND = []


def implied(names):
    """The entries an archive of names holds: each directory before its
    first file, parents first."""
    entries, seen = [], set()
    for name in names:
        parts = name.split("/")
        for k in range(1, len(parts)):
            d = "/".join(parts[:k]) + "/"
            if d not in seen:
                seen.add(d)
                entries.append(d)
        if not name.endswith("/"):
            entries.append(name)
    return entries


def numbers_text(count, seed):
    """Text like a case input file's: compresses well, never repeats whole."""
    rng = random.Random(seed)
    return (" ".join(str(rng.randint(1, 100099)) for _ in range(count))
            + "\n").encode()


class Tree:
    """A temporary directory: the files under top/, the archives beside."""

    def __init__(self, case):
        self.dir = tempfile.mkdtemp(prefix="zip_readers_")
        case.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.top = os.path.join(self.dir, "top")
        os.mkdir(self.top)
        self.count = 0

    def put(self, name, data):
        path = os.path.join(self.top, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not name.endswith("/"):
            with open(path, "wb") as f:
                f.write(data)

    def zip(self, names, threads=4, limits=None, expect_ok=True):
        """Archives names; returns the archive's path (and the run)."""
        self.count += 1
        out = "archive%d.zip" % self.count
        args = COMMAND + ["top", out, str(threads)]
        if limits:
            args += [str(limits[0]), str(limits[1])]
        r = subprocess.run(args, cwd=self.dir, input="\n".join(names).encode(),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if expect_ok:
            assert r.returncode == 0, r.stderr.decode()
        return os.path.join(self.dir, out), r


def same_bytes(z, name, path):
    """Whether entry name reads as the file at path, a block at a time (the
    reader checks the CRC as it ends)."""
    with z.open(name) as a, open(path, "rb") as b:
        while True:
            x, y = a.read(1 << 24), b.read(1 << 24)
            if x != y:
                return False
            if not x:
                return True


def check(case, archive, top, names):
    """Reads archive back with zipfile: the entries in order, each file's
    bytes, every CRC; returns the entries' infos."""
    with zipfile.ZipFile(archive) as z:
        case.assertEqual(z.namelist(), implied(names))
        case.assertIsNone(z.testzip())
        infos = z.infolist()
        for info in infos:
            case.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
            if info.is_dir():
                case.assertEqual(info.file_size, 0)
            else:
                path = os.path.join(top, info.filename)
                case.assertEqual(info.file_size, os.path.getsize(path))
                case.assertTrue(same_bytes(z, info.filename, path),
                                info.filename)
        return infos


def unzip_test(case, archive):
    """`unzip -t` on archive: True where it says nothing but that each entry
    is OK (a warning it works past is a fault too), None where it is not
    installed."""
    if shutil.which("unzip") is None:
        return None
    r = subprocess.run(["unzip", "-t", archive], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    lines = r.stdout.decode(errors="replace").splitlines()
    return (r.returncode == 0 and lines[0].startswith("Archive:")
            and lines[-1].startswith("No errors detected")
            and all(re.fullmatch(r"    testing: .* OK", x) for x in lines[1:-1]))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def end_record(data):
    """The offset of the end of central directory record, and its fields."""
    at = data.rindex(b"PK\x05\x06")
    return at, struct.unpack("<4s4H2LH", data[at:at + 22])


class Archive(unittest.TestCase):
    def small_tree(self):
        t = Tree(self)
        rng = random.Random(7)
        files = {
            "empty.txt": b"",
            "one.txt": b"x",
            "data/secret/random.bin": bytes(rng.getrandbits(8)
                                            for _ in range(5000)),
            "data/secret/01.in": numbers_text(2000, 1),
            "data/secret/01.ans": b"4\n",
            "data/sample/": b"",
            "tests/01": b"12 3\n3 4 6\n",
        }
        for name, data in files.items():
            t.put(name, data)
        return t, list(files)

    def test_small_files_read_back(self):
        t, names = self.small_tree()
        archive, _ = t.zip(names)
        infos = {i.filename: i for i in check(self, archive, t.top, names)}
        # Stored where deflate would not shrink it, deflated where it does.
        self.assertEqual(infos["empty.txt"].compress_type, zipfile.ZIP_STORED)
        self.assertEqual(infos["data/secret/random.bin"].compress_type,
                         zipfile.ZIP_STORED)
        self.assertEqual(infos["data/secret/01.in"].compress_type,
                         zipfile.ZIP_DEFLATED)
        self.assertLess(infos["data/secret/01.in"].compress_size,
                        infos["data/secret/01.in"].file_size * 0.7)
        self.assertTrue(infos["data/sample/"].is_dir())
        self.assertNotIn(b"PK\x06\x06", read_bytes(archive))  # no zip64 needed

    def test_same_files_same_archive_on_any_threads(self):
        t, names = self.small_tree()
        t.put("big.in", numbers_text(700000, 2))
        names.append("big.in")
        archives = [t.zip(names, threads=k)[0] for k in (1, 3, 8)]
        check(self, archives[0], t.top, names)
        blobs = [read_bytes(a) for a in archives]
        self.assertEqual(blobs[0], blobs[1])
        self.assertEqual(blobs[0], blobs[2])

    def test_unzip_finds_no_error(self):
        t, names = self.small_tree()
        t.put("big.in", numbers_text(700000, 3))
        archives = [t.zip(names)[0],
                    t.zip(names + ["big.in"], limits=(1000, 5))[0]]
        for archive in archives:
            said = unzip_test(self, archive)
            if said is None:
                self.skipTest("unzip is not installed")
            self.assertTrue(said, archive)

    def test_files_of_many_pieces(self):
        # Past the writer's piece of 1 MiB: a text file of several pieces,
        # one of exactly two, and a random one, stored whole.
        t = Tree(self)
        rng = random.Random(11)
        text = numbers_text(900000, 4)
        t.put("data/a.in", text)
        t.put("data/b.in", (text * 2)[:2 << 20])
        t.put("data/c.bin", rng.randbytes((5 << 20) // 2))
        t.put("data/d.in", b"-1\n")
        names = ["data/a.in", "data/b.in", "data/c.bin", "data/d.in"]
        for threads in (1, 4):
            archive, _ = t.zip(names, threads=threads)
            infos = {i.filename: i for i in check(self, archive, t.top, names)}
            self.assertEqual(infos["data/a.in"].compress_type,
                             zipfile.ZIP_DEFLATED)
            self.assertLess(infos["data/a.in"].compress_size, len(text) * 0.6)
            self.assertEqual(infos["data/c.bin"].compress_type,
                             zipfile.ZIP_STORED)

    def test_many_entries_take_zip64(self):
        # 70,000 entries, past the 65,535 of the end record's 16 bits.
        t = Tree(self)
        names = []
        for i in range(1, 35000):
            for ext in ("in", "ans"):
                name = "data/secret/%05d.%s" % (i, ext)
                t.put(name, b"%d\n" % i)
                names.append(name)
        archive, _ = t.zip(names)
        check(self, archive, t.top, names)
        data = read_bytes(archive)
        _, fields = end_record(data)
        self.assertEqual(fields[3], 0xFFFF)  # entries: in the zip64 record
        self.assertIn(b"PK\x06\x06", data)
        said = unzip_test(self, archive)
        if said is not None:
            self.assertTrue(said)

    def zip64_tree(self):
        # With the limits lowered to 1000 bytes and 5 entries, every zip64
        # field is needed: sizes, offsets, the entry count.
        t = Tree(self)
        rng = random.Random(5)
        files = {
            "a/empty": b"",
            "a/999": rng.randbytes(999),
            "a/1000": rng.randbytes(1000),
            "a/text": numbers_text(3000, 6),
            "b/big": numbers_text(500000, 7),
            "b/1": b"1",
        }
        for name, data in files.items():
            t.put(name, data)
        return t, list(files)

    def test_zip64_fields_where_values_pass_the_limits(self):
        t, names = self.zip64_tree()
        archive, _ = t.zip(names, limits=(1000, 5))
        infos = check(self, archive, t.top, names)
        # An entry has a zip64 field where its offset or a size reaches
        # 1000, and only there.
        with_zip64 = [i.filename for i in infos if i.extra[:2] == b"\x01\x00"]
        self.assertEqual(with_zip64, [
            i.filename for i in infos
            if max(i.header_offset, i.file_size, i.compress_size) >= 1000])
        self.assertGreater(len(with_zip64), 3)
        said = unzip_test(self, archive)
        if said is not None:
            self.assertTrue(said)

    def test_a_broken_zip64_field_is_caught(self):
        # The readers see a fault in each zip64 field this writer sets, so
        # that a writer that got one wrong would fail the tests above.
        t, names = self.zip64_tree()
        archive, _ = t.zip(names, limits=(1000, 5))
        data = read_bytes(archive)
        record = data.rindex(b"PK\x06\x06")
        locator = data.rindex(b"PK\x06\x07")
        central = data.index(b"PK\x01\x02" + b"\x2d\x03")  # first zip64 one

        def broken(at, fmt, change):
            b = bytearray(data)
            (v,) = struct.unpack_from(fmt, b, at)
            struct.pack_into(fmt, b, at, change(v))
            path = os.path.join(t.dir, "broken.zip")
            with open(path, "wb") as f:
                f.write(b)
            return path

        def zipfile_reads(path):
            try:
                check(self, path, t.top, names)
                return True
            except Exception:
                return False

        name_len, extra_len = struct.unpack_from("<HH", data, central + 28)
        # Each field as it stands in the archive, and the reader that
        # follows it (zipfile counts no entries, and looks for the zip64
        # record just before the locator).
        table = [
            ("the zip64 record's offset of the central directory",
             record + 48, zipfile_reads),
            ("the zip64 record's size of the central directory",
             record + 40, zipfile_reads),
            ("a central header's zip64 offset of its local header",
             central + 46 + name_len + extra_len - 8, zipfile_reads),
        ]
        if shutil.which("unzip") is not None:
            table += [
                ("the zip64 record's entry count", record + 32,
                 lambda path: unzip_test(self, path)),
                ("the locator's offset of the zip64 record", locator + 8,
                 lambda path: unzip_test(self, path)),
            ]
        self.assertTrue(zipfile_reads(archive))
        for what, at, reads in table:
            self.assertTrue(reads(archive), what)
            self.assertFalse(reads(broken(at, "<Q", lambda v: v - 1)), what)
            self.assertFalse(reads(broken(at, "<Q", lambda v: v + 1)), what)
        if shutil.which("unzip") is None:
            self.skipTest("unzip is not installed: its fields untried")

    def test_files_past_4_gib(self):
        if os.environ.get("GENERATOR_ZIP_HUGE") != "1":
            self.skipTest("set GENERATOR_ZIP_HUGE=1: about 9 GB of disk")
        t = Tree(self)
        size = (4 << 30) + 12345
        # Zeros, sparse: deflated, its size past 32 bits.
        with open(os.path.join(t.top, "zeros.in"), "wb") as f:
            f.truncate(size)
        # A random MiB over and over, which deflate's 32 kB window cannot
        # shrink: stored, so that the archive and the offsets after it
        # pass 4 GiB too.
        block = random.Random(9).randbytes(1 << 20)
        with open(os.path.join(t.top, "random.bin"), "wb") as f:
            for _ in range(size // len(block)):
                f.write(block)
            f.write(block[:size % len(block)])
        t.put("after.ans", b"4\n")
        names = ["zeros.in", "random.bin", "after.ans"]
        archive, _ = t.zip(names, threads=0)
        infos = {i.filename: i for i in check(self, archive, t.top, names)}
        self.assertEqual(infos["zeros.in"].compress_type, zipfile.ZIP_DEFLATED)
        self.assertEqual(infos["random.bin"].compress_type, zipfile.ZIP_STORED)
        self.assertGreater(infos["after.ans"].header_offset, 1 << 32)
        said = unzip_test(self, archive)
        if said is not None:
            self.assertTrue(said)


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
