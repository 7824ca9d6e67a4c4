// The first run on a machine that has nothing yet, end to end: the settings file, the default
// folders with the shipped default dictionary in the popup folder, the dictionary loaded into
// GLOBAL as start-up loads it, and the cover scales converting codes over the loaded list.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/cover.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "platform/profile_file.h"
#include "xbase/expr.h"
#include "xbase/runtime.h"

namespace fs = std::filesystem;

namespace
{

// The folder dialog as a user on a new machine answers it: Save with the defaults shown.
struct SaveDefaults : core::AccessWindows {
    SaveDefaults() { core::setAccessWindows(this); }
    ~SaveDefaults() override { core::setAccessWindows(nullptr); }
    int shown = 0;
    bool defineDirectories(core::ACCESS &access, core::DirValues &values, bool) override
    {
        ++shown;
        return access.ValidDirValues(values) == 0;
    }
    bool changeTempDir(core::ACCESS &, std::string &) override { return false; }
    bool changePassword(core::ACCESS &, const std::string &, std::string &) override { return false; }
    void manageUsers(core::ACCESS &) override {}
    bool editUser(core::ACCESS &, core::UserRecord &, bool, bool) override { return false; }
};

// The field validators as the header form registers them: each accepts and records its
// arguments. The registry is restored afterwards.
struct Validators {
    xbase::FunctionRegistry saved = xbase::FunctionRegistry::global();
    std::vector<std::pair<std::string, xbase::Array>> calls;
    Validators()
    {
        for (const char *name : {"CHECK_1", "CHECK_2", "CHECK_4", "CHECK_5", "CHECK_6"})
            xbase::FunctionRegistry::global().add(
                {name, 0, -1, [this, name](std::span<const xbase::Value> args, const xbase::EvalContext &) {
                     calls.push_back({name, xbase::Array(args.begin(), args.end())});
                     return xbase::Value::logical(true);
                 }});
    }
    ~Validators() { xbase::FunctionRegistry::global() = saved; }
};

std::string code(const core::DictRow &row)
{
    return xbase::RTrim(core::dictText(row, 0));
}

} // namespace

