// The shared benchmark database: a base folder under bench::benchDir() + "bigdb/" with the
// shipped dictionary, a generated species list and one relevé database made through the
// database subsystem's create routine, so its layout is the real one. gen_bench_db writes it;
// the benchmarks call generateBigDb themselves and find it made.
//
// Layout of the base folder:
//   popup/                  the shipped default dictionary and popup lists
//   flora/Benchlist/        species.dbf: `species` species with layers (LETTERCODE 7 wide),
//                           every 10th a synonym of the one before, unprotected (each stored
//                           name begins as its short name)
//   data/bigdb/             the database "Bigdb": relevés 1 .. `releves` (999,999 at most, the
//                           six digits of RELEVE_NR) in record order, the
//                           extended header layout with every field filled, `perReleve`
//                           species rows each, remarks pieces for every 20th relevé (5 %),
//                           one provenance row per relevé, and every index built
//   done-<options>          stamp written last; with it present nothing is made again
//   flora/Benchlist/ecodbase.dbf (and .set), made on demand by generateEcoDb: one row per
//                           accepted species with the nominal column CLASS, "1" ... "9" as
//                           the species number modulo 9 plus 1
//
// Planted values, so that benchmarks can assert result counts (n = releves):
//   COUNTRY  "BE" in every relevé whose number is a multiple of 10 (n / 10), else "NL"
//   AUTHOR   "0042" in every multiple of 50 (n / 50), else 1000 + number % 900
//   species kPlantedCommon (layer 1) in every multiple of 10, kPlantedRare (layer 1) in
//   every multiple of 100 (n / 10 and n / 100 relevés); other species numbers are drawn
//   from the seed and never equal them.
// Everything else follows from the seed, so the output is the same for the same options.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "bench_program.h"
#include "gen_species_list.h"
#include "core/dictionary.h"
#include "core/prompt.h"
#include "database/dbcommands.h"
#include "database/dbfolder.h"
#include "database/dict_entries.h"
#include "database/opendb.h"
#include "database/tadmin.h"
#include "core/arrayfile.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "xbase/dbf_table.h"

namespace bench
{

struct BigDbOptions {
    long releves = 999'999; // all that RELEVE_NR's six digits hold from 1
    int perReleve = 30;
    int species = 20'000;
    unsigned seed = 1;
    std::string folder; // "" : benchDir() + "bigdb/"
};

inline constexpr int kPlantedCommon = 2000;
inline constexpr int kPlantedRare = 1000;
inline constexpr const char *kBigDbName = "Bigdb";
inline constexpr const char *kBigDbList = "Benchlist";

inline std::string bigDbFolder(const BigDbOptions &o)
{
    return o.folder.empty() ? benchDir() + "bigdb/" : (o.folder.back() == '/' ? o.folder : o.folder + "/");
}

// The program objects pointed at a base folder: its dictionary loaded, the data area and the
// species-list folder set, a provenance table installed.
struct BigDbProgram : ProgramObjects {
    explicit BigDbProgram(const std::string &base)
    {
        access->cPopUpDir = base + "popup/";
        access->cLocPwDir = base + "data/";
        access->cRemPwDir = access->cLocPwDir;
        access->cFloraDir = base + "flora/";
        std::filesystem::create_directories(access->cLocPwDir);
        std::filesystem::create_directories(access->cPopUpDir);
        if (!std::filesystem::exists(access->cPopUpDir + "done")) {
            if (!core::installDefaultDictionary(access->cPopUpDir, core::shippedPopupSources()))
                throw std::runtime_error("no default dictionary in " + access->cPopUpDir);
            std::ofstream(access->cPopUpDir + "done") << "";
        }
        if (!core::loadPopupLists(*global)) throw std::runtime_error("the default dictionary does not load");
        database::installDictEntryMakers();
        core::installAdmin(&admin);
        core::installFlora(&flora);
    }
    ~BigDbProgram()
    {
        database::CLOSEDATABASE();
        core::installFlora(nullptr);
        core::installAdmin(nullptr);
    }
    database::TADMIN admin;
    species::FLORA flora;
};

namespace bigdb_detail
{

inline std::string word(std::mt19937_64 &random, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += char('a' + random() % 26);
    return text;
}

// A number right-aligned in the field's width, as DBF stores it.
inline std::string numberBytes(double v, int width, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    std::string s = buf;
    return s.size() > size_t(width) ? std::string(size_t(width), '*') : s;
}

// The list of the database: the shared species-list generator's nine-field list.
inline void writeSpeciesList(const std::string &folder, const BigDbOptions &o)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    bench::SpeciesListShape shape;
    shape.species = o.species;
    shape.seed = unsigned(o.seed * 7919u + 11u);
    bench::writeSpeciesList(folder + "species.dbf", shape);
}

// Header field bytes by name, else by type.
inline std::string headerBytes(const xbase::FieldDef &f, long nr, std::mt19937_64 &random)
{
    const std::string &n = f.name;
    std::string text;
    if (n == "RELEVE_NR") return numberBytes(double(nr), f.width, 0);
    if (n == "COUNTRY") text = nr % 10 == 0 ? "BE" : "NL";
    else if (n == "AUTHOR") text = nr % 50 == 0 ? "0042" : std::to_string(1000 + nr % 900);
    else if (n == "COVERSCALE") text = "02";
    else if (n == "PROJECT") text = std::to_string(100 + random() % 900);
    else if (n == "DATE") {
        char d[16];
        std::snprintf(d, sizeof d, "%04d%02d%02d", int(1950 + random() % 75), int(1 + random() % 12),
                      int(1 + random() % 28));
        text = d;
    } else if (n == "ALTITUDE") text = std::to_string(random() % 2500);
    else if (n == "EXPOSITION") text = std::to_string(random() % 361);
    else if (n == "INCLINATIO") text = std::to_string(random() % 91);
    else if (n == "MOSS_IDENT" || n == "LICH_IDENT") text = random() % 2 ? "J" : "N";
    else if (n == "LONGITUDE" || n == "LATITUDE") {
        text = std::to_string((n == "LONGITUDE" ? 3 : 50) + random() % 4);
        text += '.';
        text += std::to_string(100000 + random() % 900000);
    }
    else if (n.rfind("COV_", 0) == 0) return numberBytes(double(random() % 101), f.width, 0);
    else if (f.type == 'N') {
        const int whole = std::min(f.width - (f.decimals ? f.decimals + 1 : 0), 6);
        double limit = 1;
        for (int i = 1; i < whole; ++i) limit *= 10; // keeps a place for nothing but digits
        return numberBytes(double(random() % uint64_t(limit * 9)) / (f.decimals ? 10.0 : 1.0), f.width,
                           f.decimals);
    } else if (f.type == 'C') text = word(random, std::min<size_t>(size_t(f.width), 3 + random() % 10));
    else if (f.type == 'L') text = random() % 2 ? "T" : "F";
    else if (f.type == 'D') text = "20000101";
    else return {};
    text.resize(size_t(f.width), ' ');
    return text;
}

} // namespace bigdb_detail

