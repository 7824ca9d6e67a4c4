// The program state for the tests of opening and converting databases: a dictionary whose
// header has the fixed fields the conversions read (UTM at 12, EXPOSITION at 14, ALTITUDE at
// 15) and four extended fields (AUTHOR at 39), a fake species-list store, a binding dialog
// that can be cancelled, fixtures written by python3-dbf and dumps read by python3-dbfread.
#pragma once

#include "child_hold.h"
#include "support/command_output.h"

#include "database/dbfolder_env.h"

#include "core/errors.h"
#include "core/names.h"
#include "database/dict_entries.h"
#include "database/opendb.h"
#include "platform/ascii.h"

#include <sys/wait.h>

#include <cstdio>
#include <set>

namespace opendb_test
{

using namespace dbfolder_test;

struct FakeBinding : database::SpeciesBinding {
    std::vector<std::string> available = {"Floraned", "Heukels"};
    bool withLayers = true;
    bool oldCodes = false;
    std::map<int, std::pair<int, int>> oldNumbers; // old number -> {VALID_NR, LAYER}
    std::vector<std::string> tried;
    std::string current;

    bool set(const std::string &name) override
    {
        tried.push_back(name);
        for (const auto &list : available)
            if (platform::equalsNoCase(list, platform::trimBlanks(name)) && !name.empty()) {
                current = list;
                return true;
            }
        return false;
    }
    std::vector<std::string> lists() const override { return available; }
    bool layers() const override { return withLayers; }
    bool oldCode() const override { return oldCodes; }
    std::optional<std::pair<int, int>> oldCodeSpecies(int number) override
    {
        const auto it = oldNumbers.find(number);
        if (it == oldNumbers.end()) return std::nullopt;
        return it->second;
    }
    void firstOrder() override {}
};

// The binding dialog: records what it was shown with, answers OK with `answer` or Cancel.
struct BindingWindows : global_test::FakeWindows {
    std::optional<std::string> answer; // none: Cancel
    std::vector<core::Bindings> shown;
    bool redefineSpeciesList(const std::string &, const std::vector<std::string> &,
                             const std::vector<std::string> &, const std::vector<std::string> &,
                             core::Bindings &chosen) override
    {
        shown.push_back(chosen);
        if (!answer) return false;
        chosen.flora = *answer;
        return true;
    }
};

class OpenEnv : public DbEnv
{
  public:
    OpenEnv()
    {
        auto &dic = dictionary.dic;
        // Header rows start after the two rows of file 1.
        auto header = [&](int field) -> dict_test::DicRow & { return dic[size_t(1 + field)]; };
        header(12) = {2, "UTM", 'C', 15};
        header(14) = {2, "EXPOSITION", 'C', 3};
        header(15) = {2, "ALTITUDE", 'C', 4};
        const std::vector<dict_test::DicRow> extended = {
            {2, "E37", 'C', 10}, {2, "E38", 'N', 5, 1}, {2, "AUTHOR", 'C', 20}, {2, "E40", 'N', 5, 1}};
        dic.insert(dic.begin() + 2 + 36, extended.begin(), extended.end());
        dictionary.write(popup());
        loaded = load();
        database::setSpeciesBinding(&binding);
        database::installDictEntryMakers();
        core::setGlobalWindows(&bindingWindows);
    }
    ~OpenEnv()
    {
        database::CLOSEDATABASE();
        core::setGlobalWindows(&windows);
        core::installFieldEntryMakers({});
        database::setSpeciesBinding(nullptr);
    }

    // The dictionary's header layout for the fixture script: NAME:T:W:D,...
    static std::string headerLayout()
    {
        std::string out;
        for (const auto &f : database::habStruct(true))
            out += (out.empty() ? "" : ",") + f.name + ":" + f.type + ":" + std::to_string(f.width) + ":" +
                   std::to_string(f.decimals);
        return out;
    }

    static int script(const std::string &args, std::string *output = nullptr)
    {
        const std::string cmd = "/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) +
                                "/database/convert_fixtures.py " + args;
        const test_support::CommandOutput result = test_support::runCommand(cmd);
        if (output) *output += result.out;
        return result.status;
    }

    // A database folder of a fixture kind, bound to "Floraned"; its catalogue entry.
    core::DbfEntryPtr fixture(const std::string &kind, const std::string &name)
    {
        const std::string folder = access().cLocPwDir + name + "/";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(script("make " + kind + " " + folder + " " + headerLayout()), 0) << kind;
        writeSettings(folder, settingsArray("Floraned", 0, 0, 0, 0, "", std::string()));
        return entryOf(folder, name);
    }
    core::DbfEntryPtr entryOf(const std::string &folder, const std::string &name)
    {
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = core::STRCAPFIRST(name);
        entry->path = folder;
        if (const auto s = database::readDbSettings(folder)) {
            entry->flora = s->flora;
            entry->allowed = s->allowed;
            entry->map = s->map;
            entry->dict = s->dict;
        }
        return entry;
    }

    // The table as python3-dbfread reads it: the structure line, then the records.
    static std::vector<std::string> dump(const std::string &path)
    {
        std::string out;
        EXPECT_EQ(script("dump " + path, &out), 0) << path;
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < out.size()) {
            const size_t end = out.find('\n', at);
            lines.push_back(out.substr(at, end - at));
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return lines;
    }
    // One field of a dumped record line ("NAME=value|...").
    static std::string value(const std::string &line, const std::string &field)
    {
        const std::string key = (line.starts_with(field + "=") ? "" : "|") + field + "=";
        const size_t at = line.starts_with(field + "=") ? 0 : line.find(key);
        if (at == std::string::npos) return "<missing>";
        const size_t from = at + key.size();
        return line.substr(from, line.find('|', from) - from);
    }
    // The field names of a dumped structure line.
    static std::vector<std::string> fieldsOf(const std::string &structure)
    {
        std::vector<std::string> names;
        for (const auto &part : core::CDADELIMIT(structure, "|"))
            if (part != "fields") names.push_back(part);
        return names;
    }
    static std::vector<std::string> dictionaryFields()
    {
        std::vector<std::string> out;
        for (const auto &f : database::habStruct(true))
            out.push_back(f.name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals));
        return out;
    }

    FakeBinding binding;
    BindingWindows bindingWindows;
};

// A child process that holds the database's three tables open shared until it is released.
class SharedHolder : public ChildHold
{
  public:
    explicit SharedHolder(const std::string &folder)
        : ChildHold([folder](xbase::Workspace &ws) {
              for (const char *t : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf"})
                  ws.open(database::dbFile(folder, t), t, {true, true});
              return true;
          })
    {
    }
};

} // namespace opendb_test
