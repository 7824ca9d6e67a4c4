// The Cornell condensed file from both sides: relevés exported by the Cornell writer
// (Classic and CANOCO, layers kept, percentages) are read by vegan's read.cep into a
// matrix, and imported into an empty database with the same list and scale; each label's
// species, layers and stored codes equal the source's, and the imported values equal the
// matrix. A hand-typed file of the older layout gives read.cep's matrix too.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "core/cover.h"
#include "export/cornell.h"
#include "export/driver/walk.h"
#include "import/cornell.h"
#include "import/cornell_import.h"
#include "support/command_output.h"
#include "support/selection_table.h"
#include "xml_import_env.h"

using xml_import_test::XmlEnv;

namespace
{

struct Progress : core::Progress {
    void setTotal(long long) override {}
    void set(long long) override {}
    void setText(const std::string &) override {}
    bool cancelled() override { return false; }
};

struct Windows : importing::CornellWindows {
    std::function<void(importing::CORNELL &)> run;
    void wizard(importing::CORNELL &c) override { run(c); }
    std::optional<std::pair<int, int>> pickSpecies(std::optional<int>, std::optional<int>) override { return {}; }
};

// {label, species code with layer} -> value, as read.cep gives it.
using Matrix = std::map<std::pair<std::string, std::string>, double>;

Matrix readCep(const std::string &file)
{
    const std::string script = "suppressMessages(library(vegan)); x <- read.cep(commandArgs(TRUE)[1], positive = FALSE); "
                               "for (i in seq_len(nrow(x))) for (j in seq_len(ncol(x))) "
                               "cat(rownames(x)[i], colnames(x)[j], sprintf('%.4f', x[i, j]), '\\n')";
    const auto result = test_support::runCommand("Rscript -e \"" + script + "\" '" + file + "' 2>&1");
    EXPECT_EQ(result.status, 0) << result.out;
    Matrix m;
    std::istringstream in(result.out);
    std::string label, code;
    double v = 0;
    while (in >> label >> code >> v)
        if (v != 0) m[{label, code}] = v;
    return m;
}

// read.cep's names: make.names of the trimmed text ("X" before a leading digit, "." for
// characters a name cannot hold).
std::string rName(const std::string &text)
{
    std::string s = xbase::AllTrim(text);
    for (char &c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') c = '.';
    if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) s = "X" + s;
    return s;
}

class CornellRoundTrip : public ::testing::Test
{
  protected:
    XmlEnv t;
    Windows windows;

    CornellRoundTrip()
    {
        importing::installCornellWindows(&windows);
        std::vector<xml_import_test::ListSpecies> list;
        const char *names[] = {"ACHIMIL", "AGROCAP", "ANTHODO", "BELLPER", "CARDPRA", "CERAFON", "DACTGLO",
                               "FESTRUB", "HOLCLAN", "LOLIPER", "PLANLAN", "POA_TRI", "RANUACR", "TRIFREP"};
        for (int i = 0; i < 14; ++i)
            list.push_back({200 + i, names[i], std::string("Species ") + names[i], "", 0});
        t.speciesList(list);
        // An ordinary scale with a class of 1 % (read.cep keeps the values unscaled then).
        core::OGLOBAL()->aHelpLst.front().push_back(
            {xbase::Value::character("03"), xbase::Value::character("Five classes"),
             xbase::Value::character("Five classes"), xbase::Value::character("r "), xbase::Value::number(1, 5, 1),
             xbase::Value::character("1 "), xbase::Value::number(5, 5, 1), xbase::Value::character("2 "),
             xbase::Value::number(15, 5, 1), xbase::Value::character("3 "), xbase::Value::number(30, 5, 1),
             xbase::Value::character("4 "), xbase::Value::number(60, 5, 1)});
    }
    ~CornellRoundTrip() override
    {
        importing::installCornellWindows(nullptr);
        std::filesystem::remove(importing::shadowPath());
    }

    // The position of a header field in the wizard's list of label fields.
    static int labelPosition(const std::string &field)
    {
        const auto &dict = core::OGLOBAL()->aDictHab;
        for (size_t i = 35; i < dict.size(); ++i)
            if (xbase::RTrim(core::dictText(dict[i], core::kDicName)) == field) return int(i) - 34;
        return 0;
    }
};

} // namespace

