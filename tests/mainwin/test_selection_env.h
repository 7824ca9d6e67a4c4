// The selection's tests: a local data folder with its settings, a header table "hab" of one
// open database (relevé numbers given per test, a "releve_nr" tag and a "name" tag for a
// second order), and helpers that read the selection's entries back.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/dbfaccess.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "database/catalogue.h"
#include "mainwin/selection.h"
#include "platform/ascii.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

namespace selection_test
{

// One entry: relevé number, database, folder (right-trimmed), area.
using Entry = std::tuple<long, std::string, std::string, std::string>;

// Counts the calls of clear() and drops what save() is given, so a test can tell that the list was
// emptied but not what was stored in it.
struct FakeMru : database::DatabaseMru {
    int cleared = 0;
    void save(const std::string &) override {}
    void clear() override { ++cleared; }
};

// Stands in for the header browse: filter() hands out an empty std::any and sortOrder() 0, and
// reset() is the one call that leaves a trace, in resets.
struct FakeBrowse : core::BrowsePort {
    int resets = 0;
    std::any filter() const override { return {}; }
    int sortOrder() const override { return 0; }
    void restoreFilter(const std::any &, int) override {}
    void reapplyFilter() override {}
    void minimise(Window) override {}
    void restore(Window, const std::string &) override {}
    void reset() override { ++resets; }
    void refreshSpecies() override {}
    void end() override {}
};

// A meter that asks to cancel once cancelled() was called `cancelAt` times (-1 never).
struct CountingMeter : core::Progress {
    // Stays -1 until setTotal() runs, so an announced total of 0 can be told from none at all.
    long long total = -1;
    long long last = 0;
    int asked = 0;
    int cancelAt = -1;
    void setTotal(long long t) override { total = t; }
    void set(long long p) override { last = p; }
    void setText(const std::string &) override {}
    // The count is raised before the comparison and equality alone answers true: with cancelAt 3
    // the calls give false, false, true, false. Code that polls on after the true is told to
    // continue.
    bool cancelled() override { return ++asked == cancelAt; }
};

// Sets up the program-wide objects a selection works with and takes them out again. Tests declare
// it before the frame and the SELECTION, so that it is destroyed after both.
class SelectionEnv
{
  public:
    explicit SelectionEnv(bool networked = false)
    {
        core::ACCESS &access = env.newAccess();
        access.lIsNetwork = networked;
        access.cLocPwDir = env.root.path() + "local/";
        access.cRemPwDir = networked ? env.root.path() + "central/" : access.cLocPwDir;
        access.cOldSelDir = env.root.path() + "old_sels/";
        access.cIniFile = env.configFolder() + "pwdesk.ini";
        // Without a network the same folder comes up twice here; create_directories() accepts one
        // that exists already.
        for (const std::string &f :
             {access.cLocPwDir, access.cRemPwDir, access.cOldSelDir, env.configFolder()})
            std::filesystem::create_directories(f);
        // The window test derives the expected place of the selection window from this width of
        // 1000.
        env.newGlobal(1000, 700);
        database::installDatabaseMru(&mru);
        core::installBrowse(&browse);
    }
    ~SelectionEnv()
    {
        core::installSelect(nullptr);
        // The destructor's body runs before the members are destroyed, so the program lets go of
        // browse and mru while both still exist.
        core::installBrowse(nullptr);
        database::installDatabaseMru(nullptr);
        mainwin::releaseSelection();
    }

    core::ACCESS &access() { return *core::OACCESS(); }
    core::GLOBAL &global() { return *core::OGLOBAL(); }
    std::string local() { return access().cLocPwDir; }
    std::string dbf() { return local() + "selected.dbf"; }
    std::string cdx() { return local() + "selected.cdx"; }

    // Writes a selection table of any layout with entries (fields beyond the first three blank).
    static void writeTable(const std::string &path, const xbase::DbStruct &layout,
                           const std::vector<Entry> &entries)
    {
        std::filesystem::remove(path);
        xbase::DbfTable::create(path, layout);
        auto t = xbase::DbfTable::open(path, {false, false});
        for (const auto &[nr, db, folder, area] : entries) {
            t->appendBlank();
            // The layout needs at least one field, as its type is read without a check. That type
            // decides the form of the number: 12 is stored as a number in an 'N' field and as the
            // text "12" otherwise.
            if (layout[0].type == 'N')
                t->put(0, xbase::Value::number(double(nr)));
            else
                t->put(0, xbase::Value::character(std::to_string(nr)));
            // Source and folder are filled by position, and just when that field is text, so a
            // shorter or different layout is accepted too.
            if (layout.size() > 1 && layout[1].type == 'C') t->put(1, xbase::Value::character(db));
            if (layout.size() > 2 && layout[2].type == 'C') t->put(2, xbase::Value::character(folder));
            // AREA is looked up by name because its place depends on the layout; a negative index
            // means there is no such field, and the entry's area is dropped.
            if (const int a = t->fieldIndex("AREA"); a >= 0) t->put(a, xbase::Value::character(area));
        }
        t->close();
    }

