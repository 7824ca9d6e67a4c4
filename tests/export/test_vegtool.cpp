// The VEGTOOL relevé file: its size and heading record, the header values of a relevé (the
// relevé number in two parts, the bank code, a value beyond 16 bits), merged layers, the
// percentage scale's small covers, the species limit of 100, the mapping table and the
// picker for numbers above 7000, the refusal of a cover above 100 % that keeps the old file,
// and the whole file read back by a python3 struct reader written from the layout.
#include "matrix_env.h"

#include "core/cover.h"
#include "export/vegtool.h"
#include "support/command_output.h"

#include <deque>

using namespace export_test;

namespace
{

// The output is a run of 360-byte records: one heading, 30 that describe the items, then one per
// relevé from record 31 on. Tests call run(), take the file with bytes() and pick it apart with
// item() and species(), which need a record that exists.
class Vegtool : public MatrixExport
{
  protected:
    std::vector<std::string> titles;
    // An empty optional stands for a cancelled pick, and the picker also answers that way once the
    // queue is empty.
    std::deque<std::optional<int>> answers; // the user's picks in turn

    void SetUp() override
    {
        loadScales();
        env.speciesList({{1, "QUERROB", "Quercus robur"},
                         {2, "CORYAVE", "Corylus avellana"},
                         {3, "FAGUSYL", "Fagus sylvatica"},
                         {8000, "CARENIG", "Carex nigra"}});
        mapping({{3, 2}});
        // The lambda captures the fixture and stays installed after SetUp() returns, so TearDown()
        // has to take it out again before the object is gone.
        exporting::setReplacementPicker([this](const std::string &title, int ceiling) {
            EXPECT_EQ(ceiling, 7000);
            titles.push_back(title);
            const std::optional<int> answer = answers.empty() ? std::nullopt : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        });
    }
    void TearDown() override { exporting::setReplacementPicker({}); }

    // cml.dbf of the species list: {SPECIES_NR, VERWIJS_NR}.
    void mapping(const std::vector<std::pair<int, int>> &rows)
    {
        const std::string dbf = env.access().cFloraDir + "floraned/cml.dbf";
        xbase::DbfTable::create(dbf, {{"SPECIES_NR", 'N', 5, 0}, {"VERWIJS_NR", 'N', 5, 0}});
        auto t = xbase::DbfTable::open(dbf, {false, false});
        for (const auto &[from, to] : rows) {
            t->appendBlank();
            t->put("SPECIES_NR", Value::number(from, 5));
            t->put("VERWIJS_NR", Value::number(to, 5));
        }
        t->close();
    }
    bool run()
    {
        exporting::VegtoolInfo info;
        info.e1Folder = env.out();
        exporting::ExportRun r(meter, cancel);
        return exporting::EXP_VEGTOOL(r, info);
    }
    std::string bytes() { return file("pwexport.opn"); }
    // The 16-bit value `item` (from 1) of record `record`.
    int item(const std::string &data, size_t record, size_t at)
    {
        const size_t o = record * 360 + (at - 1) * 2;
        // Low byte first. The uint8_t casts keep a char above 127 from spreading its sign over the
        // high byte; int16_t then restores the sign of the whole value.
        return int16_t(uint8_t(data[o]) | uint8_t(data[o + 1]) << 8);
    }
    // The species of a relevé record: {number, cover byte}.
    std::vector<std::pair<int, int>> species(const std::string &data, size_t record)
    {
        std::vector<std::pair<int, int>> out;
        // Item 30 holds the number of species. The 30 items fill 60 bytes and each species takes
        // three, so 100 species end exactly at byte 360 and a 101st would not fit.
        const int n = item(data, record, 30);
        for (int i = 0; i < n; ++i) {
            const size_t o = record * 360 + 60 + size_t(i) * 3;
            out.emplace_back(int16_t(uint8_t(data[o]) | uint8_t(data[o + 1]) << 8), uint8_t(data[o + 2]));
        }
        return out;
    }
};

DbShape vegShape()
{
    DbShape shape;
    shape.extraHab = {{"OEVER_CODE", 'C', 14, 0},
                      {"DWW_CODE", 'C', 8, 0},
                      {"WEEGFACTOR", 'N', 6, 2},
                      {"COV_TOTAL", 'N', 3, 0}};
    return shape;
}

} // namespace

