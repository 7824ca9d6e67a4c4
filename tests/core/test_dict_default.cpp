// The shipped default dictionary: its text sources are plain ASCII and agree with the
// dictionary rows that describe them, and a first run on an empty popup folder makes the
// tables and loads them completely.
#include "core/test_dict_env.h"

#include "core/names.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace
{

using namespace dict_test;

const std::string kSources = std::string(PLOTDESK_SOURCE_DIR) + "/data/popup/";

std::vector<std::string> sourceFiles()
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(kSources))
        if (entry.path().extension() == ".tsv") files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DefaultDictionary, SourcesArePlainAscii)
{
    for (const std::string &file : sourceFiles()) {
        std::ifstream in(kSources + file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto bad =
            std::find_if(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c > 127; });
        EXPECT_EQ(bad, bytes.end()) << file << " has a byte above 127 at offset " << (bad - bytes.begin());
        EXPECT_NO_THROW(core::readTableSource(kSources + file)) << file;
    }
    EXPECT_TRUE(core::shippedPopupSources().ends_with("data/popup/"));
}

// Every list table's fields are the ones its dictionary rows give, so MakeDbf of a lost list
// makes the same table, and the rules name only functions that take the field number.
TEST(DefaultDictionary, ListTablesMatchTheirDictionaryRows)
{
    const core::TableSource files = core::readTableSource(kSources + "files.tsv");
    const core::TableSource dic = core::readTableSource(kSources + "dbasedic.tsv");
    ASSERT_EQ(files.rows.size(), 11u);
    for (size_t i = 0; i < files.rows.size(); ++i) {
        const std::string name = xbase::RTrim(files.rows[i][1].str());
        EXPECT_EQ(files.rows[i][0].num(), double(i + 1)) << name;
        xbase::DbStruct described;
        for (const auto &row : dic.rows)
            if (row[0].num() == double(i + 1))
                described.push_back(
                    {xbase::RTrim(row[1].str()), row[2].str()[0], int(row[3].num()), int(row[4].num())});
        EXPECT_FALSE(described.empty()) << "no dbasedic rows for " << name;
        if (i < 4) continue; // the dictionary and the releve tables are not shipped tables
        EXPECT_EQ(core::readTableSource(kSources + name + ".tsv").structure, described) << name;
    }
    // The cover scales list 40 classes; the references are sought by file name.
    EXPECT_EQ(core::readTableSource(kSources + "pwscale.tsv").structure.size(), 3u + 80u);
    EXPECT_EQ(xbase::RTrim(files.rows[4][1].str()), "pwrefenc");
}

// The header fields other parts of the program find by position: the key, the reference the
// reference picker reads, the cover scale, the exposition, the remarks and the coordinates.
TEST(DefaultDictionary, HeaderFieldsStandWhereTheProgramLooksForThem)
{
    const core::TableSource dic = core::readTableSource(kSources + "dbasedic.tsv");
    std::vector<const xbase::Array *> header;
    for (const auto &row : dic.rows)
        if (core::dictNumber(row, 0) == 2) header.push_back(&row);
    ASSERT_GE(header.size(), 38u);
    const struct {
        size_t position;
        const char *name;
        char type;
        int width;
        int list;
    } cases[] = {{1, "RELEVE_NR", 'N', 6, 0},   {3, "REFERENCE", 'C', 6, -1}, {6, "COVERSCALE", 'C', 2, 1},
                 {14, "EXPOSITION", 'C', 3, 6}, {36, "REMARKS", 'C', 56, 0},  {37, "LONGITUDE", 'C', 12, 0},
                 {38, "LATITUDE", 'C', 12, 0}};
    for (const auto &c : cases) {
        const xbase::Array &row = *header[c.position - 1];
        EXPECT_EQ(xbase::RTrim(core::dictText(row, 1)), c.name) << c.position;
        EXPECT_EQ(core::dictText(row, 2), std::string(1, c.type)) << c.name;
        EXPECT_EQ(core::dictNumber(row, 3), c.width) << c.name;
        EXPECT_EQ(core::dictNumber(row, 14), c.list) << c.name;
    }
}

