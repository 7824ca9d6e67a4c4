#!/usr/bin/python3
# Prints the live records of a table as python3-dbfread reads them, raw: one line per
# record, "FIELD=<hex of the stored bytes>" joined by "|", for the fields named.
import sys

import dbfread


def main(path, fields):
    table = dbfread.DBF(path, raw=True, encoding='cp850')
    for record in table:
        print('|'.join('%s=%s' % (f, record[f].hex()) for f in fields))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2].split(','))
