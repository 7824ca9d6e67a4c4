// The XML import tests' program state: the small dictionary with header field F2 bound to
// the observers' list, an empty database opened shared as the only open one, a real species
// list "Floraned" with authors and synonyms, the two dialogs answered by the test, and a
// writer of interchange files in the writer's layout (tab indents, CR LF).
#pragma once

#include "database/db_commands_env.h"

#include "core/textfile.h"
#include "import/import.h"
#include "import/xml_parser.h"
#include "species/flora.h"
#include "xbase/runtime.h"
#include "xbase/workspace.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace xml_import_test
{

using xbase::Value;

// The dialogs: "Import_xml" takes the options set here and runs the form's own check, as
// "&Import" does; the species mapping is left to `map`.
struct FakeXmlWindows : importing::XmlImportWindows {
    bool cancel = false;
    std::function<void(importing::ImportXmlForm &)> fill;
    std::function<void(importing::SpeciesMapping &)> map;
    std::vector<importing::ImportXmlForm> shown;
    std::vector<std::vector<importing::SpeciesMapRow>> mappings;
    bool importXml(importing::ImportXmlForm &form) override
    {
        shown.push_back(form);
        if (cancel) return false;
        if (fill) fill(form);
        return form.validate(form);
    }
    void replaceSpecies(importing::SpeciesMapping &mapping) override
    {
        if (map) map(mapping);
        mappings.push_back(mapping.rows);
    }
};

struct ListSpecies {
    int nr;
    std::string code;
    std::string name;
    std::string author = {};
    int valid = 0;
};

class XmlEnv : public commands_test::CommandEnv
{
  public:
    XmlEnv()
    {
        // Header field 2 holds the observer, a code of list 2 (authors).
        dictionary.dic[3] = {2, "F2", 'C', 4, 0, "", "", 2};
        dictionary.write(popup());
        loaded = load();
        access().cFloraDir = access().cLocPwDir + "../species/";
        std::filesystem::create_directories(access().cFloraDir);
        core::installFlora(&flora);
        importing::installXmlImportWindows(&windows);
        speciesList({{101, "ACHIMIL", "Achillea millefolium", "L."},
                     {102, "AGROCAP", "Agrostis capillaris", "L."},
                     {103, "FESTRUB", "Festuca rubra", "L."},
                     {104, "AGROTEN", "Agrostis tenuis", "Sibth.", 102}});
    }
    ~XmlEnv()
    {
        database::CLOSEDATABASE();
        importing::installXmlImportWindows(nullptr);
        core::workspace().close("floraned");
        core::installFlora(nullptr);
    }

    // The list "Floraned" with an AUTHOR memo, as the shipped example list has it, made current.
    void speciesList(const std::vector<ListSpecies> &rows)
    {
        const std::string dir = access().cFloraDir + "floraned/";
        std::filesystem::create_directories(dir);
        core::workspace().close("floraned");
        std::filesystem::remove(dir + "species.cdx");
        std::filesystem::remove(dir + "species.fpt");
        xbase::DbfTable::create(dir + "species.dbf", {{"SPECIES_NR", 'N', 5, 0},
                                                      {"LETTERCODE", 'C', 7, 0},
                                                      {"SHORTNAME", 'C', 22, 0},
                                                      {"ABBREVIAT", 'C', 56, 0},
                                                      {"SYNONYM", 'L', 1, 0},
                                                      {"VALID_NR", 'N', 5, 0},
                                                      {"AUTHOR", 'M', 10, 0}});
        auto t = xbase::DbfTable::open(dir + "species.dbf", {false, false});
        for (const ListSpecies &r : rows) {
            t->appendBlank();
            t->put("SPECIES_NR", Value::number(r.nr, 5));
            t->put("LETTERCODE", Value::character(r.code));
            t->put("SHORTNAME", Value::character(r.name));
            t->put("ABBREVIAT", Value::character(r.name));
            t->put("SYNONYM", Value::logical(r.valid != 0));
            t->put("VALID_NR", Value::number(r.valid ? r.valid : r.nr, 5));
            t->put("AUTHOR", Value::memo(r.author));
        }
        t->close();
        flora.aFloras = {"Floraned"};
        if (!flora.Set("Floraned")) throw std::logic_error("the species list does not open");
    }

    // The species list's rows as "nr code|shortname|abbreviat|synonym|valid|author".
    std::vector<std::string> listRows()
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(access().cFloraDir + "floraned/species.dbf", {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            out.push_back(xbase::Str(t->get("SPECIES_NR").num(), 5) + " " + std::string(t->raw(1)) + "|" +
                          xbase::RTrim(t->raw(2)) + "|" + xbase::RTrim(t->raw(3)) + "|" + std::string(t->raw(4)) +
                          "|" + xbase::Str(t->get("VALID_NR").num(), 5) + "|" + xbase::RTrim(t->get(6).str()));
        }
        return out;
    }

    // An empty database "Target" opened shared as the only open one.
    core::DbfEntryPtr target(const std::string &name = "target")
    {
        const std::string folder = makeDb(name);
        auto e = entry(folder, name);
        g().aDbfNames.push_back(e);
        if (!database::_OPENDATABASE(e)) throw std::logic_error("the database does not open");
        g().aDbfSels = {e};
        return e;
    }

    // Writes `lines` as an interchange file: each line's leading "|" become tabs, CR LF after each.
    std::string file(const std::vector<std::string> &lines, const std::string &name = "in.xml")
    {
        const std::string path = env.root.path() + name;
        std::ofstream out(path, std::ios::binary);
        for (const std::string &l : lines) {
            const size_t bars = l.find_first_not_of('|');
            out << std::string(bars == std::string::npos ? l.size() : bars, '\t')
                << l.substr(bars == std::string::npos ? l.size() : bars) << "\r\n";
        }
        return path;
    }

    static std::string slurp(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the import of `path` as the menu does; the answers to questions as given.
    void import(const std::string &path, std::deque<bool> answers = {})
    {
        scripted().paths = {path};
        scripted().answers = std::move(answers);
        importing::IMP_XML();
    }

    // The table's live records as "FIELD=value|..." with the named fields only, trimmed.
    static std::vector<std::string> rows(const std::string &path, const std::vector<std::string> &fields)
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(path, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            if (t->deleted()) continue;
            std::string line;
            for (const std::string &f : fields) {
                const int i = t->fieldIndex(f);
                std::string v = "<none>";
                if (i >= 0) {
                    const char type = t->field(i).type;
                    v = type == 'M' ? t->get(i).str() : xbase::AllTrim(t->raw(i));
                }
                line += (line.empty() ? "" : "|") + f + "=" + v;
            }
            out.push_back(line);
        }
        return out;
    }

    species::FLORA flora;
    FakeXmlWindows windows;
};

// The lines of a file: the package with its attributes, the plots, the lookup tables and
// an empty template, each part replaceable.
struct Package {
    std::string version = "2.91c (International single user version)";
    std::string speciesList = "floraned";
    std::string dictionary = "default";
    std::vector<std::string> plots;
    std::vector<std::string> lookups;
    std::vector<std::string> species;
    std::vector<std::string> templ = {"|<Template>", "||<Files>", "||</Files>", "||<Dbasedic>", "||</Dbasedic>",
                                      "|</Template>"};
    bool withLookups = true;

    std::vector<std::string> lines() const
    {
        std::vector<std::string> l = {"<?xml version=\"1.0\" encoding=\"Windows-1252\"?>",
                                      "<Plot_package UserName=\"anna\" EmailAddress=\"\" PlotwiseVersion=\"" +
                                          version + "\" Dictionary=\"" + dictionary + "\" SpeciesList=\"" +
                                          speciesList +
                                          "\" Description=\"\" ShareWithMembersOnly=\"no\" "
                                          "CreationDate=\"01/02/2026\">",
                                      "|<Plots>"};
        l.insert(l.end(), plots.begin(), plots.end());
        l.push_back("|</Plots>");
        if (withLookups) {
            l.push_back("|<Lookup_tables>");
            l.insert(l.end(), lookups.begin(), lookups.end());
            l.push_back("||<Species_list>");
            l.insert(l.end(), species.begin(), species.end());
            l.push_back("||</Species_list>");
            l.push_back("|</Lookup_tables>");
        }
        l.insert(l.end(), templ.begin(), templ.end());
        l.push_back("</Plot_package>");
        return l;
    }
};

// One Plot element: its provenance, the header's standard_record attributes, udf lines and
// species rows {nr, cover, layer} with udf lines after each.
inline std::vector<std::string> plot(const std::string &nr, const std::string &header,
                                     const std::vector<std::string> &headerUdf,
                                     const std::vector<std::vector<std::string>> &species)
{
    std::vector<std::string> l = {"||<Plot database=\"Source\" releve_nr=\"" + nr + "\" guid=\"{G-" + nr +
                                      "}\" create_user=\"anna\" create_date=\"03/04/2020\" modify_user=\"ben\" "
                                      "modify_date=\"05/06/2021\" ndff_qual=\"3\">",
                                  "|||<header_data>", "||||<standard_record " + header + "/>"};
    for (const std::string &u : headerUdf)
        l.push_back("||||<udf_record " + u + "/>");
    l.push_back("|||</header_data>");
    l.push_back("|||<species_data>");
    for (const auto &row : species) {
        l.push_back("||||<species>");
        l.push_back("|||||<standard_record nr=\"" + row.at(0) + "\" cover=\"" + row.at(1) + "\" layer=\"" +
                    row.at(2) + "\"/>");
        for (size_t i = 3; i < row.size(); ++i)
            l.push_back("|||||<udf_record " + row[i] + "/>");
        l.push_back("||||</species>");
    }
    l.push_back("|||</species_data>");
    l.push_back("||</Plot>");
    return l;
}

inline std::string udf(const std::string &name, const std::string &type, int len, int dec, const std::string &value)
{
    return "ispredefined=\"false\" name=\"" + name + "\" type=\"" + type + "\" len=\"" + std::to_string(len) +
           "\" dec=\"" + std::to_string(dec) + "\" value=\"" + value + "\"";
}

inline std::string speciesRecord(int nr, const std::string &code, const std::string &name,
                                 const std::string &author, const std::string &validNr = "",
                                 const std::string &validName = "", const std::string &validAuthor = "")
{
    return "|||<species_record nr=\"" + std::to_string(nr) + "\" code=\"" + code + "\" name=\"" + name +
           "\" author=\"" + author + "\" valid_nr=\"" + validNr + "\" valid_name=\"" + validName +
           "\" valid_author=\"" + validAuthor + "\" synonym=\"" + (validNr.empty() ? "no" : "yes") +
           "\" nativename=\"\"/>";
}

} // namespace xml_import_test
