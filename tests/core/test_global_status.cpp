// The browse state kept around operations that close the database and put back afterwards,
// through fakes of the browse, the selection window and the database open and close, with
// the real message log.
#include "test_global_env.h"

#include "core/errors.h"
#include "xbase/workarea.h"

using global_test::GlobalEnv;

namespace
{

using Log = std::vector<std::string>;

// The three fakes write to one shared log, so a comparison checks the order of calls between them
// and not just within each. The log must outlive them.
struct FakeBrowse : core::BrowsePort {
    Log &log;
    explicit FakeBrowse(Log &l) : log(l) {}
    // The explicit std::string matters: a bare literal would be stored as a pointer to char, and
    // the cast in restoreFilter would throw.
    std::any kept = std::string("COVERSCALE = '01'");
    int order = 2;
    static std::string name(Window w) { return w == Window::Header ? "header" : "species"; }
    std::any filter() const override { return kept; }
    int sortOrder() const override { return order; }
    void restoreFilter(const std::any &filter, int sortOrder) override
    {
        log.push_back("restoreFilter " + std::any_cast<std::string>(filter) + " " +
                      std::to_string(sortOrder));
    }
    void reapplyFilter() override { log.push_back("reapplyFilter"); }
    void minimise(Window w) override { log.push_back("minimise " + name(w)); }
    void restore(Window w, const std::string &title) override
    {
        log.push_back("restore " + name(w) + " " + title);
    }
    void reset() override { log.push_back("reset"); }
    void refreshSpecies() override { log.push_back("refreshSpecies"); }
    void end() override { log.push_back("end"); }
};

struct FakeSelection : core::SelectionPort {
    Log &log;
    explicit FakeSelection(Log &l) : log(l) {}
    void refreshWindow() override
    {
        // Records where the selection stands at the moment of the refresh. The expected logs give
        // record 1 although it stood at 3 when the state was saved. The area "sel" must be open
        // when this is called.
        log.push_back("selection at " + std::to_string(core::workspace().area("sel").recNo()));
    }
};

// Opens and closes the header table as the database subsystem would.
struct FakeDatabase : core::DatabasePort {
    Log &log;
    std::string header;
    bool opens = true;
    FakeDatabase(Log &l, std::string h) : log(l), header(std::move(h)) {}
    void closeDatabase(bool keepSels) override
    {
        log.push_back(std::string("closeDatabase ") + (keepSels ? "keep" : "empty"));
        // Really closes the table, so the record position is lost and has to come from the saved
        // state.
        core::workspace().close("hab");
        // Emptying the list when it should be kept makes a wrong argument show up in the checks on
        // aDbfSels as well as in the log.
        if (!keepSels) core::OGLOBAL()->aDbfSels.clear();
    }
    bool openDatabase(const core::DbfEntryPtr &entry) override
    {
        const core::ERRORS *errors = core::OERRORS();
        // Notes whether the message log is open at the moment of the call, which can't be seen
        // afterwards because it is open again by then. An ERRORS object need not be installed.
        log.push_back("openDatabase " + entry->name + (errors && errors->lOpen ? " (log open)" : ""));
        // Refuses before anything is opened, so "hab" stays closed as it would after a failed
        // open.
        if (!opens) return false;
        const bool opened = core::OPENDBASE(header, "hab");
        // This forces the restore to select "hab" again itself; the test checks that it is the
        // current area.
        core::workspace().select("sel"); // opening leaves another area current
        return opened;
    }
};

// One run of saving and restoring. The two logs are compared separately, as the shared log is
// cleared between the steps.
struct Case {
    const char *what;
    int databases;
    bool closeAndReopen;
    bool reopens;
    bool messages;
    Log saved;
    Log restored;
    // Empty when several databases are open, since no single header record is then saved.
    std::optional<uint32_t> habRecNo;
    uint32_t habAfter; // 0: hab not open afterwards
    std::vector<std::string> alerts = {};
};

} // namespace

