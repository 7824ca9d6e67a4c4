// The XML interchange tests' program state: the export tests' dictionary with header fields
// bound to the authors list (2), the references (-1) and list 6, a numeric basic field, a
// reference row, and three relevés in two databases whose values exercise the format's
// rules: a provenance table, quotes and "&", an OEM character ANSI lacks, an invalid cover,
// a missing species, a synonym, the percentage scale and a relevé without species.
#pragma once

#include "export_env.h"

#include "core/cover.h"
#include "database/tadmin.h"
#include "export/driver/output_set.h"
#include "export/driver/walk.h"
#include "export/xml.h"

#include <filesystem>
#include <string>
#include <vector>

namespace xml_test
{

using namespace export_test;

class XmlEnv : public ExportEnv
{
  public:
    XmlEnv()
    {
        auto &dic = dictionary.dic;
        auto header = [&](int field) -> dict_test::DicRow & { return dic[size_t(1 + field)]; };
        header(2) = {2, "OBSERVER", 'C', 4, 0, "", "", 2};
        header(3) = {2, "REFERENCE", 'C', 6, 0, "", "", -1};
        header(4) = {2, "NOTE", 'C', 20};
        header(8) = {2, "EXPO", 'C', 3, 0, "", "", 6};
        header(11) = {2, "SURF_AREA", 'N', 8, 1};
        header(36) = {2, "REMARKS", 'C', 56};
        dictionary.lists[0].rows = {{Value::character("REF1"), Value::character("Smith & Co")}};
        dictionary.lists[2] =
            dict_test::listSource("authors", 4, {{"0002", "Bakker"}, {"0001", "Abels"}, {"AB", "Abbey"}});
        dictionary.write(popup());
        loaded = load();
        core::installAdmin(&provenance);
    }
    ~XmlEnv()
    {
        database::CLOSEDATABASE();
        core::installAdmin(nullptr);
    }

    // The relevés of the golden file. Alpha: 1 (Braun-Blanquet) and 2 (percentages) with a
    // provenance table; Beta: 3 (numbers scale) without species rows or provenance.
    void releves()
    {
        speciesList({{1, "POA-ANN", "Poa annua"},
                     {2, "PHRAAUS", "Phragmites & Co"},
                     {3, "CALLVUL", "Calluna vulgaris"},
                     {5, "CALLHIR", "Calluna hirsuta", 3},
                     {7, "AGROCAP", "Agrostis \"cap\""}});
        DbShape biomass;
        biomass.extraAbu = {{"BIOMASS", 'N', 5, 1}};
        const auto c = [](const char *s) { return Value::character(s); };
        alpha = database("Alpha",
                         {{1,
                           {{1, "r", 6, 12.5}, {2, "x", 4}, {99, "+", 6}, {5, "+", 6}},
                           {{"OBSERVER", c("0001")},
                            {"REFERENCE", c("REF1")},
                            {"NOTE", c("a\"b'c&d")},
                            {"EXPO", c("NW")},
                            {"SURF_AREA", Value::number(0, 8, 1)},
                            {"REMARKS", c("Quote \" and & here\r\n  two   blanks")},
                            {"E37", c("Grass & co")}},
                           "02"},
                          {2,
                           {{7, "5", 0, 0}, {1, "37", 4}, {2, "ab", 6}},
                           {{"OBSERVER", c("A")},
                            {"NOTE", c("x\xB0y")},
                            {"SURF_AREA", Value::number(12.5, 8, 1)},
                            {"E38", Value::number(7.5, 5, 1)}},
                           "00"}},
                         biomass);
        admin(alpha->path, {{1, "{A1}", "anna & bo", 2024, "ed", 2025, 3}, {2, "", "cor", 2023, "", 0, 1}});
        beta = database("Beta", {{3, {}, {{"OBSERVER", c("0001")}, {"REFERENCE", c("REF9")}}, "98"}});
        admin(beta->path, {{3, "{B3}", "", 0, "", 0, 0}});
        cumHab = database::habStruct(true);
        cumAbu = database::abuStruct(true);
        cumAbu.push_back({"BIOMASS", 'N', 5, 1});
    }

    struct AdminRow {
        long nr;
        std::string guid, creator;
        int created; // year, 0 none
        std::string modifier;
        int modified;
        int qual;
    };
    // PwAdmin.dbf of a database folder with these rows (dates 1 March of the year).
    static void admin(const std::string &folder, const std::vector<AdminRow> &rows)
    {
        xbase::DbfTable::create(folder + "PwAdmin.dbf", database::adminStructure());
        auto t = xbase::DbfTable::open(folder + "PwAdmin.dbf", {false, false});
        for (const AdminRow &r : rows) {
            t->appendBlank();
            t->put("RELEVE_NR", Value::number(double(r.nr), 6));
            t->put("SOURCE_DB",
                   Value::character(std::filesystem::path(folder).parent_path().filename().string()));
            t->put("GUID", Value::character(r.guid));
            t->put("CREAT_USER", Value::character(r.creator));
            if (r.created) t->put("CREAT_DATE", Value::date(xbase::dateFromYmd(r.created, 3, 1)));
            t->put("MOD_USER", Value::character(r.modifier));
            if (r.modified) t->put("MOD_DATE", Value::date(xbase::dateFromYmd(r.modified, 3, 1)));
            t->put("NDFF_QUAL", Value::number(r.qual, 1));
        }
        t->close();
    }

    // Runs the writer with `info` (folder and character set filled in when empty).
    bool run(exporting::XmlInfo &info, Meter *meter = nullptr)
    {
        Meter own;
        Meter &m = meter ? *meter : own;
        bool cancel = false;
        m.cancelFlag = &cancel;
        if (info.e1Folder.empty()) info.e1Folder = out();
        if (info.e5Encoding.empty()) info.e5Encoding = "Windows-1252 (Latin 1)";
        exporting::ExportRun exportRun(m, cancel);
        return exporting::EXP_XML(exportRun, info, cumHab, cumAbu);
    }

    // The lines of a written file without their CR LF; a line without one ends the list.
    static std::vector<std::string> lines(const std::string &text)
    {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            if (end == std::string::npos) {
                out.push_back(text.substr(at) + "<no CR LF>");
                break;
            }
            out.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return out;
    }

    database::TADMIN provenance;
    core::DbfEntryPtr alpha, beta;
    xbase::DbStruct cumHab, cumAbu;
};

} // namespace xml_test
