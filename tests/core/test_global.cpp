// GLOBAL's settings and small methods: creation, Defaults from a settings file, the format
// and cover-class settings behind their dialogs, catalogue look-ups by path and grouping
// folder, the window layout, the beep, the web address, the temporary folder and its
// clean-up, and the routines nothing calls.
#include "test_global_env.h"

#include "core/errors.h"
#include "platform/tempdir.h"
#include "xbase/workarea.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

using global_test::GlobalEnv;

namespace
{

// Builds a catalogue entry with just the three fields these tests read; everything else keeps its
// default. The path is expected to end in a slash, as it does in the catalogue lists below.
std::shared_ptr<core::DbfEntry> entry(const std::string &name, const std::string &path,
                                      const std::string &area = "")
{
    auto e = std::make_shared<core::DbfEntry>();
    e->name = name;
    e->path = path;
    e->area = area;
    return e;
}

// Stands in for the main window and records the moves in call order, so a test can compare the
// whole layout at once, including moves that were not made.
struct FakeFrame : core::FramePort {
    struct Move {
        Child child;
        int top, left, width, height;
        bool operator==(const Move &) const = default;
    };
    Rect rect{0, 0, 700, 1000};
    std::vector<Move> moves;
    // Empty by default, and an empty optional equals no child, so no move fails unless a test
    // names one. The throw comes before the recording, so a failed move leaves no trace in moves.
    std::optional<Child> throwsOn;
    Rect frameRect() const override { return rect; }
    bool moveChild(Child child, int top, int left, int width, int height) override
    {
        if (throwsOn == child) throw std::runtime_error("no such window");
        moves.push_back({child, top, left, width, height});
        return true;
    }
};

} // namespace