TEST(GlobalStatus, SaveAndRestoreTheBrowseState)
{
    // With one database the restore closes it again, refreshes the selection, reopens it and only
    // then puts back filter and windows. If the reopen fails, the browse is ended and an alert
    // names the database. A database kept open is only reset. With several, just the header window
    // is minimised and restored, and no database is opened.
    const std::vector<Case> cases = {
        {"one database closed and reopened",
         1,
         true,
         true,
         false,
         {"minimise header", "minimise species", "closeDatabase keep"},
         {"closeDatabase keep", "selection at 1", "openDatabase Alpha (log open)",
          "restoreFilter COVERSCALE = '01' 2", "restore header Database: Alpha", "reapplyFilter",
          "restore species ", "refreshSpecies"},
         2,
         2},
        {"one database that does not open again, with messages in the log",
         1,
         true,
         false,
         true,
         {"minimise header", "minimise species", "closeDatabase keep"},
         {"closeDatabase keep", "selection at 1", "openDatabase Alpha", "end"},
         2,
         0,
         {"Unable to open database ALPHA"}},
        {"one database kept open",
         1,
         false,
         true,
         false,
         {},
         {"selection at 1", "reset", "refreshSpecies"},
         2,
         2},
        {"several databases",
         2,
         true,
         true,
         false,
         {"minimise header"},
         {"closeDatabase keep", "selection at 1", "restore header "},
         std::nullopt,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GlobalEnv t;
        core::GLOBAL &g = t.g();
        g.GetTempDir();
        Log log;
        FakeBrowse browse(log);
        FakeSelection selection(log);
        const std::string root = t.env.root.path();
        // Four records let the selection stand at 3, which is neither the first nor the last
        // record.
        GlobalEnv::makeTable(root + "selected.dbf", {{"RELEVE_NR", 'N', 6, 0}}, {{1}, {2}, {3}, {4}});
        const std::string folder = t.makeDatabase("Alpha", {{10}, {11}, {12}});
        FakeDatabase database(log, folder + "pwhabita.dbf");
        database.opens = c.reopens;
        core::installBrowse(&browse);
        core::installSelect(&selection);
        core::installDatabasePort(&database);
        core::ERRORS errors;
        core::installErrors(&errors);
        errors.Open();
        // A message in the log changes what openDatabase sees: an empty log stays open during the
        // reopen, while one with a line is closed for it and opened again.
        if (c.messages) errors.Write(11, "a message");

        auto alpha = std::make_shared<core::DbfEntry>();
        alpha->name = "Alpha";
        alpha->path = folder;
        g.aDbfSels = {alpha};
        // The second entry can stay blank because only the number of selected databases matters
        // here.
        if (c.databases == 2) g.aDbfSels.push_back(std::make_shared<core::DbfEntry>());
        // A copy to compare with, as the list itself is emptied before the restore.
        const auto sels = g.aDbfSels;
        ASSERT_TRUE(core::OPENDBASE(root + "selected.dbf", "sel"));
        core::workspace().area("sel").goTo(3);
        ASSERT_TRUE(core::OPENDBASE(folder + "pwhabita.dbf", "hab"));
        // The two tables stand at different records, 3 and 2, so positions that were swapped would
        // be noticed.
        core::workspace().area("hab").goTo(2);

        g.SaveDbStatus(c.closeAndReopen);
        EXPECT_EQ(log, c.saved);
        EXPECT_EQ(g.aStatus.selRecNo, 3u);
        EXPECT_EQ(g.aStatus.habRecNo, c.habRecNo);
        EXPECT_EQ(g.aStatus.aDbfSels, sels);
        // With several databases the saved order stays 0 instead of the 2 that the fake browse
        // would give.
        EXPECT_EQ(g.aStatus.sortOrder, c.databases == 1 ? 2 : 0);
        EXPECT_EQ(g.aDbfSels, sels); // closing keeps the open databases listed

        log.clear();
        // The restore must refill this list from the saved state, not rely on what is left in it.
        g.aDbfSels.clear();
        g.RestDbStatus(c.closeAndReopen);
        EXPECT_EQ(log, c.restored);
        EXPECT_EQ(g.aDbfSels, sels);
        const xbase::WorkArea *hab = core::workspace().find("hab");
        // Record numbers start at 1, so 0 can mean that the area is not open. After a reopen the 2
        // must come from the saved position, since the fake only opens the table and never moves
        // in it.
        EXPECT_EQ(hab ? hab->recNo() : 0u, c.habAfter);
        if (c.habAfter) {
            EXPECT_EQ(core::workspace().current(), hab);
        }
        EXPECT_EQ(t.scripted().texts("alert"), c.alerts);
        // The log's lines live through the reopen.
        EXPECT_TRUE(errors.lOpen);
        // The line written before the save must still be there, including after the failed reopen.
        EXPECT_EQ(errors.lineCount(), c.messages ? 1u : 0u);

        // The fakes and the log belong to this round of the loop, so the program must let go of
        // them before the round ends.
        core::installErrors(nullptr);
        core::installDatabasePort(nullptr);
        core::installSelect(nullptr);
        core::installBrowse(nullptr);
    }
}

// No browse or selection is installed, so this also shows that saving and restoring work without
// them, and the log holds only database calls.
TEST(GlobalStatus, TheLogIsClosedWhileTheDatabaseReopens)
{
    GlobalEnv t;
    core::GLOBAL &g = t.g();
    g.GetTempDir();
    Log log;
    const std::string folder = t.makeDatabase("Alpha", {{10}});
    FakeDatabase database(log, folder + "pwhabita.dbf");
    core::installDatabasePort(&database);
    core::ERRORS errors;
    core::installErrors(&errors);
    errors.Open();
    auto alpha = std::make_shared<core::DbfEntry>();
    alpha->name = "Alpha";
    g.aDbfSels = {alpha};
    // The default argument closes the database, which is the first "closeDatabase keep" expected
    // below.
    g.SaveDbStatus();

    g.RestDbStatus();
    errors.Write(12, "written after the reopen");
    // Restores a second time from the same saved state; only the message written in between
    // differs. The log is therefore open during the first reopen and closed during the second.
    g.RestDbStatus();
    EXPECT_EQ(log, (Log{"closeDatabase keep", "closeDatabase keep", "openDatabase Alpha (log open)",
                        "closeDatabase keep", "openDatabase Alpha"}));
    EXPECT_TRUE(errors.lOpen);
    // The error count must survive the closing and opening of the log, just as its lines do.
    EXPECT_EQ(errors.nErr, 1);
    core::installErrors(nullptr);
    core::installDatabasePort(nullptr);
}
