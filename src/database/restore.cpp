// Restoring a backup: the check of the archive, the restore of a database, a species list
// and a dictionary through a staging folder, and old single-file backups.
#include "database/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "core/access.h"
#include "core/files.h"
#include "core/globals.h"
#include "core/made_folders.h"
#include "core/names.h"
#include "core/office_glue.h"
#include "core/prompt.h"
#include "database/backup.h"
#include "database/db_common.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/restore_staging.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "platform/zip_archive.h"
#include "species/flora.h"
#include "species/list_common.h"
#include "xbase/dbf_table.h"
#include "xbase/error.h"

namespace database
{

namespace
{

namespace fs = std::filesystem;

// Shared by the failures of staging and of the swap, so the user sees one wording for both.
constexpr const char *kNotRestored = "Database not successfully restored";
constexpr const char *kDecompressing = "Decompressing backup file...";

// The files a species-list backup may hold.
const std::vector<std::string> &listFiles()
{
    // These spellings are the ones written to disk, whatever case the archive uses.
    static const std::vector<std::string> names = {"species.dbf", "species.fpt", "ecodbase.dbf",
                                                   "ecodbase.fpt", "ecodbase.set"};
    return names;
}

// The files a database backup may hold: the tables of the set with their memo files, and
// the settings.
const std::vector<std::string> &databaseBackupFiles()
{
    // Built once, on the first call, and kept for the rest of the run.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const std::string &table : setTableNames()) {
            all.push_back(table);
            // Cuts four characters, so each name of the set has to end in an extension such as
            // .dbf: 'remarks.dbf' gives 'remarks.fpt'.
            all.push_back(table.substr(0, table.size() - 4) + ".fpt");
        }
        all.push_back(kSettingsFile);
        return all;
    }();
    return names;
}

std::optional<std::string> spelledAs(const std::vector<std::string> &names, const std::string &name)
{
    // The known spelling is returned, not the one asked for: 'SPECIES.DBF' comes back as
    // 'species.dbf'. Staged files therefore have the set's own names even on a file system that
    // tells case apart.
    for (const std::string &known : names)
        if (platform::equalsNoCase(known, name)) return known;
    return std::nullopt;
}

std::string extensionOf(const std::string &name)
{
    // Lower case, with the dot: 'A.DBF' gives '.dbf', a name without an extension gives ''.
    return platform::asciiLower(fs::path(name).extension().string());
}

