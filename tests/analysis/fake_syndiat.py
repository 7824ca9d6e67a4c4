#!/usr/bin/python3
# A stand-in for SynDiaT: it records its argument vector, working folder and control file
# (syndiat.cmd, named by its first argument), and writes the result file named there
# ("ResFileName") typed from the result layout: header lines giving the column ranges of
# code, diagnostic value, saturation, similarity and name, then per relevé a line "[" with
# the number in positions 2-9 and one line per syntaxon. By FAKE_MODE it can instead exit
# with 3, hang until stopped or write nothing.
import json
import os
import sys
import time

mode = os.environ.get("FAKE_MODE", "")
control = sys.argv[1]
with open(control, "rb") as f:
    text = f.read().decode("latin-1")
record = {"argv": sys.argv[1:], "cwd": os.getcwd(), "control": text}
with open(os.environ["FAKE_RECORD"], "w") as f:
    json.dump(record, f)
if mode == "exit3":
    sys.exit(3)
if mode == "hang":
    with open(os.environ["FAKE_RECORD"] + ".pid", "w") as f:
        f.write(str(os.getpid()))
    while True:
        time.sleep(1)

keys = dict(line.split(" = ", 1) for line in text.split("\r\n") if " = " in line)
cornell = open(keys["InFileName"], "rb").read().decode("latin-1").split("\r\n")
labels = []
for line in cornell[cornell.index("0000") + 1:]:
    for i in range(0, len(line), 8):
        item = line[i:i + 8].strip()
        if item.isdigit():
            labels.append(int(item))

if mode != "nothing":
    out = ["SynDiaT result", "COD=2-8", "VAL=10-14", "SAT=16-19", "SIM=21-24", "NAM=26-60"]
    for nr in labels:
        out.append("[%8d]" % nr)
        out.append(" 09aa01  123.4   55   60 Ruppietum maritimae")
        out.append(" 10bc-r     12 9999    7 Caricetum \xe9xtensae")
    with open(keys["ResFileName"], "wb") as f:
        f.write(("\r\n".join(out) + "\r\n").encode("latin-1"))
