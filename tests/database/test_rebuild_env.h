// The program state for the tests of the structure editor and the rebuild: databases whose
// header table carries a memo field NOTES and deleted relevés, a structure dialog answered
// by a function, and a reading of a table through the engine (structure, live records with
// their memo text, and the record count) to tell the old table from the new one.
#pragma once

#include "database/db_commands_env.h"

#include "core/table_swap.h"
#include "database/modistruct.h"
#include "database/rebuild.h"
#include "xbase/runtime.h"

#include <set>

namespace rebuild_test
{

using namespace commands_test;

struct FakeStructure : database::StructureWindow {
    std::function<bool(database::StructureForm &)> answer; // none: Cancel
    database::StructureForm shown;
    int calls = 0;
    bool modify(database::StructureForm &form) override
    {
        ++calls;
        shown = form;
        return answer ? answer(form) : false;
    }
};

inline std::string memoText(long releve)
{
    std::string text = "Notes of releve " + std::to_string(releve) + ":";
    for (long i = 0; i < releve % 7 + 1; ++i) text += " a longer line of field notes that spans memo blocks";
    return text;
}

class RebuildEnv : public CommandEnv
{
  public:
    RebuildEnv() { database::installStructureWindow(&structure); }
    ~RebuildEnv()
    {
        database::installStructureWindow(nullptr);
        database::setRebuildHook({});
        core::setTableSwapHook({});
    }

    // The dictionary's header followed by the memo field NOTES.
    static xbase::DbStruct memoHeader()
    {
        auto s = database::habStruct(true);
        s.push_back({"NOTES", 'M', 10, 0});
        return s;
    }

    // A database of relevés 1..n: E37 "v<n>" on odd relevés, E38 n / 10, NOTES memoText(n),
    // two species rows each; the relevés in `deleted` are deleted (header and species).
    core::DbfEntryPtr memoDatabase(const std::string &name, long n, const std::set<long> &deleted = {},
                                   const xbase::DbStruct &header = memoHeader())
    {
        const std::string folder = access().cLocPwDir + name + "/";
        std::filesystem::create_directories(folder);
        xbase::DbfTable::create(folder + "pwhabita.dbf", header);
        xbase::DbfTable::create(folder + "pwabund.dbf", database::abuStruct(true));
        xbase::DbfTable::create(folder + "remarks.dbf", database::remStruct());
        {
            auto hab = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
            auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
            const bool notes = hab->fieldIndex("NOTES") >= 0;
            for (long r = 1; r <= n; ++r) {
                hab->appendBlank();
                hab->put("RELEVE_NR", Value::number(double(r), 6));
                hab->put("COVERSCALE", Value::character("02"));
                if (r % 2) hab->put("E37", Value::character("v" + std::to_string(r)));
                hab->put("E38", Value::number(double(r % 1000) / 10, 1));
                if (notes) hab->put("NOTES", Value::memo(memoText(r)));
                hab->setDeleted(deleted.count(r) > 0);
                for (int s = 1; s <= 2; ++s) {
                    abu->appendBlank();
                    abu->put("RELEVE_NR", Value::number(double(r), 6));
                    abu->put("SPECIES_NR", Value::number(double(100 + s), 5));
                    abu->put("COVER_CODE", Value::character("1"));
                    abu->put("LAYER", Value::number(double(s), 1));
                    abu->setDeleted(deleted.count(r) > 0);
                }
            }
            hab->close();
            abu->close();
        }
        writeSettings(folder, settingsArray("Floraned", 0, 0, 0, 0, "", std::string()));
        return entry(folder, name);
    }

    // The table through the engine: its structure, every live record (memo text included) and
    // the record count, deleted records counted.
    static std::string contents(const std::string &path)
    {
        auto t = xbase::DbfTable::open(path, {true, true});
        std::string out;
        for (const auto &f : t->dbStruct())
            out += f.name + " " + f.type + " " + std::to_string(f.width) + " " + std::to_string(f.decimals) + "|";
        out += "\n";
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            if (t->deleted()) continue;
            for (int i = 0; i < t->fieldCount(); ++i)
                out += (t->field(i).type == 'M' ? t->get(i).str() : std::string(t->raw(i))) + "|";
            out += "\n";
        }
        return out + "records " + std::to_string(t->recCount());
    }
    // The three relevé tables of a folder.
    static std::string database(const std::string &folder)
    {
        std::string all;
        for (const char *table : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf"})
            all += std::string(table) + "\n" + contents(database::dbFile(folder, table)) + "\n";
        return all;
    }
    static std::set<std::string> files(const std::string &folder)
    {
        std::set<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }

    std::vector<std::string> log() { return logLines(); }

    FakeStructure structure;
};

} // namespace rebuild_test