// The target's name of an archive entry its kind allows.
std::optional<std::string> allowedFile(char kind, const std::string &name)
{
    // Databases and species lists take names from a fixed list only, while a dictionary takes any
    // table or memo file under the name it has. Without a result here examineBackup refuses the
    // whole archive.
    switch (kind) {
    case 'D':
        return spelledAs(databaseBackupFiles(), name);
    case 'S':
        return spelledAs(listFiles(), name);
    case 'P': {
        const std::string ext = extensionOf(name);
        if ((ext == ".dbf" || ext == ".fpt") && name.size() > 4) return name;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// VALIDDBFNAME without its messages: the archive's refusal is the one message shown.
bool validNameQuietly(const std::string &name, bool speciesList)
{
    core::Prompt &shown = core::prompt();
    // The prompt is shared by the whole program, so the address kept above is put back as soon as
    // the check is done.
    core::setPrompt(nullptr);
    const bool valid = core::VALIDDBFNAME(name, speciesList);
    core::setPrompt(&shown);
    return valid;
}

std::string withoutSlash(std::string path)
{
    // The length test keeps a lone '/' as the root: '/a//' becomes '/a', '/' stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool enoughSpace(const std::string &folder, uint64_t bytes)
{
    const long long free = freeDiskSpace(folder);
    // A negative value means the free space is not known and counts as too little. It is tested
    // before the cast, which would turn -1 into a huge number.
    return free >= 0 && uint64_t(free) >= bytes;
}

// What the extractions may write: the free space of the staging folder's file system, so a
// running total stops them even where the declared sizes passed the check.
void limitToFreeSpace(platform::ZipReader &zip, const Staging &staging)
{
    // An unknown, negative free space becomes a room of 0 for the same reason.
    zip.setRoom(uint64_t(std::max(0LL, freeDiskSpace(staging.folder()))));
}

bool extract(platform::ZipReader &zip, const RestoreEntry &entry, Staging &staging)
{
    // The entry is addressed by its index and written under the name allowedFile gave it. An error
    // becomes false, so the all_of loops of the callers stop at the first entry that fails.
    try {
        zip.extract(entry.index, staging.stagedPath(entry.file));
        return true;
    } catch (const xbase::Error &) {
        return false;
    }
}

// The three relevé tables of the staging folder open.
bool stagedTablesOpen(const Staging &staging)
{
    for (const char *table : {kHeaderTable, kSpeciesTable, kRemarksTable}) {
        try {
            // Opening shows that the table can be read, and it is closed at once so that no handle
            // is left on it when the files are swapped in.
            xbase::DbfTable::open(staging.stagedPath(table), {true, true})->close();
        } catch (const xbase::Error &) {
            return false;
        }
    }
    return true;
}

// The target of a database restore from "CopyFrom32" as "Restore database"; "" on Cancel.
std::string chooseTarget(const std::string &name)
{
    TargetForm form = targetForm("Restore database", name, "", 2);
    form.okCaption = "&Restore";
    // The dialog closes with OK only for a valid name and folder where DBASEEXIST finds no
    // database. The form counts the areas differently from DBASEEXIST, hence the mapping of area 1
    // to 2 and of the rest to 1.
    const auto accept = [](const TargetForm &f) {
        return core::VALIDDBFNAME(trimmedText(f.name)) && validFolderText(areaRoot(f.area == 1), f.folder) &&
               !DBASEEXIST(f.area == 1 ? 2 : 1, f.name, f.folder);
    };
    if (!commandWindows().target(true, form, accept)) return {};
    return targetOf(form);
}

// A database restore into `target`: the staging folder is filled by `fill`, checked, marked
// and swapped in; the catalogue is read again.
bool restoreDatabaseInto(const std::string &target, uint64_t bytes, const std::string &refusal,
                         const std::function<bool(Staging &)> &fill)
{
    // Folders made for a restore that did not happen go again (only while empty).
    core::MadeFolders made(target);
    // The folder check follows the construction of `made`, since the check may create the folders
    // that `made` has to take back.
    if (!core::VALIDDIR(target, false)) {
        core::prompt().alert("Unable to create " + target);
        return false;
    }
    if (!enoughSpace(target, bytes)) {
        core::prompt().alert(refusal);
        return false;
    }
    auto staging = Staging::create(target, 'D');
    if (!staging) {
        core::prompt().stop(kInUseMessage);
        return false;
    }
    bool staged = false;
    // The tables are tried only when `fill` has succeeded, so a broken extraction is not followed
    // by opening half a set.
    core::MSGRUN(kDecompressing, {}, [&] { staged = fill(*staging) && stagedTablesOpen(*staging); });
    if (!staged) {
        core::prompt().alert(kNotRestored);
        return false;
    }
    restoreStep("staged");
    bool busy = false;
    // The mark comes first, and nothing is swapped in when it cannot be set. In that case `busy`
    // is still false and the general message appears.
    if (!staging->markComplete() || !staging->swapIn(busy)) {
        if (busy)
            core::prompt().stop(kInUseMessage);
        else
            core::prompt().alert(kNotRestored);
        return false;
    }
    // Every return above this line leaves the new folders to be removed.
    made.keep();
    if (core::GLOBAL *global = core::OGLOBAL()) global->ReadDatabases();
    return true;
}

bool restoreDatabase(platform::ZipReader &zip, const BackupContents &contents, const std::string &refusal)
{
    // The name stored in the archive is only a proposal here. The dialog checks what the user
    // settles on, so examineBackup lets the name of a database pass unchecked.
    const std::string target = chooseTarget(contents.name);
    if (target.empty()) return false;
    return restoreDatabaseInto(target, contents.total, refusal, [&](Staging &staging) {
        // The room is set once the staging folder exists and before the first byte is extracted.
        limitToFreeSpace(zip, staging);
        return std::all_of(contents.entries.begin(), contents.entries.end(),
                           [&](const RestoreEntry &entry) { return extract(zip, entry, staging); });
    });
}

// The tables an old backup's decompressor leaves, as the set spells them.
const std::vector<std::string> &oldBackupFiles()
{
    static const std::vector<std::string> names = {"pwhabita.dbf", "pwhabita.fpt", "pwabund.dbf",
                                                   "pwabund.fpt",  "remarks.dbf",  "remarks.fpt"};
    return names;
}

bool restoreOld(const std::string &file, const std::string &refusal)
{
    const std::string program = decompressor();
    // The file name without its extension is proposed: 'oak.001' gives 'oak'.
    const std::string target = chooseTarget(fs::path(file).stem().string());
    if (target.empty()) return false;
    struct stat st {
    };
    // The space check for an old backup uses the size of the backup file itself, or 0 when it
    // cannot be read.
    const uint64_t size = ::stat(file.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
    return restoreDatabaseInto(target, size, refusal, [&](Staging &staging) {
        // Lying inside the staging folder, the unpacked files can be renamed into place without
        // copying them across file systems.
        const std::string unpack = staging.folder() + "unpack/";
        std::error_code ec;
        // create_directory is also false for a folder that already exists, so the outside program
        // starts in an empty one.
        if (!fs::create_directory(unpack, ec) || !core::MYRUN({program, file, unpack})) return false;
        // What the outside program left is taken only as regular files of the known names.
        for (const auto &item : fs::directory_iterator(unpack, ec)) {
            const auto known = spelledAs(oldBackupFiles(), item.path().filename().string());
            // is_regular_file follows links and would accept a link to a regular file, hence the
            // separate test for links.
            if (known && item.is_regular_file(ec) && !item.is_symlink(ec))
                fs::rename(item.path(), staging.stagedPath(*known), ec);
        }
        // Whatever was not taken goes before the staging folder is swapped in. A rename that
        // failed is not reported here; if it leaves one of the three relevé tables missing,
        // stagedTablesOpen refuses the set afterwards.
        fs::remove_all(withoutSlash(unpack), ec);
        return true;
    });
}

bool swapStaged(Staging &staging, const std::string &busyMessage)
{
    bool busy = false;
    // The same order as for a database, mark and then swap; only a swap that found the files busy
    // gives the caller's own message.
    if (staging.markComplete() && staging.swapIn(busy)) return true;
    core::prompt().alert(busy ? busyMessage : kNotRestored);
    return false;
}

bool restoreList(platform::ZipReader &zip, const BackupContents &contents, const std::string &refusal)
{
    const std::string &name = contents.name;
    const std::string folder = species::listFolder(name);
    core::MadeFolders made(folder);
    // An empty folder is refused before VALIDDIR is asked to check or make anything.
    if (folder.empty() || !core::VALIDDIR(folder, true)) {
        core::prompt().alert("Unable to create directory '" + folder + "'");
        return false;
    }
    if (platform::findFile(folder, "species.dbf") &&
        !core::prompt().yesNo("Species list '" + name + "'already exists!\nOverwrite?"))
        return false;
    species::FLORA *flora = species::flora();
    // Replacing the list that open databases read their names from would change it under them, so
    // the user has to close them first.
    if (flora && platform::equalsNoCase(flora->cAlias, name) && species::anyDatabaseOpen()) {
        core::prompt().alert("The species list " + name +
                             " is used by an open database. Close the releve database(s) first");
        return false;
    }
    if (!enoughSpace(folder, contents.total)) {
        core::prompt().alert(refusal);
        return false;
    }
    // The list is closed only after every question and refusal, so a restore that is declined
    // leaves it loaded. It has to be closed before its files are replaced.
    if (flora) flora->Close(name);
    auto staging = Staging::create(folder, 'S');
    // Stays false both when no staging folder could be made and when an entry failed, so the two
    // end in one message.
    bool staged = false;
    if (staging)
        core::MSGRUN(kDecompressing, {}, [&] {
            limitToFreeSpace(zip, *staging);
            staged = std::all_of(contents.entries.begin(), contents.entries.end(),
                                 [&](const RestoreEntry &entry) { return extract(zip, entry, *staging); });
        });
    if (!staged) {
        core::prompt().alert("Unable to restore the species list " + name);
        return false;
    }
    const bool restored = swapStaged(*staging, "The species list " + name + " is in use by someone else");
    if (restored) made.keep();
    // The species lists are read again only when the files have really changed.
    if (restored && flora) flora->Scan();
    return restored;
}

bool restoreDictionary(platform::ZipReader &zip, const BackupContents &contents, const std::string &refusal)
{
    const core::ACCESS *access = core::OACCESS();
    // Without an ACCESS object the root is empty, and the test further down refuses the restore.
    const std::string root = access ? platform::withSlash(access->cPopUpDir) : std::string();
    const bool isDefault = contents.name == kDefaultDictionary;
    // The default dictionary lies directly in the root, every other one in a folder of its own
    // name below it.
    const std::string folder =
        isDefault ? root : platform::withSlash(platform::resolveFile(root, contents.name));
    core::MadeFolders made(folder);
    if (root.empty() || !core::VALIDDIR(folder, false)) {
        core::prompt().alert("Unable to create directory '" + root + contents.name + "'");
        return false;
    }
    // The lists to restore: one question for each that exists; a memo file follows its table.
    std::vector<RestoreEntry> chosen;
    std::set<std::string> refused;
    uint64_t bytes = 0;
    const auto inArchive = [&](const std::string &file) {
        return std::any_of(contents.entries.begin(), contents.entries.end(),
                           [&](const RestoreEntry &e) { return platform::equalsNoCase(e.file, file); });
    };
    for (const RestoreEntry &entry : contents.entries) {
        const std::string stem = fs::path(entry.file).stem().string();
        const std::string table = stem + ".dbf";
        bool take = true;
        if (extensionOf(entry.file) == ".fpt" && inArchive(table))
            take = !refused.count(platform::asciiLower(table));
        else if (platform::findFile(folder, entry.file))
            take = core::prompt().yesNo("Popup list '" + entry.file + "' exists!\nOverwrite?");
        if (!take) {
            // Kept in lower case, so the lookup for a memo file does not depend on how the archive
            // spells its table.
            refused.insert(platform::asciiLower(entry.file));
            continue;
        }
        chosen.push_back(entry);
        // Only the chosen lists count towards the space needed, unlike a database or species list,
        // where the total of the archive is used.
        bytes += entry.size;
    }
    // The user has declined every list, so nothing is left to do and no message is due.
    if (chosen.empty()) return false;
    if (!enoughSpace(folder, bytes)) {
        core::prompt().alert(refusal);
        return false;
    }
    auto staging = Staging::create(folder, 'P');
    if (!staging) {
        core::prompt().alert("Unable to extract '" + chosen.front().file + "' in '" + folder + "'");
        return false;
    }
    // Serves as the name for the message and as the flag of failure at once. That works because
    // examineBackup lets no empty entry name through.
    std::string failed;
    core::MSGRUN(kDecompressing, {}, [&] {
        limitToFreeSpace(zip, *staging);
        for (const RestoreEntry &entry : chosen)
            if (!extract(zip, entry, *staging)) {
                failed = entry.file;
                return;
            }
    });
    if (!failed.empty()) {
        core::prompt().alert("Unable to extract '" + failed + "' in '" + folder + "'");
        return false;
    }
    if (!swapStaged(*staging, "The popup lists in '" + folder + "' are in use by someone else")) return false;
    // Reached only after a successful swap; until then a folder made for this dictionary is taken
    // back.
    made.keep();
    return true;
}

bool restoreFile(const std::string &file, bool old, const std::string &refusal, bool &accepted)
{
    // `accepted` says that the file is a proper backup, not that it was restored: it is also true
    // when the user cancels afterwards or lacks the rights.
    accepted = false;
    if (old) {
        if (!decompressorAvailable()) {
            core::prompt().alert(refusal);
            return false;
        }
        accepted = true;
        return restoreOld(file, refusal);
    }
    std::unique_ptr<platform::ZipReader> zip;
    std::optional<BackupContents> contents;
    // A file that cannot be read as an archive and one that examineBackup turns down end in the
    // same refusal.
    try {
        zip = std::make_unique<platform::ZipReader>(file);
        contents = examineBackup(*zip);
    } catch (const xbase::Error &) {
        contents.reset();
    }
    if (!contents) {
        core::prompt().alert(refusal);
        return false;
    }
    accepted = true;
    // The rights can be asked only now, as the kind comes from the archive. Species lists and
    // dictionaries are for the manager, databases ask for no such right here.
    switch (contents->kind) {
    case 'S':
        return species::managerOnly("Sorry, you are not authorised to restore species lists") &&
               restoreList(*zip, *contents, refusal);
    case 'P':
        return species::managerOnly("Sorry, you are not authorised to restore popup lists") &&
               restoreDictionary(*zip, *contents, refusal);
    // Only 'D' is left, since examineBackup lets no kind but D, S and P through.
    default:
        return restoreDatabase(*zip, *contents, refusal);
    }
}

} // namespace

bool plainBaseName(std::string_view name)
{
    // The empty test comes first because front() must not be called on an empty name.
    // 'species.dbf' passes; '.hidden', '../x' and also 'a..b' are refused.
    if (name.empty() || name.front() == '.' || name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast matters where char is signed: the bytes of an accented letter would be negative
        // there and pass for control characters.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

std::optional<BackupContents> examineBackup(const platform::ZipReader &zip)
{
    const std::string &comment = zip.comment();
    // The comment starts with the kind and a colon, as in 'D:oak'. The length is tested before the
    // second character is read.
    if (comment.size() < 2 || comment[1] != ':' ||
        std::string_view("DSP").find(comment[0]) == std::string_view::npos)
        return std::nullopt;
    BackupContents contents;
    contents.kind = comment[0];
    contents.name = std::string(platform::trimBlanks(comment.substr(2)));
    // The default dictionary is exempt from the naming rule, and a database name is checked later
    // in the dialog. The names of species lists and other dictionaries become folder names, so
    // they have to be valid here.
    if (contents.kind != 'D' && !(contents.kind == 'P' && contents.name == kDefaultDictionary) &&
        !validNameQuietly(contents.name, contents.kind == 'S'))
        return std::nullopt;
    std::set<std::string> seen;
    const auto &entries = zip.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const platform::ZipEntry &entry = entries[i];
        // One bad entry refuses the whole archive; nothing is left out quietly and nothing has
        // been written yet.
        if (entry.link || !plainBaseName(entry.name)) return std::nullopt;
        // Compared in lower case, because 'Species.dbf' and 'species.dbf' would be staged as the
        // same file.
        if (!seen.insert(platform::asciiLower(entry.name)).second) return std::nullopt;
        const auto file = allowedFile(contents.kind, entry.name);
        if (!file) return std::nullopt;
        // Tested before adding, so the total cannot wrap round to a small number that would then
        // pass the check for free space.
        if (entry.size > UINT64_MAX - contents.total) return std::nullopt;
        contents.total += entry.size;
        // Keeps the position in the archive for the extraction together with the name the file is
        // to have.
        contents.entries.push_back({int(i), *file, entry.size});
    }
    if (contents.entries.empty()) return std::nullopt;
    if (contents.kind == 'D')
        for (const char *table : {kHeaderTable, kSpeciesTable, kRemarksTable})
            if (!seen.count(table)) return std::nullopt;
    return contents;
}

std::string restoreFilter()
{
    std::string filter = "Plotwise 2 backup (*.zip) |*.zip|";
    // Old backups are offered only where a program to unpack them is available.
    if (decompressorAvailable()) filter += "Plotwise 1.x backup (*.001)|*.001|";
    return filter;
}

void RESTORE()
{
    const std::string file = core::GETFILE(restoreFilter(), "Select a Plotwise backup file", restoreDir());
    if (file.empty()) return;
    bool accepted = false;
    // The extension alone decides between the old and the new format, in either case of letters.
    restoreFile(file, extensionOf(file) == ".001", kNotProperBackup, accepted);
    // The folder is remembered for any proper backup, even if the restore itself was cancelled or
    // failed.
    if (accepted) saveRestoreDir(fs::path(file).parent_path().string());
}

bool _RESTORE(const std::string &file, bool old, const std::string &refusal)
{
    bool accepted = false;
    return restoreFile(file, old, refusal, accepted);
}

} // namespace database
