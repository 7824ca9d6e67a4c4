// The picker's settings and row helpers: the [SpeciesGroups] group filter as values, the
// placeholder rows of the selection and table dialogs, and the row a picked species makes.
#pragma once

#include <array>
#include <string>

#include "xbase/value.h"

namespace species
{

// [SpeciesGroups]: "Groups", ten "1"/"0" flags joined by commas (groups 1 to 10), and
// "Synonyms" "1"/"0". A value that is not of that form reads as its default.
struct GroupSettings {
    std::array<bool, 10> groups{true, true, true, true, false, false, false, false, false, false};
    bool synonyms = true;
    friend bool operator==(const GroupSettings &, const GroupSettings &) = default;
};
GroupSettings parseGroupSettings(const std::string &groups, const std::string &synonyms);
GroupSettings readGroupSettings(const std::string &iniFile);
// Writes both keys; false when the settings file could not be written.
bool writeGroupSettings(const std::string &iniFile, const GroupSettings &settings);
// The group digits a filter shows: "0" (group 0 is always shown) and the digit of every
// group 1 to 9 whose flag is set (GROUP is one digit wide, so group 10 never occurs).
std::string groupDigits(const GroupSettings &settings);

// The empty lists' single rows.
xbase::Array selectPlaceholder(); // nil, nil, four empty texts, false
xbase::Array tablePlaceholder();  // nil, nil, ""
// A cover bound as the rows hold it: the whole number right-aligned in 5.
std::string coverText(double n);

// The settings file of the running program ("" before ACCESS exists).
std::string pickerIniFile();

} // namespace species
