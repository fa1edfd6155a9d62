"""Checks that the Windows build writes the native build's case files, but
for CR LF line ends.

Usage: compare_platforms.py BATCH SEED NATIVE -- WINDOWS...
NATIVE is the native generator; WINDOWS the command that runs generator.exe
(the emulator, then the program).
"""

import os
import subprocess
import sys
import tempfile


def run(command, batch, seed):
    with tempfile.TemporaryDirectory() as work:
        with open(batch, "rb") as f:
            subprocess.run(command + ["--seed", seed], stdin=f, cwd=work,
                           check=True)
        files = {}
        for name in sorted(os.listdir(work)):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        sys.exit(__doc__)
    batch, seed = os.path.abspath(sys.argv[1]), sys.argv[2]
    native = run([os.path.abspath(sys.argv[3])], batch, seed)
    windows = run([os.path.abspath(a) if os.path.isfile(a) else a
                   for a in sys.argv[5:]], batch, seed)
    if not native:
        sys.exit("compare_platforms: the native build wrote no files")
    if sorted(native) != sorted(windows):
        sys.exit("compare_platforms: different files: %s and %s"
                 % (sorted(native), sorted(windows)))
    for name, data in native.items():
        if windows[name] != data.replace(b"\n", b"\r\n"):
            sys.exit("compare_platforms: %s differs: %r and %r"
                     % (name, data[:60], windows[name][:60]))
    print("compare_platforms: %d files alike but for CR LF" % len(native))


if __name__ == "__main__":
    main()
