// Creating, deleting, re-indexing, renaming and decrypting or encrypting species lists.
#include "species/list_manage.h"

#include "species/list_common.h"

#include "core/arrayfile.h"
#include "core/files.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/prompt.h"
#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "xbase/dbf_paths.h"
#include "xbase/dbf_table.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace species
{

namespace
{

namespace fs = std::filesystem;
using platform::asciiUpper;

// Windows' answer to erasing a file another program has open.
constexpr int kSharingViolation = 32;

bool plainEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The memo and index files beside a table, each as it exists on disk.
std::vector<std::string> tableFiles(const std::string &table)
{
    std::vector<std::string> files;
    if (fs::exists(table)) files.push_back(table);
    for (const char *ext : {".fpt", ".cdx"})
        if (std::string f = xbase::findSibling(table, ext); !f.empty()) files.push_back(f);
    return files;
}

// Restores the list that was current when the object was made.
class KeepCurrent
{
  public:
    explicit KeepCurrent(FLORA &flora) : flora_(flora), alias_(flora.cAlias) {}
    ~KeepCurrent()
    {
        if (!alias_.empty() && fs::exists(speciesTable(listFolder(alias_)))) flora_.Set(alias_);
    }

  private:
    FLORA &flora_;
    std::string alias_;
};

// Scrambles or deciphers every ABBREVIAT of a work copy of the list and swaps it in; the
// caller holds the list exclusively throughout.
bool rewriteNames(const std::string &folder, const std::string &table, bool toScrambled)
{
    const std::string work = folder + "__species.dbf";
    const std::string workMemo = folder + "__species.fpt";
    const auto cleanUp = [&] {
        core::workspace().close("__species");
        std::error_code ec;
        fs::remove(work, ec);
        fs::remove(workMemo, ec);
    };
    try {
        fs::copy_file(table, work, fs::copy_options::overwrite_existing);
        if (const std::string memo = xbase::findSibling(table, ".fpt"); !memo.empty())
            fs::copy_file(memo, workMemo, fs::copy_options::overwrite_existing);
        if (!core::_OPENDBASE(work, "__species", true, false, false)) {
            cleanUp();
            return false;
        }
        xbase::WorkArea &area = core::workspace().area("__species");
        const int name = area.fieldIndex("ABBREVIAT");
        for (area.goTop(); !area.eof(); area.skip()) {
            const std::string stored = rawText(area, "ABBREVIAT");
            area.replaceRaw(name, toScrambled ? scramble(stored) : unscramble(stored));
        }
        core::workspace().close("__species");
    } catch (const std::exception &) {
        cleanUp();
        return false;
    }
    // The caller still holds the list, so the copy is the whole list when it goes in.
    if (!core::swapTables({{table, work, {}, true}})) {
        cleanUp();
        return false;
    }
    return true;
}

// Writes the new list name into element 1 of pwdesk.set of every catalogue database bound
// to the old one; the files that could not be written are named in a message.
void rebindDatabases(const std::vector<core::DbfEntryPtr> &bound, const std::string &cNew)
{
    for (const core::DbfEntryPtr &entry : bound) {
        const std::string file = core::dbSettingsFile(entry->path);
        xbase::Value settings = core::CDARESTORE(file);
        bool written = false;
        if (settings.isArray() && !settings.arr().empty()) {
            settings.arr()[0] = xbase::Value::character(cNew);
            written = core::CDASAVE(file, settings);
        }
        if (written)
            entry->flora = cNew;
        else
            core::prompt().alert("Unable to write the species list into " + file);
    }
}

std::vector<core::DbfEntryPtr> databasesBoundTo(const std::string &cName)
{
    std::vector<core::DbfEntryPtr> bound;
    if (const core::GLOBAL *global = core::OGLOBAL())
        for (const core::DbfEntryPtr &entry : global->aDbfNames)
            if (entry && platform::equalsNoCase(platform::trimBlanks(entry->flora), cName)) bound.push_back(entry);
    return bound;
}

// Moves the list's files from one folder to another: the folder itself when the new one does
// not exist yet, else file by file (moved back when one of them will not move).
bool moveList(const std::string &from, const std::string &to)
{
    const std::string src = from.substr(0, from.size() - 1), dst = to.substr(0, to.size() - 1);
    if (!fs::exists(dst)) return core::_FRENAME(src, dst) == 0;
    std::vector<std::string> moved;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(from, ec)) {
        const std::string name = entry.path().filename().string();
        if (core::_FRENAME(from + name, to + name) != 0) {
            for (const std::string &back : moved)
                core::_FRENAME(to + back, from + back);
            return false;
        }
        moved.push_back(name);
    }
    core::LRMDIR(from);
    return true;
}

} // namespace

bool CreateList(FLORA &, const std::string &cName)
{
    if (platform::trimBlanks(cName).empty()) {
        core::prompt().alert("Empty argument for name");
        return false;
    }
    const std::string name = rtrim(cName);
    const std::string folder = newListFolder(name);
    if (folder.empty() || !plainEntryName(name) || !core::VALIDDIR(folder, false)) {
        core::prompt().alert("Unable to create directoy " + (folder.empty() ? name : folder));
        return false;
    }
    const std::string table = speciesTable(folder);
    // Never over an existing list: creating writes a new, empty table.
    if (fs::exists(table)) {
        core::prompt().alert("Name species list already in use");
        return false;
    }
    try {
        xbase::DbfTable::create(table, {{"SPECIES_NR", 'N', 5, 0},
                                        {"LETTERCODE", 'C', 7, 0},
                                        {"SHORTNAME", 'C', 22, 0},
                                        {"ABBREVIAT", 'C', 56, 0},
                                        {"NATIVENAME", 'C', 56, 0},
                                        {"AUTHOR", 'M', 10, 0},
                                        {"SYNONYM", 'L', 1, 0}});
    } catch (const xbase::Error &) {
        core::prompt().alert("Unable to create " + table);
        return false;
    }
    return true;
}

