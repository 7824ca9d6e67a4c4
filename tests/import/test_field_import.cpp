// The field-edition import over a real database: the conversions of plot and species values,
// the fields the device's dictionary adds, overwriting or keeping existing relevés, remarks
// pieces, refused files and a hostile recorded file.
#include "field_import_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace field_import_test;
using Recorded = FieldEnv::Recorded;

namespace
{

class FieldImport : public ::testing::Test
{
  protected:
    FieldEnv t;
    void SetUp() override { t.target(); }
    std::vector<std::string> header(const std::vector<std::string> &fields)
    {
        return FieldEnv::rows(t.table("pwhabita.dbf"), fields);
    }
    std::vector<std::string> species() { return FieldEnv::rows(t.table("pwabund.dbf"), {"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER"}); }
    std::vector<std::string> remarks() { return FieldEnv::rows(t.table("remarks.dbf"), {"RELEVE_NR", "REMARKS"}); }
};

std::string hundred()
{
    std::string s;
    for (int i = 0; s.size() < 100; ++i)
        s += char('a' + i % 26);
    return s;
}

} // namespace

// The conversions of the plot values and covers, the fields the dictionary adds and the
// coordinate fields; remarks of 100 characters give the header field and two pieces.
TEST_F(FieldImport, ValuesFieldsAndRemarks)
{
    Recorded r;
    r.header = {{"lich_ident", "bit", "1"}, {"moss_ident", "bit", "1"}, {"soil_ph", "float", "4"}, {"observer_name", "nvarchar", "30"}};
    r.species = {{"sociability", "nvarchar", "3"}};
    r.plots = {{"<releve_nr>10</releve_nr>", "<coverscale>00</coverscale>", "<date>2007-06-14T00:00:00.0000000+02:00</date>",
                "<surf_area>150000</surf_area>", "<width>99.999</width>", "<length>1200</length>",
                "<lich_ident>True</lich_ident>", "<pq>false</pq>", "<soil_ph>6.5</soil_ph>",
                "<observer_name>Anna &amp; Bo</observer_name>", "<remarks>" + hundred() + "</remarks>"},
               {"<releve_nr>11</releve_nr>", "<coverscale>02</coverscale>", "<width>12.5</width>"}};
    r.rows = {{"<releve_nr>10</releve_nr>", "<species_nr>101</species_nr>", "<cover>0.03</cover>", "<layer>6</layer>",
               "<sociability>2</sociability>"},
              {"<releve_nr>10</releve_nr>", "<species_nr>102</species_nr>", "<cover>0.5</cover>", "<layer>6</layer>"},
              {"<releve_nr>10</releve_nr>", "<species_nr>103</species_nr>", "<cover>120</cover>", "<layer>1</layer>"},
              {"<releve_nr>10</releve_nr>", "<species_nr>104</species_nr>", "<cover>25</cover>", "<layer>0</layer>"},
              {"<releve_nr>11</releve_nr>", "<species_nr>101</species_nr>", "<cover>+</cover>", "<layer>6</layer>"}};
    const auto provenance = FieldEnv::rows(t.table("PwAdmin.dbf"), {"RELEVE_NR"});
    ASSERT_TRUE(importing::IMPORTXMLCE(t.recorded(r), false, true));
    // Fields the extension added hold blanks (0) in the records that were there.
    EXPECT_EQ(header({"RELEVE_NR", "DATE", "SURF_AREA", "WIDTH", "LENGTH", "PQ", "LICH_IDENT", "MOSS_IDENT", "SOIL_PH",
                      "OBSERVER_N", "X_COORD", "Y_COORD"}),
              (std::vector<std::string>{
                  "RELEVE_NR=5|DATE=|SURF_AREA=0.00|WIDTH=0.000|LENGTH=0.00|PQ=|LICH_IDENT=|MOSS_IDENT=|SOIL_PH=|"
                  "OBSERVER_N=|X_COORD=|Y_COORD=",
                  "RELEVE_NR=10|DATE=20070614|SURF_AREA=99999.99|WIDTH=99.999|LENGTH=999.99|PQ=N|LICH_IDENT=J|MOSS_IDENT=|"
                  "SOIL_PH=6.500000|OBSERVER_N=Anna & Bo|X_COORD=|Y_COORD=",
                  "RELEVE_NR=11|DATE=|SURF_AREA=|WIDTH=12.500|LENGTH=|PQ=|LICH_IDENT=|MOSS_IDENT=|SOIL_PH=|"
                  "OBSERVER_N=|X_COORD=|Y_COORD="}));
    EXPECT_EQ(header({"RELEVE_NR", "REMARKS"})[1], "RELEVE_NR=10|REMARKS=" + hundred().substr(0, 56));
    EXPECT_EQ(remarks(), (std::vector<std::string>{"RELEVE_NR=5|REMARKS=first piece of remarks...",
                                                   "RELEVE_NR=5|REMARKS=last",
                                                   "RELEVE_NR=10|REMARKS=" + hundred().substr(56, 25),
                                                   "RELEVE_NR=10|REMARKS=" + hundred().substr(81)}));
    // The species table was rebuilt for its new field: the blank layers read 0 now.
    EXPECT_EQ(species(), (std::vector<std::string>{
                             "RELEVE_NR=5|SPECIES_NR=101|COVER_CODE=1|LAYER=0",
                             "RELEVE_NR=5|SPECIES_NR=102|COVER_CODE=1|LAYER=0",
                             "RELEVE_NR=10|SPECIES_NR=101|COVER_CODE=%3|LAYER=6",
                             "RELEVE_NR=10|SPECIES_NR=102|COVER_CODE=.5|LAYER=6",
                             "RELEVE_NR=10|SPECIES_NR=103|COVER_CODE=9X|LAYER=1",
                             "RELEVE_NR=10|SPECIES_NR=104|COVER_CODE=25|LAYER=0",
                             "RELEVE_NR=11|SPECIES_NR=101|COVER_CODE=+|LAYER=6"}));
    EXPECT_EQ(FieldEnv::rows(t.table("pwabund.dbf"), {"SOCIABILIT"})[2], "SOCIABILIT=2");
    // The new relevés have their provenance.
    auto withNew = provenance;
    withNew.insert(withNew.end(), {"RELEVE_NR=10", "RELEVE_NR=11"});
    EXPECT_EQ(FieldEnv::rows(t.table("PwAdmin.dbf"), {"RELEVE_NR"}), withNew);
    EXPECT_TRUE(t.logLines().empty()) << t.logLines().front();
}

