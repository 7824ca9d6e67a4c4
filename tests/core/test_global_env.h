// The program state in a scratch environment for GLOBAL's tests: ACCESS with its data, map
// and popup folders inside the scratch folder, an installed GLOBAL, a scripted prompt, fakes
// of the species-list store and of GLOBAL's dialogs, and a maker of database folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "platform/profile_file.h"
#include "xbase/dbf_table.h"

namespace core
{
// GoogleTest finds PrintTo through the namespace of the argument, so these functions must be in
// core to be used in failure messages. They are inline because several test sources include this
// header.
inline void PrintTo(const ReleveRange &r, std::ostream *os)
{
    *os << "{" << r.low << ", " << r.high << "}";
}
inline void PrintTo(const DbSettings &s, std::ostream *os)
{
    *os << "{\"" << s.flora << "\", ";
    PrintTo(s.allowed, os);
    *os << ", ";
    PrintTo(s.found, os);
    *os << ", \"" << s.map << "\", \"" << s.dict << "\"}";
}
} // namespace core

namespace global_test
{

// The tests change these fields directly before a scan. The current list becomes the preset of the
// binding dialog.
struct FakeFlora : core::FloraPort {
    std::vector<std::string> lists = {"Floraned", "Heukels"};
    std::string current = "Floraned";
    std::vector<std::string> speciesLists() const override { return lists; }
    std::string currentSpeciesList() const override { return current; }
};

// Records what GLOBAL's dialogs were shown with and answers from what the test set.
struct FakeWindows : core::GlobalWindows {
    // What one call of the binding dialog was given. The presets are copied before the answer is
    // filled in.
    struct Binding {
        std::string title;
        std::vector<std::string> lists, dictionaries, maps;
        core::Bindings presets;
    };
    std::vector<Binding> bindings;
    std::vector<core::Bindings> answers;       // one per binding dialog; none: the presets stay
    std::optional<std::pair<int, int>> format; // the answer of "Define_Format"; none: cancelled
    // The values -1 and -1 remain if the dialog was never shown.
    std::pair<int, int> formatShown{-1, -1};
    std::optional<std::array<double, 10>> classes; // the answer of "Percentages_to_ordinal"
    std::array<double, 10> classesShown{};
    std::vector<int> beeps;

    void defineSpeciesList(const std::string &title, const std::vector<std::string> &lists,
                           const std::vector<std::string> &dictionaries, const std::vector<std::string> &maps,
                           core::Bindings &chosen) override
    {
        // Recording comes first, so the size is already the number of this dialog: the third call
        // sees 3 and takes answers[2]. Once the answers run out, the caller's presets stay and
        // count as the choice.
        bindings.push_back({title, lists, dictionaries, maps, chosen});
        if (bindings.size() <= answers.size()) chosen = answers[bindings.size() - 1];
    }
    bool defineFormat(int &delimiter, int &decimal) override
    {
        // The offered values are kept before the cancel test, so a test can check them even when
        // the dialog is cancelled.
        formatShown = {delimiter, decimal};
        if (!format) return false;
        // Assigns both numbers of the pair through the reference parameters.
        std::tie(delimiter, decimal) = *format;
        return true;
    }
    bool percToOrdinal(std::array<double, 10> &bounds) override
    {
        classesShown = bounds;
        // Cancelling leaves the caller's bounds untouched.
        if (!classes) return false;
        bounds = *classes;
        return true;
    }
    void beep(int type) override { beeps.push_back(type); }
};

// One header-table record: RELEVE_NR (or nothing for a table without it).
struct Header {
    // A list such as {{11}, {12, true}} makes record 11 and a record 12 that is marked deleted.
    long releve;
    bool deleted = false;
};

// Each test makes one of these as a local object. The constructor sets up the paths and folders
// and registers the fakes, the test then adjusts public fields and makes databases, and the
// destructor takes the fakes back.
class GlobalEnv
{
  public:
    GlobalEnv()
    {
        core::ACCESS &a = env.newAccess();
        a.cIniFile = env.configFolder() + "pwdesk.ini";
        std::filesystem::create_directories(env.configFolder());
        a.cLocPwDir = env.root.path() + "data/";
        // Both data folders are the same until a test for networked use sets another central one.
        a.cRemPwDir = a.cLocPwDir;
        a.cMapDir = env.root.path() + "maps/";
        a.cPopUpDir = env.root.path() + "popup/";
        // Level 0 lies below the limit above which central settings are not written.
        a.nLevel = 0;
        for (const auto &folder : {a.cLocPwDir, a.cMapDir, a.cPopUpDir})
            std::filesystem::create_directories(folder);
        global = &env.newGlobal();
        // The program keeps pointers to these members, so a GlobalEnv must stay alive and in place
        // while code under test runs.
        core::installFlora(&flora);
        core::setGlobalWindows(&windows);
    }
    ~GlobalEnv()
    {
        // The body of a destructor runs before the members are destroyed, so the pointers are gone
        // before the fakes are.
        core::setGlobalWindows(nullptr);
        core::installFlora(nullptr);
    }