TEST(Global, NewSetsTheStartingState)
{
    // The environment has to exist before the GLOBAL: the constructor takes the export folder from
    // the home folder, which must be the scratch one by then.
    GlobalEnv t;
    core::GLOBAL g(1024, 768);
    EXPECT_EQ(g.nWinWidth, 1024);
    EXPECT_EQ(g.nWinHeigth, 768);
    EXPECT_TRUE(g.lWait);
    EXPECT_EQ(g.aPerc2Ord, core::kPerc2OrdStart);
    EXPECT_EQ(g.nMozaiek, 0);
    EXPECT_FALSE(g.lOstrakVersion || g.lQrnVersion || g.lKvdVersion || g.lT_RVersion || g.lShVersion ||
                 g.lRipariaVersion || g.lCoraliaVersion);
    EXPECT_EQ(g.cExportDir, t.env.home());
    EXPECT_EQ(g.cCurDir, std::filesystem::current_path().string() + "/");
    // The folder of the running program: this test binary's.
    EXPECT_EQ(g.cProgDir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
    EXPECT_TRUE(g.aHelpLst.empty() && g.aDbfNames.empty() && g.aDbfSels.empty());
}

TEST(Global, DefaultsFromTheSettingsFile)
{
    // The last five fields are what Defaults must leave behind; settings holds section, key and
    // value as they are written to the file beforehand.
    struct Case {
        const char *what;
        std::vector<std::array<std::string, 3>> settings;
        std::string delimiter, decimal;
        bool beep;
        std::string exportDir; // under the scratch folder; "~" the home folder
        int ident, longLat;
    };
    const std::vector<Case> cases = {
        {"all set",
         {{"Format", "Delimiter", ";"},
          {"Format", "Decimal", ","},
          {"Format", "Beep", ".T."},
          {"Directories", "ExportDir", "%PD_EXPORT%\\out"},
          {"User", "Identification method", "2"},
          {"User", "Format long/lat", "2"}},
         ";",
         ",",
         true,
         "export/out/",
         2,
         2},
        {"nothing set keeps the current delimiter and decimal sign", {}, "|", "#", false, "~", 1, 1},
        {"a Windows drive folder and a beep not exactly .T.",
         {{"Directories", "exportdir", "C:\\EXPORT\\"},
          {"Format", "Beep", ".t."},
          {"User", "Format long/lat", "x"}},
         "|",
         "#",
         false,
         "~",
         1,
         0},
        {"a blank delimiter written quoted", {{"Format", "Delimiter", "\" \""}}, " ", "#", false, "~", 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh environment for each case, so settings written for one case can't supply a value
        // the next one expects to be missing.
        GlobalEnv t;
        t.env.setVar("PD_EXPORT", t.env.root.path() + "export");
        for (const auto &[section, key, value] : c.settings)
            t.ini(section, key, value);
        core::GLOBAL &g = t.g();
        // Markers that occur in none of the stored settings: finding them after Defaults proves
        // the member was left alone and not set to some built-in value.
        g.cDelimiter = "|";
        g.cDecimal = "#";
        g.Defaults();
        EXPECT_EQ(g.cDelimiter, c.delimiter);
        EXPECT_EQ(g.cDecimal, c.decimal);
        EXPECT_EQ(g.lBeep, c.beep);
        EXPECT_EQ(g.cExportDir, c.exportDir == "~" ? t.env.home() : t.env.root.path() + c.exportDir);
        EXPECT_EQ(g.nIdentMethod, c.ident);
        EXPECT_EQ(g.nFormatLongLat, c.longLat);
    }
}

TEST(Global, DefFormatPresetsStoresAndKeepsBlankDelimiters)
{
    // The pairs are positions from 0 in the dialog's lists, the delimiter first and the decimal
    // sign second. An empty answer means the dialog was cancelled.
    struct Case {
        std::string delimiter, decimal; // stored
        std::pair<int, int> shown;
        std::optional<std::pair<int, int>> answer;
        std::string newDelimiter, newDecimal;
    };
    // Delimiter positions 1, 2 and 3 are tab, semicolon and blank; decimal positions 0 and 1 are
    // point and comma. So a stored ";" and "," preselect {2, 1}, and the answer {1, 0} yields a
    // tab and a point. Cancelling keeps the stored pair.
    const std::vector<Case> cases = {
        {";", ",", {2, 1}, std::pair{1, 0}, "\t", "."},
        {"x", "?", {0, 0}, std::pair{3, 1}, " ", ","}, // unknown stored values preselect the first items
        {";", ",", {2, 1}, std::nullopt, ";", ","},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delimiter + c.decimal);
        GlobalEnv t;
        t.ini("Format", "Delimiter", c.delimiter);
        t.ini("Format", "Decimal", c.decimal);
        t.windows.format = c.answer;
        t.g().DefFormat();
        EXPECT_EQ(t.windows.formatShown, c.shown);
        EXPECT_EQ(t.g().cDelimiter, c.newDelimiter);
        EXPECT_EQ(t.g().cDecimal, c.newDecimal);
        // What was stored reads back the same at the next start.
        core::GLOBAL next;
        // A second object has none of the values just chosen, so they can only come from the
        // settings file. The tab and the blank are the hard ones, because white space around a
        // value is easily lost when a settings file is read.
        next.Defaults();
        EXPECT_EQ(next.cDelimiter, c.newDelimiter);
        EXPECT_EQ(next.cDecimal, c.newDecimal);
    }
}

TEST(Global, Perc2OrdReadsSavesAndCancelsToTheFixedList)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    // Differs from the starting list in the member, which shows that the dialog is filled from the
    // settings file when a usable list is stored there.
    t.ini("Cover", "Perc2Ord", "1,2,3,4,5,6,7,8,9,10");
    // The bounds mix fractions, whole numbers and a value with seven digits, to check that each is
    // written in its shortest form without rounding: 2 and not 2.00, 99999.99 and not 100000. They
    // also fall at the end, from 99999.99 to 100, so the order of the bounds is not checked.
    t.windows.classes = std::array<double, 10>{0.01, 0.5, 2, 3, 12.5, 25, 50, 75, 99999.99, 100};
    g.Perc2Ord();
    EXPECT_EQ(t.windows.classesShown, (std::array<double, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(g.aPerc2Ord, *t.windows.classes);
    EXPECT_EQ(platform::getProfileString(t.access().cIniFile, "Cover", "Perc2Ord"),
              "0.01,0.5,2,3,12.5,25,50,75,99999.99,100");

    // Cancelled after editing: the fixed list, not the values before the dialog.
    t.windows.classes.reset();
    g.Perc2Ord();
    EXPECT_EQ(g.aPerc2Ord, core::kPerc2OrdCancel);
    // Cancelling changes only the member in memory; the list saved by the earlier confirmation
    // stays in the file.
    EXPECT_EQ(platform::getProfileString(t.access().cIniFile, "Cover", "Perc2Ord"),
              "0.01,0.5,2,3,12.5,25,50,75,99999.99,100");

    // A stored list that is not ten bounds is not taken.
    t.ini("Cover", "Perc2Ord", "1,2,3");
    // The cancel above left the fixed list in the member, so another known list is put there
    // first. The dialog must then show the member's own values in place of the three stored ones.
    // It is still set to cancel, so only what it was shown is checked afterwards.
    g.aPerc2Ord = core::kPerc2OrdStart;
    g.Perc2Ord();
    EXPECT_EQ(t.windows.classesShown, core::kPerc2OrdStart);
}

TEST(Global, DbfInfoFindsEntriesByPath)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    core::ACCESS &a = t.access();
    // A central folder apart from the local one makes the area matter: the same name leads to a
    // different path under each root.
    a.cRemPwDir = t.env.root.path() + "central/";
    const std::string local = a.cLocPwDir;
    // Each path is the root, then the grouping folder if there is one, then the name. The third
    // entry has a name of two parts and differs from its path in case, so the comparison has to
    // ignore case.
    g.aDbfNames = {entry("Alpha", local + "Alpha/"), entry("Beta", local + "grp/Beta/"),
                   entry("Sub/gamma", local + "grp/sub/Gamma/"),
                   entry("Shared", a.cRemPwDir + "Shared/", "C")};
    struct Case {
        std::string name, area, folder;
        int found; // position from 1, 0 none
    };
    // The look-up builds a path from its arguments and compares it whole. "Sub\gamma" in "grp"
    // becomes grp/sub/gamma/ under the local root, once slashes and case are evened out, and finds
    // entry 3. Closing blanks are dropped, as names from table fields are padded. "Beta" without
    // its folder, "Shared" under the local root and the partial name "Alp" all give a different
    // path and find nothing.
    const std::vector<Case> cases = {
        {"Alpha", "", "", 1},         {"ALPHA     ", "", "          ", 1},
        {"Beta", "", "grp", 2},       {"Beta", "", "GRP\\", 2},
        {"Sub\\gamma", "", "grp", 3}, {"Shared", "C", "", 4},
        {"Shared", "P", "", 0},       {"Beta", "", "", 0},
        {"Alp", "", "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + "|" + c.area + "|" + c.folder);
        const auto found = g.DbfInfo(c.name, c.area, c.folder);
        // DbfInfo sets nCurrent as a side effect, and puts it back to 0 when nothing is found, so
        // a position from the previous case can't linger.
        EXPECT_EQ(g.nCurrent, c.found);
        EXPECT_EQ(found, c.found ? g.aDbfNames[size_t(c.found - 1)] : nullptr);
    }

    // Without arguments: the current record of the selection table.
    const std::string sel = t.env.root.path() + "selected.dbf";
    // The columns are wider than most of the values, so the names and folders come back padded
    // with blanks, just as the look-up meets them in use.
    GlobalEnv::makeTable(
        sel,
        {{"RELEVE_NR", 'N', 6, 0}, {"DATABASE", 'C', 20, 0}, {"FOLDER", 'C', 20, 0}, {"AREA", 'C', 7, 0}});
    {
        auto table = xbase::DbfTable::open(sel, {false, false});
        for (auto [db, folder, area] :
             {std::tuple{"Beta", "grp", "Private"}, std::tuple{"Shared", "", "Common"}}) {
            // Each record is appended before its fields are filled, since put writes to the
            // current record. RELEVE_NR stays blank because the look-up does not need it.
            table->appendBlank();
            table->put("DATABASE", xbase::Value::character(db));
            table->put("FOLDER", xbase::Value::character(folder));
            table->put("AREA", xbase::Value::character(area));
        }
        // Closed here so that the work area below can open the same file itself.
        table->close();
    }
    EXPECT_EQ(g.DbfInfo(), nullptr); // no selection open
    // The look-up without arguments reads the work area with this alias, at whatever record it
    // stands on.
    ASSERT_TRUE(core::OPENDBASE(sel, "sel"));
    xbase::WorkArea &area = core::workspace().area("sel");
    // Record 1 holds Beta in grp, which is the second catalogue entry.
    area.goTo(1);
    EXPECT_EQ(g.DbfInfo(), g.aDbfNames[1]);
    area.goTo(2);
    EXPECT_EQ(g.DbfInfo(), nullptr); // single user: the area column is not read
    // With the network on, "Common" in the record leads to the central root, and the same record 2
    // that found nothing a moment ago now finds the fourth entry.
    a.lIsNetwork = true;
    EXPECT_EQ(g.DbfInfo(), g.aDbfNames[3]);
    EXPECT_EQ(g.nCurrent, 4);
}

TEST(Global, SetFolderAndFolders)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    core::ACCESS &a = t.access();
    a.cRemPwDir = t.env.root.path() + "central/";
    // The field folder is the return value, in lower case; cFolder is the member set by the same
    // call, with a capital first letter.
    struct Case {
        std::shared_ptr<core::DbfEntry> e;
        std::string folder, cFolder;
    };
    // The folder is what remains of the path once the root and the name are taken off. For
    // "Sub/gamma" in grp/sub/Gamma/ the name covers the last two parts, which leaves "grp" and not
    // "grp/sub". The entry with area C is measured from the central root.
    const std::vector<Case> cases = {
        {entry("Alpha", a.cLocPwDir + "Alpha/"), "", ""},
        {entry("Beta", a.cLocPwDir + "Grp/Beta/"), "grp", "Grp"},
        {entry("Sub/gamma", a.cLocPwDir + "grp/sub/Gamma/"), "grp", "Grp"},
        {entry("Shared", a.cRemPwDir + "Team/Shared/", "C"), "team", "Team"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.e->path);
        // This call has to come before the check of cFolder, which it fills.
        EXPECT_EQ(g.SetFolder(*c.e), c.folder);
        EXPECT_EQ(g.cFolder, c.cFolder);
    }

    // A single blank as the first item is widened to 255 blanks in the list handed out; the other
    // items pass unchanged.
    g.aFolders = {" ", "grp"};
    EXPECT_EQ(g.Folders(), (std::vector<std::string>{std::string(255, ' '), "grp"}));
    EXPECT_EQ(g.aFolders.front(), " "); // a copy
    // With no blank item in front there is nothing to widen, and the list comes back as it is.
    g.aFolders = {"grp"};
    EXPECT_EQ(g.Folders(), g.aFolders);
}

TEST(Global, ClosedBeepAndWebserver)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    // With no database selected the answer is yes and no message appears; the single alert
    // expected below must therefore come from the second call.
    EXPECT_TRUE(g.Closed());
    g.aDbfSels = {entry("Alpha", "/x/Alpha/")};
    EXPECT_FALSE(g.Closed());
    EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Close database(s) first"});

    // With lBeep still off the call is dropped, not kept for later: after switching it on only the
    // 48 is heard, passed on unchanged.
    g.Beep(16);
    EXPECT_TRUE(t.windows.beeps.empty());
    g.lBeep = true;
    g.Beep(48);
    EXPECT_EQ(t.windows.beeps, std::vector<int>{48});

    // Without the setting the result is an empty address and not a bare path. With it, the fixed
    // path is added directly behind the stored text, which brings its own slash.
    EXPECT_EQ(g.Webserver(), "");
    t.ini(std::string(core::kWebServerSection), std::string(core::kWebServerKey), "https://maker.example/");
    EXPECT_EQ(g.Webserver(), "https://maker.example/plotwise/.net/");
}