// Overwriting off keeps an existing relevé with its header, species and remarks and skips
// its species rows; on, it loses them and takes the file's.
TEST_F(FieldImport, OverwriteOffAndOn)
{
    Recorded r;
    r.plots = {{"<releve_nr>5</releve_nr>", "<coverscale>02</coverscale>", "<remarks>new words</remarks>"},
               {"<releve_nr>12</releve_nr>", "<coverscale>02</coverscale>"}};
    r.rows = {{"<releve_nr>5</releve_nr>", "<species_nr>103</species_nr>", "<cover>r</cover>", "<layer>6</layer>"},
              {"<releve_nr>12</releve_nr>", "<species_nr>104</species_nr>", "<cover>+</cover>", "<layer>6</layer>"}};
    const std::string file = t.recorded(r);
    const auto before5 = header({"RELEVE_NR", "COVERSCALE", "REMARKS"});
    ASSERT_TRUE(importing::IMPORTXMLCE(file, false, true));
    EXPECT_EQ(header({"RELEVE_NR", "REMARKS"}),
              (std::vector<std::string>{"RELEVE_NR=5|REMARKS=" + std::string(56, 'r'), "RELEVE_NR=12|REMARKS="}));
    EXPECT_EQ(species(), (std::vector<std::string>{"RELEVE_NR=5|SPECIES_NR=101|COVER_CODE=1|LAYER=",
                                                   "RELEVE_NR=5|SPECIES_NR=102|COVER_CODE=1|LAYER=",
                                                   "RELEVE_NR=12|SPECIES_NR=104|COVER_CODE=+|LAYER=6"}));
    EXPECT_EQ(remarks().size(), 2u);

    ASSERT_TRUE(importing::IMPORTXMLCE(file, true, true));
    EXPECT_EQ(header({"RELEVE_NR", "COVERSCALE", "REMARKS"}),
              (std::vector<std::string>{"RELEVE_NR=5|COVERSCALE=02|REMARKS=new words",
                                        "RELEVE_NR=12|COVERSCALE=02|REMARKS="}));
    EXPECT_EQ(species(), (std::vector<std::string>{"RELEVE_NR=5|SPECIES_NR=103|COVER_CODE=r|LAYER=6",
                                                   "RELEVE_NR=12|SPECIES_NR=104|COVER_CODE=+|LAYER=6"}));
    EXPECT_TRUE(remarks().empty());
}