    // Asks the program for its installed ACCESS on each call, so the tests and the code under test
    // work on the same object.
    core::ACCESS &access() { return *core::OACCESS(); }
    core::GLOBAL &g() { return *global; }
    core::ScriptedPrompt &scripted() { return prompt.scripted; }

    // Writes to the file named in ACCESS at this moment. A value must be written before the read
    // that should see it.
    void ini(const std::string &section, const std::string &key, const std::string &value)
    {
        ASSERT_TRUE(platform::writeProfileString(access().cIniFile, section, key, value));
    }

    // A database folder under `root` (the local data folder by default): the header table
    // with `records`, the species table and, unless left out, the remarks table.
    static void makeTable(const std::string &path, const xbase::DbStruct &structure,
                          const std::vector<Header> &records = {})
    {
        xbase::DbfTable::create(path, structure);
        // An empty list leaves a valid table with no records, which the Empty database needs.
        if (records.empty()) return;
        auto table = xbase::DbfTable::open(path, {false, false});
        // The index is negative when the table has no RELEVE_NR; its records are then still
        // appended, but without a number.
        const int field = table->fieldIndex("RELEVE_NR");
        for (const auto &record : records) {
            table->appendBlank();
            if (field >= 0) table->put(field, xbase::Value::number(double(record.releve), 6));
            // The mark is set after the number is written, so a deleted record still carries its
            // number.
            table->setDeleted(record.deleted);
        }
        table->close();
    }
    // Groups are given in the relative path, as in "grp/Beta". The returned folder ends in a
    // slash, so callers can append a file name directly.
    std::string makeDatabase(const std::string &relative, const std::vector<Header> &records = {{1}, {2}},
                             bool remarks = true, bool releveNr = true, std::string root = {})
    {
        // A default argument can't call a member function, so the local data folder is filled in
        // here.
        if (root.empty()) root = access().cLocPwDir;
        const std::string folder = root + relative + "/";
        std::filesystem::create_directories(folder);
        xbase::DbStruct header = {{"COVERSCALE", 'C', 2, 0}};
        // Goes in front of COVERSCALE, so the field is first when present. The table stays valid
        // without it, which gives the Bad case.
        if (releveNr) header.insert(header.begin(), {"RELEVE_NR", 'N', 6, 0});
        makeTable(folder + "pwhabita.dbf", header, records);
        makeTable(folder + "pwabund.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"SPECIES_NR", 'N', 5, 0}});
        if (remarks) makeTable(folder + "remarks.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 25, 0}});
        return folder;
    }
    // The file gets the present time, so call this after makeDatabase if the settings must not be
    // older than the table.
    static void writeSettings(const std::string &folder, const xbase::Value &value)
    {
        ASSERT_TRUE(core::CDASAVE(folder + "pwdesk.set", value));
    }
    // The layout is species list, allowed range, found range, map and dictionary. Passing nullopt
    // for the dictionary gives the form with four elements, while an empty string still gives
    // five.
    static xbase::Value settingsArray(const std::string &flora, long low, long high, long first, long last,
                                      const std::string &map, const std::optional<std::string> &dict)
    {
        using V = xbase::Value;
        xbase::Array a = {V::character(flora), V::array({V::number(double(low)), V::number(double(high))}),
                          V::array({V::number(double(first)), V::number(double(last))}), V::character(map)};
        if (dict) a.push_back(V::character(*dict));
        return V::array(a);
    }
    // Reads through the program's own reader, so the result is empty for a layout the program
    // would refuse.
    static std::optional<core::DbSettings> readSettings(const std::string &folder)
    {
        return core::dbSettingsFrom(core::CDARESTORE(folder + "pwdesk.set"));
    }

    // Members are destroyed in reverse order, so the environment declared first outlives the
    // prompt and the fakes.
    ProgramEnv env;
    core::ScopedPrompt prompt;
    FakeFlora flora;
    FakeWindows windows;

  private:
    core::GLOBAL *global = nullptr;
};

} // namespace global_test
