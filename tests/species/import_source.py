#!/usr/bin/python3
# Source tables for the species-list import tests, written by python3-dbf as dBase III
# tables with .dbt memos, and the imported lists read back by python3-dbfread.
#
#   import_source.py make VARIANT PATH   write the source table of that variant
#   import_source.py dump PATH           print a table as python3-dbfread reads it
#
# The dump's first line lists the fields as NAME:TYPE:LENGTH:DECIMALS, each after a "|";
# then one line per live record, each field after a "|": C right-trimmed, N as a whole
# number, L as T or F, M as its text.
import sys

CODEPAGE = 'cp850'

FULL_FIELDS = 'NAME C(80); SYN C(1); NR N(6,0); CODE C(7); COMMON M'
FULL_ROWS = [
    ('Poa annua L.', '', 10, 'POA ANN', 'Annual meadow-grass'),
    ('Poa trivialis L.', '', 11, 'POA TRI', 'Rough meadow-grass'),
    ('Festuca rubra L. subsp. commutata Gaudin', '', 12, 'FESTRUC', 'Chewings fescue'),
    ('Avenella flexuosa (L.) Drejer', '', 13, 'AVENFLE', 'Wavy hair-grass'),
    ('  Deschampsia  flexuosa (L.)   Trin. ', 'S', 13, 'DESCFLE', ''),
    ('Hylocomium splendens (Hedw.) Schimp.', '', 14, 'HYLOSPL', 'Glittering wood-moss'),
    ('Gone deleted L.', '', 15, 'GONEDEL', 'deleted'),
    # A synonym may repeat an accepted record's code: only accepted names are checked.
    ('Festuca commutata Gaudin', 'S', 12, 'FESTRUC', ''),
]
FULL_DELETED = 6

PLAIN_FIELDS = 'NAME C(60); SYN C(1)'
PLAIN_ROWS = [
    ('Poa annua', ''),
    ('Poa annularis', ''),
    ('Poa', ''),
    ('Festuca rubra subsp. commutata', ''),
    ('Festuca commutata', 'S'),
    ('x Festulolium loliaceum', ''),
    ('Mentha x piperita', ''),
]


def numbered(numbers):
    rows = [('Poa annua L.', '', n, 'POA A%02d' % i, '') for i, n in enumerate(numbers)]
    return [(r[0].replace('annua', 'annua%d' % i),) + r[1:] for i, r in enumerate(rows)]


# Variants that the checks refuse or accept: (fields, rows, deleted row or None).
VARIANTS = {
    'full': (FULL_FIELDS, FULL_ROWS, FULL_DELETED),
    'plain': (PLAIN_FIELDS, PLAIN_ROWS, None),
    'many': (PLAIN_FIELDS, [('Genus%d epithet%d Auth.' % (i // 7, i), '') for i in range(300)], None),
    'dupnames': (FULL_FIELDS, [('Poa annua L.', '', 1, 'POA ANN', ''), ('Poa annua L.', '', 2, 'POA ANU', ''),
                               ('Poa annua L.', 'S', 1, 'POA ANN', '')], None),
    # Names that differ only in blanks are one name once stored.
    'blanknames': (FULL_FIELDS, [('Poa annua L.', '', 1, 'POA ANN', ''), ('Poa  annua L.  ', '', 2, 'POA ANU', '')],
                   None),
    # Records without a name, among them a synonym, are left out.
    'nameless': (PLAIN_FIELDS, [('Poa annua', ''), ('   ', ''), ('', 'S'), ('Poa trivialis', ''), ('', '')],
                 None),
    'dupnumbers': (FULL_FIELDS, numbered([5, 6, 5]), None),
    'zero': (FULL_FIELDS, numbered([1, 0]), None),
    'big': (FULL_FIELDS, numbered([1, 100000]), None),
    'max': (FULL_FIELDS, numbered([1, 99999]), None),
    'negative': (FULL_FIELDS, numbered([1, -5]), None),
    'emptycode': (FULL_FIELDS, [('Poa annua L.', '', 1, 'POA ANN', ''), ('Poa nemoralis L.', '', 2, '', '')],
                  None),
    'dupcodes': (FULL_FIELDS, [('Poa annua L.', '', 1, 'POA ANN', ''), ('Poa nemoralis L.', '', 2, 'POA ANN', '')],
                 None),
    'quote': ('NA_ME C(20)', [('Poa annua',)], None),
    'leadsyn': (PLAIN_FIELDS, [('Festuca commutata', 'S'), ('Poa annua', ''), ('Poa supina', 'S')], None),
    'empty': (PLAIN_FIELDS, [], None),
}


def make(variant, path):
    import dbf
    fields, rows, deleted = VARIANTS[variant]
    table = dbf.Table(path, fields, dbf_type='db3', codepage=CODEPAGE)
    table.open(dbf.READ_WRITE)
    for row in rows:
        table.append(row)
    if deleted is not None:
        dbf.delete(table[deleted])
    table.close()


def value(ftype, v):
    if v is None:
        return ''
    if ftype == 'C':
        return v.rstrip(' ')
    if ftype in 'NF':
        return '%d' % v
    if ftype == 'L':
        return 'T' if v else 'F'
    return str(v)


def dump(path):
    from dbfread import DBF
    table = DBF(path, encoding=CODEPAGE, char_decode_errors='strict', load=True)
    out = [''.join('|%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in table.fields)]
    for rec in table.records:
        out.append(''.join('|' + value(f.type, rec[f.name]) for f in table.fields))
    sys.stdout.write('\n'.join(out) + '\n')


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == 'make':
        make(sys.argv[2], sys.argv[3])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'dump':
        dump(sys.argv[2])
    else:
        sys.exit('usage: import_source.py make VARIANT PATH | dump PATH')


if __name__ == '__main__':
    main()
