// The XML interchange reader into an open database: relevés with their provenance, remarks,
// translated codes, added fields and species rows; the scale and list merges; the species
// matching; the refusals of files that are not interchange files.
#include <gtest/gtest.h>

#include "core/process_string.h"
#include "core/remarks.h"
#include "import/xml_import_env.h"

namespace
{

using namespace xml_import_test;

const std::string kRemarks = "Tom &amp; Jerry&apos;s plot, grazed by sheep; the fence on the north side is broken "
                             "since May";
const std::string kRemarksStored = "Tom & Jerry\"s plot, grazed by sheep; the fence on the north side is broken "
                                   "since May";

Package threeReleves()
{
    Package p;
    const auto add = [&](const std::vector<std::string> &l) { p.plots.insert(p.plots.end(), l.begin(), l.end()); };
    add(plot("11", "releve_nr=\"11\" coverscale=\"07\" f2=\"0009\" remarks=\"" + kRemarks + "\"",
             {udf("plotcode", "C", 12, 0, "PQ-11"), udf("sampled", "D", 8, 0, "07/08/2019"),
              udf("checked", "L", 1, 0, ".T."), udf("notes", "M", 10, 0, "Grazed; fenced &amp; mown")},
             {{"101", "r", "6", udf("height", "N", 5, 1, "12.5")}, {"104", "+", "0"}}));
    add(plot("12", "releve_nr=\"12\" coverscale=\"00\" f2=\"0002\"", {}, {{"103", "35", "1"}}));
    // Relevé 13 names its number only in the Plot element.
    add(plot("13", "coverscale=\"07\"", {udf("plotcode", "C", 12, 0, "PQ-13")}, {}));
    p.lookups = {"||<Coverscale_list>",
                 "|||<coverscale_record>",
                 "||||<code>07</code>",
                 "||||<description>Braun-Blanquet</description>",
                 "||||<data_record code=\"r\" percentage=\"1\"/>",
                 "||||<data_record code=\"+\" percentage=\"2\"/>",
                 "|||</coverscale_record>",
                 "|||<coverscale_record>",
                 "||||<code>00</code>",
                 "||||<description>Percentage</description>",
                 "|||</coverscale_record>",
                 "||</Coverscale_list>",
                 "||<F2_list>",
                 "|||<f2_record code=\"0009\" description=\"Abels\"/>",
                 "|||<f2_record code=\"0002\" description=\"Cramer\"/>",
                 "||</F2_list>"};
    p.species = {speciesRecord(101, "ACHIMIL", "Achillea millefolium", "L."),
                 speciesRecord(102, "AGROCAP", "Agrostis capillaris", "L."),
                 speciesRecord(103, "FESTRUB", "Festuca rubra", "L."),
                 speciesRecord(104, "AGROTEN", "Agrostis tenuis", "Sibth.", "102", "Agrostis capillaris", "L.")};
    return p;
}

class XmlImport : public ::testing::Test
{
  protected:
    XmlEnv t;
};

TEST_F(XmlImport, RelevesWithTheirListsFieldsAndProvenance)
{
    const auto db = t.target();
    t.windows.fill = [](importing::ImportXmlForm &f) { f.updatePopupLists = true; };
    t.import(t.file(threeReleves().lines()), {true});
    EXPECT_EQ(t.scripted().texts("noyes"),
              std::vector<std::string>{"Are you sure you want to update the database dictionary 'Default "
                                       "dictionary'?"});
    ASSERT_EQ(t.windows.shown.size(), 1u);
    EXPECT_EQ(t.windows.shown[0].fileList, "floraned");
    EXPECT_EQ(t.windows.shown[0].fileDict, "Default dictionary");
    EXPECT_TRUE(t.alerts().empty());
    EXPECT_TRUE(t.stops().empty());
    // The database is bound to the list as the list is spelled.
    EXPECT_EQ(db->flora, "Floraned");
    EXPECT_EQ(database::readDbSettings(db->path)->flora, "Floraned");

    // The scale named as the target's "02" takes its code; the observer "Abels" its code, and
    // the new observer "Cramer" the next free one, as its code "0002" is taken.
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf",
                           {"RELEVE_NR", "COVERSCALE", "F2", "PLOTCODE", "SAMPLED", "CHECKED", "NOTES"}),
              (std::vector<std::string>{
                  "RELEVE_NR=11|COVERSCALE=02|F2=0001|PLOTCODE=PQ-11|SAMPLED=20190807|CHECKED=T|"
                  "NOTES=Grazed; fenced & mown",
                  "RELEVE_NR=12|COVERSCALE=00|F2=0003|PLOTCODE=|SAMPLED=|CHECKED=|NOTES=",
                  "RELEVE_NR=13|COVERSCALE=02|F2=|PLOTCODE=PQ-13|SAMPLED=|CHECKED=|NOTES=",
              }));
    // The remarks whole: the header's 56 characters and the rest in remarks rows.
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.goTop();
    EXPECT_EQ(core::GETREMARKS(), kRemarksStored);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR", "COVER_CODE", "LAYER", "HEIGHT"}),
              (std::vector<std::string>{
                  "RELEVE_NR=11|SPECIES_NR=101|COVER_CODE=r|LAYER=6|HEIGHT=12.5",
                  "RELEVE_NR=11|SPECIES_NR=104|COVER_CODE=+|LAYER=0|HEIGHT=",
                  "RELEVE_NR=12|SPECIES_NR=103|COVER_CODE=35|LAYER=1|HEIGHT=",
              }));
    EXPECT_EQ(XmlEnv::rows(db->path + "PwAdmin.dbf", {"SOURCE_DB", "RELEVE_NR", "GUID", "CREAT_USER", "CREAT_DATE",
                                                      "MOD_USER", "MOD_DATE", "NDFF_QUAL"}),
              (std::vector<std::string>{
                  "SOURCE_DB=Source|RELEVE_NR=11|GUID={G-11}|CREAT_USER=anna|CREAT_DATE=20200403|MOD_USER=ben|"
                  "MOD_DATE=20210605|NDFF_QUAL=3",
                  "SOURCE_DB=Source|RELEVE_NR=12|GUID={G-12}|CREAT_USER=anna|CREAT_DATE=20200403|MOD_USER=ben|"
                  "MOD_DATE=20210605|NDFF_QUAL=3",
                  "SOURCE_DB=Source|RELEVE_NR=13|GUID={G-13}|CREAT_USER=anna|CREAT_DATE=20200403|MOD_USER=ben|"
                  "MOD_DATE=20210605|NDFF_QUAL=3",
              }));
    EXPECT_EQ(XmlEnv::rows(t.popup() + "authors.dbf", {"CODE", "DESCRIPTIO"}),
              (std::vector<std::string>{"CODE=0002|DESCRIPTIO=Bakker", "CODE=0001|DESCRIPTIO=Abels",
                                        "CODE=0003|DESCRIPTIO=Cramer"}));
    EXPECT_EQ(t.logLines(), std::vector<std::string>{"New record (0003=Cramer) added to popup list (F2)"});
}

