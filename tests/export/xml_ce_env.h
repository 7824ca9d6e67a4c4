// The envelope tests' program state: the export tests' dictionary with a date, the grid
// coordinates, a flag, an observer bound to the authors list, a field named by a piece of
// the excluded names, a rule "<= 100" and the inclination; two relevés of the open database
// "Alpha" and one of "Beta", and the species list "Floraned" with a synonym.
#pragma once

#include "export_env.h"

#include "export/driver/output_set.h"
#include "export/driver/walk.h"
#include "export/xml_ce.h"

#include <string>
#include <vector>

namespace xml_ce_test
{

using namespace export_test;

class CeEnv : public ExportEnv
{
  public:
    CeEnv()
    {
        auto &dic = dictionary.dic;
        auto header = [&](int field) -> dict_test::DicRow & { return dic[size_t(1 + field)]; };
        header(2) = {2, "DATE", 'C', 8};
        header(3) = {2, "KM_HOK_X", 'N', 6, 1};
        header(4) = {2, "KM_HOK_Y", 'N', 6, 1};
        header(5) = {2, "PQ", 'C', 1};
        header(7) = {2, "OBSERVER", 'C', 4, 0, "", "", 2};
        header(8) = {2, "NR", 'C', 4};
        header(9) = {2, "COVER_TOT", 'N', 3, 0, "COVER_TOT <= 100"};
        header(13) = {2, "INCLINATIO", 'C', 2};
        dictionary.lists[2] = dict_test::listSource("authors", 4, {{"0002", "Bakker & Co"}, {"0001", "Abels"}});
        dictionary.write(popup());
        loaded = load();
    }
    ~CeEnv() { database::CLOSEDATABASE(); }

    void releves(const DbShape &shape = {})
    {
        speciesList({{1, "POA-ANN", "Poa annua"},
                     {2, "PHRAAUS", "Phragmites & Co"},
                     {3, "CALLVUL", "Calluna vulgaris"},
                     {5, "CALLHIR", "Calluna hirsuta", 3},
                     {7, "AGROCAP", "Agrostis \"cap\""},
                     {8, "", "No code"}});
        const auto c = [](const char *s) { return Value::character(s); };
        alpha = database("Alpha",
                         {{1,
                           {{1, "r", 6}, {1, "+", 6}, {2, "r", 1}, {3, "+", 6}, {5, "1", 6}, {99, "+", 6}},
                           {{"DATE", c("2007  00")},
                            {"KM_HOK_X", Value::number(155.5, 6, 1)},
                            {"PQ", c("J")},
                            {"OBSERVER", c("0001")},
                            {"NR", c("12")},
                            {"COVER_TOT", Value::number(80, 3)},
                            {"F10", c(" a&b ")},
                            {"EXPOSITION", c("NW")},
                            {"REMARKS", c("Quote \" and\r\n  two   blanks")},
                            {"E38", Value::number(12.5, 5, 1)}},
                           "02"},
                          {2, {{7, "%5", 0}, {1, "37", 4}}, {{"PQ", c("n")}}, "00"}},
                         shape);
        beta = database("Beta", {{3, {{1, "r", 6}}, {}, "02"}});
        global().aDbfSels = {alpha};
    }

    // Runs the writer with `info` (folder and encoding filled in when empty).
    bool run(exporting::XmlCeInfo &info, Meter *meter = nullptr)
    {
        Meter own;
        Meter &m = meter ? *meter : own;
        bool cancel = false;
        m.cancelFlag = &cancel;
        if (info.e1Folder.empty() && !info.e11Device) info.e1Folder = out();
        if (info.e5Encoding.empty()) info.e5Encoding = "Windows-1252 (Latin 1)";
        exporting::ExportRun exportRun(m, cancel);
        return exporting::EXP_XML_CE(exportRun, info);
    }

    // The lines of a written file without their CR LF; a last line without one is marked.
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

    std::vector<std::string> written() { return lines(slurp(out() + exporting::kEnvelopeFile)); }

    core::DbfEntryPtr alpha, beta;
};

} // namespace xml_ce_test
