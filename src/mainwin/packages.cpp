// Dictionary and species-list packages (packages.h).
#include "mainwin/packages.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/made_folders.h"
#include "core/prompt.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/zip_archive.h"
#include "xbase/error.h"

namespace mainwin
{

namespace
{

// Regular files of `folder` whose name ends with "." + ext, case ignored.
std::vector<std::string> packagesOf(const std::string &folder, std::string_view ext)
{
    std::vector<std::string> found;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return found;
    std::string suffix = ".";
    suffix.append(platform::asciiUpper(ext));
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= suffix.size() || !platform::asciiUpper(name).ends_with(suffix)) continue;
        struct stat st;
        if (lstat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// The failure message, with the reason on a line of its own. Built by appending: GCC 12
// warns falsely about operator+ on temporaries.
void fail(std::initializer_list<std::string_view> reason)
{
    std::string text = kPackageFailed;
    if (reason.size() > 0) text.append("\r\n");
    for (std::string_view part : reason)
        text.append(part);
    core::prompt().alert(text);
}

std::string shownFolder(const std::string &folder)
{
    return folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
}

std::string stemOf(const std::string &file)
{
    return file.substr(0, file.rfind('.'));
}

// The stem of `file` when it can name a folder of its own below the popup or species folder:
// "..pkp" or "...pks" would name that folder itself or the one above it.
std::optional<std::string> folderStem(const std::string &file)
{
    const std::string stem = stemOf(file);
    if (stem.empty() || stem == "." || stem == "..") {
        fail({"The package name \"", file, "\" names no folder"});
        return std::nullopt;
    }
    return stem;
}

// Makes `target`; the folders made go again unless the package is installed.
bool makeTarget(const std::string &target)
{
    if (core::VALIDDIR(target, false)) return true;
    fail({"Can not create directory ", shownFolder(target)});
    return false;
}

bool isFolder(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder `name` below `parent` as spelled on disk, "/"-terminated.
std::string folderIn(const std::string &parent, const std::string &name)
{
    return platform::withSlash(platform::resolveFile(parent, name));
}

// Unpacks `package` into `target` through a staging folder beside it. True when every entry
// was moved in; otherwise the user was told and the target holds none of the new files
// (unless moving in itself failed part-way, which is reported the same way).
bool unpack(const std::string &package, const std::string &target)
{
    std::unique_ptr<platform::ZipReader> zip;
    try {
        zip = std::make_unique<platform::ZipReader>(package);
    } catch (const xbase::Error &e) {
        fail({e.what()});
        return false;
    }
    for (const platform::ZipEntry &entry : zip->entries())
        if (const auto why =
                entry.link ? std::optional<std::string>("a symbolic link") : refusedEntry(entry.name)) {
            fail({"Entry \"", entry.name, "\" of ", package, ": ", *why});
            return false;
        }
    const std::string parent = std::filesystem::path(target.substr(0, target.size() - 1)).parent_path().string() + "/";
    std::string pattern = parent + ".package-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        fail({"Can not create directory ", shownFolder(pattern)});
        return false;
    }
    const std::string staging = pattern + "/";
    bool ok = true;
    std::string reason;
    core::MSGRUN(kInstallingPackage, {}, [&] {
        try {
            for (const platform::ZipEntry &entry : zip->entries())
                zip->extract(entry.name, staging + entry.name);
        } catch (const xbase::Error &e) {
            ok = false;
            reason = e.what();
            return;
        }
        // Every entry arrived: move them in, over the files of the same name whatever
        // their case.
        for (const platform::ZipEntry &entry : zip->entries()) {
            const std::string destination = platform::resolveFile(target, entry.name);
            if (std::rename((staging + entry.name).c_str(), destination.c_str()) != 0) {
                ok = false;
                reason.append("Can not move ").append(entry.name).append(" into ").append(target);
                return;
            }
        }
    });
    std::error_code ec;
    std::filesystem::remove_all(pattern, ec);
    if (!ok) fail({reason});
    return ok;
}

void eraseQuietly(const std::string &folder, const char *name)
{
    if (const auto path = platform::findFile(folder, name)) ::unlink(path->c_str());
}

void installDictionary(const std::string &base, const std::string &popupDir)
{
    const auto packages = packagesOf(base, "pkp");
    if (packages.size() != 1) return;
    const std::string package = base + packages.front();
    const auto stem = folderStem(packages.front());
    if (!stem) return;
    const std::string target = folderIn(popupDir, *stem);
    // Never into the popup folder itself: without its own folder the package waits.
    core::MadeFolders made(target);
    if (!makeTarget(target) || !unpack(package, target)) return;
    made.keep();
    ::unlink(package.c_str());
    // An old cache of the popup lists.
    eraseQuietly(target, "hlplists.dbf");
    eraseQuietly(target, "hlplists.fpt");
}

void installSpeciesList(const std::string &base, const std::string &floraDir)
{
    const auto packages = packagesOf(base, "pks");
    if (packages.size() != 1) return;
    const std::string package = base + packages.front();
    const auto stem = folderStem(packages.front());
    if (!stem) return;
    std::string name = platform::asciiLower(*stem);
    if (!isFolder(folderIn(floraDir, name))) {
        // The Dutch list goes by two names.
        if (name == "nederlnd")
            name = "floraned";
        else if (name == "floraned")
            name = "nederlnd";
    }
    const std::string target = folderIn(floraDir, name);
    core::MadeFolders made(target);
    if (!makeTarget(target) || !unpack(package, target)) return;
    made.keep();
    ::unlink(package.c_str());
}

} // namespace

std::optional<std::string> refusedEntry(std::string_view name)
{
    if (name.empty()) return "an empty name";
    if (name.find('\\') != std::string_view::npos) return "a backslash";
    if (name.front() == '/') return "an absolute path";
    if (platform::isDriveLetterPath(name)) return "a drive letter";
    if (name == "." || name == ".." || name.find("..") != std::string_view::npos) return "\"..\"";
    if (name.find('/') != std::string_view::npos) return "a folder part";
    return std::nullopt;
}

void installPackages(const std::string &baseFolder, const std::string &popupDir, const std::string &floraDir)
{
    if (baseFolder.empty()) return;
    if (!popupDir.empty()) installDictionary(baseFolder, popupDir);
    if (!floraDir.empty()) installSpeciesList(baseFolder, floraDir);
}

void INSTALLPACKAGE()
{
    const core::ACCESS *access = core::OACCESS();
    if (!access) return;
    installPackages(platform::withSlash(access->BaseDir()), access->cPopUpDir, access->cFloraDir);
}

} // namespace mainwin
