// The field-import tests' program state: a dictionary whose header table has a date, the
// plot sizes, a flag and a cover scale, the target database "Target" open shared as the only
// open one (relevé 5 with species rows and remarks pieces), and a writer of recorded files
// in the device's layout (one element per line, CR LF).
#pragma once

#include "database/db_commands_env.h"

#include "core/prompt.h"
#include "database/opendb.h"
#include "import/xml_ce.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace field_import_test
{

using xbase::Value;

// The constructor writes the dictionary and a small species list and installs the flora. A test
// then calls target() for the open database, recorded() for an input file, and rows() or
// slurpFile() to look at the results. The destructor takes the shared program state down again.
class FieldEnv : public commands_test::CommandEnv
{
  public:
    FieldEnv()
    {
        auto &dic = dictionary.dic;
        // Returns the entry itself, so an assignment replaces it in place. The entries are offset
        // by one: header field 2 is dic[3].
        auto header = [&](int field) -> dict_test::DicRow & { return dic[size_t(1 + field)]; };
        header(2) = {2, "DATE", 'C', 8};
        header(5) = {2, "PQ", 'C', 1};
        header(9) = {2, "WIDTH", 'N', 6, 3};
        header(10) = {2, "LENGTH", 'N', 6, 2};
        header(11) = {2, "SURF_AREA", 'N', 8, 2};
        header(16) = {2, "MOSS_IDENT", 'C', 1};
        header(17) = {2, "LICH_IDENT", 'C', 1};
        // The header entries must be set before this call, so that the dictionary written out
        // contains them when it is loaded.
        dictionary.write(popup());
        loaded = load();
        // Paths are joined as plain strings, so the closing slash has to stay.
        access().cFloraDir = access().cLocPwDir + "../species/";
        std::filesystem::create_directories(access().cFloraDir + "floraned/");
        xbase::DbfTable::create(access().cFloraDir + "floraned/species.dbf",
                                {{"SPECIES_NR", 'N', 5, 0}, {"LETTERCODE", 'C', 7, 0}, {"SHORTNAME", 'C', 22, 0},
                                 {"ABBREVIAT", 'C', 56, 0}, {"SYNONYM", 'L', 1, 0}, {"VALID_NR", 'N', 5, 0}});
        {
            // The list is filled and closed inside this block, before the flora is selected below.
            auto list = xbase::DbfTable::open(access().cFloraDir + "floraned/species.dbf", {false, false});
            const std::vector<std::pair<int, std::string>> names = {
                {101, "Achillea millefolium"}, {102, "Agrostis capillaris"}, {103, "Festuca rubra"}, {104, "Poa annua"}};
            for (const auto &[nr, name] : names) {
                list->appendBlank();
                list->put("SPECIES_NR", Value::number(nr, 5));
                // Four letters of the first word and three of the second fill the seven places:
                // "Achimil". A short first word keeps its blank, so "Poa annua" becomes "Poa ann".
                list->put("LETTERCODE", Value::character(name.substr(0, 4) + name.substr(name.find(' ') + 1, 3)));
                list->put("SHORTNAME", Value::character(name));
                list->put("ABBREVIAT", Value::character(name));
                // The valid number is the species' own, so no name in this list refers to another.
                list->put("VALID_NR", Value::number(nr, 5));
            }
            list->close();
        }
        // The program gets the address of a member of this object, so it must be withdrawn before
        // the object goes.
        core::installFlora(&flora);
        flora.aFloras = {"Floraned"};
        flora.Set("Floraned");
    }
    ~FieldEnv()
    {
        // The database is closed first, then the species list's work area. The flora pointer is
        // cleared last, while the member it points to still exists.
        database::CLOSEDATABASE();
        core::workspace().close("floraned");
        core::installFlora(nullptr);
    }

    // "Target" with relevé 5 (scale "02", remarks of 56 + 2 pieces, two species rows), open.
    core::DbfEntryPtr target()
    {
        // The first remark is 56 characters long and the two further pieces follow in their own
        // list.
        const std::string folder =
            makeDb("target", {{5, std::string(56, 'r'), {"first piece of remarks...", "last"}}});
        db = entry(folder, "target");
        g().aDbfNames.push_back(db);
        // A failed open throws, so a test does not go on with an entry that is not open.
        if (!database::_OPENDATABASE(db)) throw std::logic_error("the database does not open");
        // The selection is replaced and not extended, so this database is the only one selected.
        g().aDbfSels = {db};
        // The work area is fetched after the open, and both rows go to relevé 5 with different
        // species numbers.
        xbase::WorkArea &abu = core::workspace().area("abu");
        for (const int nr : {101, 102}) {
            abu.appendBlank();
            abu.replace("RELEVE_NR", Value::number(5, 6));
            abu.replace("SPECIES_NR", Value::number(nr, 5));
            // The cover code is stored as its exact two characters, with the trailing blank.
            abu.replaceRaw(abu.fieldIndex("COVER_CODE"), "1 ");
        }
        // Committed here because rows() opens the table file anew and does not read through this
        // work area.
        abu.commit();
        return db;
    }

    // A recorded file: the dictionary of `header` and `species` descriptions {name, type,
    // length} after the basic field "releve_nr" and the marker "remarks", then the plot rows
    // and the species rows, each a list of lines.
    struct Recorded {
        // Each description must have three strings, since recorded() reads the name, type and
        // length by index without checking.
        std::vector<std::vector<std::string>> header = {};
        std::vector<std::vector<std::string>> species = {};
        std::vector<std::vector<std::string>> plots = {};
        std::vector<std::vector<std::string>> rows = {};
        // Set to false, it leaves out the "remarks" description, for a file whose dictionary lacks
        // the marker.
        bool remarksMarker = true;
    };
    std::string recorded(const Recorded &r, const std::string &name = "releves_0001.xml")
    {
        std::vector<std::string> l = {"<?xml version=\"1.0\" standalone=\"yes\"?>", "<NewDataSet>",
                                      "  <dictionary>"};
        const auto describe = [&](const std::vector<std::string> &d) {
            l.push_back("    <name>" + d[0] + "</name>");
            l.push_back("    <type>" + d[1] + "</type>");
            l.push_back("    <length>" + d[2] + "</length>");
        };
        describe({"releve_nr", "int", "6"});
        // The cover scale is described in each file, whatever the header list holds.
        describe({"coverscale", "nvarchar", "2"});
        if (r.remarksMarker) describe({"remarks", "ntext", "16"});
        for (const auto &d : r.header)
            describe(d);
        // The second "releve_nr" is the only sign in the dictionary that the header fields end and
        // the species fields begin, so the order of these calls matters.
        describe({"releve_nr", "int", "6"});
        for (const auto &d : r.species)
            describe(d);
        l.push_back("  </dictionary>");
        // The numbering runs on from the plots to the species rows: after two plots the first
        // species row has id 3.
        int id = 0;
        for (const auto &plot : r.plots) {
            l.push_back("  <plots>");
            l.push_back("    <id>" + std::to_string(++id) + "</id>");
            // The lines are written as given, with only the indent added, so the test supplies the
            // tags and any escaping itself.
            for (const auto &line : plot)
                l.push_back("    " + line);
            l.push_back("  </plots>");
        }
        for (const auto &row : r.rows) {
            l.push_back("  <opnamen>");
            l.push_back("    <id>" + std::to_string(++id) + "</id>");
            for (const auto &line : row)
                l.push_back("    " + line);
            l.push_back("  </opnamen>");
        }
        l.push_back("</NewDataSet>");
        return write(l, name);
    }
    std::string write(const std::vector<std::string> &lines, const std::string &name)
    {
        const std::string path = env.root.path() + name;
        // Binary mode keeps the CR LF as written; text mode on Windows would add a second CR. The
        // stream closes when the function returns, so the file is complete once the caller has its
        // path.
        std::ofstream out(path, std::ios::binary);
        for (const std::string &line : lines)
            out << line << "\r\n";
        return path;
    }

    // The table's live records as "FIELD=value|..." with the named fields only, trimmed.
    static std::vector<std::string> rows(const std::string &path, const std::vector<std::string> &fields)
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            // Deleted records are skipped, so an index in the result need not match a record
            // number.
            if (t->deleted()) continue;
            std::string line;
            for (const std::string &f : fields) {
                const int i = t->fieldIndex(f);
                line += (line.empty() ? "" : "|") + f + "=" + (i >= 0 ? xbase::AllTrim(t->raw(i)) : "<none>");
            }
            out.push_back(line);
        }
        return out;
    }
    // Needs target() to have run, since db is empty until then.
    std::string table(const char *name) { return db->path + name; }
    static std::string slurpFile(const std::string &path)
    {
        // Reads the bytes unchanged, line ends included. A file that cannot be opened gives an
        // empty string.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    species::FLORA flora;
    core::DbfEntryPtr db;
};

} // namespace field_import_test
