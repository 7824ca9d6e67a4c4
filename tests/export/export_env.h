// The export tests' program state: the dictionary of the database-opening tests (40 header
// fields), databases made from it with relevés, species rows and extra fields, a real
// species list opened through the species-list store, the selection table "sel" with its
// two tags, and a progress meter that can ask to cancel.
#pragma once

#include "database/opendb_env.h"

#include "core/arrayfile.h"
#include "core/dbfaccess.h"
#include "core/prompt.h"
#include "export/driver/walk.h"
#include "species/flora.h"
#include "species/flora_eco.h"
#include "support/selection_table.h"
#include "xbase/runtime.h"
#include "xbase/workarea.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace export_test
{

using xbase::Value;

struct Row {
    int species;
    std::string code; // COVER_CODE as stored
    int layer = 0;
    double extra = 0; // the extra species field, when the table has one
};

struct Plot {
    long nr;
    std::vector<Row> rows = {};
    std::map<std::string, Value> fields = {}; // header values besides RELEVE_NR and COVERSCALE
    std::string scale = "02";
};

struct DbShape {
    xbase::DbStruct extraHab = {};                   // header fields after the dictionary's 40
    xbase::DbStruct extraAbu = {};                   // species fields after the four basic ones
    std::map<size_t, xbase::FieldDef> replaced = {}; // header field (from 1) of another layout
};

struct Species {
    int nr;
    std::string code;
    std::string shortName;
    int valid = 0;
    int layer = 0;            // old-code lists
    std::string oldCode = {}; // old-code lists
};

// Counts the meter's calls. Once `set` reached `cancelAt` the Cancel button is pressed: the
// flag it is bound to is set, as the dialog's button does while the message loop runs.
struct Meter : core::Progress {
    long long total = 0, last = 0, cancelAt = -1;
    bool *cancelFlag = nullptr;
    std::vector<std::string> texts;
    void setTotal(long long t) override { total = t; }
    void set(long long p) override
    {
        last = p;
        if (cancelFlag && cancelAt >= 0 && last >= cancelAt) *cancelFlag = true;
    }
    void setText(const std::string &t) override { texts.push_back(t); }
    bool cancelled() override { return cancelAt >= 0 && last >= cancelAt; }
};

class ExportEnv : public opendb_test::OpenEnv
{
  public:
    ExportEnv()
    {
        access().cFloraDir = access().cLocPwDir + "../species/";
        std::filesystem::create_directories(access().cFloraDir);
        core::installFlora(&flora);
        global().cExportDir = out();
        std::filesystem::create_directories(out());
    }
    ~ExportEnv()
    {
        core::resetWorkspace();
        core::installFlora(nullptr);
    }

    core::GLOBAL &global() { return *core::OGLOBAL(); }
    std::string out() { return access().cLocPwDir + "../export/"; }

    // A database in the local data folder, in the catalogue, bound to "Floraned".
    core::DbfEntryPtr database(const std::string &name, const std::vector<Plot> &plots,
                               const DbShape &shape = {})
    {
        const std::string folder = access().cLocPwDir + xbase::Lower(name) + "/";
        std::filesystem::create_directories(folder);
        xbase::DbStruct hab = database::habStruct(true);
        for (const auto &[at, f] : shape.replaced)
            hab[at - 1] = f;
        hab.insert(hab.end(), shape.extraHab.begin(), shape.extraHab.end());
        xbase::DbStruct abu = database::abuStruct(true);
        abu.insert(abu.end(), shape.extraAbu.begin(), shape.extraAbu.end());
        xbase::DbfTable::create(folder + "pwhabita.dbf", hab);
        xbase::DbfTable::create(folder + "pwabund.dbf", abu);
        xbase::DbfTable::create(folder + "remarks.dbf", database::remStruct());
        auto h = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        auto a = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        for (const Plot &p : plots) {
            h->appendBlank();
            h->put("RELEVE_NR", Value::number(double(p.nr), 6));
            h->put("COVERSCALE", Value::character(p.scale));
            for (const auto &[field, value] : p.fields)
                h->put(field, value);
            for (const Row &r : p.rows) {
                a->appendBlank();
                a->put("RELEVE_NR", Value::number(double(p.nr), 6));
                a->put("SPECIES_NR", Value::number(r.species, 5));
                a->putRaw(a->fieldIndex("COVER_CODE"), xbase::PadR(r.code, 2));
                a->put("LAYER", Value::number(r.layer, 1));
                if (!shape.extraAbu.empty()) a->put(shape.extraAbu[0].name, Value::number(r.extra, 5, 1));
            }
        }
        h->close();
        a->close();
        writeSettings(folder, settingsArray("Floraned", 0, 0, 0, 0, "", std::string()));
        auto entry = entryOf(folder, name);
        global().aDbfNames.push_back(entry);
        return entry;
    }

    // The species list "Floraned" (letter codes 7 wide with layers; old-code lists carry
    // LAYER and OLDLETCODE), made current.
    void speciesList(const std::vector<Species> &rows, bool oldCode = false, bool layers = true)
    {
        const std::string dir = access().cFloraDir + "floraned/";
        std::filesystem::create_directories(dir);
        xbase::DbStruct s{{"SPECIES_NR", 'N', 5, 0}, {"LETTERCODE", 'C', layers ? 7 : 8, 0},
                          {"SHORTNAME", 'C', 22, 0}, {"ABBREVIAT", 'C', 56, 0},
                          {"SYNONYM", 'L', 1, 0},    {"VALID_NR", 'N', 5, 0}};
        if (oldCode) {
            s.push_back({"LAYER", 'N', 1, 0});
            s.push_back({"OLDSPECNR", 'N', 5, 0});
            s.push_back({"OLDLETCODE", 'C', 8, 0});
        }
        xbase::DbfTable::create(dir + "species.dbf", s);
        auto t = xbase::DbfTable::open(dir + "species.dbf", {false, false});
        for (const Species &r : rows) {
            t->appendBlank();
            t->put("SPECIES_NR", Value::number(r.nr, 5));
            t->put("LETTERCODE", Value::character(r.code));
            t->put("SHORTNAME", Value::character(r.shortName));
            t->put("ABBREVIAT", Value::character(r.shortName));
            t->put("SYNONYM", Value::logical(r.valid != 0 && r.valid != r.nr));
            t->put("VALID_NR", Value::number(r.valid ? r.valid : r.nr, 5));
            if (oldCode) {
                t->put("LAYER", Value::number(r.layer, 1));
                t->put("OLDLETCODE", Value::character(r.oldCode));
            }
        }
        t->close();
        ASSERT_TRUE(flora.Set("Floraned"));
    }

    // ecodbase.dbf of the list "Floraned": `fields`, the first of them the species number
    // (the key), and rows of the fields' texts; its settings give every field the defaults.
    void ecoDatabase(const xbase::DbStruct &fields, const std::vector<std::vector<std::string>> &rows)
    {
        const std::string dir = access().cFloraDir + "floraned/";
        xbase::DbfTable::create(dir + "ecodbase.dbf", fields);
        auto t = xbase::DbfTable::open(dir + "ecodbase.dbf", {false, false});
        for (const auto &row : rows) {
            t->appendBlank();
            for (size_t i = 0; i < row.size() && i < fields.size(); ++i)
                if (fields[i].type == 'N')
                    t->put(int(i),
                           Value::number(xbase::Val(row[i]).value, fields[i].width, fields[i].decimals));
                else
                    t->put(int(i), Value::character(row[i]));
        }
        t->close();
        xbase::Array settings = species::mergeEcoSettings(Value(), fields);
        species::EcoRow key = species::ecoRow(settings.front());
        key.key = true;
        settings.front() = species::ecoRowValue(key);
        ASSERT_TRUE(core::CDASAVE(dir + "ecodbase.set", Value::array(settings)));
    }

    // selected.dbf of the local data folder with the entries {relevé number, database},
    // opened as "sel" with its tags.
    void select(const std::vector<std::pair<long, std::string>> &entries)
    {
        ASSERT_TRUE(test_support::openSelection(access().cLocPwDir, entries));
    }

    static std::string slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Lines joined with CR LF, one after the last.
    static std::string crlf(const std::vector<std::string> &lines)
    {
        std::string s;
        for (const auto &l : lines)
            s += l + "\r\n";
        return s;
    }

    species::FLORA flora;
};

} // namespace export_test