TEST_F(CornellRoundTrip, ExportedFileComesBackAsItWent)
{
    core::TCOVER scale;
    ASSERT_TRUE(scale.Set("03"));
    for (const std::string c : {"r", "1", "2", "3", "4"})
        EXPECT_EQ(xbase::AllTrim(scale.Num2Code(scale.Code2Num(scale.SaveCode(c)))), c);

    // Six relevés: layers 0, 1 and 6, one of 12 species (three lines of couplets).
    struct Row {
        int species, layer;
        const char *code;
    };
    std::map<long, std::vector<Row>> plots = {
        {11, {{200, 0, "r"}, {201, 1, "2"}, {202, 6, "4"}}},
        {12, {{203, 0, "1"}, {200, 0, "3"}}},
        {13, {{204, 6, "r"}}},
        {14, {{200, 0, "1"}, {201, 0, "2"}, {202, 0, "3"}, {203, 0, "4"}, {204, 0, "r"}, {205, 0, "1"},
              {206, 0, "2"}, {207, 0, "3"}, {208, 0, "4"}, {209, 0, "r"}, {210, 0, "1"}, {211, 1, "2"}}},
        {15, {{212, 6, "3"}, {213, 1, "4"}}},
        {16, {{201, 1, "r"}}},
    };
    const std::string folder = t.makeDb("source");
    {
        auto h = xbase::DbfTable::open(folder + "pwhabita.dbf", {false, false});
        auto a = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
        for (const auto &[nr, rows] : plots) {
            h->appendBlank();
            h->put("RELEVE_NR", xbase::Value::number(double(nr), 6));
            h->put("COVERSCALE", xbase::Value::character("03"));
            for (const Row &r : rows) {
                a->appendBlank();
                a->put("RELEVE_NR", xbase::Value::number(double(nr), 6));
                a->put("SPECIES_NR", xbase::Value::number(r.species, 5));
                a->putRaw(a->fieldIndex("COVER_CODE"), scale.SaveCode(r.code));
                a->put("LAYER", xbase::Value::number(r.layer, 1));
            }
        }
    }
    t.g().aDbfNames.push_back(t.entry(folder, "source"));
    std::vector<std::pair<long, std::string>> selection;
    for (const auto &[nr, rows] : plots)
        selection.push_back({nr, "source"});
    ASSERT_TRUE(test_support::openSelection(t.access().cLocPwDir, selection));

    const core::DbfEntryPtr db = t.target();
    const int labelField = labelPosition("E37");
    ASSERT_GT(labelField, 0);
    for (const int header : {1, 2}) {
        for (const bool remarks : {false, true}) {
            SCOPED_TRACE(std::to_string(header) + (remarks ? " remarks" : " E37"));
            exporting::CornellInfo info;
            info.e1Folder = t.env.root.path();
            info.e2File = "rt.cc!";
            info.e3Header = header;
            info.e5LabelField = "RELEVE_NR";
            Progress meter;
            bool cancel = false;
            exporting::ExportRun run(meter, cancel);
            ASSERT_TRUE(exporting::EXP_CORNELL(run, info));
            const std::string file = t.env.root.path() + "rt.cc!";
            const Matrix m = readCep(file);
            ASSERT_FALSE(m.empty());
            // The export walked the source: the target is the open database again.
            ASSERT_TRUE(database::_OPENDATABASE(db));
            t.g().aDbfSels = {db};

            const long before = long(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size());
            windows.run = [&](importing::CORNELL &c) {
                c.SetCover(c.scalePositionOf("03"));
                EXPECT_TRUE(c.Import(remarks ? 1 : labelField, 1, 0));
                EXPECT_TRUE(c.lImported);
            };
            t.scripted().paths = {file};
            importing::IMP_CORNELL();
            EXPECT_TRUE(t.alerts().empty()) << t.alerts().front();

            // The imported relevés by label.
            std::map<long, std::string> labelOf;
            auto hab = xbase::DbfTable::open(db->path + "pwhabita.dbf", {true, true});
            for (uint32_t r = 1 + uint32_t(before); r <= hab->recCount(); ++r) {
                hab->go(r);
                std::string label = remarks ? std::string(hab->raw(hab->fieldIndex("REMARKS")))
                                            : std::string(hab->raw(hab->fieldIndex("E37")));
                if (remarks) label = label.substr(importing::cornellRemarks("").size());
                labelOf[long(hab->get("RELEVE_NR").num())] = xbase::AllTrim(label);
            }
            std::map<std::string, std::vector<std::string>> imported, source;
            Matrix values;
            auto abu = xbase::DbfTable::open(db->path + "pwabund.dbf", {true, true});
            for (uint32_t r = 1; r <= abu->recCount(); ++r) {
                abu->go(r);
                const auto it = labelOf.find(long(abu->get("RELEVE_NR").num()));
                if (it == labelOf.end()) continue;
                const int nr = int(abu->get("SPECIES_NR").num());
                const int layer = int(abu->get("LAYER").num());
                const std::string code(abu->raw(abu->fieldIndex("COVER_CODE")));
                imported[it->second].push_back(std::to_string(nr) + "/" + std::to_string(layer) + "/" + code);
                values[{rName(it->second), std::to_string(nr) + "/" + std::to_string(layer)}] = scale.Code2Num(code);
            }
            for (const auto &[nr, rows] : plots)
                for (const Row &r : rows)
                    source[std::to_string(nr)].push_back(std::to_string(r.species) + "/" + std::to_string(r.layer) +
                                                         "/" + xbase::PadR(scale.SaveCode(r.code), 2));
            for (auto &[label, list] : imported)
                std::sort(list.begin(), list.end());
            for (auto &[label, list] : source)
                std::sort(list.begin(), list.end());
            EXPECT_EQ(imported, source);
            // The matrix read.cep saw, by label and code: the values of the imported codes.
            Matrix fromImport;
            for (const auto &[key, v] : values)
                if (!key.second.empty()) {
                    const size_t slash = key.second.find('/');
                    const int nr = std::stoi(key.second.substr(0, slash));
                    const std::string layer = key.second.substr(slash + 1);
                    const char *code = nullptr;
                    for (int i = 0; i < 14; ++i)
                        if (200 + i == nr) code = std::array<const char *, 14>{
                                                "ACHIMIL", "AGROCAP", "ANTHODO", "BELLPER", "CARDPRA", "CERAFON",
                                                "DACTGLO", "FESTRUB", "HOLCLAN", "LOLIPER", "PLANLAN", "POA_TRI",
                                                "RANUACR", "TRIFREP"}[size_t(i)];
                    fromImport[{key.first, rName(std::string(code) + layer)}] = v;
                }
            EXPECT_EQ(fromImport, m);
        }
    }
}