TEST_F(XmlImport, ASecondImportSkipsEveryReleve)
{
    const auto db = t.target();
    const std::string path = t.file(threeReleves().lines());
    t.import(path);
    const auto before = XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR"});
    t.scripted().log.clear();
    // The header table holds relevés now: the question, then the same file again.
    t.import(path, {true});
    EXPECT_EQ(t.scripted().texts("yesno"),
              std::vector<std::string>{"It's recommended to import the XML file into an empty database\nDo you "
                                       "want to continue?"});
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size(), 3u);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR", "SPECIES_NR"}), before);
    EXPECT_EQ(XmlEnv::rows(db->path + "PwAdmin.dbf", {"RELEVE_NR"}).size(), 3u);
    std::vector<std::string> lines;
    for (uint32_t i = 1; i <= t.errors.lineCount(); ++i)
        lines.push_back(t.errors.line(i).at(0) + " " + t.errors.line(i).at(1));
    // Without "Update popup lists" the new observer is not added; its relevés would get the
    // next free code.
    EXPECT_EQ(lines, (std::vector<std::string>{"0 Code (0003) not found in popup list (F2)",
                                               "11 Releve number already in use in target database",
                                               "12 Releve number already in use in target database",
                                               "13 Releve number already in use in target database"}));
}

TEST_F(XmlImport, FilesThatAreRefused)
{
    struct Case {
        const char *name;
        std::function<std::vector<std::string>()> lines;
        std::vector<std::string> stops;
    };
    const Case cases[] = {
        {"no package", [] { return std::vector<std::string>{"<?xml version=\"1.0\"?>", "<Other/>"}; },
         {"Sorry, but this is not a Plotwise XML file"}},
        {"version 1.9",
         [] {
             Package p = threeReleves();
             p.version = "1.9";
             return p.lines();
         },
         {"Sorry, but only XML export from Plotwise version 2 or higher can be imported"}},
        {"no species list",
         [] {
             Package p = threeReleves();
             p.speciesList = "";
             return p.lines();
         },
         {"Sorry, but this XML file has not the proper format"}},
        {"no dictionary",
         [] {
             Package p = threeReleves();
             p.dictionary = "";
             return p.lines();
         },
         {"Sorry, but this XML file has not the proper format"}},
        {"no lookup tables",
         [] {
             Package p = threeReleves();
             p.withLookups = false;
             return p.lines();
         },
         {"Unable to find lookup tables in the XML file"}},
    };
    const auto db = t.target();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.scripted().log.clear();
        t.windows.shown.clear();
        t.import(t.file(c.lines()));
        EXPECT_EQ(t.stops(), c.stops);
        for (const char *table : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf"})
            EXPECT_TRUE(XmlEnv::rows(db->path + table, {"RELEVE_NR"}).empty()) << table;
    }
}

