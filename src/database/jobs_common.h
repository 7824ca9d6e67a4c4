// What the one-off jobs share: the settings of [Data jobs], field checks with the job's
// message, writing a number into a field of either kind, and the log of skipped records.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace xbase
{
class WorkArea;
}

namespace database::jobs
{

// The setting as a file path (backslashes turned, blanks trimmed); "" when unset.
std::string pathSetting(std::string_view key);
// The setting as a folder ending with "/"; "" when unset.
std::string folderSetting(std::string_view key);
// True when the setting is there; else tells the user which key of [Data jobs] to set.
bool requireSetting(const std::string &value, std::string_view key);

// True when the area has every field; otherwise tells the user the first that is missing.
bool requireFields(const xbase::WorkArea &area, const std::string &table,
                   std::initializer_list<const char *> fields);

// Stores a number in a numeric field as it is, in a character field as Str(v, width, 6)
// left-aligned.
void putNumber(xbase::WorkArea &area, std::string_view field, double value);

// A number in its shortest form for messages: 40, 123456, 2.5.
std::string numberText(double value);

// "Unable to open <file>", shown as a stop.
void cannotOpen(const std::string &file);

} // namespace database::jobs
