#!/usr/bin/python3
# Independent readers and writers of dBASE/FoxPro tables for the engine's tests.
#
#   dbf_oracle.py make db3|fp PATH   write the fixture table with python3-dbf (memos included)
#   dbf_oracle.py make vfp PATH      a Visual FoxPro table with the types only it has (I B Y T)
#   dbf_oracle.py dump-dbf PATH      print the table as python3-dbf reads it
#   dbf_oracle.py dump-dbfread PATH  print the table as python3-dbfread reads it
#
# The dump is one line per live record, then "--deleted--", then one line per deleted
# record. A line holds the fields in order, each after a "|":
#   C, M  hex of the bytes (C with trailing blanks removed)
#   N, F  the number with the field's decimals, or "null" when blank
#   D     YYYYMMDD or "null";  L  T, F or "null"
#   I, B, Y  the number with 4 decimals;  T  the date part as YYYYMMDD, or "null"
import datetime
import sys

CODEPAGE = 'cp850'

FIXTURE_FIELDS = 'NAME C(20); AMT N(10,3); CNT N(5,0); OK L; WHEN D; NOTES M'
FIXTURE_ROWS = [
    ('Quercus robur', 12.5, 42, True, datetime.date(2001, 7, 15), 'short memo'),
    ('\u00c6r\u00f8 \u00f1 \u00fc', -0.125, -9999, False, datetime.date(1999, 12, 31), ''),
    ('', None, None, None, None, 'x'),
    ('one block and more', 123456.789, 0, True, datetime.date(2024, 2, 29), 'y' * 600),
    ('deleted row', 1.0, 1, False, None, 'gone'),
    ('big memo', 0.001, 7, True, datetime.date(1900, 1, 1), ''.join(chr(65 + i % 26) for i in range(70000))),
    ('lines', 3.0, 3, None, None, 'line one\r\nline two\r\n'),
]
DELETED_ROW = 4

VFP_FIELDS = 'NAME C(10); I I; B B; Y Y; T T; M M; N N(6,2); L L; D D'
VFP_ROWS = [
    ('abc', -42, 3.25, 12.3456, datetime.datetime(2020, 1, 2, 3, 4, 5), 'memo text', 1.5, True,
     datetime.date(2021, 2, 3)),
    ('x', 7, -1e10, -5, None, '', None, None, None),
    ('gone', 0, 0.5, 0, datetime.datetime(1999, 12, 31, 23, 59, 59), 'deleted', 2, False, None),
    ('wide', -2147483647, 1e-3, 92233720368.4775, datetime.datetime(2038, 1, 19), 'm' * 5000, -9.99, False,
     datetime.date(1900, 1, 1)),
]


def make(kind, path):
    import dbf
    vfp = kind == 'vfp'
    table = dbf.Table(path, VFP_FIELDS if vfp else FIXTURE_FIELDS, dbf_type=kind, codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    for row in VFP_ROWS if vfp else FIXTURE_ROWS:
        table.append(row)
    dbf.delete(table[2 if vfp else DELETED_ROW])
    table.close()


def canonical(ftype, decimals, value):
    if ftype in 'CM':
        if value is None:
            value = ''
        if isinstance(value, str):
            value = value.encode(CODEPAGE)
        if ftype == 'C':
            value = value.rstrip(b' ')
        return value.hex()
    if ftype in 'NF':
        if value is None:
            return 'null'
        return '%.*f' % (decimals, value)
    if ftype == 'D':
        return 'null' if value is None else value.strftime('%Y%m%d')
    if ftype == 'L':
        return 'null' if value is None else ('T' if value else 'F')
    if ftype in 'IBY':
        return 'null' if value is None else '%.4f' % value
    if ftype == 'T':
        return 'null' if value is None else value.strftime('%Y%m%d')
    return repr(value)


def line(fields, values):
    return ''.join('|' + canonical(t, d, v) for (t, d), v in zip(fields, values))


def dump_dbf(path):
    import dbf
    table = dbf.Table(path, codepage=CODEPAGE)
    table.open(dbf.READ_ONLY)
    names = table.field_names
    fields = []
    for name in names:
        info = table.field_info(name)
        fields.append((chr(info.field_type), info.decimal))
    live, deleted = [], []
    for rec in table:
        values = []
        for (ftype, _), name in zip(fields, names):
            v = rec[name]
            if ftype in 'DT' and v is not None and not v:
                v = None  # python3-dbf's empty date
            if ftype == 'L' and v is not None and not isinstance(v, bool):
                v = None if v is dbf.Unknown or v == dbf.Unknown else bool(v)
            values.append(v)
        (deleted if dbf.is_deleted(rec) else live).append(line(fields, values))
    table.close()
    return live, deleted


def dump_dbfread(path):
    from dbfread import DBF
    table = DBF(path, encoding=CODEPAGE, char_decode_errors='strict', load=True)
    fields = [(f.type, f.decimal_count) for f in table.fields]
    names = table.field_names

    def rows(records):
        return [line(fields, [r[n] for n in names]) for r in records]

    return rows(table.records), rows(table.deleted)


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: dbf_oracle.py make db3|fp|vfp PATH | dump-dbf PATH | dump-dbfread PATH')
    cmd = sys.argv[1]
    if cmd == 'make':
        make(sys.argv[2], sys.argv[3])
        return
    live, deleted = (dump_dbf if cmd == 'dump-dbf' else dump_dbfread)(sys.argv[2])
    out = live + ['--deleted--'] + deleted
    sys.stdout.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