TEST_F(XmlImport, SpeciesMatchedMappedAndAdded)
{
    const auto db = t.target();
    Package p;
    p.plots = plot("21", "releve_nr=\"21\" coverscale=\"02\"", {},
                   {{"103", "r", "0"}, {"150", "+", "0"}, {"160", "r", "1"}, {"201", "+", "2"}, {"170", "r", "0"}});
    p.species = {
        // Another name, the same author: matched by its number.
        speciesRecord(103, "FESTRUB", "Festuca rubra agg.", "L."),
        // A number the list lacks: matched by its name.
        speciesRecord(150, "FESTRUX", "Festuca rubra", "Hack."),
        // Not in the list: mapped by the user.
        speciesRecord(160, "UNKNOWN", "Unknown plant", "?"),
        // A synonym whose accepted name the list lacks: both added.
        speciesRecord(201, "AGROTEN", "Agrostis gigantea", "Roth", "202", "Agrostis vulgaris", "With."),
        // Left unmatched: its rows are not imported.
        speciesRecord(170, "IGNORED", "Ignored plant", "?"),
    };
    t.windows.fill = [](importing::ImportXmlForm &f) { f.updateSpeciesList = true; };
    t.windows.map = [](importing::SpeciesMapping &m) {
        ASSERT_EQ(m.rows.size(), 3u);
        EXPECT_EQ(m.actions(), (std::vector<std::string>{"replace", "ignore", "new"}));
        std::vector<std::string> titles;
        m.picker = [&](const std::string &title) {
            titles.push_back(title);
            return std::optional<int>(101);
        };
        EXPECT_TRUE(m.setAction(0, "replace"));
        EXPECT_EQ(titles, std::vector<std::string>{"Replace 'Unknown plant' with..."});
        EXPECT_TRUE(m.setAction(1, "new"));
        EXPECT_EQ(m.rows[1].listNr, 0);
    };
    t.import(t.file(p.lines()), {true});
    EXPECT_EQ(t.scripted().texts("noyes"),
              std::vector<std::string>{"Are you sure you want to update the species list 'floraned'?"});
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"SPECIES_NR", "COVER_CODE", "LAYER"}),
              (std::vector<std::string>{"SPECIES_NR=103|COVER_CODE=r|LAYER=0", "SPECIES_NR=103|COVER_CODE=+|LAYER=0",
                                        "SPECIES_NR=101|COVER_CODE=r|LAYER=1",
                                        "SPECIES_NR=106|COVER_CODE=+|LAYER=2"}));
    const auto list = t.listRows();
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[4], "  105 AGROTEA|Agrostis vulgaris|Agrostis gigantea|T|  106|Roth");
    EXPECT_EQ(list[5], "  106 AGROTEB|Agrostis vulgaris|Agrostis vulgaris|F|  106|With.");
    EXPECT_EQ(t.logLines(), (std::vector<std::string>{"Species name 'Unknown plant' not found",
                                                      "Species name 'Agrostis gigantea' not found",
                                                      "Species name 'Ignored plant' not found",
                                                      "New synonym added (Agrostis gigantea)",
                                                      "New species added (Agrostis vulgaris)"}));
}