TEST(FirstRun, MakesTheFoldersAndTheDefaultDictionaryAndLoadsIt)
{
    ProgramEnv env;
    SaveDefaults windows;
    core::ScopedPrompt p;
    Validators validators;
    core::ERRORS errors;
    core::installErrors(&errors);
    struct Uninstall {
        ~Uninstall() { core::installErrors(nullptr); }
    } uninstall;

    const std::string base = env.baseFolder();
    ASSERT_FALSE(fs::exists(base));
    core::ACCESS &a = env.newAccess();
    a.ProcessIniFile();
    ASSERT_TRUE(a.CheckDirs());
    EXPECT_EQ(windows.shown, 0); // a new installation asks nothing
    EXPECT_TRUE(p.scripted.log.empty());
    EXPECT_TRUE(fs::is_regular_file(env.configFolder() + "pwdesk.ini"));
    for (const char *folder : {"USERS", "DATA", "SPECIES", "MAPS", "IDENTIFY", "POPUP", "OLD_SELS"})
        EXPECT_TRUE(fs::is_directory(base + folder)) << folder;
    EXPECT_EQ(platform::getProfileString(a.cIniFile, "Directories", "PopupDir"), base + "POPUP/");
    const std::string popup = a.cPopUpDir;
    ASSERT_EQ(popup, base + "POPUP/");
    for (const char *table : {"files.dbf", "dbasedic.dbf", "pwrefenc.dbf", "pwscale.dbf", "authors.dbf",
                              "projects.dbf", "country.dbf", "syntaxa.dbf", "aspect.dbf", "Languages.dbf"})
        EXPECT_TRUE(fs::is_regular_file(popup + table)) << table;

    // Start-up loads it.
    core::GLOBAL &g = env.newGlobal();
    ASSERT_TRUE(core::loadPopupLists(g));
    EXPECT_TRUE(p.scripted.texts("stop").empty());

    ASSERT_EQ(g.aFiles.size(), 11u);
    const std::vector<std::pair<std::string, int>> files = {
        {popup + "dbasedic", 0}, {"pwhabita", 0},        {"pwabund", 0},         {"remarks", 0},
        {popup + "pwrefenc", 0}, {popup + "pwscale", 1}, {popup + "authors", 2}, {popup + "projects", 3},
        {popup + "country", 4},  {popup + "syntaxa", 5}, {popup + "aspect", 6}};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(core::dictNumber(g.aFiles[i], core::kFilesNr), double(i + 1));
        EXPECT_EQ(core::dictText(g.aFiles[i], core::kFilesName), files[i].first);
        EXPECT_EQ(core::dictNumber(g.aFiles[i], core::kFilesArrayPos), files[i].second) << files[i].first;
    }

    // Every table has its group; the header rows are complete, with the fixed labels and flags.
    ASSERT_EQ(g.aDict.size(), 11u);
    const auto &header = g.aDict[1];
    ASSERT_EQ(header.size(), 45u);
    for (const auto &row : header)
        EXPECT_EQ(row.size(), core::kDicColumns) << core::dictText(row, core::kDicName);
    EXPECT_EQ(core::dictText(header[5], core::kDicName), "COVERSCALE");
    EXPECT_TRUE(core::dictLogical(header[5], core::kDicObli));
    EXPECT_EQ(core::dictText(header[35], core::kDicName), "REMARKS");
    EXPECT_EQ(core::dictNumber(header[35], core::kDicList), 0);
    EXPECT_EQ(core::dictText(header[13], core::kDicName), "EXPOSITION");
    for (size_t f = 1; f <= 3; ++f)
        EXPECT_EQ(core::dictText(g.aDict[2][f], core::kDicDesc),
                  (std::vector<std::string>{"", "Species", "Cover", "Layer"}[f]));

    // The cover scales sorted, with the number scales added; the other lists in their order.
    ASSERT_EQ(g.aHelpLst.size(), 6u);
    std::vector<std::string> scales;
    for (const auto &row : g.aHelpLst[0])
        scales.push_back(code(row));
    EXPECT_EQ(scales,
              (std::vector<std::string>{"00", "01", "02", "03", "04", "05", "06", "08", "11", "98", "99"}));
    EXPECT_EQ(core::dictText(g.aHelpLst[0].back(), 1), "Numbers (< 24000)");
    EXPECT_EQ(g.aHelpLst[3].size(), 249u);
    EXPECT_EQ(code(g.aHelpLst[5].front()), "360");

    // Compiled rules run with the field number first: the cover scale checks list 1, padded.
    const xbase::Value &rule = header[5][core::kDicEval];
    ASSERT_TRUE(rule.isBlock());
    EXPECT_TRUE(rule.blockRef()->eval({}, nullptr).logical());
    ASSERT_EQ(validators.calls.size(), 1u);
    EXPECT_EQ(validators.calls[0].first, "CHECK_2");
    ASSERT_EQ(validators.calls[0].second.size(), 3u);
    EXPECT_EQ(validators.calls[0].second[0].num(), 6);
    EXPECT_EQ(validators.calls[0].second[1].num(), 1);
    EXPECT_TRUE(validators.calls[0].second[2].logical());
    EXPECT_EQ(errors.lineCount(), 0u); // every rule found its validator

    // Codes of two shipped scales, read from the loaded list.
    core::TCOVER cover;
    ASSERT_TRUE(cover.Set("02"));
    EXPECT_EQ(xbase::RTrim(cover.Method()), "Braun-Blanquet (new)"); // the name as stored
    EXPECT_EQ(cover.aCode, (std::vector<std::string>{"r ", "+ ", "1 ", "2m", "2a", "2b", "3 ", "4 ", "5 "}));
    EXPECT_EQ(cover.Code2Num("2a"), 8);
    EXPECT_EQ(cover.Code2Num("4 "), 68);
    EXPECT_EQ(cover.Num2Code(18), "2b");
    EXPECT_TRUE(cover.Valid("="));
    ASSERT_TRUE(cover.Set("08"));
    EXPECT_EQ(xbase::RTrim(cover.Method()), "Domin"); // the name as stored
    EXPECT_EQ(cover.Code2Num("10"), 95.5);
    EXPECT_DOUBLE_EQ(cover.Code2Num("+ "), 0.1);
    EXPECT_EQ(xbase::RTrim(cover.Num2Code(5)), "4");
    EXPECT_EQ(xbase::RTrim(cover.Num2Code(50)), "7");
    EXPECT_FALSE(cover.lWrongCode);
    cover.Code2Num("2m");
    EXPECT_TRUE(cover.lWrongCode);

    // The next run finds the folders in the settings and leaves the dictionary as it is.
    const auto made = fs::last_write_time(popup + "files.dbf");
    core::ACCESS &next = env.newAccess();
    next.ProcessIniFile();
    ASSERT_TRUE(next.CheckDirs());
    EXPECT_EQ(windows.shown, 0);
    EXPECT_EQ(fs::last_write_time(popup + "files.dbf"), made);
}