TEST(Global, DefWindowsLaysOutTheChildWindows)
{
    GlobalEnv t;
    // The frame is 700 high and 1000 wide; its rectangle is given as top, left, bottom, right.
    FakeFrame frame;
    core::installMainWindow(&frame);
    using C = core::FramePort::Child;
    // Both windows are placed from the right edge, 8 short of it: 1000 - 225 - 8 = 767 and 1000 -
    // 255 - 8 = 737. Their heights follow the frame: 700 - 104 = 596 and 700 - 144 = 556.
    t.g().DefWindows();
    // Without a browse the header browse window is left alone.
    EXPECT_EQ(frame.moves, (std::vector<FakeFrame::Move>{{C::Selection, 1, 767, 225, 596},
                                                         {C::SpeciesBrowse, 40, 737, 255, 556}}));

    // Only the presence of an installed browse counts for the layout, so its methods do nothing
    // and return neutral values.
    struct NoBrowse : core::BrowsePort {
        std::any filter() const override { return {}; }
        int sortOrder() const override { return 0; }
        void restoreFilter(const std::any &, int) override {}
        void reapplyFilter() override {}
        void minimise(Window) override {}
        void restore(Window, const std::string &) override {}
        void reset() override {}
        void refreshSpecies() override {}
        void end() override {}
    } browse;
    core::installBrowse(&browse);
    // Drops the first layout, so the list below holds only the moves of the second call.
    frame.moves.clear();
    frame.throwsOn = C::Selection; // a failing move is ignored
    // A frame away from the corner of the screen shows that its size counts and not its far edges:
    // 610 - 10 = 600 high and 820 - 20 = 800 wide. The species browse then starts at 800 - 255 - 8
    // = 537, and the header browse, 533 wide from 2, ends just before it at 535.
    frame.rect = {10, 20, 610, 820};
    t.g().DefWindows();
    EXPECT_EQ(frame.moves, (std::vector<FakeFrame::Move>{{C::HeaderBrowse, 1, 2, 533, 496},
                                                         {C::SpeciesBrowse, 40, 537, 255, 456}}));
    // Both ports are held as pointers to objects local to this test. They have to be taken out
    // before those objects go, or a later test would reach through a dangling pointer.
    core::installBrowse(nullptr);
    core::installMainWindow(nullptr);
}

