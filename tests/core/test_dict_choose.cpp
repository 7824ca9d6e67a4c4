// Which dictionaries there are and which one is loaded: ReadDictDirs, SetDict with its
// fall-back to the default dictionary, DeleteDictionary with its refusals, and the field
// list of the header form and browse.
#include "core/test_dict_env.h"

namespace
{

using namespace dict_test;

// Answers the dictionary pick list with a preset name and keeps each list it was offered. An unset
// answer plays a cancelled pick, and an empty `offered` shows that the caller refused before it
// got as far as picking.
struct PickingWindows : core::DictWindows {
    std::optional<std::string> answer;
    std::vector<std::vector<std::string>> offered;
    std::optional<std::string> pickDictionary(const std::vector<std::string> &names) override
    {
        offered.push_back(names);
        return answer;
    }
};

// Two dictionaries besides the default one: "Qrn" (its authors differ) and "veg".
void writeDictionaries(DictEnv &t)
{
    // The default dictionary lies in the popup folder itself, the other two in subfolders of it.
    // The folder "veg" is spelled in lower case on purpose: the program lists it as "Veg" but must
    // still find it on disk.
    SmallDictionary d;
    d.write(t.popup());
    SmallDictionary qrn;
    // The single code 0009 is what tells a loaded "Qrn" from the default dictionary, whose authors
    // are 0001 and 0002.
    qrn.lists[2] = listSource("authors", 4, {{"0009", "Zomer"}});
    qrn.write(t.popup() + "Qrn/");
    SmallDictionary().write(t.popup() + "veg/");
}

TEST(DictChoose, ReadDictDirsListsEveryDictionaryWhicheverIsCurrent)
{
    DictEnv t;
    writeDictionaries(t);
    // A folder without dictionary tables must not turn up in the lists below.
    std::filesystem::create_directories(t.popup() + "empty/");
    core::GLOBAL &g = t.g();
    g.ReadDictDirs();
    // The empty name at the front stands for the default dictionary; the chooser gets the names
    // without it.
    EXPECT_EQ(g.aDictDirs, (std::vector<std::string>{"", "Qrn", "Veg"}));
    EXPECT_EQ(t.chooser.names, (std::vector<std::string>{"Qrn", "Veg"}));
    EXPECT_EQ(t.chooser.selected, std::vector<std::string>{""});

    // Set directly, not through SetDict, so that only ReadDictDirs can have moved the chooser's
    // selection.
    g.cDefDict = "Veg";
    g.ReadDictDirs();
    EXPECT_EQ(g.aDictDirs, (std::vector<std::string>{"", "Qrn", "Veg"}));
    EXPECT_EQ(t.chooser.selected.back(), "Veg");
}

TEST(DictChoose, SetDictLoadsTheNamedDictionary)
{
    DictEnv t;
    writeDictionaries(t);
    core::GLOBAL &g = t.g();
    ASSERT_TRUE(t.load());
    EXPECT_EQ(codes(g.aHelpLst[1]), (std::vector<std::string>{"0001", "0002"}));
    // The load's own meter comes first; the index builds inside it have theirs.
    ASSERT_FALSE(t.scripted().texts("meter").empty());
    EXPECT_EQ(t.scripted().texts("meter").front(), "Loading popup lists...");

    g.SetDict("Qrn");
    EXPECT_EQ(g.cDefDict, "Qrn");
    EXPECT_EQ(g.DictDir(), t.popup() + "Qrn/");
    EXPECT_EQ(core::dictText(g.aFiles[6], core::kFilesName), t.popup() + "Qrn/authors");
    EXPECT_EQ(codes(g.aHelpLst[1]), std::vector<std::string>{"0009"});
    EXPECT_EQ(g.aHelpLst.size(), 2u); // replaced, not added to
    EXPECT_EQ(t.chooser.selected.back(), "Qrn");

    // The same name again loads nothing; a lower-case folder is found as it is spelled.
    g.aHelpLst.clear();
    // The help lists were emptied just before, so a load would show by filling them again.
    g.SetDict("Qrn");
    EXPECT_TRUE(g.aHelpLst.empty());
    g.SetDict("Veg");
    EXPECT_EQ(g.DictDir(), t.popup() + "veg/");
    // Two lists again after the clearing above, so this call did load.
    EXPECT_EQ(g.aHelpLst.size(), 2u);
    EXPECT_TRUE(t.scripted().texts("alert").empty());
}

TEST(DictChoose, AMissingDictionaryFallsBackToTheDefault)
{
    DictEnv t;
    writeDictionaries(t);
    core::GLOBAL &g = t.g();
    // Starting from "Qrn" makes the fall-back visible: the authors must change from 0009 back to
    // the default's codes, not merely stay as they were.
    g.SetDict("Qrn");
    t.scripted().log.clear();
    g.SetDict("Gone");
    EXPECT_EQ(
        t.scripted().texts("alert"),
        std::vector<std::string>{"Database dictionary 'Gone' not found; Default dictionary will be used"});
    EXPECT_EQ(g.cDefDict, "");
    EXPECT_EQ(codes(g.aHelpLst[1]), (std::vector<std::string>{"0001", "0002"}));
    EXPECT_EQ(t.chooser.selected.back(), "");
}

// Each case runs in a fresh environment with "Qrn" current. Besides the alerts, it checks how far
// the deletion got: whether the pick list came, whether the question came, and what is left on
// disk and in the name lists.
TEST(DictChoose, DeleteDictionary)
{
    struct Case {
        const char *what;
        // 0 is the manager; the case with 1 is refused.
        int level;
        bool databaseOpen;
        std::optional<std::string> pick;
        // Holds exactly as many answers as questions are expected, since its size is compared with
        // the number of questions logged. It is empty where the deletion stops before asking.
        std::deque<bool> answers;
        std::vector<std::string> alerts; // "%s": the dictionary's folder
        // True once the dictionary's tables are gone and its name has left the lists, even if the
        // folder itself had to stay.
        bool deleted;
        bool subfolder = false; // the folder holds a folder, which is not erased
    };
    const std::vector<Case> cases = {
        {"deleted", 0, false, "Veg", {true}, {}, true},
        {"not confirmed", 0, false, "Veg", {false}, {}, false},
        {"pick list cancelled", 0, false, std::nullopt, {}, {}, false},
        {"not the manager",
         1,
         false,
         "Veg",
         {},
         {"Only the manager is allowed to delete a dictionary"},
         false},
        {"a database open", 0, true, "Veg", {}, {"Close database first"}, false},
        {"the current dictionary",
         0,
         false,
         "Qrn",
         {},
         {"The dictionary 'Qrn' is in use and can not be deleted"},
         false},
        {"a folder inside is kept", 0, false, "Veg", {true}, {"Not all files in folder '%s' have been delete!"},
         true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        writeDictionaries(t);
        PickingWindows windows;
        windows.answer = c.pick;
        core::setDictWindows(&windows);
        core::GLOBAL &g = t.g();
        g.ReadDictDirs();
        g.SetDict("Qrn");
        t.access().nLevel = c.level;
        // A blank entry is enough to count as an open database.
        if (c.databaseOpen) g.aDbfSels.push_back(std::make_shared<core::DbfEntry>());
        if (c.subfolder) std::filesystem::create_directories(t.popup() + "veg/maps");
        t.scripted().answers = c.answers;
        // Drops what loading "Qrn" logged, so only the deletion's own messages are compared.
        t.scripted().log.clear();
        g.DeleteDictionary();
        // The registered windows are a local of this loop pass, so they must be unregistered
        // before it ends.
        core::setDictWindows(nullptr);

        std::vector<std::string> alerts = c.alerts;
        for (std::string &a : alerts)
            if (const size_t at = a.find("%s"); at != std::string::npos) a.replace(at, 2, t.popup() + "veg/");
        EXPECT_EQ(t.scripted().texts("alert"), alerts);
        using Names = std::vector<std::string>;
        // Level and open database are checked before the pick list appears. The in-use check needs
        // the picked name, so that case still sees one list but no question.
        const bool asked = c.level == 0 && !c.databaseOpen;
        EXPECT_EQ(windows.offered.size(), asked ? 1u : 0u);
        if (asked && !windows.offered.empty()) {
            EXPECT_EQ(windows.offered[0], (Names{"Qrn", "Veg"}));
        }
        EXPECT_EQ(t.scripted().texts("yesno").size(), c.answers.size());
        // The folder survives a successful deletion only when it holds a subfolder; the next check
        // shows that its tables are gone even then.
        EXPECT_EQ(std::filesystem::exists(t.popup() + "veg"), !c.deleted || c.subfolder);
        EXPECT_EQ(std::filesystem::exists(t.popup() + "veg/dbasedic.dbf"), !c.deleted);
        Names kept = c.deleted ? Names{"Qrn"} : Names{"Qrn", "Veg"};
        EXPECT_EQ(t.chooser.names, kept);
        kept.insert(kept.begin(), "");
        EXPECT_EQ(g.aDictDirs, kept);
        EXPECT_EQ(g.cDefDict, "Qrn");
    }
}

TEST(DictChoose, DeleteDictionaryQuestionNamesIt)
{
    DictEnv t;
    writeDictionaries(t);
    PickingWindows windows;
    windows.answer = "Veg";
    core::setDictWindows(&windows);
    t.g().ReadDictDirs();
    t.scripted().answers = {false};
    t.g().DeleteDictionary();
    core::setDictWindows(nullptr);
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{
                  "Do you really want to delete the dictionary 'Veg' and ALL related popup lists?"});
}

TEST(DictChoose, FormFieldList)
{
    // Builds nine field rows. `placed[0]` describes field 1, and rows past the end of `placed`
    // keep blank position and exclusion values, as in a dictionary that places nothing.
    auto header = [](std::vector<std::pair<int, bool>> placed) {
        std::vector<core::DictRow> rows;
        for (size_t i = 0; i < 9; ++i) {
            core::DictRow row(core::kDicColumns);
            if (i < placed.size()) {
                row[core::kDicForm] = Value::number(placed[i].first);
                row[core::kDicExcl] = Value::logical(placed[i].second);
            }
            rows.push_back(row);
        }
        return rows;
    };
    struct Case {
        const char *what;
        std::vector<int> own;
        std::vector<std::pair<int, bool>> placed; // form position and exclusion of fields 1, 2, ...
        // 2 asks for the form, 1 for the browse, which puts field 1 in front: an own form of {3}
        // becomes {1, 3}.
        int mode;
        std::vector<int> form;
    };
    // In {3, 0, 12, 9, 2}, 0 is no field and 12 exceeds the nine rows, which leaves 3, 9, 2 in the
    // given order. In the last case field 1 has position 0 and field 4 is excluded, so field 3
    // (position 1) comes before field 2 (position 3).
    const std::vector<Case> cases = {
        {"default form", {}, {}, 2, {6, 2, 3, 4, 5, 7, 8, 9}},
        {"default browse", {}, {}, 1, {1, 6, 2, 3, 4, 5, 7, 8, 9}},
        {"database's own form without 0 and beyond the table", {3, 0, 12, 9, 2}, {}, 2, {3, 9, 2}},
        {"own form in the browse", {3}, {}, 1, {1, 3}},
        {"dictionary positions, excluded left off",
         {},
         {{0, false}, {3, false}, {1, false}, {2, true}},
         2,
         {3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DictEnv t;
        core::GLOBAL &g = t.g();
        // The header is the second table, so the first is left empty. Nothing is loaded from disk.
        g.aDict = {{}, header(c.placed)};
        // Without an own form no database entry is added, and the order has to come from the
        // dictionary rows or the built-in default.
        if (!c.own.empty()) {
            auto entry = std::make_shared<core::DbfEntry>();
            entry->form = c.own;
            g.aDbfSels.push_back(entry);
        }
        EXPECT_EQ(g.Form(c.mode), c.form);
    }
}

} // namespace
