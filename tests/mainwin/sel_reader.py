#!/usr/bin/env python3
"""Prints the one value a saved-array file (a query's ".sel" criteria file) holds.

The byte layout: a type letter, then its body.
  A  int16 count, then that many values     C / M  int16 length, then the bytes
  N  8-byte little-endian IEEE double        L      one byte, "1" true, anything else false
  ?  no body (a value that is not kept)
Counts and lengths are signed 16-bit little-endian. The file holds exactly one value.

Output: arrays as [a, b], texts in single quotes (bytes as Latin-1), whole numbers without
decimals, logicals T or F, "?" as U. Exit status 1, with the reason on stderr, for a file
that ends early, holds a type letter of no other kind, or has bytes after its value.
"""
import struct
import sys


class Malformed(Exception):
    pass


def take(data, at, n):
    if at + n > len(data):
        raise Malformed(f"file ends at byte {len(data)}, {n} more wanted at {at}")
    return data[at:at + n], at + n


def decode(data, at):
    letter, at = take(data, at, 1)
    if letter == b"A":
        raw, at = take(data, at, 2)
        (count,) = struct.unpack("<h", raw)
        items = []
        for _ in range(count):
            item, at = decode(data, at)
            items.append(item)
        return "[" + ", ".join(items) + "]", at
    if letter in (b"C", b"M"):
        raw, at = take(data, at, 2)
        (length,) = struct.unpack("<h", raw)
        text, at = take(data, at, length)
        return "'" + text.decode("latin-1") + "'", at
    if letter == b"N":
        raw, at = take(data, at, 8)
        (number,) = struct.unpack("<d", raw)
        return (str(int(number)) if number == int(number) else repr(number)), at
    if letter == b"L":
        raw, at = take(data, at, 1)
        return ("T" if raw == b"1" else "F"), at
    if letter == b"?":
        return "U", at
    raise Malformed(f"unknown type letter {letter!r} at byte {at - 1}")


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        text, end = decode(data, 0)
    except Malformed as e:
        print(e, file=sys.stderr)
        return 1
    if end != len(data):
        print(f"{len(data) - end} bytes after the value", file=sys.stderr)
        return 1
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