TEST(XmlShorten, LongestWordsLoseTheirLastLetters)
{
    struct Case {
        const char *name;
        size_t width;
        const char *expected;
    };
    const Case cases[] = {
        {"Festuca rubra", 20, "Festuca rubra       "},
        {"Festuca rubra", 13, "Festuca rubra"},
        {"Festuca rubra", 12, "Festuc rubra"},
        {"Festuca rubra", 10, "Festu rubr"},
        {"Achillea millefolium subsp. alpestris", 22, "Achil mille subsp alpe"},
        {"Abc defg", 3, "A d"},
        {"Abcdefgh", 4, "Abcd"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(importing::SHORTEN(c.name, c.width), c.expected) << c.name << " " << c.width;
}


// Another process holds the species table open and locked: the fields are not added (the
// import goes on after "Yes"), the relevés wait for the lock, and "No" to the retry question
// leaves every table as it was; once it lets go the same file goes in, fields and all.
TEST_F(XmlImport, AnotherProcessHoldsTheSpeciesTable)
{
    const auto db = t.target();
    const std::string path = t.file(threeReleves().lines());
    {
        ChildHold holder([&](xbase::Workspace &ws) {
            return ws.open(db->path + "pwabund.dbf", "other", {.shared = true}).lockFile();
        });
        ASSERT_TRUE(holder.held());
        // The fields cannot be added while it has the table open: go on without them, then
        // refuse to wait for its lock.
        t.import(path, {true, true, false});
        const std::string inUse =
            "Unable to add fields to the database\r\nDatabase is probably in use by someone else. Continue ?";
        EXPECT_EQ(t.scripted().texts("yesno"),
                  (std::vector<std::string>{inUse, inUse, "Can not lock file. Retry ?"}));
        EXPECT_EQ(core::workspace().area("hab").fieldIndex("PLOTCODE"), -1);
        for (const char *table : {"pwhabita.dbf", "pwabund.dbf", "remarks.dbf", "PwAdmin.dbf"})
            EXPECT_TRUE(XmlEnv::rows(db->path + table, {"RELEVE_NR"}).empty()) << table;
    }
    t.scripted().log.clear();
    t.import(path);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size(), 3u);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwabund.dbf", {"RELEVE_NR"}).size(), 3u);
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"PLOTCODE"})[0], "PLOTCODE=PQ-11");
}

// A dictionary the target lacks is made from the file's template: its files.dbf and
// dbasedic.dbf hold the rows of the dictionary the file was written from.
TEST_F(XmlImport, ANewDictionaryFromTheTemplate)
{
    const auto db = t.target();
    // The template as the writer lays it out, from the default dictionary's own tables.
    const auto recordLines = [&](const std::string &table) {
        std::vector<std::string> lines;
        auto source = xbase::DbfTable::open(t.popup() + table + ".dbf", {true, true});
        for (uint32_t r = 1; r <= source->recCount(); ++r) {
            source->go(r);
            const std::string name = xbase::AllTrim(source->raw(1));
            if (table == "files" && name == "authors") continue; // a list the new folder will not hold
            std::string line = "|||<record";
            for (int i = 0; i < source->fieldCount(); ++i) {
                const auto &f = source->field(i);
                const std::string raw(source->raw(i));
                std::string v = f.type == 'L' ? (raw == "T" ? "true" : "false") : xbase::AllTrim(raw);
                line += " " + xbase::Lower(f.name) + "=\"" + core::PROCESSSTRINGEXPORT(v) + "\"";
            }
            lines.push_back(line + "/>");
        }
        return lines;
    };
    Package p = threeReleves();
    p.dictionary = "vegdict";
    p.templ = {"|<Template>", "||<Files>"};
    for (const auto &l : recordLines("files")) p.templ.push_back(l);
    p.templ.push_back("||</Files>");
    p.templ.push_back("||<Dbasedic>");
    for (const auto &l : recordLines("dbasedic")) p.templ.push_back(l);
    p.templ.push_back("||</Dbasedic>");
    p.templ.push_back("|</Template>");
    t.import(t.file(p.lines()), {true});
    EXPECT_EQ(t.scripted().texts("noyes"),
              std::vector<std::string>{"Are you sure you want to create a new database dictionary called 'vegdict'?"});
    const std::string folder = t.popup() + "vegdict/";
    const std::vector<std::string> fileColumns = {"FILE_NR", "FILE_NAME", "FILE_DESC", "FILE_TAG", "FILE_MENU",
                                                  "ARRAY_POS"};
    auto expectedFiles = XmlEnv::rows(t.popup() + "files.dbf", fileColumns);
    std::erase_if(expectedFiles, [](const std::string &row) { return row.find("authors") != std::string::npos; });
    EXPECT_EQ(XmlEnv::rows(folder + "files.dbf", fileColumns), expectedFiles);
    // Every row of the new dictionary lies in its folder.
    for (const auto &row : XmlEnv::rows(folder + "files.dbf", {"FILE_LOCAL"}))
        EXPECT_EQ(row, "FILE_LOCAL=T");
    const std::vector<std::string> dicColumns = {"FILE_NR", "FIELD_NAME", "FIELD_TYPE", "FIELD_LEN", "FIELD_DEC",
                                                 "FIELD_EVAL", "FIELD_DESC", "FIELD_LIST", "FIELD_OBLI"};
    EXPECT_EQ(XmlEnv::rows(folder + "dbasedic.dbf", dicColumns), XmlEnv::rows(t.popup() + "dbasedic.dbf", dicColumns));
    // The database is bound to it, and its relevés came in.
    EXPECT_EQ(db->dict, "vegdict");
    EXPECT_EQ(t.g().cDefDict, "vegdict");
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR"}).size(), 3u);
}


