// The program state for the backup and restore tests: data, species-list and popup folders in
// a scratch folder, databases with a memo field, dialogs answered by the test, archives read
// back by unzip and zipinfo, and hostile archives written by Python's zipfile.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/test_global_env.h"
#include "database/backup.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "database/restore.h"
#include "database/restore_staging.h"
#include "platform/tool_output.h"
#include "xbase/dbf_table.h"

namespace backup_test
{

using xbase::Value;

// "Backup32" and the list dialogs: records what they showed, answers as set.
struct FakeBackupWindows : database::BackupWindows {
    std::optional<std::string> file; // replaces the proposed file; nullopt keeps it
    bool email = false;
    bool ok = true;
    std::string chosen; // the list dialogs' answer
    std::vector<database::BackupForm> shown;
    std::vector<std::pair<std::string, std::vector<std::string>>> lists;

    bool backup(database::BackupForm &form) override
    {
        shown.push_back(form);
        if (file) form.file = *file;
        form.email = email;
        return ok;
    }
    std::string chooseItem(const std::string &title, const std::vector<std::string> &items) override
    {
        lists.emplace_back(title, items);
        return chosen;
    }
};

// "CopyFrom32": the forms to try in turn through the dialog's check.
struct FakeTargets : database::CommandWindows {
    std::vector<database::TargetForm> answers;
    std::vector<database::TargetForm> shown;
    bool target(bool copy, database::TargetForm &form,
                const std::function<bool(const database::TargetForm &)> &accept) override
    {
        EXPECT_TRUE(copy);
        shown.push_back(form);
        while (!answers.empty()) {
            database::TargetForm next = answers.front();
            answers.erase(answers.begin());
            if (accept(next)) {
                form = next;
                return true;
            }
        }
        return false;
    }
};

inline database::TargetForm targetNamed(const std::string &name, const std::string &folder = "")
{
    database::TargetForm form;
    form.name = name;
    form.folder = folder;
    form.area = 2;
    return form;
}

class BackupEnv : public global_test::GlobalEnv
{
  public:
    BackupEnv()
    {
        access().cFloraDir = env.root.path() + "flora/";
        std::filesystem::create_directories(access().cFloraDir);
        database::setBackupWindows(&backupWindows);
        database::setCommandWindows(&targets);
        database::installRestoreRecovery();
    }
    ~BackupEnv()
    {
        core::setFolderRecovery({});
        database::setRestoreStepHook({});
        database::setCommandWindows(nullptr);
        database::setBackupWindows(nullptr);
    }

    std::string data() { return access().cLocPwDir; }
    std::string root() { return env.root.path(); }

    // A database folder `relative` below the local data folder: the header table with a memo
    // field and `count` relevés whose memo reads `tag` + number, the species and remarks
    // tables, pwdesk.set, and whatever `extra` names (empty files).
    std::string makeMemoDb(const std::string &relative, int count, const std::string &tag,
                           const std::vector<std::string> &extra = {})
    {
        const std::string folder = data() + relative + "/";
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(folder + "pwhabita.dbf",
                                {{"RELEVE_NR", 'N', 6, 0}, {"COVERSCALE", 'C', 2, 0}, {"NOTES", 'M', 10, 0}});
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (int i = 1; i <= count; ++i) {
                hab->appendBlank();
                hab->put("RELEVE_NR", Value::number(i, 6));
                hab->put("NOTES", Value::character(tag + " " + std::to_string(i) + std::string(300, '*')));
            }
            hab->close();
        }
        makeTable(folder + "pwabund.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}});
        makeTable(folder + "remarks.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});
        writeSettings(folder, settingsArray("Floraned", 0, 0, 0, 0, "", std::string()));
        for (const std::string &name : extra)
            write(folder + name, "x");
        return folder;
    }

    // A species list folder with species.dbf (and memo), ecodbase.dbf, ecodbase.set and an index.
    std::string makeList(const std::string &name)
    {
        const std::string folder = access().cFloraDir + name + "/";
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(folder + "species.dbf", {{"SPECIES_NR", 'N', 5, 0}, {"NOTE", 'M', 10, 0}});
        makeTable(folder + "ecodbase.dbf", {{"SPECIES_NR", 'N', 5, 0}});
        write(folder + "ecodbase.set", "set");
        write(folder + "species.cdx", "index");
        return folder;
    }

    static void write(const std::string &path, const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every file and folder below the scratch folder with its bytes ("/" for folders).
    std::map<std::string, std::string> listing()
    {
        std::map<std::string, std::string> files;
        for (const auto &e : std::filesystem::recursive_directory_iterator(root())) {
            const std::string path = e.path().string();
            files[path] = e.is_directory() ? std::string("/")
                          : e.is_symlink() ? std::string("->")
                                           : read(path);
        }
        return files;
    }

    // Runs tests/database/restore_archive.py to write an archive: `comment`, then entries as
    // "name=text" (a name "link:NAME" is a symbolic link to text).
    static void pythonZip(const std::string &archive, const std::string &comment,
                          const std::vector<std::string> &entries)
    {
        std::string command = "/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) +
                              "/database/restore_archive.py '" + archive + "' '" + comment + "'";
        for (const std::string &entry : entries)
            command += " '" + entry + "'";
        const std::string out = toolOutput(command);
        ASSERT_TRUE(std::filesystem::exists(archive)) << out;
    }

    core::ScriptedPrompt &said() { return scripted(); }

    FakeBackupWindows backupWindows;
    FakeTargets targets;
};

// The names of the regular files of a folder (not of its subfolders), sorted.
inline std::vector<std::string> filesIn(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace backup_test