TEST_F(Vegtool, TwoRelevesHeadingAndValues)
{
    // Oak stands in two layers, which combine as 100 - 97 * 87 / 100 = 15.61; the expected byte 15
    // shows that the fraction is dropped, as rounding would give 16. The weight of 40 is written
    // times 1000, and 40000 exceeds the 16-bit limit of 32767, so item 26 is capped and logged.
    env.database("Veg",
                 {{12345,
                   {{1, "1", 1}, {1, "2", 4}, {3, "r", 1}},
                   {{"OEVER_CODE", Value::character("AB012r3456789X")},
                    {"DWW_CODE", Value::character("abCD0712")},
                    {"WEEGFACTOR", Value::number(40, 6, 2)},
                    {"COV_TOTAL", Value::number(85, 3)}},
                   "01"},
                  {345, {{2, "5", 6}}, {}, "01"}},
                 vegShape());
    env.select({{345, "Veg"}, {12345, "Veg"}});
    env.errors.Close(true);
    ASSERT_TRUE(run());
    const std::string data = bytes();
    // 33 records of 360 bytes. An ASSERT, since the reads that follow would run past a shorter
    // string.
    ASSERT_EQ(data.size(), 11880u);
    // The explicit length of 14 keeps the zero bytes, the first of which would otherwise end the
    // literal. The values 0x21 and 2 match the 33 records and the two relevés.
    EXPECT_EQ(data.substr(0, 360),
              std::string("\x21\x00\x02\x00\x16\x00\x00\x00\x00\x00\x01\x00\x6d\x00", 14) +
                  std::string(346, ' '));
    EXPECT_EQ(data.substr(360, 360), std::string("\0\0\1\0\xe7\x03\1\0", 8) + " PROJProjektnummer" +
                                         std::string(27, ' ') + std::string(307, ' '));
    EXPECT_EQ(data.substr(360 * 30 + 8, 45), "  EASAantal soorten in opname" + std::string(16, ' '));
    // Relevé 345 comes first (selection order), 12345 second.
    EXPECT_EQ(item(data, 31, 4), 1);
    EXPECT_EQ(item(data, 32, 4), 2);
    // The number is split into thousands and remainder: 12345 gives 12 and 345, while 345 gives 0
    // and 345.
    EXPECT_EQ(item(data, 32, 24), 12);
    EXPECT_EQ(item(data, 32, 25), 345);
    EXPECT_EQ(item(data, 31, 24), 0);
    EXPECT_EQ(item(data, 31, 25), 345);
    EXPECT_EQ(item(data, 32, 9), 3);
    EXPECT_EQ(item(data, 32, 11), 85);
    EXPECT_EQ(item(data, 32, 23), 1);
    const std::vector<int> oever = {item(data, 32, 14), item(data, 32, 15), item(data, 32, 16),
                                    item(data, 32, 17)};
    // From AB012r3456789X come 012, then r3 with r counted as 2, then 4567 and 89; the letters A,
    // B and X do not show in these items.
    EXPECT_EQ(oever, (std::vector<int>{12, 23, 4567, 89}));
    const std::vector<int> dww = {item(data, 32, 18), item(data, 32, 19), item(data, 32, 20),
                                  item(data, 32, 21)};
    // The first three pairs are stored as character code times 100 plus character code, letters in
    // upper case: ab gives 6566 and the text 07 gives 4855. The last pair is read as the number
    // 12.
    EXPECT_EQ(dww, (std::vector<int>{65 * 100 + 66, 67 * 100 + 68, 48 * 100 + 55, 12}));
    EXPECT_EQ(item(data, 32, 26), 32767);
    // Oak 3 % and 13 % in two layers merge into 15.61 %; species 3 is written as 2.
    EXPECT_EQ(species(data, 32), (std::vector<std::pair<int, int>>{{1, 15}, {2, 1}}));
    EXPECT_EQ(species(data, 31), (std::vector<std::pair<int, int>>{{2, 88}}));
    EXPECT_EQ(env.logLines(),
              std::vector<std::string>{"Value 40000 of item 26 does not fit 16 bits, written as 32767"});

    // The python3 reader takes the file apart with struct as the layout describes it.
    const auto read = test_support::runCommand(
        "python3 -c \"\nimport struct,sys\nd=open(sys.argv[1],'rb').read()\nr=[d[i:i+360] for i in "
        "range(0,len(d),360)]\nprint(struct.unpack('<7h',r[0][:14]))\nprint(struct.unpack('<4h5s40s',r[30][:"
        "53])[3:])\n"
        "for x in r[31:]:\n v=struct.unpack('<30h',x[:60])\n "
        "print(v[3],v[23],v[24],[struct.unpack('<hB',x[60+3*i:63+3*i]) "
        "for i in range(v[29])],x[60+3*v[29]:].strip()==b'')\n\" '" +
        env.out() + "pwexport.opn' 2>&1");
    ASSERT_EQ(read.status, 0) << read.out;
    // The reader counts from 0, so v[3], v[23] and v[24] are items 4, 24 and 25. True means that
    // nothing but white space follows the last species.
    EXPECT_EQ(read.out,
              "(33, 2, 22, 0, 0, 1, 109)\n(30, b'  EAS', b'Aantal soorten in opname                ')\n"
              "1 0 345 [(2, 88)] True\n2 12 345 [(1, 15), (2, 1)] True\n");
}

