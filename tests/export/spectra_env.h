// The species list of the spectra tests with its ecological database: two nominal
// parameters, one numeric parameter, and a synonym.
#pragma once

#include "export_env.h"

#include "core/arrayfile.h"
#include "species/flora_eco.h"

namespace export_test
{

// Builds the ecological side of a spectra test: from one list of rows come the table ecodbase.dbf,
// its settings file ecodbase.set beside it, and the species list of the environment. A row with
// valid 0 is an accepted name; a row whose valid is another species' number is a synonym and
// reaches the species list only. The table is closed before the settings and the list are made.
struct EcoSpecies {
    int nr;
    const char *cls, *cls2;
    double value;
    int valid = 0;
};

inline void spectraList(ExportEnv &env, const std::vector<EcoSpecies> &rows)
{
    const std::string dir = env.access().cFloraDir + "floraned/";
    std::filesystem::create_directories(dir);
    xbase::DbfTable::create(dir + "ecodbase.dbf",
                            {{"SPECIES_NR", 'N', 5, 0}, {"CLASS", 'C', 3, 0}, {"VALUE", 'N', 5, 1}, {"CLASS2", 'C', 3, 0}});
    {
        auto eco = xbase::DbfTable::open(dir + "ecodbase.dbf", {false, false});
        for (const EcoSpecies &s : rows) {
            if (s.valid && s.valid != s.nr) continue; // synonyms share their accepted name's row
            eco->appendBlank();
            eco->put("SPECIES_NR", xbase::Value::number(s.nr, 5));
            eco->put("CLASS", xbase::Value::character(s.cls));
            eco->put("VALUE", xbase::Value::number(s.value, 5, 1));
            eco->put("CLASS2", xbase::Value::character(s.cls2));
        }
        eco->close();
    }
    // One settings row per column, in column order: name, type, width and decimals repeat the
    // table's definition above, so a changed column has to be changed in both.
    xbase::Array settings;
    settings.push_back(species::ecoRowValue({"SPECIES_NR", "N", 5, 0, 1, "Species_nr", "", true, false}));
    settings.push_back(species::ecoRowValue({"CLASS", "C", 3, 0, 2, "Class", "CL", false, false}));
    settings.push_back(species::ecoRowValue({"VALUE", "N", 5, 1, 3, "Value", "VA", false, false}));
    settings.push_back(species::ecoRowValue({"CLASS2", "C", 3, 0, 4, "Class two", "C2", false, false}));
    core::CDASAVE(dir + "ecodbase.set", xbase::Value::array(settings));
    std::vector<Species> list;
    for (const EcoSpecies &s : rows)
        list.push_back({s.nr, "SP" + std::to_string(s.nr), "Species " + std::to_string(s.nr), s.valid});
    env.speciesList(list);
}

} // namespace export_test