bool DeleteList(FLORA &flora, const std::string &cName)
{
    const std::string name = rtrim(cName);
    if (!core::prompt().yesNo("Do you really want to delete the species list " + asciiUpper(name) + "?"))
        return false;
    if (platform::equalsNoCase(name, flora.cAlias) && anyDatabaseOpen()) {
        core::prompt().alert("The species list " + name +
                             " is currently in use. Close the releve database(s)) first!");
        return false;
    }
    flora.Close(name);
    const std::string folder = listFolder(name);
    const std::string table = speciesTable(folder);
    const auto failed = [&](int code) {
        core::prompt().alert("Unable to delete the species list " + name + " (Dos error " + std::to_string(code) + ")");
        return false;
    };
    ListHold hold(table, name, false);
    if (!hold.held()) return failed(fs::exists(table) ? kSharingViolation : 2);
    for (const std::string &file : tableFiles(table))
        if (::unlink(file.c_str()) != 0) return failed(core::dosErrorCode(errno, file));
    hold.release();
    core::LRMDIR(folder); // stays when other files are left in it
    return true;
}

bool ReindexList(FLORA &flora, const std::string &cName)
{
    const std::string name = rtrim(cName);
    KeepCurrent keep(flora);
    flora.Close(name);
    const std::string table = speciesTable(listFolder(name));
    bool erased = false;
    {
        ListHold hold(table, name, true);
        if (hold.held()) {
            const std::string index = xbase::findSibling(table, ".cdx");
            erased = index.empty() || ::unlink(index.c_str()) == 0;
        }
    }
    if (!erased) {
        core::prompt().alert("Unable to re-index the species list " + name +
                             "\nMake sure that all releve databases are closed");
        return true;
    }
    // Opening alone builds every tag.
    if (flora.Open(name, false, false)) flora.Close(name);
    return true;
}

bool RenameList(FLORA &flora, const std::string &cOld, const std::string &cNew)
{
    if (!core::VALIDDBFNAME(cNew, true)) return false;
    const std::string oldName = std::string(platform::trimBlanks(cOld));
    const std::string newName = std::string(platform::trimBlanks(cNew));
    // As creating does: a list opened under a program work area's name would close that area.
    if (programWorkArea(newName)) {
        core::prompt().alert("Name species list already in use");
        return false;
    }
    const std::string newFolder = newListFolder(newName);
    // Any spelling: two folders that differ only in case would be one list to the user.
    if (platform::findFile(listFolder(newName), "species.dbf")) {
        core::prompt().alert("Species list " + asciiUpper(newName) + " already in use");
        return false;
    }
    const auto bound = databasesBoundTo(oldName);
    std::string question = "Are you sure";
    if (!bound.empty())
        question += "? " + std::to_string(bound.size()) + " database(s) bound to the species list " +
                    asciiUpper(oldName) + " will be bound to " + asciiUpper(newName) + ".";
    if (!core::prompt().yesNo(question)) return true;

    const std::string oldFolder = listFolder(oldName);
    const auto refused = [&] {
        core::prompt().alert("Unable to rename " + asciiUpper(oldName) + " to " + asciiUpper(newName));
        return false;
    };
    flora.Close(oldName);
    ListHold hold(speciesTable(oldFolder), oldName, true);
    if (!hold.held()) return refused();
    if (!fs::exists(newFolder) && !core::VALIDDIR(newFolder, false)) return refused();
    // An empty folder made just now is taken whole by the folder rename.
    std::error_code ec;
    if (fs::is_empty(newFolder, ec)) fs::remove(newFolder.substr(0, newFolder.size() - 1), ec);
    const bool moved = moveList(oldFolder, newFolder);
    hold.release();
    if (!moved) return refused();
    rebindDatabases(bound, newName);
    return true;
}

bool EnDecryptList(FLORA &flora, int nMode, const std::string &cName)
{
    const std::string name = rtrim(cName);
    const bool encrypt = nMode == 2;
    KeepCurrent keep(flora);
    flora.Close(name);
    const std::string folder = listFolder(name);
    const std::string table = speciesTable(folder);
    ListHold hold(table, name, true);
    if (!hold.held()) {
        core::prompt().alert("Unable to open species list " + asciiUpper(name));
        return true;
    }
    xbase::WorkArea &area = hold.area();
    area.goTop();
    if (area.eof()) return true;
    const bool scrambled = firstRecordScrambled(area, 1);
    if (!encrypt && !scrambled) {
        core::prompt().info("Species list already decrypted");
        return true;
    }
    if (encrypt && scrambled) {
        core::prompt().info("Species list already encrypted");
        return true;
    }
    bool changed = false;
    core::MSGRUN(encrypt ? "Encrypting species list..." : "Decrypting species list...", {}, [&] {
        changed = rewriteNames(folder, table, encrypt);
        hold.release();
    });
    if (!changed) {
        core::prompt().alert(std::string("Unable to ") + (encrypt ? "encrypt" : "decrypt") + " the species list " +
                             asciiUpper(name));
        return true;
    }
    // The new table has no index file: opening it once builds the tags.
    if (flora.Open(name, false, false)) flora.Close(name);
    return true;
}

} // namespace species