TEST_F(Vegtool, PercentageScaleAndTheSpeciesLimit)
{
    std::vector<Row> many;
    // 101 species, one over the limit: 4 to 103 are written and 104 is dropped with a log line,
    // while the run still succeeds.
    for (int s = 4; s <= 104; ++s)
        many.push_back({s, "r", 0});
    env.database("Veg", {{1, {{1, ".5", 1}, {2, "%5", 1}, {4, "37", 1}}, {}, "00"}, {2, many, {}, "01"}});
    env.select({{1, "Veg"}, {2, "Veg"}});
    env.errors.Close(true);
    ASSERT_TRUE(run());
    const std::string data = bytes();
    // Bytes above 100 cannot be percentages, since such covers are refused; they mark small ones,
    // .5 as 105 and %5 as 101.
    EXPECT_EQ(species(data, 31), (std::vector<std::pair<int, int>>{{1, 105}, {2, 101}, {4, 37}}));
    EXPECT_EQ(item(data, 32, 30), 100);
    EXPECT_EQ(species(data, 32).back(), std::make_pair(103, 1));
    EXPECT_EQ(
        env.logLines(),
        std::vector<std::string>{"Opname bevat > 100 soorten, alleen eerste 100 soorten zijn weggeschreven"});
}

TEST_F(Vegtool, CoverAbove100KeepsTheOldFile)
{
    std::ofstream(env.out() + "pwexport.opn") << "earlier";
    // The cover of 150 sits in the second relevé and the first is valid, so the old file has to
    // survive even when the run has good data before the refusal.
    env.database("Veg",
                 {{1, {{1, "r", 1}}, {}, "01"}, {2, {{1, core::WORD2BIN(150), 1}, {2, "r", 1}}, {}, "98"}});
    env.select({{1, "Veg"}, {2, "Veg"}});
    EXPECT_FALSE(run());
    EXPECT_EQ(env.scripted().texts("stop"), std::vector<std::string>{"Cover value > 100% detected"});
    EXPECT_TRUE(cancel);
    EXPECT_EQ(bytes(), "earlier");
}

TEST_F(Vegtool, NumbersAbove7000AskForAReplacement)
{
    env.database("Veg", {{1, {{8000, "1", 1}, {9000, "r", 1}}, {}, "01"}, {2, {{8000, "+", 1}}, {}, "01"}});
    env.select({{1, "Veg"}, {2, "Veg"}});
    // Taken in row order: 8000 in relevé 1 becomes 1, 9000 is cancelled, 8000 in relevé 2 becomes
    // 2, so the first answer is not reused. 9000 is not in the species list, and its title shows
    // the number.
    answers = {1, std::nullopt, 2};
    ASSERT_TRUE(run());
    // The picker opens for every such row; a cancelled pick leaves the row out.
    EXPECT_EQ(titles, (std::vector<std::string>{"Replace 'Carex nigra' with...", "Replace '9000' with...",
                                                "Replace 'Carex nigra' with..."}));
    const std::string data = bytes();
    EXPECT_EQ(species(data, 31), (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(species(data, 32), (std::vector<std::pair<int, int>>{{2, 2}}));
}

TEST_F(Vegtool, WithoutTheMappingTableNothingIsWritten)
{
    // SetUp() creates this table for every test, so it can only be taken away here, between the
    // set-up and the run.
    std::filesystem::remove(env.access().cFloraDir + "floraned/cml.dbf");
    env.select({{12, "Alpha"}});
    EXPECT_FALSE(run());
    EXPECT_EQ(env.scripted().texts("stop"),
              std::vector<std::string>{"Unable to open " +
                                       xbase::Upper(env.access().cFloraDir + "floraned/cml") + ".DBF"});
    EXPECT_FALSE(std::filesystem::exists(env.out() + "pwexport.opn"));
}