    // The open database "Alpha" in the grouping folder "Grp" with its header table "hab":
    // one record per number (in that record order), NAME descending with the record order.
    void openDatabase(const std::vector<long> &numbers, const std::string &area = "")
    {
        // Area "C" puts the database below the central folder, other values below the local one;
        // without a network both are the same path.
        const std::string folder = (area == "C" ? access().cRemPwDir : local()) + "grp/alpha/";
        std::filesystem::create_directories(folder);
        const std::string hab = folder + "pwhabita.dbf";
        xbase::DbfTable::create(hab, {{"RELEVE_NR", 'N', 6, 0}, {"NAME", 'C', 10, 0}});
        auto t = xbase::DbfTable::open(hab, {false, false});
        for (size_t i = 0; i < numbers.size(); ++i) {
            t->appendBlank();
            t->put(0, xbase::Value::number(double(numbers[i])));
            // Record 1 gets "z", record 2 "y" and so on. The letters last for 26 numbers, the last
            // one being "a".
            t->put(1, xbase::Value::character(std::string(1, char('z' - i))));
        }
        t->close();
        core::IndexDefinition byNumber, byName;
        byNumber.tag = "releve_nr";
        // str() pads on the left to the field's width of six, so the text keys sort as numbers do:
        // 4 comes before 15, while the bare texts would put "15" before "4".
        byNumber.key = "str(releve_nr, 6)";
        byName.tag = "name";
        byName.key = "name";
        // A failing ASSERT returns from this function, not from the test that called it; the lists
        // below are then left unset.
        ASSERT_TRUE(core::OPENDBASE(hab, "hab", true, true, false, {byNumber, byName}));
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = "Alpha";
        entry->path = folder;
        entry->area = area;
        // Both lists hold the same shared entry, so a change made through one shows in the other.
        global().aDbfNames = {entry};
        global().aDbfSels = {entry};
        global().cFolder = "Grp";
    }
    xbase::WorkArea &hab() { return core::workspace().area("hab"); }

    // The entries of "sel" in its key order.
    static std::vector<Entry> entries()
    {
        std::vector<Entry> out;
        xbase::WorkArea *sel = core::workspace().find("sel");
        // A closed selection gives the same empty list as one without entries; a test that must
        // tell them apart looks for "sel" itself.
        if (!sel) return out;
        // The walk moves the record pointer that the program itself uses, so its position is kept
        // here and put back after the loop.
        const uint32_t at = sel->recNo();
        for (sel->goTop(); !sel->eof(); sel->skip(1)) {
            const std::string area = sel->fieldIndex("AREA") >= 0 ? sel->get("AREA").str() : "";
            out.emplace_back(long(sel->get("RELEVE_NR").num()),
                             std::string(platform::rtrimBlanks(sel->get("DATABASE").str())),
                             std::string(platform::rtrimBlanks(sel->get("FOLDER").str())),
                             std::string(platform::rtrimBlanks(area)));
        }
        sel->goTo(at);
        return out;
    }

    // Fills the open selection with entries.
    static void fill(const std::vector<Entry> &list)
    {
        // Adds to the entries already there through the open work area, whereas writeTable()
        // replaces the file.
        xbase::WorkArea &sel = core::workspace().area("sel");
        for (const auto &[nr, db, folder, area] : list) {
            sel.appendBlank();
            sel.replace("RELEVE_NR", xbase::Value::number(double(nr)));
            sel.replace("DATABASE", xbase::Value::character(db));
            sel.replace("FOLDER", xbase::Value::character(folder));
            if (sel.fieldIndex("AREA") >= 0) sel.replace("AREA", xbase::Value::character(area));
        }
        sel.commit();
        sel.goTop();
    }

    // A table as python3-dbfread reads it: one line per record, "nr|database|folder".
    static std::vector<std::string> readWithDbfread(const std::string &path)
    {
        // The script stands in double quotes for the shell, so its own strings use single quotes
        // and the bars stay plain text. The path is put in single quotes and must not contain one.
        const std::string cmd =
            "/usr/bin/python3 -c \"import sys, dbfread\n"
            "for r in dbfread.DBF(sys.argv[1], encoding='cp850'):\n"
            "    print('%d|%s|%s' % (r['RELEVE_NR'], r['DATABASE'].rstrip(), r['FOLDER'].rstrip()))\" '" +
            path + "'";
        std::vector<std::string> lines;
        FILE *p = ::popen(cmd.c_str(), "r");
        if (!p) return lines;
        char buf[512];
        // fgets() takes up to 511 characters including the line end, so a line of more than 510
        // would come back in pieces.
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line = buf;
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        // A script that fails ends with a status other than 0 and so fails the test instead of
        // passing for an empty table. It has to be EXPECT: ASSERT can't be used in a function that
        // returns a value.
        EXPECT_EQ(::pclose(p), 0);
        return lines;
    }

    // Declared first and so destroyed last, after the prompt and the fakes.
    ProgramEnv env;
    core::ScopedPrompt prompt;
    FakeMru mru;
    FakeBrowse browse;
};

} // namespace selection_test
