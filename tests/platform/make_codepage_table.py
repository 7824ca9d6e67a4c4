#!/usr/bin/python3
# Prints the expected OEM 850 -> ANSI 1252 byte table for test_codepage.cpp, made with
# Python's own code-page codecs (independent of iconv). Bytes whose character the other
# code page lacks are paired in ascending byte order, as platform/codepage.h documents.
def char(cp, b):
    try:
        return bytes([b]).decode(cp)
    except UnicodeDecodeError:
        return chr(b)  # the undefined bytes of 1252 stand for the C1 controls

oem = [char('cp850', b) for b in range(256)]
ansi = [char('cp1252', b) for b in range(256)]
ansi_of = {c: b for b, c in enumerate(ansi)}
oem_set = set(oem)
lonely_oem = [b for b in range(256) if oem[b] not in ansi_of]
lonely_ansi = [b for b in range(256) if ansi[b] not in oem_set]
table = [ansi_of.get(oem[b]) for b in range(256)]
for o, a in zip(lonely_oem, lonely_ansi):
    table[o] = a
for row in range(16):
    print('    ' + ', '.join('0x%02X' % table[row * 16 + i] for i in range(16)) + ',')
