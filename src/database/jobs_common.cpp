// Settings, field checks and field writing shared by the one-off jobs.
#include "database/jobs_common.h"
#include "database/jobs.h"

#include "core/access.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <algorithm>
#include <charconv>

namespace database
{

// Hands the jobs their settings and their preliminary checks. jobSetting reads one key as trimmed
// text; pathSetting and folderSetting convert that text but leave an empty one empty, so
// requireSetting can still recognise an unset key. The two require functions show a stop message
// and return false, and the caller has to give up then. putNumber uses the field's index without
// testing it, so requireFields must have accepted the field first.
std::string jobSetting(std::string_view key)
{
    const core::ACCESS *access = core::OACCESS();
    if (!access || access->cIniFile.empty()) return {};
    return std::string(platform::trimBlanks(core::readSetting(access->cIniFile, kJobsSection, key)));
}

namespace jobs
{

std::string pathSetting(std::string_view key)
{
    const std::string value = jobSetting(key);
    return value.empty() ? value : platform::fromStored(value);
}

std::string folderSetting(std::string_view key)
{
    const std::string value = jobSetting(key);
    return value.empty() ? value : platform::folderValue(value);
}

bool requireSetting(const std::string &value, std::string_view key)
{
    if (!value.empty()) return true;
    core::prompt().stop("Set [" + std::string(kJobsSection) + "] " + std::string(key) +
                        " in the settings file first");
    return false;
}

bool requireFields(const xbase::WorkArea &area, const std::string &table,
                   std::initializer_list<const char *> fields)
{
    for (const char *field : fields)
        if (area.fieldIndex(field) < 0) {
            core::prompt().stop("The table " + table + " has no field " + field);
            return false;
        }
    return true;
}

void putNumber(xbase::WorkArea &area, std::string_view field, double value)
{
    const int index = area.fieldIndex(field);
    const xbase::FieldInfo &info = area.table().field(index);
    if (info.type == 'N' || info.type == 'F') {
        area.replace(index, xbase::Value::number(value));
        return;
    }
    // The width is at least 12, which leaves five characters before the point, sign included. In a
    // field 10 wide, 5.5 becomes "    5.500000" and is stored as "5.500000".
    const std::string text = xbase::AllTrim(xbase::Str(value, std::max(info.width, 12), 6));
    area.replace(index, xbase::Value::character(text));
}

std::string numberText(double value)
{
    char text[64];
    // to_chars writes no terminating null, so the text is built from the start and the returned
    // end.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void cannotOpen(const std::string &file)
{
    core::prompt().stop("Unable to open " + file);
}

} // namespace jobs
} // namespace database
