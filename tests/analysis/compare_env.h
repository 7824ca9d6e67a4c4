// The program state for the comparison's tests: the program-wide objects in a scratch folder,
// a cover-scale list, and databases written as tables whose header and species tables open
// as the browse has them ("hab", "abu").
#pragma once

#include "core/program_env.h"
#include "core/test_popup_tables.h"

#include "analysis/compare.h"
#include "core/cover.h"
#include "core/prompt.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace compare_test
{

using popup_test::makeTable;
using popup_test::number;
using popup_test::TableRow;
using popup_test::text;

// One relevé of a fixture database: number, date, scale, species rows {species, layer, code}.
struct Releve {
    long nr;
    std::string date;
    std::string scale;
    std::vector<analysis::SpeciesRow> rows;
    bool deleted = false;
    std::vector<analysis::SpeciesRow> late = {}; // rows written after every other relevé's
};

inline core::DictRow scaleRow(const std::string &code,
                              const std::vector<std::pair<std::string, double>> &classes)
{
    core::DictRow row{text(code), text(xbase::PadR(code, 30)), text(xbase::PadR(code, 40))};
    for (const auto &[c, perc] : classes) {
        row.push_back(text(c));
        row.push_back(xbase::Value::number(perc, 5, 1));
    }
    return row;
}

// The cover-scale list: percentages, a Braun-Blanquet scale and the two number scales.
inline std::vector<core::DictRow> coverScales()
{
    return {scaleRow("00", {}),
            scaleRow(
                "01",
                {{"r ", 1}, {"+ ", 2}, {"1 ", 3}, {"2a", 8}, {"2b", 18}, {"3 ", 38}, {"4 ", 63}, {"5 ", 88}}),
            scaleRow("98", {}), scaleRow("99", {})};
}

inline std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class CompareEnv
{
  public:
    CompareEnv()
    {
        std::filesystem::create_directories(env.root.path() + "popup/");
        env.newAccess().cPopUpDir = env.root.path() + "popup/";
        global = &env.newGlobal();
        global->aHelpLst.push_back(coverScales());
    }
    ~CompareEnv() { core::workspace().closeAll(); }

    std::string folderOf(const std::string &name) const { return env.root.path() + "data/" + name + "/"; }

    static TableRow speciesRecord(const Releve &r, const analysis::SpeciesRow &s)
    {
        return {{number(r.nr), number(double(s.species)), text(s.code), number(s.layer)}, r.deleted};
    }

    // Writes a database folder with its four tables; its catalogue entry.
    core::DbfEntryPtr database(const std::string &name, const std::vector<Releve> &releves)
    {
        const std::string folder = folderOf(name);
        std::filesystem::create_directories(folder);
        std::vector<TableRow> hab, abu, small;
        for (const Releve &r : releves) {
            hab.push_back({{number(r.nr), text(r.date), text(r.scale)}, r.deleted});
            small.push_back({{number(r.nr)}, r.deleted});
            for (const auto &s : r.rows)
                abu.push_back(speciesRecord(r, s));
        }
        for (const Releve &r : releves)
            for (const auto &s : r.late)
                abu.push_back(speciesRecord(r, s));
        // The tags as the program keeps them, so that opening them changes nothing.
        const xbase::IndexDef byReleve{"releve_nr", "str(releve_nr, 6)", "! Deleted()", false, false};
        makeTable(folder + "pwhabita.dbf",
                  {{"RELEVE_NR", 'N', 6, 0}, {"DATE", 'C', 8, 0}, {"COVERSCALE", 'C', 2, 0}}, hab,
                  {byReleve});
        makeTable(folder + "pwabund.dbf",
                  {{"RELEVE_NR", 'N', 6, 0},
                   {"SPECIES_NR", 'N', 5, 0},
                   {"COVER_CODE", 'C', 2, 0},
                   {"LAYER", 'N', 1, 0}},
                  abu,
                  {{"releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)", "! Deleted()",
                    false, false},
                   {"species_nr", "str(species_nr, 5) + str(layer, 1)", "! Deleted()", false, false}});
        makeTable(folder + "remarks.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"REMARKS", 'C', 10, 0}}, small,
                  {byReleve});
        makeTable(folder + "PwAdmin.dbf", {{"RELEVE_NR", 'N', 6, 0}, {"GUID", 'C', 38, 0}}, small,
                  {byReleve});
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = name;
        entry->path = folder;
        return entry;
    }

    // Opens a database as the open one: "hab" and "abu" in their relevé order.
    void open(const core::DbfEntryPtr &entry)
    {
        global->aDbfSels = {entry};
        xbase::Workspace &ws = core::workspace();
        ws.open(entry->path + "pwhabita.dbf", "hab", {true, false}).addIndex(entry->path + "pwhabita.cdx");
        ws.area("hab").setOrder(size_t(1));
        ws.open(entry->path + "pwabund.dbf", "abu", {true, false}).addIndex(entry->path + "pwabund.cdx");
        ws.area("abu").setOrder(size_t(1));
    }

    ProgramEnv env;
    core::ScopedPrompt ui;
    core::GLOBAL *global = nullptr;
};

} // namespace compare_test