// Rules name only validators that take the field number the loader inserts; a code check
// looks in the field's own list, and one that pads with zeros pads to the width of the
// list's codes, since codes are compared exactly.
TEST(DefaultDictionary, RulesCallFieldValidatorsOnTheirOwnLists)
{
    const core::TableSource files = core::readTableSource(kSources + "files.tsv");
    const core::TableSource dic = core::readTableSource(kSources + "dbasedic.tsv");
    const auto codeWidth = [&](int list) {
        for (const auto &file : files.rows)
            if (core::dictNumber(file, 5) == list)
                for (const auto &row : dic.rows)
                    if (core::dictNumber(row, 0) == core::dictNumber(file, 0))
                        return int(core::dictNumber(row, 3));
        return -1;
    };
    const std::vector<std::string> validators = {"CHECK_1",    "CHECK_2",    "CHECK_4",      "CHECK_5",
                                                 "CHECK_6",    "CHECK_UTM",  "CHECK_LNGLAT", "CHECK_COORD",
                                                 "CHECK_BLOK", "CHECK_AREA", "CHECK_RADIUS"};
    int rules = 0;
    for (const auto &row : dic.rows) {
        const std::string rule = xbase::AllTrim(core::dictText(row, 7));
        if (rule.empty()) continue;
        ++rules;
        const std::string field = xbase::RTrim(core::dictText(row, 1));
        const size_t open = rule.find('(');
        ASSERT_NE(open, std::string::npos) << field;
        const std::string name = rule.substr(0, open);
        EXPECT_NE(std::find(validators.begin(), validators.end(), name), validators.end())
            << field << ": " << rule;
        if (name != "CHECK_2") continue;
        const int list = std::stoi(rule.substr(open + 1));
        EXPECT_EQ(core::dictNumber(row, 14), list) << field;
        if (rule.find(".T.") != std::string::npos) {
            EXPECT_EQ(codeWidth(list), core::dictNumber(row, 3)) << field;
        }
    }
    EXPECT_GT(rules, 20);
}

// The cover scales as the loader and TCOVER need them: two-digit codes below the number
// scales "98" and "99" (which the loader adds), "00" to "04" first so that presence is the
// fifth, "00" without classes, and classes in strictly rising percentages whose codes are
// neither "=" (typed for "+") nor "00".
TEST(DefaultDictionary, CoverScalesKeepTheRulesTheirReadersRelyOn)
{
    const core::TableSource scales = core::readTableSource(kSources + "pwscale.tsv");
    std::vector<std::string> seen;
    for (const auto &row : scales.rows) {
        const std::string code = core::dictText(row, 0);
        SCOPED_TRACE(code);
        ASSERT_EQ(code.size(), 2u);
        EXPECT_TRUE(std::isdigit((unsigned char)code[0]) && std::isdigit((unsigned char)code[1]));
        EXPECT_LT(code, "98");
        if (!seen.empty()) {
            EXPECT_LT(seen.back(), code);
        }
        seen.push_back(code);
        EXPECT_EQ(xbase::RTrim(core::dictText(row, 2)),
                  xbase::RTrim(core::dictText(row, 1))); // identity = name
        double last = -1;
        bool ended = false;
        size_t classes = 0;
        for (size_t i = 3; i + 1 < row.size(); i += 2) {
            const std::string cls = xbase::AllTrim(core::dictText(row, i));
            if (cls.empty()) {
                ended = true;
                continue;
            }
            EXPECT_FALSE(ended) << "class after the row's end";
            EXPECT_NE(cls, "=");
            EXPECT_NE(cls, "00");
            ASSERT_FALSE(row[i + 1].isNil()) << cls;
            EXPECT_GT(core::dictNumber(row, i + 1), last) << cls;
            last = core::dictNumber(row, i + 1);
            ++classes;
        }
        EXPECT_EQ(classes == 0, code == "00");
    }
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 5),
              (std::vector<std::string>{"00", "01", "02", "03", "04"}));
}

