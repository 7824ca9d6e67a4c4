// Generated species lists for the benchmarks: random genus and epithet words, a tenth of the
// names synonyms of the name before them, groups numbered 1 to `groups` in turn.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_util.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

namespace bench {

inline std::string randomWord(std::mt19937 &random, size_t length)
{
    std::string text;
    for (size_t i = 0; i < length; ++i)
        text += char('a' + random() % 26);
    return text;
}

struct SpeciesListShape {
    int species = 50'000;
    int genera = 0; // 0: every name has a genus of its own
    int groups = 3;
    unsigned seed = 11;
};

// Writes species.dbf with the nine fields of a full list at `file`.
inline void writeSpeciesList(const std::string &file, const SpeciesListShape &shape)
{
    xbase::DbfTable::create(file, {{"SPECIES_NR", 'N', 5, 0},
                                   {"LETTERCODE", 'C', 7, 0},
                                   {"SHORTNAME", 'C', 22, 0},
                                   {"ABBREVIAT", 'C', 56, 0},
                                   {"NATIVENAME", 'C', 56, 0},
                                   {"AUTHOR", 'M', 10, 0},
                                   {"SYNONYM", 'L', 1, 0},
                                   {"VALID_NR", 'N', 5, 0},
                                   {"GROUP", 'N', 1, 0}});
    auto table = xbase::DbfTable::open(file, {false, false});
    std::mt19937 random(shape.seed);
    auto genusWord = [&random] {
        std::string genus = randomWord(random, 4 + random() % 8);
        genus[0] = char(genus[0] - 'a' + 'A');
        return genus;
    };
    std::vector<std::string> genera;
    for (int g = 0; g < shape.genera; ++g)
        genera.push_back(genusWord());
    for (int nr = 1; nr <= shape.species; ++nr) {
        const bool synonym = nr % 10 == 0;
        const std::string genus = genera.empty() ? genusWord() : genera[random() % genera.size()];
        const std::string name = genus + " " + randomWord(random, 5 + random() % 10);
        table->appendBlank();
        table->put("SPECIES_NR", xbase::Value::number(nr, 5, 0));
        table->put("LETTERCODE", xbase::Value::character(xbase::Upper(name.substr(0, 4) + randomWord(random, 3))));
        table->put("SHORTNAME", xbase::Value::character(name.substr(0, 22)));
        table->put("ABBREVIAT", xbase::Value::character(name));
        table->put("NATIVENAME", xbase::Value::character(randomWord(random, 6) + " " + randomWord(random, 8)));
        table->put("AUTHOR", xbase::Value::memo(name + " L."));
        table->put("SYNONYM", xbase::Value::logical(synonym));
        table->put("VALID_NR", xbase::Value::number(synonym ? nr - 1 : nr, 5, 0));
        table->put("GROUP", xbase::Value::number(1 + nr % shape.groups, 1, 0));
    }
    table->close();
}

// A species folder <bench folder>/<folder>/ holding the list <name>/species.dbf, made once
// and kept between runs; returns the species folder.
inline std::string generatedSpeciesFolder(const std::string &folder, const std::string &name,
                                          const SpeciesListShape &shape)
{
    const std::string species = benchDir() + folder + "/";
    const std::string list = species + name + "/";
    if (std::filesystem::exists(list + "done")) return species;
    std::filesystem::remove_all(species);
    std::filesystem::create_directories(list);
    writeSpeciesList(list + "species.dbf", shape);
    std::ofstream(list + "done") << "";
    return species;
}

} // namespace bench