// Makes the base folder unless its stamp for these options is there; returns the folder.
inline std::string generateBigDb(const BigDbOptions &o, bool verbose = false)
{
    using namespace bigdb_detail;
    const std::string base = bigDbFolder(o);
    const std::string stamp = base + "done-" + std::to_string(o.releves) + "-" + std::to_string(o.perReleve) +
                              "-" + std::to_string(o.species) + "-" + std::to_string(o.seed);
    if (std::filesystem::exists(stamp)) return base;
    std::filesystem::create_directories(base);
    for (const auto &e : std::filesystem::directory_iterator(base))
        if (e.path().filename().string().rfind("done-", 0) == 0) std::filesystem::remove(e.path());

    BigDbProgram program(base);
    auto say = [&](const std::string &what) {
        if (verbose) std::fprintf(stderr, "%s\n", what.c_str());
    };
    say("species list");
    writeSpeciesList(base + "flora/" + kBigDbList + "/", o);
    program.flora.Scan();
    if (!program.flora.Set(kBigDbList)) throw std::runtime_error("the generated species list does not open");

    say("database tables");
    const std::string folder = base + "data/bigdb/";
    std::filesystem::remove_all(folder);
    database::CreateForm form;
    form.name = kBigDbName;
    form.min = 1;
    form.max = std::max(o.releves, 1L);
    form.headerExtended = true;
    if (!database::createDatabase(form)) throw std::runtime_error("the create routine refused " + folder);
    // Create opens the new database; its tables are filled closed and indexed afterwards.
    database::CLOSEDATABASE();
    for (const auto &e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".cdx") std::filesystem::remove(e.path());

    std::mt19937_64 random(o.seed);
    {
        auto hab = xbase::DbfTable::open(folder + database::kHeaderTable, {false, false});
        auto rem = xbase::DbfTable::open(folder + database::kRemarksTable, {false, false});
        const xbase::DbStruct fields = hab->dbStruct();
        const int remarks = hab->fieldIndex("REMARKS");
        for (long nr = 1; nr <= o.releves; ++nr) {
            hab->appendBlank();
            for (int i = 0; i < int(fields.size()); ++i) {
                if (i == remarks) continue;
                const xbase::FieldDef &f = fields[size_t(i)];
                const std::string bytes = headerBytes(f, nr, random);
                if (bytes.empty()) continue;
                if (f.type == 'C')
                    hab->putRaw(i, bytes);
                else if (f.type == 'N')
                    hab->put(i, xbase::Value::number(std::strtod(bytes.c_str(), nullptr), f.width, f.decimals));
                else if (f.type == 'L')
                    hab->put(i, xbase::Value::logical(bytes == "T"));
            }
            if (nr % 20 == 0) {
                // 56 characters in the header, two 25-character pieces in remarks.dbf.
                std::string text = "Remarks of releve " + std::to_string(nr) + " " + word(random, 100);
                hab->putRaw(remarks, text.substr(0, database::kRemarksHeadWidth));
                for (size_t at = database::kRemarksHeadWidth; at < text.size(); at += database::kRemarksPieceWidth) {
                    rem->appendBlank();
                    rem->put(0, xbase::Value::number(double(nr), 6, 0));
                    std::string piece = text.substr(at, database::kRemarksPieceWidth);
                    piece.resize(database::kRemarksPieceWidth, ' ');
                    rem->putRaw(1, piece);
                }
            }
            if (verbose && nr % 100000 == 0) say("  header " + std::to_string(nr));
        }
        hab->close();
        rem->close();
    }
    {
        auto abu = xbase::DbfTable::open(folder + database::kSpeciesTable, {false, false});
        const int avoid = std::max(1, o.species - 3);
        for (long nr = 1; nr <= o.releves; ++nr) {
            const xbase::Value releve = xbase::Value::number(double(nr), 6, 0);
            for (int s = 0; s < o.perReleve; ++s) {
                int species = 1 + int(random() % uint64_t(avoid));
                int layer = int(random() % 10);
                if (species == kPlantedCommon || species == kPlantedRare) species = avoid + 1;
                if (s == 0 && nr % 10 == 0) species = kPlantedCommon, layer = 1;
                if (s == 1 && nr % 100 == 0) species = kPlantedRare, layer = 1;
                abu->appendBlank();
                abu->put(0, releve);
                abu->put(1, xbase::Value::number(double(species), 5, 0));
                const char cover[3] = {char('1' + random() % 5), ' ', 0};
                abu->putRaw(2, cover);
                abu->put(3, xbase::Value::number(double(layer), 1, 0));
            }
            if (verbose && nr % 100000 == 0) say("  species " + std::to_string(nr));
        }
        abu->close();
    }
    say("provenance");
    if (!program.admin.CreateTable(folder, true)) throw std::runtime_error("no provenance table");
    core::writeDbSettings(folder, {kBigDbList, {1, std::max(o.releves, 1L)}, {1, o.releves}, "", ""});

    say("indexes");
    auto entry = std::make_shared<core::DbfEntry>();
    entry->name = kBigDbName;
    entry->path = folder;
    entry->flora = kBigDbList;
    if (!database::_OPENDATABASE(entry)) throw std::runtime_error("the generated database does not open");
    database::CLOSEDATABASE();
    std::ofstream(stamp) << "";
    return base;
}