TEST_F(CornellRoundTrip, OlderHandTypedLayoutGivesReadCepsMatrix)
{
    // 1X after the index, F4.1, the couplet count on line 3, a later line of relevé 1, and
    // character 26 after the labels.
    const std::string file = t.env.root.path() + "old.cep";
    std::ofstream(file, std::ios::binary) << "Hand typed\r\n"
                                             "(I5,1X,3(I5,F4.1))\r\n"
                                             "3\r\n"
                                             "    1     1 0.5    2 3.0    3 2.7\r\n"
                                             "    2     2 1.0\r\n"
                                             "    1     4 4.2\r\n"
                                             "    0\r\n"
                                             "ACHIMIL AGROCAP ANTHODO BELLPER \r\n"
                                             "REL1    REL2    \x1A\r\n";
    const Matrix m = readCep(file);
    ASSERT_EQ(m.size(), 5u);
    const core::DbfEntryPtr db = t.target();
    core::OGLOBAL()->aHelpLst.front().push_back(
        {xbase::Value::character("05"), xbase::Value::character("Ordinal"), xbase::Value::character("Ordinal"),
         xbase::Value::character("1 "), xbase::Value::number(1, 5, 1), xbase::Value::character("2 "),
         xbase::Value::number(2, 5, 1), xbase::Value::character("3 "), xbase::Value::number(3, 5, 1),
         xbase::Value::character("4 "), xbase::Value::number(4, 5, 1)});
    windows.run = [&](importing::CORNELL &c) {
        EXPECT_TRUE(c.lOrdinal);
        c.SetCover(c.scalePositionOf("05"));
        EXPECT_TRUE(c.Import(1, 1, 0));
    };
    t.scripted().paths = {file};
    importing::IMP_CORNELL();
    EXPECT_TRUE(t.alerts().empty()) << t.alerts().front();
    core::TCOVER ordinal;
    ordinal.Set("05");
    Matrix got;
    const char *codes[] = {"", "ACHIMIL", "AGROCAP", "ANTHODO", "BELLPER"};
    auto abu = xbase::DbfTable::open(db->path + "pwabund.dbf", {true, true});
    for (uint32_t r = 1; r <= abu->recCount(); ++r) {
        abu->go(r);
        const int nr = int(abu->get("SPECIES_NR").num()) - 199;
        got[{"REL" + std::to_string(int(abu->get("RELEVE_NR").num())), codes[nr]}] =
            ordinal.Code2Num(abu->raw(abu->fieldIndex("COVER_CODE")));
    }
    // The import takes each value as the larger of 1 and its whole part.
    Matrix wanted;
    for (const auto &[key, v] : m)
        wanted[key] = std::max(1.0, std::floor(v));
    EXPECT_EQ(got, wanted);
}
