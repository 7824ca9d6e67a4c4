// Reads a workbook back with python3-openpyxl, the independent reader of the spreadsheet
// tests.
#pragma once

#include <cstdio>
#include "support/command_output.h"
#include <map>
#include <sstream>
#include <string>

#include "platform/scratch.h"

// One line per sheet ("sheet <name>"), per cell ("<ref> <type> <number format> <value>", type
// s or n, the value as Python's repr) and per set column width ("width <letter> <width>").
inline const char *kDumpScript = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('sheet', ws.title)
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print(c.coordinate, c.data_type, c.number_format, repr(c.value))
    for letter, dim in sorted(ws.column_dimensions.items()):
        if dim.customWidth and dim.min == dim.max:
            print('width', letter, dim.width)
)";

// The reader's dump of a workbook; empty when the reader failed.
inline std::string readXlsx(const std::string &path)
{
    ScratchDir dir;
    dir.write("dump.py", kDumpScript);
    const test_support::CommandOutput result =
        test_support::runCommand("/usr/bin/python3 " + dir / "dump.py" + " '" + path + "' 2>&1");
    return result.ok() ? result.out : "reader failed: " + result.out;
}

// The dump lines as a map from their first word (the cell reference, "sheet", "width B").
inline std::map<std::string, std::string> xlsxCells(const std::string &dumpText)
{
    std::map<std::string, std::string> m;
    std::istringstream in(dumpText);
    std::string line;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        if (line.rfind("width ", 0) == 0) sp = line.find(' ', 6);
        m[line.substr(0, sp)] = sp == std::string::npos ? "" : line.substr(sp + 1);
    }
    return m;
}
