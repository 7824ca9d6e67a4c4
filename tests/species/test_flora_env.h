// The species-list store in a temporary environment: ACCESS with a species folder, a FLORA
// installed for OFLORA(), a scripted prompt and a quit handler that only counts, and a maker
// of small species lists of any layout (plain or protected, with or without the optional
// fields, old-code lists).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/program_env.h"
#include "core/prompt.h"
#include "core/scrambler.h"
#include "species/flora.h"
#include "xbase/dbf_table.h"
#include "xbase/runtime.h"

// Builds throw-away species tables on disk and puts a FLORA object in place for the program code
// under test to find. A test constructs the environment, hands rows and a layout to the list
// maker, then scans or opens the folder through the public flora member. The constructor installs
// pointers and a handler that lead back to this object, and the destructor takes them out again,
// so the object must outlive the calls that use them. The sample rows give tests a common small
// list with predictable numbers.
struct SpeciesRow {
    int nr = 0;
    std::string code;
    std::string shortName;
    std::string name; // the scientific name, stored scrambled in a protected list
    std::string native;
    std::string author;
    bool synonym = false;
    int valid = 0; // 0: the row's own number
    int group = 0;
    int layer = 0; // old-code lists
};

// The optional fields of a list to be made. The defaults give the nine-field layout; a false flag
// leaves its field out of both the structure and the rows, while oldCode adds three more fields at
// the end.
struct ListShape {
    bool isProtected = false;
    int codeWidth = 7;
    bool native = true;
    bool author = true;
    bool validNr = true;
    bool group = true;
    bool oldCode = false;
};

class FloraEnv
{
  public:
    FloraEnv()
    {
        core::ACCESS &access = env.newAccess();
        access.cFloraDir = speciesDir_ = env.root.path() + "species/";
        std::filesystem::create_directories(speciesDir_);
        core::installFlora(&flora);
        core::setQuitHandler([this] { ++quits; });
    }
    ~FloraEnv()
    {
        // The members are still alive in this body, so the workspace is reset before flora and the
        // temporary folder go.
        core::resetWorkspace();
        core::installFlora(nullptr);
        // The handler captured this object, so leaving it installed would let a later quit write
        // to a dead counter.
        core::setQuitHandler({});
    }
    // A copy would leave the installed FLORA pointer and quit handler aimed at the first object,
    // and both destructors would uninstall them.
    FloraEnv(const FloraEnv &) = delete;
    FloraEnv &operator=(const FloraEnv &) = delete;

    std::string speciesDir() const { return speciesDir_; }

    // Writes <species folder>/<folder>/species.dbf (and .fpt) with the rows in this order.
    void makeList(const std::string &folder, const std::vector<SpeciesRow> &rows, const ListShape &shape = {})
    {
        const std::string dir = speciesDir() + folder + "/";
        std::filesystem::create_directories(dir);
        xbase::DbStruct structure{{"SPECIES_NR", 'N', 5, 0},
                                  {"LETTERCODE", 'C', shape.codeWidth, 0},
                                  {"SHORTNAME", 'C', 22, 0},
                                  {"ABBREVIAT", 'C', 56, 0}};
        if (shape.native) structure.push_back({"NATIVENAME", 'C', 56, 0});
        if (shape.author) structure.push_back({"AUTHOR", 'M', 10, 0});
        structure.push_back({"SYNONYM", 'L', 1, 0});
        if (shape.validNr) structure.push_back({"VALID_NR", 'N', 5, 0});
        if (shape.group) structure.push_back({"GROUP", 'N', 1, 0});
        if (shape.oldCode) {
            structure.push_back({"LAYER", 'N', 1, 0});
            structure.push_back({"OLDSPECNR", 'N', 5, 0});
            structure.push_back({"OLDLETCODE", 'C', 8, 0});
        }
        xbase::DbfTable::create(dir + "species.dbf", structure);
        auto table = xbase::DbfTable::open(dir + "species.dbf", {false, false});
        const core::ScramblerSecrets &secrets = core::defaultScramblerSecrets();
        for (const SpeciesRow &row : rows) {
            table->appendBlank();
            table->put("SPECIES_NR", xbase::Value::number(row.nr, 5, 0));
            table->put("LETTERCODE", xbase::Value::character(row.code));
            table->put("SHORTNAME", xbase::Value::character(row.shortName));
            // Padding comes before scrambling, so in a protected list the trailing blanks are
            // encoded too: "Poa annua" is encoded as 9 letters and 47 spaces.
            const std::string name = xbase::PadR(row.name, 56);
            table->putRaw(table->fieldIndex("ABBREVIAT"),
                          shape.isProtected ? core::CDENCODE(name, secrets.key, secrets.mask) : name);
            if (shape.native) table->put("NATIVENAME", xbase::Value::character(row.native));
            if (shape.author && !row.author.empty()) table->put("AUTHOR", xbase::Value::memo(row.author));
            table->put("SYNONYM", xbase::Value::logical(row.synonym));
            // The sample synonym 5 stores its valid number 1, while a row left at 0 with number 4
            // stores 4.
            if (shape.validNr) table->put("VALID_NR", xbase::Value::number(row.valid ? row.valid : row.nr, 5, 0));
            if (shape.group) table->put("GROUP", xbase::Value::number(row.group, 1, 0));
            if (shape.oldCode) {
                table->put("LAYER", xbase::Value::number(row.layer, 1, 0));
                // The old number differs from the new one, so a mix-up shows: 5 becomes 10005. Row
                // numbers must stay below 90000 to fit five digits.
                table->put("OLDSPECNR", xbase::Value::number(row.nr + 10000, 5, 0));
                // "POA-ANN" becomes "POA-_ANN", which fills the 8 characters. The length test is
                // needed because substr(4) throws on a code shorter than four.
                table->put("OLDLETCODE", xbase::Value::character(row.code.substr(0, 4) + "_" +
                                                                 (row.code.size() > 4 ? row.code.substr(4) : "")));
            }
        }
        table->close();
    }

    // Declared first and therefore destroyed last, after flora and the prompt.
    ProgramEnv env;
    core::ScopedPrompt prompt;
    species::FLORA flora;
    int quits = 0;

  private:
    // Set once by the constructor; a test that later makes another ACCESS still gets the first
    // folder here.
    std::string speciesDir_;
};

// A small plain list: accepted names, a synonym pointing to Poa annua, a one-word genus.
inline std::vector<SpeciesRow> sampleRows()
{
    // Row 5 repeats the code and short name of row 1 and joins both citations with " = ".
    return {
        {1, "POA-ANN", "Poa annua", "Poa annua", "Annual meadow-grass", "Poa annua L.", false, 1, 1},
        {2, "PHRAAUS", "Phragmites australis", "Phragmites australis", "Common reed",
         "Phragmites australis (Cav.) Trin. ex Steud.", false, 2, 1},
        {3, "CALLVUL", "Calluna vulgaris", "Calluna vulgaris", "heather", "Calluna vulgaris (L.) Hull", false, 3, 1},
        {4, "POA-SP", "Poa", "Poa", "", "", false, 4, 1},
        {5, "POA-ANN", "Poa annua", "Poa annua var. reptans", "", "Poa annua var. reptans Hausskn. = Poa annua L.",
         true, 1, 1},
        {6, "HYLOSPL", "Hylocomium splendens", "Hylocomium splendens", "Glittering wood-moss",
         "Hylocomium splendens (Hedw.) Schimp.", false, 6, 3},
    };
}
