# Writes the .xls fixture of the workbook tests with python3-xlwt, an independent writer:
# a sheet of notes and a sheet with text, whole and decimal numbers, a date-formatted cell
# and a character outside the OEM code page.
import datetime
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
notes = book.add_sheet("Notes")
notes.write(0, 0, "see the other sheet")
table = book.add_sheet("Table")
table.write(0, 0, "Species")
table.write(0, 1, "R1")
table.write(1, 0, "Carex nigra")
table.write(1, 1, 2.5)
table.write(2, 0, "Poa annua")
table.write(2, 1, 3)
table.write(3, 0, "Festuca \u0151vina")
table.write(3, 2, datetime.date(2023, 3, 15), xlwt.easyxf(num_format_str="dd/mm/yyyy"))
book.save(sys.argv[1])