TEST(Global, GetTempDirMakesThePrivateFolder)
{
    {
        GlobalEnv t;
        // TMPDIR comes first. The user's number in the folder name keeps the users of one machine
        // apart.
        t.g().GetTempDir();
        EXPECT_EQ(t.g().cTempDir, t.env.root.path() + "tmp/plotdesk-" + std::to_string(getuid()) + "/");
        EXPECT_TRUE(std::filesystem::is_directory(t.g().cTempDir));
        // Read afresh from disk to see what was really stored: when TMPDIR serves, the settings
        // file gets no Tempdir key.
        platform::ProfileFile ini(t.access().cIniFile);
        ini.load();
        EXPECT_FALSE(ini.contains("Directories", "Tempdir"));
    }
    {
        // Without TMPDIR the configured folder holds it.
        GlobalEnv t;
        // An empty optional removes the variable altogether, which is what sends GetTempDir on to
        // the settings file.
        t.env.setVar("TMPDIR", std::nullopt);
        std::filesystem::create_directories(t.env.root.path() + "mytemp");
        // The two closing blanks must be trimmed, or the private folder would be made below a
        // different, misnamed folder.
        t.ini("Directories", "Tempdir", t.env.root.path() + "mytemp  ");
        t.g().GetTempDir();
        EXPECT_EQ(t.g().cTempDir, t.env.root.path() + "mytemp/plotdesk-" + std::to_string(getuid()) + "/");
        EXPECT_FALSE(std::filesystem::exists(t.g().cTempDir + "pwtest.tmp"));
        // The message log keeps its table in the folder in use.
        EXPECT_EQ(core::ERRORS().cFile, t.g().cTempDir + "errlog_" + std::to_string(getpid()));
    }
    {
        // No usable folder configured: the key is there for the user, and /tmp is used.
        GlobalEnv t;
        t.env.setVar("TMPDIR", std::nullopt);
        t.g().GetTempDir();
        EXPECT_EQ(t.g().cTempDir, "/tmp/plotdesk-" + std::to_string(getuid()) + "/");
        platform::ProfileFile ini(t.access().cIniFile);
        ini.load();
        EXPECT_TRUE(ini.contains("Directories", "Tempdir"));
        // The fallback text would show up if the key were missing, so this tells a key without a
        // value from no key at all.
        EXPECT_EQ(ini.getString("Directories", "Tempdir", "absent"), "");
    }
    {
        // The name taken by someone else: a private folder in the home cache, and the alert
        // names the refused folder.
        GlobalEnv t;
        const std::string refused = t.env.root.path() + "tmp/plotdesk-" + std::to_string(getuid());
        // A plain file under the very name of the private folder, so no folder can be made there.
        std::ofstream(refused) << "x";
        t.env.setVar("XDG_CACHE_HOME", t.env.root.path() + "cache");
        // The refusal is only reported; the call still succeeds because the cache folder can take
        // over.
        ASSERT_TRUE(t.g().GetTempDir());
        EXPECT_EQ(t.g().cTempDir, t.env.root.path() + "cache/plotdesk-" + std::to_string(getuid()) + "/");
        EXPECT_TRUE(platform::isPrivateTempDir(t.g().cTempDir));
        EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{"Can not create directory " + refused});
    }
    {
        // Refused everywhere: the run cannot go on, and says which folder.
        GlobalEnv t;
        const std::string refused = t.env.root.path() + "tmp/plotdesk-" + std::to_string(getuid());
        std::ofstream(refused) << "x";
        // A file in place of the cache folder blocks the fallback as well, since nothing can be
        // created below a file.
        std::ofstream(t.env.root.path() + "cache") << "a file, not a folder";
        t.env.setVar("XDG_CACHE_HOME", t.env.root.path() + "cache");
        EXPECT_FALSE(t.g().GetTempDir());
        // The final failure is a stop message where the recoverable one was an alert, and it names
        // the first folder refused, not the one in the cache.
        EXPECT_EQ(t.scripted().texts("stop"), std::vector<std::string>{"Can not create directory " + refused});
    }
}

