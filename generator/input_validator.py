#!/usr/bin/env python3
"""Input validator of a case input file, as the export writes it.

The file is the header "n m" and a line end, n in 1..100099 and m a
signed 32-bit integer; then, where m > 0, the m values, each in 1..n,
parted by single spaces on one line and ended by a line end. Every
number is written as printf's %d writes it: no plus sign, no leading
zero, no "-0". Line ends are LF alone, and there is nothing else.

Reads standard input; exits 42 where the file is right, 43 where it is
not, with one line on standard error saying what is wrong and where.
Standard library only.
"""

import re
import sys

N_MAX = 100099
M_MIN = -2**31
M_MAX = 2**31 - 1
# The values line is split this many bytes at a time: its tokens then
# stay in the processor's cache while they are looked up, and a file of
# 10^8 values never holds more than a few thousand of them.
CHUNK = 1 << 15
INTEGER = re.compile(rb"-?(0|[1-9][0-9]*)")
SIGNED = re.compile(rb"[-+]?[0-9]+")


class Refused(Exception):
    pass


def quoted(text):
    """text between double quotes, as the tool's own messages show it:
    the first 24 bytes, line ends as \\n and \\r, other bytes that
    would not print as \\xNN, then "..." where there was more."""
    shown = "".join(
        "\\n" if b == 10 else "\\r" if b == 13 else
        chr(b) if 32 <= b < 127 and b not in b'"\\' else "\\x%02X" % b
        for b in text[:24])
    return '"%s"%s' % (shown, "..." if len(text) > 24 else "")


def integer(token, what, low, high):
    """token as an integer in low..high, or Refused naming what."""
    if not INTEGER.fullmatch(token) or token == b"-0":
        raise Refused("%s is %s, not an integer as %%d writes it%s"
                      % (what, quoted(token), integer_fault(token)))
    # Far longer than any bound: out of range, and too long for int().
    if len(token) > 20 or not low <= int(token) <= high:
        raise Refused("%s is %s, must be %d..%d"
                      % (what, quoted(token), low, high))
    return int(token)


def integer_fault(token):
    """What keeps token, not as %d writes it, from being one, where it
    is a number at all."""
    if not SIGNED.fullmatch(token):
        return ""
    if token[:1] == b"+":
        return " (a plus sign)"
    if token == b"-0":
        return " (0 has no sign)"
    return " (a leading zero)"


def text_at(data, start):
    """The line of data that starts at start, in words."""
    end = data.find(b"\n", start)
    if end == start:
        return "a blank line"
    return quoted(data[start:] if end < 0 else data[start:end])


def ordinal(k):
    if k % 100 in (11, 12, 13):
        return "%dth" % k
    return "%d%s" % (k, {1: "st", 2: "nd", 3: "rd"}.get(k % 10, "th"))


def bad_token(tokens, allowed, before, count, n):
    """Refused for the first of tokens not in allowed; before is the
    number of values in front of tokens, count the number of tokens on
    the line."""
    for k, token in enumerate(tokens):
        if token in allowed:
            continue
        k += before + 1
        if token == b"":
            if k == 1:
                raise Refused("line 2: a space before the 1st value")
            if k == count:
                raise Refused("line 2: a space after the last value, "
                              "before the line end")
            raise Refused("line 2: two spaces after the %s value"
                          % ordinal(k - 1))
        integer(token, "line 2: the %s value" % ordinal(k), 1, n)
        raise AssertionError("a token outside the set was taken")


def check_values(data, start, end, n, m):
    """The values line, data[start:end] without its line end: m values
    in 1..n parted by single spaces."""
    # Every value's text as %d writes it, so that one lookup a value
    # rules out a sign, a leading zero, a space too many (an empty
    # token) and any other byte.
    allowed = {b"%d" % v for v in range(1, n + 1)}
    count = data.count(b" ", start, end) + 1
    before = 0
    while start <= end:
        cut = data.find(b" ", start + CHUNK, end)
        if cut < 0:
            cut = end
        tokens = data[start:cut].split(b" ")
        if not allowed.issuperset(tokens):
            bad_token(tokens, allowed, before, count, n)
        before += len(tokens)
        start = cut + 1
    if count != m:
        raise Refused("line 2: %d value%s, the header says m = %d"
                      % (count, "" if count == 1 else "s", m))


def validate(data):
    if not data:
        raise Refused("line 1: the file is empty, the header \"n m\" "
                      "was expected")
    cr = data.find(b"\r")
    if cr >= 0:
        line = data.count(b"\n", 0, cr) + 1
        column = cr - (data.rfind(b"\n", 0, cr) + 1) + 1
        raise Refused("line %d, column %d: a CR (\\r); lines must end "
                      "with LF alone" % (line, column))
    header_end = data.find(b"\n")
    header = data if header_end < 0 else data[:header_end]
    fields = header.split(b" ", 2)  # a third field is one too many
    if len(fields) != 2 or not all(fields):
        raise Refused("line 1: the header is %s, must be n and m parted "
                      "by one space" % quoted(header))
    n = integer(fields[0], "line 1: n", 1, N_MAX)
    m = integer(fields[1], "line 1: m", M_MIN, M_MAX)
    if header_end < 0:
        raise Refused("line 1: no line end after the header")
    # Offsets into data from here on: a copy of a large file's values
    # line would double the memory it takes.
    start = header_end + 1
    if m <= 0:
        if start < len(data):
            raise Refused("line 2: %s after the header; with m = %d the "
                          "file is the header alone"
                          % (text_at(data, start), m))
        return
    if start == len(data):
        raise Refused("line 2: missing; the header says m = %d values" % m)
    end = data.find(b"\n", start)
    if end < 0:
        raise Refused("line 2: no line end at the end of the file")
    if end == start:
        raise Refused("line 2: a blank line; the header says m = %d "
                      "values" % m)
    if end + 1 < len(data):
        raise Refused("line 3: %s after the values line; the values are "
                      "on line 2 alone" % text_at(data, end + 1))
    check_values(data, start, end, n, m)


def main():
    try:
        validate(sys.stdin.buffer.read())
    except Refused as refused:
        sys.stderr.write("%s\n" % refused)
        sys.exit(43)
    sys.exit(42)


if __name__ == "__main__":
    main()