// A list entry without a description says nothing of what it stands for: an empty
// description in the file never takes the code of an empty one in the target. A file row
// whose code and description both equal a target row keeps that code, though another row
// shares its description; a new scale whose code is taken gets the next free code.
TEST_F(XmlImport, ListCodesKeptMappedOrRenumbered)
{
    {
        auto authors = xbase::DbfTable::open(t.popup() + "authors.dbf", {false, false});
        for (const auto &[code, name] : {std::pair{"0005", ""}, std::pair{"0004", "Abels"}}) {
            authors->appendBlank();
            authors->put("CODE", Value::character(code));
            authors->put("DESCRIPTIO", Value::character(name));
        }
        authors->close();
    }
    const auto db = t.target();
    Package p;
    p.plots = plot("31", "releve_nr=\"31\" coverscale=\"02\" f2=\"0007\"", {}, {});
    const auto more = plot("32", "releve_nr=\"32\" coverscale=\"05\" f2=\"0004\"", {}, {});
    p.plots.insert(p.plots.end(), more.begin(), more.end());
    p.lookups = {"||<Coverscale_list>",
                 "|||<coverscale_record>",
                 "||||<code>02</code>",
                 "||||<description>Londo</description>",
                 "||||<data_record code=\"1\" percentage=\"0.5\"/>",
                 "|||</coverscale_record>",
                 "|||<coverscale_record>",
                 "||||<code>05</code>",
                 "||||<description>Barkman</description>",
                 "|||</coverscale_record>",
                 "||</Coverscale_list>",
                 "||<F2_list>",
                 "|||<f2_record code=\"0007\" description=\"\"/>",
                 "|||<f2_record code=\"0004\" description=\"Abels\"/>",
                 "||</F2_list>"};
    t.windows.fill = [](importing::ImportXmlForm &f) { f.updatePopupLists = true; };
    t.import(t.file(p.lines()), {true});
    EXPECT_EQ(XmlEnv::rows(db->path + "pwhabita.dbf", {"RELEVE_NR", "COVERSCALE", "F2"}),
              (std::vector<std::string>{"RELEVE_NR=31|COVERSCALE=03|F2=0007", "RELEVE_NR=32|COVERSCALE=05|F2=0004"}));
    EXPECT_EQ(XmlEnv::rows(t.popup() + "pwscale.dbf", {"CODE", "DESCRIPTIO", "SCH1", "DEC1"}),
              (std::vector<std::string>{"CODE=02|DESCRIPTIO=Braun-Blanquet|SCH1=r|DEC1=1.0",
                                        "CODE=00|DESCRIPTIO=Percentage|SCH1=|DEC1=",
                                        "CODE=01|DESCRIPTIO=Two classes|SCH1=1|DEC1=5.0",
                                        "CODE=03|DESCRIPTIO=Londo|SCH1=1|DEC1=0.5",
                                        "CODE=05|DESCRIPTIO=Barkman|SCH1=|DEC1="}));
    const auto lines = t.logLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              std::vector<std::string>{"New record (0007=) added to popup list (F2)"});
}

} // namespace
