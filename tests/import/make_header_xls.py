# Writes the .xls fixture of the header-table tests with python3-xlwt: a sheet of notes and
# a sheet of two relevés by number, altitude and plot code.
import sys

import xlwt

book = xlwt.Workbook(encoding="utf-8")
book.add_sheet("Notes").write(0, 0, "see the other sheet")
plots = book.add_sheet("Plots")
for c, name in enumerate(["releve_nr", "alt", "plotcode"]):
    plots.write(0, c, name)
for r, (nr, alt, code) in enumerate([(1, 40, "K1"), (2, 7, "K2")], start=1):
    plots.write(r, 0, nr)
    plots.write(r, 1, alt)
    plots.write(r, 2, code)
book.save(sys.argv[1])
