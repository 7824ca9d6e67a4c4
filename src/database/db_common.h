// Helpers the database commands share inside the library.
#pragma once

#include <string>
#include <vector>

#include "database/dbcommands.h"

namespace database
{

std::string trimmedText(const std::string &text);
// The question "Database NAME already exists. Overwrite ?" (default No): true on No.
bool overwriteRefused(const std::string &name);
// The form of "Rename_database32" and "CopyFrom32" with the known grouping folders, the area
// choice open to the manager of a networked installation; the target path it names.
TargetForm targetForm(const std::string &caption, const std::string &name, const std::string &folder, int area);
std::string targetOf(const TargetForm &form);
// The table files of the database set, by their names in the folder layout.
std::vector<std::string> setTableNames();
// Erases every file of the database set in `folder`; false at the first that stays.
bool eraseDatabaseFiles(const std::string &folder);

// The windows above the commands, through the hooks when set, else the catalogue's own.
void openHeaderBrowse();
void closeHeaderBrowse();
void clearRecentDatabases();
void selectForAction(const std::string &title, const std::function<bool(const core::DbfEntryPtr &)> &action,
                     int helpTopic);
// With one database open, the action on it between saving and restoring the browse state;
// otherwise the catalogue dialog in action mode.
void onOpenOrChosen(const std::string &title, const std::function<bool(const core::DbfEntryPtr &)> &action,
                    int helpTopic);

} // namespace database
