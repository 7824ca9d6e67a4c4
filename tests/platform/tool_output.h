// The output (stdout and stderr) of an oracle tool run through the shell: tests build the
// command from fixed words and scratch paths only.
#pragma once

#include <array>
#include "support/command_output.h"
#include <cstdio>
#include <string>

inline std::string toolOutput(const std::string &command)
{
    return test_support::runCommand(command + " 2>&1").out;
}

// The sqlite3 tool's answer to `sql` on `file` (one line per row, "|" between columns).
inline std::string sqliteTool(const std::string &file, const std::string &sql)
{
    return toolOutput("/usr/bin/sqlite3 -batch '" + file + "' \"" + sql + "\"");
}

// What `odbcinst -q -s` (all data sources) or `odbcinst -q -s -n name` says.
inline std::string odbcinstTool(const std::string &args)
{
    return toolOutput("/usr/bin/odbcinst -q -s " + args);
}
