#!/usr/bin/python3
# Writes the seed inputs of the expression, saved-array, profile-file and text-file
# harnesses. Usage: make_seeds.py <folder>; makes <folder>/{expr,arrayfile,profile,textfile}.
# Expression seeds are the quoted expressions of the engine's expression and runtime tests.
import os
import re
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1]


def put(kind, name, data):
    os.makedirs(os.path.join(out, kind), exist_ok=True)
    with open(os.path.join(out, kind, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


# Expressions: {"text", ...} rows of the expression tests, plus direct runtime calls.
seen = set()
for test in ("test_expr_eval.cpp", "test_expr_compile.cpp", "test_runtime_builtins.cpp"):
    path = os.path.join(here, "..", "xbase", test)
    if not os.path.exists(path):
        continue
    for m in re.finditer(r'\{"((?:[^"\\]|\\.)+)",', open(path, encoding="latin-1").read()):
        text = m.group(1).encode("latin-1").decode("unicode_escape")
        if text not in seen:
            seen.add(text)
            put("expr", "t%04d" % len(seen), text)
for i, (picture, number) in enumerate([("@R 999-99", 12345.0), ("@E 999,999.99", -1234.5),
                                       ("@Z 9999", 0.0), ("@S3 XXXXXX", 1e300)]):
    p = picture.encode()
    put("expr", "direct%d" % i, b"\xff" + bytes([len(p)]) + p + struct.pack("<d", number) +
        bytes([10, 2, 3, 5]) + b"abcde" + bytes([1]) + b"c")


# Saved arrays: the encoding of arrayfile.h.
def enc(v):
    if isinstance(v, list):
        return b"A" + struct.pack("<h", len(v)) + b"".join(enc(x) for x in v)
    if isinstance(v, bool):
        return b"L" + (b"1" if v else b"0")
    if isinstance(v, float):
        return b"N" + struct.pack("<d", v)
    if isinstance(v, str):
        return b"C" + struct.pack("<h", len(v)) + v.encode("latin-1")
    return b"?"


put("arrayfile", "settings", enc([["Arial", 10.0, True], ["C:\\PW\\", None], [[1.0, [2.0, ["x"]]]], False]))
put("arrayfile", "two", enc(["a"]) + enc(3.5))
put("arrayfile", "memo", b"M" + struct.pack("<h", 5) + b"hello")

# Profile files: the input is the text, then 0-separated section, key and value.
put("profile", "plain", "[Pwdesk]\r\nPath=C:\\PW\r\n; note\r\nFont = Arial \r\n\r\n[Other]\r\nx=1\r\n\0Pwdesk\0Font\0Times")
put("profile", "lf", "top=1\n[a]\nk=v\n[A]\nk=w\n[b]\0b\0new\0 value ")
put("profile", "noend", "[s]\rk=v\r[t]\0u\0k\0v")

# Text files: flags, two bytes of placement before the window end, needle length, bytes.
put("textfile", "mixed", b"\x00\x00\x00\x02ab\r\ncd\nef\rgh")
put("textfile", "window", b"\x01\x05\x00\x03xx\r\nyy\r\rzz\n")
put("textfile", "crlf_edge", b"\x01\x01\x00\x01\r\nq\n\n")
