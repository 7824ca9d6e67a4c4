// Dictionary and species-list packages (INSTALLPACKAGE): a ZIP archive "<name>.pkp" or
// "<name>.pks" dropped into the base folder is unpacked into a dictionary folder below the
// popup folder or a species-list folder below the species folder, when it is the only one of
// its kind (the extension matched without regard to case).
//
// Archives come from outside: every entry must be a plain file name (no folder part, no
// "..", no absolute path, drive letter or backslash) or nothing is written. The entries are
// extracted into a staging folder beside the target and moved in only when all of them
// arrived. A package that was not installed stays where it is, with a message saying why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mainwin
{

inline constexpr const char *kPackageFailed = "Package not succesfully installed (Error: -1)";
inline constexpr const char *kInstallingPackage = "Installing package...";

// Why an entry name cannot be unpacked as it stands; nothing when it is a plain file name.
std::optional<std::string> refusedEntry(std::string_view name);

// Installs the packages of `baseFolder` into `popupDir` and `floraDir` ("/"-terminated).
void installPackages(const std::string &baseFolder, const std::string &popupDir, const std::string &floraDir);

// The same over ACCESS's base, popup and species folders.
void INSTALLPACKAGE();

} // namespace mainwin