TEST(Global, CleanTempDirErasesOnlyFreeWorkTablesOfThePrivateFolder)
{
    // The private folder in TMPDIR, and the one in a folder the user chose.
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen folder" : "TMPDIR");
        GlobalEnv t;
        core::GLOBAL &g = t.g();
        if (chosen) {
            t.env.setVar("TMPDIR", std::nullopt);
            std::filesystem::create_directories(t.env.root.path() + "mytemp");
            t.ini("Directories", "Tempdir", t.env.root.path() + "mytemp");
        }
        ASSERT_TRUE(g.GetTempDir());
        const std::string tmp = g.cTempDir;
        ASSERT_EQ(tmp, t.env.root.path() + (chosen ? "mytemp" : "tmp") + "/plotdesk-" +
                           std::to_string(getuid()) + "/");
        const std::string mine = "errlog_" + std::to_string(getpid()) + ".dbf";
        // Names match in any case. A message log goes when it belongs to this process or when its
        // process is gone; 999999999 is far above any process number Linux gives out.
        const std::vector<std::string> erased = {
            "work.dbf", "WORK.CDX", mine, "errlog_999999999.dbf", "PwGoogleEarth.kmz", "pwgoogleearth.KML"};
        // Process 1 is running for as long as the system is, so its log counts as in use, table
        // and index alike. open.dbf has a matching name but is held open below, and the other two
        // have extensions that are not cleaned up.
        const std::vector<std::string> kept = {"work.fpt", "errlog_1.dbf", "errlog_1.cdx", "notes.txt",
                                               "open.dbf"};
        for (const auto &name : erased)
            std::ofstream(tmp + name) << "x";
        for (const auto &name : kept)
            std::ofstream(tmp + name) << "x";
        // A folder may carry a table's extension; only files are to be erased.
        std::filesystem::create_directories(tmp + "folder.dbf");
        // Replaces the one-byte file written by the loop with a real table, since a work area
        // can't open the other.
        GlobalEnv::makeTable(tmp + "open.dbf", {{"RELEVE_NR", 'N', 6, 0}});
        ASSERT_TRUE(core::OPENDBASE(tmp + "open.dbf", "opened"));
        // Work tables elsewhere are never touched, even when cTempDir names their folder.
        std::ofstream(t.env.root.path() + "elsewhere.dbf") << "x";

        g.CleanTempDir();
        for (const auto &name : erased)
            EXPECT_FALSE(std::filesystem::exists(tmp + name)) << name;
        for (const auto &name : kept)
            EXPECT_TRUE(std::filesystem::exists(tmp + name)) << name;
        EXPECT_TRUE(std::filesystem::is_directory(tmp + "folder.dbf"));

        // The scratch folder exists and can be written, but is not named as a private temporary
        // folder, and that alone must stop the clean-up.
        g.cTempDir = t.env.root.path();
        g.CleanTempDir();
        EXPECT_TRUE(std::filesystem::exists(t.env.root.path() + "elsewhere.dbf"));
        // A folder of the right name that someone else could have made (loose mode) stays.
        const std::string loose = t.env.root.path() + "loose/plotdesk-" + std::to_string(getuid()) + "/";
        // The right name is not enough either. The mode is set separately afterwards because the
        // process's mask would otherwise take rights away from the new folder.
        std::filesystem::create_directories(loose);
        ::chmod(loose.c_str(), 0777);
        std::ofstream(loose + "work.dbf") << "x";
        g.cTempDir = loose;
        g.CleanTempDir();
        EXPECT_TRUE(std::filesystem::exists(loose + "work.dbf"));
        // The table is closed next, so it is no longer protected by being open. Its survival then
        // shows that an empty cTempDir cleans nothing, not even the folder used last.
        g.cTempDir.clear();
        core::workspace().close("opened");
        g.CleanTempDir();
        EXPECT_TRUE(std::filesystem::exists(tmp + "open.dbf"));
    }
}