// Without the "remarks" name line no header field is added but the coordinates; refused
// files name what is wrong and change nothing.
TEST_F(FieldImport, DictionaryMarkersAndRefusals)
{
    Recorded r;
    r.remarksMarker = false;
    r.header = {{"soil_ph", "float", "4"}};
    ASSERT_TRUE(importing::IMPORTXMLCE(t.recorded(r), false, true));
    auto fields = FieldEnv::rows(t.table("pwhabita.dbf"), {"X_COORD", "Y_COORD", "SOIL_PH"});
    EXPECT_EQ(fields.front(), "X_COORD=|Y_COORD=|SOIL_PH=<none>");

    const std::map<std::string, std::vector<std::string>> refused = {
        {"This is NOT a PlotwiseCE export file", {"<?xml version=\"1.0\"?>", "<Other>", "</Other>"}},
        {"This is NOT a proper PlotwiseCE export file (dictionary is missing)", {"<NewDataSet>", "<plots>", "</NewDataSet>"}},
    };
    for (const auto &[message, lines] : refused) {
        t.scripted().log.clear();
        EXPECT_FALSE(importing::IMPORTXMLCE(t.write(lines, "releves_x.xml"), true, true));
        EXPECT_EQ(t.stops(), std::vector<std::string>{message});
    }
    t.scripted().log.clear();
    EXPECT_FALSE(importing::IMPORTXMLCE(t.env.root.path() + "missing.xml", true, true));
    EXPECT_EQ(t.stops(), std::vector<std::string>{"Unable to open '" + t.env.root.path() + "missing.xml'"});
    EXPECT_EQ(header({"RELEVE_NR"}), std::vector<std::string>{"RELEVE_NR=5"});
}

// A hostile file: a field 4000 wide, a name with a blank, 300 fields, a value too wide for
// its number field, a path as an element name and remarks without their end tag. The bad fields are logged and
// skipped, the rest imported, and nothing outside the open database changes.
TEST_F(FieldImport, HostileDeviceFile)
{
    Recorded r;
    r.header = {{"huge", "nvarchar", "4000"}, {"a b", "nvarchar", "4"}, {"deep_note_that_is_long", "nvarchar", "6"}};
    for (int i = 0; i < 300; ++i)
        r.header.push_back({"g" + std::to_string(i), "nvarchar", "254"});
    r.plots = {{"<releve_nr>20</releve_nr>", "<width>123456789</width>", "<deep_note_>x</deep_note_>",
                "<e38>123456789</e38>", "<../../etc>1</../../etc>", "<remarks>one", "two", "three"}};
    const auto outside = [&] {
        auto snap = commands_test::CommandEnv::snapshot(t.access().cLocPwDir + "../species/floraned/");
        for (const auto &[name, bytes] : commands_test::CommandEnv::snapshot(t.popup()))
            snap["popup/" + name] = bytes;
        return snap;
    };
    const auto before = outside();
    ASSERT_TRUE(importing::IMPORTXMLCE(t.recorded(r), false, false));
    EXPECT_EQ(outside(), before);
    const auto lines = t.logLines();
    const auto logged = [&](const std::string &text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(logged("Field 'huge' has a width out of range (1-254): not added"));
    EXPECT_TRUE(logged("Field 'a b' is not a valid field name: not added"));
    EXPECT_TRUE(logged("Releve 20: error importing '123456789' into field 'e38'"));
    EXPECT_GT(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("does not fit into the table") != std::string::npos; }),
              0);
    EXPECT_EQ(FieldEnv::rows(t.table("pwhabita.dbf"), {"RELEVE_NR", "WIDTH", "DEEP_NOTE_", "REMARKS"}).back(),
              "RELEVE_NR=20|WIDTH=99.990|DEEP_NOTE_=x|REMARKS=one; two; three");
}

// A line longer than the reader takes ends the reading with its message; what was read
// before stays.
TEST_F(FieldImport, TwentyMegabyteLine)
{
    Recorded r;
    r.plots = {{"<releve_nr>21</releve_nr>", "<f3>" + std::string(20 << 20, 'x') + "</f3>"}};
    importing::IMPORTXMLCE(t.recorded(r), false, false);
    EXPECT_EQ(t.stops().size(), 1u);
    const auto rows = header({"RELEVE_NR"});
    EXPECT_EQ(rows.front(), "RELEVE_NR=5");
}

TEST(FieldImportLines, ValueAndFieldOfALine)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"<width>12.5</width>", "width", "12.5"},
        {"<remarks>first line", "remarks", "first line"},
        {"<id>3</id>", "id", "3"},
        {"<empty />", "empty /", ""},
    };
    for (const auto &[line, field, value] : cases) {
        EXPECT_EQ(importing::GETFIELD(line), field) << line;
        EXPECT_EQ(importing::GETVALUE(line), value) << line;
    }
}

