// The browse operations' tests: a database made through the dictionary's layouts and opened
// as the program opens it (with its provenance table), species rows and remarks pieces per
// relevé, a browse host that records what it was asked, child processes that hold or try the
// tables' locks, and python3-dbfread dumps of the tables.
#pragma once

#include "child_hold.h"

#include "database/db_commands_env.h"

#include <sys/wait.h>
#include <unistd.h>

#include "core/dbfaccess.h"
#include "database/dbfolder.h"
#include "database/opendb.h"
#include "mainwin/browse_ops.h"
#include "xbase/workspace.h"

namespace browse_ops_test
{

using namespace commands_test;

// One species row: relevé, species, cover code, layer.
struct SpeciesRow {
    long releve;
    long species;
    std::string cover;
    long layer;
};

struct FakeHost : mainwin::BrowseHost {
    std::vector<long> marks;
    int defOrder = 0, defOrdFilt = 0, resets = 0;
    std::vector<long> &marked() override { return marks; }
    void setDefOrder() override { ++defOrder; }
    void setDefOrdFilt() override { ++defOrdFilt; }
    void resetView() override { ++resets; }
};

class OpsEnv : public CommandEnv
{
  public:
    // The database "Ops" with the relevés (header fields F2.. filled from the number), their
    // species rows, and `allowed` as its number range; opened shared and made current.
    core::DbfEntryPtr open(const std::vector<Releve> &releves, const std::vector<SpeciesRow> &species,
                           core::ReleveRange allowed = {1, 1000}, const std::string &name = "ops")
    {
        folder = makeDb(name, releves);
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            for (uint32_t r = 1; r <= hab->recCount(); ++r) {
                hab->go(r);
                const long nr = long(hab->get("RELEVE_NR").num());
                hab->put("F2", Value::character("h" + std::to_string(nr)));
                hab->put("F3", Value::character("x" + std::to_string(nr % 7)));
            }
            hab->close();
            auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
            for (const SpeciesRow &s : species) {
                abu->appendBlank();
                abu->put("RELEVE_NR", Value::number(double(s.releve), 6));
                abu->put("SPECIES_NR", Value::number(double(s.species), 5));
                abu->put("COVER_CODE", Value::character(s.cover));
                abu->put("LAYER", Value::number(double(s.layer), 1));
            }
            abu->close();
        }
        entry = entryOf(folder, name);
        entry->area = "";
        entry->allowed = allowed;
        g().aDbfNames = {entry};
        g().aDbfSels = {entry};
        EXPECT_TRUE(database::_OPENDATABASE(entry));
        return entry;
    }

    // Positions "hab" on a relevé (in its releve_nr order).
    static void go(long releve)
    {
        xbase::WorkArea &hab = core::workspace().area("hab");
        ASSERT_TRUE(hab.seek(Value::character(xbase::Str(double(releve), 6))));
    }

    // A table's live records as python3-dbfread reads them (dump lines after the structure).
    std::vector<std::string> records(const std::string &file)
    {
        std::vector<std::string> lines = dump(database::dbFile(folder, file));
        if (!lines.empty()) lines.erase(lines.begin());
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
    // The live records of one relevé with RELEVE_NR left out.
    std::vector<std::string> rowsOf(const std::string &file, long releve)
    {
        std::vector<std::string> out;
        const std::string key = "RELEVE_NR=" + std::to_string(releve);
        for (const std::string &line : records(file)) {
            if (value(line, "RELEVE_NR") != std::to_string(releve)) continue;
            out.push_back(line.substr(line.find('|') + 1));
        }
        return out;
    }
    // The count of deleted records dbfread finds in a table.
    int deletedCount(const std::string &file)
    {
        const std::string cmd = "/usr/bin/python3 -c \"import sys, dbfread\n"
                                "print(len(list(dbfread.DBF(sys.argv[1], encoding='cp850').deleted)))\" '" +
                                database::dbFile(folder, file) + "'";
        FILE *p = ::popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[64] = {0};
        const bool read = std::fgets(buf, sizeof buf, p) != nullptr;
        ::pclose(p);
        return read ? std::atoi(buf) : -1;
    }

    std::string folder;
    core::DbfEntryPtr entry;
};

// A child process that holds the file lock of one table of a folder until it is released.
class LockHolder : public ChildHold
{
  public:
    LockHolder(const std::string &folder, const std::string &table)
        : ChildHold([folder, table](xbase::Workspace &ws) {
              return ws.open(database::dbFile(folder, table), "held", {true, false}).lockFile();
          })
    {
    }
};

// Runs `test` in a child process with a workspace of its own; its answer.
inline bool inChild(const std::function<bool()> &test)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool ok = false;
        try {
            ok = test();
        } catch (...) {
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In a child: the three tables of a folder open shared and, with `lock`, file-locked.
inline bool tablesFree(const std::string &folder, bool lock)
{
    return inChild([&] {
        xbase::Workspace ws;
        for (const char *t : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf"}) {
            xbase::WorkArea &area = ws.open(database::dbFile(folder, t), t, {true, false});
            if (lock && !area.lockFile()) return false;
        }
        return true;
    });
}

} // namespace browse_ops_test