TEST(Global, SynchronizeAndAbort)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    // The environment starts with the local and the remote folder the same, which gives the
    // message.
    g.Synchronize();
    EXPECT_EQ(t.scripted().texts("info"),
              std::vector<std::string>{"No need to synchronize because the\r\nlocale "
                                       "and remote data directory are the same"});
    t.access().cRemPwDir = t.env.root.path() + "central/";
    // With separate folders the call says nothing: the count of messages stays at the one from
    // before.
    g.Synchronize();
    EXPECT_EQ(t.scripted().texts("info").size(), 1u);

    // Abort erases the popup lists' index files and the old cache, then ends the program.
    const std::string popup = t.access().cPopUpDir;
    for (const char *name : {"pwscale.dbf", "PWSCALE.CDX", "aspect.dbf", "aspect.cdx", "files.cdx",
                             "hlplists.dbf", "hlplists.fpt"})
        t.env.root.write("popup/" + std::string(name), "x");
    using V = xbase::Value;
    // Each filled row holds a list's number and its path without extension; empty rows must be
    // passed over. The path with closing blanks still has to lead to aspect.cdx, and "pwscale" to
    // PWSCALE.CDX.
    g.aFiles = {{V::number(1), V::character(popup + "files")},
                {},
                {},
                {},
                {V::number(5), V::character(popup + "aspect  ")},
                {V::number(6), V::character(popup + "pwscale")}};
    int quits = 0;
    // Counts the request to quit in place of ending the test program, so Abort returns and its
    // effects can be checked.
    core::setQuitHandler([&] { ++quits; });
    t.access().nLevel = 2;
    g.Abort();
    core::setQuitHandler(nullptr);
    EXPECT_EQ(quits, 1);
    // The indexes of lists 5 and 6 go, together with both hlplists files. The lists' own tables
    // stay, and so does the index of list 1.
    for (const char *name : {"PWSCALE.CDX", "aspect.cdx", "hlplists.dbf", "hlplists.fpt"})
        EXPECT_FALSE(std::filesystem::exists(popup + name)) << name;
    for (const char *name : {"pwscale.dbf", "aspect.dbf", "files.cdx"})
        EXPECT_TRUE(std::filesystem::exists(popup + name)) << name;
    // The manager is told to restart; everyone else to ask the manager.
    core::setQuitHandler([&] { ++quits; });
    // Level 0 is the manager and the 2 used above is not, so the two messages below come in that
    // order.
    t.access().nLevel = 0;
    g.Abort();
    core::setQuitHandler(nullptr);
    EXPECT_EQ(quits, 2);
    EXPECT_EQ(
        t.scripted().texts("stop"),
        (std::vector<std::string>{"An error occurred while loading the popup lists. Ask the Plotwise manager "
                                  "to restart his or here version of Plotwise",
                                  "An error occurred while loading the popup lists. Restart Plotwise to "
                                  "reload these lists"}));
}

