"""Checks that the Windows build writes the native build's case files: but
for CR LF line ends by default, and byte for byte the same with
--line-ends lf and with --line-ends crlf.

Usage: compare_platforms.py BATCH SEED NATIVE -- WINDOWS...
NATIVE is the native generator; WINDOWS the command that runs generator.exe
(the emulator, then the program).
"""

import os
import subprocess
import sys
import tempfile


def run(command, batch, seed, args):
    with tempfile.TemporaryDirectory() as work:
        with open(batch, "rb") as f:
            subprocess.run(command + ["--seed", seed] + args, stdin=f,
                           cwd=work, check=True)
        files = {}
        for name in sorted(os.listdir(work)):
            with open(os.path.join(work, name), "rb") as f:
                files[name] = f.read()
        return files


def main():
    if len(sys.argv) < 6 or sys.argv[4] != "--":
        sys.exit(__doc__)
    batch, seed = os.path.abspath(sys.argv[1]), sys.argv[2]
    native_command = [os.path.abspath(sys.argv[3])]
    windows_command = [os.path.abspath(a) if os.path.isfile(a) else a
                       for a in sys.argv[5:]]
    # Each platform's own line ends, then each chosen.
    for args, windows_of in [
            ([], lambda data: data.replace(b"\n", b"\r\n")),
            (["--line-ends", "lf"], lambda data: data),
            (["--line-ends", "crlf"], lambda data: data)]:
        native = run(native_command, batch, seed, args)
        windows = run(windows_command, batch, seed, args)
        said = " ".join(args) or "by default"
        if not native:
            sys.exit("compare_platforms: the native build wrote no files")
        if sorted(native) != sorted(windows):
            sys.exit("compare_platforms: %s: different files: %s and %s"
                     % (said, sorted(native), sorted(windows)))
        for name, data in native.items():
            if windows[name] != windows_of(data):
                sys.exit("compare_platforms: %s: %s differs: %r and %r"
                         % (said, name, data[:60], windows[name][:60]))
        if args == ["--line-ends", "crlf"] and \
                not any(b"\r\n" in d for d in native.values()):
            sys.exit("compare_platforms: --line-ends crlf wrote no CR LF")
        print("compare_platforms: %s: %d files alike%s"
              % (said, len(native), "" if args else " but for CR LF"))


if __name__ == "__main__":
    main()
