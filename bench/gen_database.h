// A generated relevé database for the database benchmarks: 1,000,000 relevés (numbered 0 to
// 999,999, all that RELEVE_NR's six digits hold) in the default
// dictionary's extended header layout and 30,000,000 species rows (30 per relevé), written
// once through the table engine into $PLOTDESK_BENCH_DIR and reused while it is there (a
// "done" marker is written last). The first open builds the tags and the provenance table,
// so a benchmark that opens it finds every index current.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_program.h"
#include "core/dictionary.h"
#include "core/errors.h"
#include "core/prompt.h"
#include "database/dbfolder.h"
#include "database/dict_entries.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "xbase/dbf_table.h"

namespace bench
{

// The species list the generated database is bound to, without a species-list store.
struct BenchBinding : database::SpeciesBinding {
    bool set(const std::string &) override { return true; }
    std::vector<std::string> lists() const override { return {"Benchlist"}; }
    bool layers() const override { return true; }
    bool oldCode() const override { return false; }
    std::optional<std::pair<int, int>> oldCodeSpecies(int) override { return std::nullopt; }
    void firstOrder() override {}
};


inline constexpr long kBenchReleves = 1000000;
inline constexpr long kBenchSpeciesPerReleve = 30;

// The shipped default dictionary in its own popup folder.
inline std::string benchPopupFolder()
{
    const std::string folder = benchDir() + "dict-0/";
    if (!std::filesystem::exists(folder + "done")) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!core::installDefaultDictionary(folder, core::shippedPopupSources()))
            throw std::runtime_error("no default dictionary in " + folder);
        std::ofstream(folder + "done") << "";
    }
    return folder;
}

// The program objects with the default dictionary loaded, the provenance table installed and
// the database routines of the database library.
struct DatabaseProgram : ProgramObjects {
    DatabaseProgram()
    {
        access->cPopUpDir = benchPopupFolder();
        access->cLocPwDir = benchDir() + "areas/";
        access->cRemPwDir = access->cLocPwDir;
        std::filesystem::create_directories(access->cLocPwDir);
        if (!core::loadPopupLists(*global)) throw std::runtime_error("the default dictionary does not load");
        database::installDictEntryMakers();
        core::installAdmin(&admin);
    }
    ~DatabaseProgram()
    {
        database::CLOSEDATABASE();
        core::installAdmin(nullptr);
    }
    database::TADMIN admin;
};

// The catalogue entry of the generated database; writes it first when it is missing.
inline core::DbfEntryPtr generatedDatabase(DatabaseProgram &program)
{
    const std::string folder = program.access->cLocPwDir + "bench1m/";
    auto entry = std::make_shared<core::DbfEntry>();
    entry->name = "Bench1m";
    entry->path = folder;
    entry->flora = "Benchlist";
    if (std::filesystem::exists(folder + "done")) return entry;

    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    xbase::DbfTable::create(folder + database::kHeaderTable, database::habStruct(true));
    xbase::DbfTable::create(folder + database::kSpeciesTable, database::abuStruct(false));
    xbase::DbfTable::create(folder + database::kRemarksTable, database::remStruct());
    {
        auto hab = xbase::DbfTable::open(folder + database::kHeaderTable, {false, false});
        const int nr = hab->fieldIndex("RELEVE_NR");
        const int scale = hab->fieldIndex("COVERSCALE");
        for (long r = 0; r < kBenchReleves; ++r) {
            hab->appendBlank();
            hab->put(nr, xbase::Value::number(double(r), 6));
            hab->putRaw(scale, "02");
        }
        hab->close();
    }
    {
        auto abu = xbase::DbfTable::open(folder + database::kSpeciesTable, {false, false});
        for (long r = 0; r < kBenchReleves; ++r)
            for (long s = 0; s < kBenchSpeciesPerReleve; ++s) {
                abu->appendBlank();
                abu->put(0, xbase::Value::number(double(r), 6));
                abu->put(1, xbase::Value::number(double(1 + (r * 7919 + s * 104729) % 40000), 5));
                abu->putRaw(2, "1");
                abu->put(3, xbase::Value::number(double(s % 4), 1));
            }
        abu->close();
    }
    core::writeDbSettings(folder, {entry->flora, {0, 999999}, {0, kBenchReleves - 1}, "", ""});
    // The first open builds the tags and fills the provenance table.
    if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the generated database does not open");
    database::CLOSEDATABASE();
    std::ofstream(folder + "done") << "";
    return entry;
}

} // namespace bench
