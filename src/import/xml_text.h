// The text layer of the XML interchange reader: how one line of the writer's layout is cut
// into element name, attributes and content, and the template tables of a new dictionary.
// The pieces are returned as they stand in the file; decoding them is the caller's step.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace importing
{

// The line without its leading tabs (a tab inside a value stays).
std::string stripLeadingTabs(std::string_view line);

// The {name, value} pieces of an element line: the element name and the closing "/>" or
// `">` dropped, then name `="` value `"` after name, blanks between them. A name without
// `="` is a name without a value; a value without its closing quote runs to the end.
std::vector<std::pair<std::string, std::string>> attributePieces(std::string_view line);

// The text between the first ">" and the next "<" of a line ("" when there is none).
std::string elementText(std::string_view line);

// A name from the file that may become one folder: not empty, no path separator, no drive,
// not "." or "..".
bool plainFolderName(std::string_view name);

// Refills the template table `path` (files.dbf when `files`) from the `record` lines that
// `next` delivers, stopping at the first other line. The table is opened exclusively and
// emptied; each record's values go into the columns by position (numbers, "true" for
// logicals, text). A files.dbf row gets the stored name its FILE_NAME stands for and the
// local flag; a row whose name is not a plain base name then is dropped and told through
// `log`. A table that will not open is passed over, its lines read all the same.
void fillTemplateTable(const std::string &path, bool files, const std::function<std::string()> &next,
                       const std::function<void(const std::string &)> &log);

} // namespace importing
