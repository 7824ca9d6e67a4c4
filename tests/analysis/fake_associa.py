#!/usr/bin/python3
# A stand-in for ASSOCIA: it records how it was started (argument vector, working folder,
# input, control file), keeps a copy of the Cornell file, grows class.out as the real
# program does while it works, and writes typall.out typed from the result layout: 15
# lines per relevé, the relevé number in positions 6-13, line 8 (and 9-11 for the further
# values) in fields of 16 characters, code in positions 1-9 and value in 10-15, all counted
# from the second character of a line. In the 2006 mode (an argument given) it erases its
# control file when done. By FAKE_MODE it can instead exit with 3, hang until stopped
# (writing its pid first) or write nothing.
import json
import os
import sys
import time

mode = os.environ.get("FAKE_MODE", "")
control = sys.argv[1] if len(sys.argv) > 1 else None
record = {"argv": sys.argv[1:], "cwd": os.getcwd(), "stdin": sys.stdin.read()}
if control and os.path.exists(control):
    with open(control, "rb") as f:
        record["control"] = f.read().decode("latin-1")
if os.path.exists("pwexport.cc!"):
    with open("pwexport.cc!", "rb") as f:
        cornell = f.read()
    record["cornell"] = cornell.decode("latin-1")
    keep = os.environ.get("FAKE_KEEP")
    if keep:
        with open(keep, "wb") as f:
            f.write(cornell)
record["stale"] = os.path.exists("typall.out")
with open(os.environ["FAKE_RECORD"], "w") as f:
    json.dump(record, f)

if mode == "exit3":
    sys.exit(3)
if mode == "hang":
    with open(os.environ["FAKE_RECORD"] + ".pid", "w") as f:
        f.write(str(os.getpid()))
    while True:
        time.sleep(1)

with open("class.out", "wb") as f:
    f.write(b"x" * 41 * 3)

# The relevé labels: the 8-character items after the species codes (numbers only).
labels = []
lines = record.get("cornell", "").split("\r\n")
if "0000" in lines:
    for line in lines[lines.index("0000") + 1:]:
        for i in range(0, len(line), 8):
            item = line[i:i + 8].strip()
            if item.isdigit():
                labels.append(int(item))

# Per relevé three syntaxa: code, combined index, likelihood, incompleteness, weirdness.
RESULTS = [("09A01", 12.3, 45.6, 7.8, 9.1), ("09B02", 20.0, 30.5, 1234.5, -150.0),
           ("11AA03", 35.5, 10.0, 3.0, 4.0)]


def field(code, value):
    return "%-9s%6.1f " % (code, value)


if mode != "nothing":
    out = []
    for nr in labels:
        block = [" Rel: %8d" % nr] + [" filler %d" % i for i in range(2, 8)]
        block.append(" " + "".join(field(c, v1) for c, v1, _, _, _ in RESULTS))
        for k in range(3):
            block.append(" " + "".join(field(r[0], r[2 + k]) for r in RESULTS))
        block += [" filler %d" % i for i in range(12, 16)]
        out += block
    with open("typall.out", "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("ascii"))

if control and os.path.exists(control):
    os.remove(control)
