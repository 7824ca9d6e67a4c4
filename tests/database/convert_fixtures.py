#!/usr/bin/python3
# Database folders in older and foreign layouts, written by python3-dbf, and a reader of the
# converted tables through python3-dbfread, for the tests of the conversions on opening.
#
#   convert_fixtures.py make KIND FOLDER HEADER   write pwhabita/pwabund/remarks of KIND into FOLDER;
#                                                 HEADER is the dictionary's header layout as
#                                                 NAME:T:W:D,NAME:T:W:D,...
#   convert_fixtures.py dump PATH                 the structure, then one line per live record
#
# Kinds:
#   alien35  the dictionary's first 36 header fields without field 20 (35 fields)
#   extra3   the dictionary's header followed by three fields of its own
#   field40  the dictionary's first 39 fields, a text E40, PRO_WAARN, X41 and a memo NOTES
#   oldest   LONGITUDE and LATITUDE at 12 and 13, the rest one place on, and a species table
#            with COVER_PERC
# Dump lines: "fields|NAME T W D|..." then "NAME=value|..." with values stripped; memos as text.
import datetime
import sys

CODEPAGE = 'cp850'
SPECIES = 'RELEVE_NR N(6,0); SPECIES_NR N(5,0); COVER_CODE C(2); LAYER N(1,0)'
OLD_SPECIES = 'RELEVE_NR N(6,0); SPECIES_NR N(5,0); COVER_CODE C(2); COVER_PERC N(5,1)'
REMARKS = 'RELEVE_NR N(6,0); REMARKS C(25)'


def parse(header):
    fields = []
    for item in header.split(','):
        name, kind, width, dec = item.split(':')
        fields.append((name, kind, int(width), int(dec)))
    return fields


def spec(fields):
    parts = []
    for name, kind, width, dec in fields:
        if kind == 'N':
            parts.append('%s N(%d,%d)' % (name, width, dec))
        elif kind == 'C':
            parts.append('%s C(%d)' % (name, width))
        else:
            parts.append('%s %s' % (name, kind))
    return '; '.join(parts)


def table(path, layout, rows):
    import dbf
    # FoxPro with memos; python3-dbf writes FoxPro tables only with a memo field.
    t = dbf.Table(path, layout, dbf_type='fp' if ' M' in layout else 'db3', codepage=CODEPAGE)
    t.open(dbf.READ_WRITE)
    for row in rows:
        t.append(row)
    t.close()


def blank_row(fields, values):
    row = {}
    for name, kind, width, dec in fields:
        if name in values:
            row[name.lower()] = values[name]
    return row


def make(kind, folder, header):
    dic = parse(header)
    rows = []
    if kind == 'alien35':
        fields = dic[:19] + dic[20:36]
        for n in (1, 2, 3):
            rows.append(blank_row(fields, {'RELEVE_NR': n, 'COVERSCALE': '02', 'F2': 'a%d' % n, 'F21': 'b%d' % n}))
    elif kind == 'extra3':
        fields = dic + [('X1', 'C', 5, 0), ('X2', 'N', 4, 0), ('X3', 'L', 1, 0)]
        for n in (1, 2):
            rows.append(blank_row(fields, {'RELEVE_NR': n, 'COVERSCALE': '02', 'X1': 'x%d' % n, 'X2': n * 10,
                                           'X3': n == 1}))
    elif kind == 'field40':
        fields = dic[:39] + [('E40', 'C', 12, 0), ('PRO_WAARN', 'C', 30, 0), ('X41', 'C', 5, 0),
                             ('NOTES', 'M', 10, 0)]
        values = ['12.5', '123456789', '']
        for n in (1, 2, 3):
            rows.append(blank_row(fields, {'RELEVE_NR': n, 'COVERSCALE': '02', 'E40': values[n - 1],
                                           'PRO_WAARN': 'Observer %d' % n, 'X41': 'k%d' % n,
                                           'NOTES': 'memo %d ' % n + 'x' * (100 * n)}))
    elif kind == 'oldest':
        fields = dic[:11] + [('LONGITUDE', 'N', 7, 3), ('LATITUDE', 'N', 6, 3)] + dic[12:36]
        # The old exposition is in degrees and four wide; the old altitude six wide.
        wider = {'EXPOSITION': ('EXPOSITION', 'C', 4, 0), 'ALTITUDE': ('ALTITUDE', 'C', 6, 0)}
        fields = [wider.get(f[0], f) for f in fields]
        expositions = ['270', '3', '']
        altitudes = ['12', '', '1234.7']
        for n in (1, 2, 3):
            rows.append(blank_row(fields, {'RELEVE_NR': n, 'COVERSCALE': '02', 'LONGITUDE': 5.125 * n,
                                           'LATITUDE': 52.5, 'EXPOSITION': expositions[n - 1],
                                           'ALTITUDE': altitudes[n - 1]}))
    else:
        raise SystemExit('unknown kind ' + kind)
    table(folder + '/pwhabita.dbf', spec(fields), rows)
    if kind == 'oldest':
        table(folder + '/pwabund.dbf', OLD_SPECIES,
              [(1, 101, '3', 30.0), (1, 102, '+', 1.0), (2, 999, '1', 2.0)])
    else:
        table(folder + '/pwabund.dbf', SPECIES, [(1, 101, '3', 0), (2, 102, '+', 1)])
    table(folder + '/remarks.dbf', REMARKS, [])


def shown(value):
    if value is None:
        return ''
    if isinstance(value, bool):
        return 'T' if value else 'F'
    if isinstance(value, float) and value == int(value):
        return str(int(value))
    if isinstance(value, (datetime.date,)):
        return value.strftime('%Y%m%d')
    return str(value).strip()


def dump(path):
    import dbfread
    t = dbfread.DBF(path, encoding=CODEPAGE, char_decode_errors='strict')
    print('fields|' + '|'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))
    for record in t:
        print('|'.join('%s=%s' % (k, shown(v)) for k, v in record.items()))


if __name__ == '__main__':
    if sys.argv[1] == 'make':
        make(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == 'dump':
        dump(sys.argv[2])
    else:
        raise SystemExit('usage: convert_fixtures.py make KIND FOLDER HEADER | dump PATH')