TEST(Global, SearchDatabasesCopiesTheChosenOnes)
{
    GlobalEnv t;
    const std::string old = t.env.home() + "old/";
    // The databases lie in a subfolder of the home folder, so the search has to go down into it.
    // "Half" differs from the other two in the first of its flags and must not be offered.
    t.makeDatabase("Veg1", {{1}}, true, true, old);
    t.makeDatabase("Veg2", {{2}}, true, true, old);
    t.makeDatabase("Half", {{3}}, false, true, old);
    // The answers are used in the order of the questions: yes for Veg1, no for Veg2.
    t.scripted().answers = {true, false};
    t.g().SearchDatabases();
    // The question shows the name in capitals, while the copied folder keeps the spelling "Veg1".
    // A third question would mean that Half was taken for a complete database.
    EXPECT_EQ(
        t.scripted().texts("yesno"),
        (std::vector<std::string>{"Would you like to include the database 'VEG1' into the new system?",
                                  "Would you like to include the database 'VEG2' into the new system?"}));
    EXPECT_EQ(t.scripted().texts("wait"),
              std::vector<std::string>{"Searching drive " + t.env.home() + " for databases..."});
    const std::string copied = t.access().cLocPwDir + "Veg1/";
    for (const char *name : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf"})
        EXPECT_TRUE(std::filesystem::exists(copied + name)) << name;
    // A refused database leaves nothing behind, not even an empty folder.
    EXPECT_FALSE(std::filesystem::exists(t.access().cLocPwDir + "Veg2"));
}