// The catalogue entry of the generated database.
inline core::DbfEntryPtr bigDbEntry(const BigDbOptions &o)
{
    auto entry = std::make_shared<core::DbfEntry>();
    entry->name = kBigDbName;
    entry->path = bigDbFolder(o) + "data/bigdb/";
    entry->flora = kBigDbList;
    return entry;
}

// The ecological database of the generated list, for the spectra (see the layout above).
// Written once; the list must be closed (the program objects not yet pointed at it).
inline void generateEcoDb(const BigDbOptions &o)
{
    const std::string dir = bigDbFolder(o) + "flora/" + kBigDbList + "/";
    if (std::filesystem::exists(dir + "ecodbase.set")) return;
    xbase::DbfTable::create(dir + "ecodbase.dbf", {{"SPECIES_NR", 'N', 5, 0}, {"CLASS", 'C', 2, 0}});
    {
        auto eco = xbase::DbfTable::open(dir + "ecodbase.dbf", {false, false});
        for (int nr = 1; nr <= o.species; ++nr) {
            eco->appendBlank();
            eco->put(0, xbase::Value::number(nr, 5));
            eco->put(1, xbase::Value::character(std::to_string(nr % 9 + 1)));
        }
        eco->close();
    }
    xbase::Array settings;
    settings.push_back(species::ecoRowValue({"SPECIES_NR", "N", 5, 0, 1, "Species_nr", "", true, false}));
    settings.push_back(species::ecoRowValue({"CLASS", "C", 2, 0, 2, "Class", "CL", false, false}));
    if (!core::CDASAVE(dir + "ecodbase.set", xbase::Value::array(settings)))
        throw std::runtime_error("the ecological settings were not written");
}

} // namespace bench