TEST(DefaultDictionary, FirstRunMakesAndLoadsIt)
{
    DictEnv t;
    // The validators the shipped rules call, as the header form will register them.
    for (const char *name : {"CHECK_1", "CHECK_2", "CHECK_4", "CHECK_5", "CHECK_6"})
        t.fakeValidator(name);
    const std::string popup = t.popup();
    ASSERT_TRUE(core::installDefaultDictionary(popup, kSources));
    for (const char *table : {"files.dbf", "dbasedic.dbf", "pwscale.dbf", "country.dbf", "Languages.dbf"})
        EXPECT_TRUE(std::filesystem::exists(popup + table)) << table;

    core::GLOBAL &g = t.g();
    g.ReadDictDirs();
    EXPECT_EQ(g.aDictDirs, std::vector<std::string>{""});
    ASSERT_TRUE(t.load());
    EXPECT_EQ(t.quits, 0);
    EXPECT_TRUE(t.scripted().texts("stop").empty());

    ASSERT_EQ(g.aFiles.size(), 11u);
    EXPECT_EQ(core::dictText(g.aFiles[5], core::kFilesName), popup + "pwscale");
    EXPECT_EQ(core::dictText(g.aFiles[1], core::kFilesName), "pwhabita"); // not a local table
    ASSERT_EQ(g.aDict.size(), 11u);
    const auto &header = g.aDict[1];
    ASSERT_GE(header.size(), 36u);
    for (const auto &row : header)
        EXPECT_EQ(row.size(), core::kDicColumns);
    EXPECT_EQ(core::dictText(header[5], core::kDicName), "COVERSCALE");
    EXPECT_TRUE(core::dictLogical(header[5], core::kDicObli));
    EXPECT_EQ(core::dictText(header[35], core::kDicName), "REMARKS");
    EXPECT_EQ(core::dictNumber(header[35], core::kDicList), 0);
    EXPECT_EQ(core::dictText(header[13], core::kDicName), "EXPOSITION");
    EXPECT_EQ(core::dictNumber(header[13], core::kDicList), 6);
    EXPECT_EQ(core::dictText(g.aDict[2][1], core::kDicDesc), "Species");
    EXPECT_EQ(core::dictText(g.aDict[2][2], core::kDicDesc), "Cover");
    EXPECT_EQ(core::dictText(g.aDict[2][3], core::kDicDesc), "Layer");

    // The loaded lists: cover scales sorted with the pseudo-scales, countries by name,
    // aspect in compass order, the empty lists present.
    ASSERT_EQ(g.aHelpLst.size(), 6u);
    EXPECT_EQ(codes(g.aHelpLst[0]),
              (std::vector<std::string>{"00", "01", "02", "03", "04", "05", "06", "08", "11", "98", "99"}));
    EXPECT_EQ(g.aHelpLst[0][0].size(), 3u);     // "00" has no classes
    EXPECT_EQ(g.aHelpLst[0][1][3].str(), "r "); // cover codes as stored
    EXPECT_TRUE(g.aHelpLst[1].empty() && g.aHelpLst[2].empty() && g.aHelpLst[4].empty());
    ASSERT_EQ(g.aHelpLst[3].size(), 249u);
    EXPECT_EQ(core::dictText(g.aHelpLst[3].front(), 1), "Afghanistan");
    EXPECT_EQ(codes(g.aHelpLst[5]),
              (std::vector<std::string>{"360", "45", "90", "135", "180", "225", "270", "315"}));
    for (const char *table : {"pwrefenc.dbf", "pwscale.dbf", "authors.dbf", "country.dbf", "aspect.dbf"})
        EXPECT_EQ(t.tagsOf(popup + table).size(), 2u) << table;

    // Compiled rules: COUNTRY (2nd field) checks list 4 with its field number first.
    const xbase::Value &rule = header[1][core::kDicEval];
    ASSERT_TRUE(rule.isBlock());
    EXPECT_EQ(rule.blockRef()->text(), "{|| CHECK_2(2,4)}");
    rule.blockRef()->eval({}, nullptr);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].second, (std::vector<double>{2, 4}));
    EXPECT_TRUE(header[2][core::kDicEval].isString()); // no rule: stays empty
    EXPECT_TRUE(t.logLines().empty());

    EXPECT_EQ(t.mru.saved, (std::vector<std::string>{"Database dictionary", "Aspect", "Syntaxa", "Countries",
                                                     "Projects", "Authors", "Cover scales", "REFERENCES"}));
    // A second run finds the dictionary and leaves it as it is.
    const auto before = std::filesystem::last_write_time(popup + "files.dbf");
    EXPECT_TRUE(core::installDefaultDictionary(popup, kSources));
    EXPECT_EQ(std::filesystem::last_write_time(popup + "files.dbf"), before);
}

// Until the header form registers the validators, the shipped rules accept every value and
// the log names each one once.
TEST(DefaultDictionary, RulesWithoutTheirValidatorsAcceptAndAreReportedOnce)
{
    DictEnv t;
    ASSERT_TRUE(core::installDefaultDictionary(t.popup(), kSources));
    ASSERT_TRUE(t.load());
    const std::vector<std::string> lines = t.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("Rule 'CHECK_2(4)' of field COUNTRY"), std::string::npos) << lines[0];
    const xbase::Value &rule = t.g().aDict[1][1][core::kDicEval];
    ASSERT_TRUE(rule.isBlock());
    EXPECT_TRUE(rule.blockRef()->eval({}, nullptr).logical());

    t.g().aDict.clear();
    ASSERT_TRUE(t.load());
    EXPECT_EQ(t.logLines().size(), lines.size());
}

TEST(DefaultDictionary, MissingSourcesAreReported)
{
    DictEnv t;
    EXPECT_FALSE(core::installDefaultDictionary(t.popup(), t.env.root.path() + "nowhere/"));
    EXPECT_EQ(t.scripted().texts("alert"),
              std::vector<std::string>{"The default dictionary could not be made in " + t.popup() +
                                       ": the program's data folder is missing"});
    EXPECT_FALSE(std::filesystem::exists(t.popup() + "files.dbf"));
}

} // namespace
