// The output (stdout and stderr) of an oracle tool run through the shell: tests build the
// command from fixed words and scratch paths only.
#pragma once

#include <array>
#include <cstdio>
#include <string>

inline std::string toolOutput(const std::string &command)
{
    std::string out;
    if (FILE *p = popen((command + " 2>&1").c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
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
