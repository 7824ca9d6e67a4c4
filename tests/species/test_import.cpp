// Import of species lists from dBase III tables written by python3-dbf: end to end with every
// optional field, with none, protected; the refusals of the checks; the failures after the
// list was created, which remove it again.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/dbfaccess.h"
#include "core/errors.h"
#include "core/globals.h"
#include "platform/ascii.h"
#include "platform/tempdir.h"
#include "species/import.h"
#include "species/test_import_env.h"
#include "xbase/dbf_test_util.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;
using dbftest::FaultyFileSystem;
using dbftest::UseFileSystem;

namespace
{

const char *const kListFields = "|SPECIES_NR:N:5:0|LETTERCODE:C:7:0|SHORTNAME:C:22:0|ABBREVIAT:C:56:0"
                                "|NATIVENAME:C:56:0|AUTHOR:M:10:0|SYNONYM:L:1:0";

// Field positions of the "full" source: NAME, SYN, NR, CODE, COMMON.
species::ImportFields allFields()
{
    return {0, 1, 2, 3, 4};
}

class ImportTest : public ::testing::Test
{
  protected:
    species::ImportRequest request(const std::string &variant, species::ImportFields fields)
    {
        species::ImportRequest r;
        r.listName = " Newlist ";
        r.sourceFile = importSource(fe, variant);
        r.fields = fields;
        return r;
    }
    bool run(const species::ImportRequest &r)
    {
        if (!species::PROPERIMPFILE(r.sourceFile)) return false;
        const bool ok = species::Import(fe.flora, progress, r);
        core::workspace().close("sou");
        return ok;
    }
    std::string folder() const { return fe.speciesDir() + "Newlist/"; }
    std::vector<std::string> listDump() { return dumpTable(folder() + "species.dbf"); }
    std::vector<std::string> alerts() const { return fe.prompt.scripted.texts("alert"); }

    FloraEnv fe;
    RecordingProgress progress;
};

TEST_F(ImportTest, EveryOptionalFieldWithAuthorCitationsAndGenera)
{
    auto r = request("full", allFields());
    r.authorCitation = true;
    ASSERT_TRUE(run(r));
    EXPECT_TRUE(alerts().empty());
    const std::vector<std::string> expected{
        kListFields,
        "|10|POA ANN|Poa annua|Poa annua|Annual meadow-grass|Poa annua L.|F",
        "|11|POA TRI|Poa trivialis|Poa trivialis|Rough meadow-grass|Poa trivialis L.|F",
        "|12|FESTRUC|Festuc rubra s. commut|Festuca rubra s. commutata|Chewings fescue|"
        "Festuca rubra L. subsp. commutata Gaudin|F",
        "|13|AVENFLE|Avenella flexuosa|Avenella flexuosa|Wavy hair-grass|Avenella flexuosa (L.) Drejer|F",
        // Blanks collapsed; the synonym completed from its accepted name.
        "|13|AVENFLE|Avenella flexuosa|Deschampsia flexuosa||"
        "Deschampsia flexuosa (L.) Trin. = Avenella flexuosa (L.) Drejer|T",
        "|14|HYLOSPL|Hylocomium splendens|Hylocomium splendens|Glittering wood-moss|"
        "Hylocomium splendens (Hedw.) Schimp.|F",
        // The deleted source record is not copied; this synonym repeats an accepted code.
        "|12|FESTRUC|Festuc rubra s. commut|Festuca commutata||"
        "Festuca commutata Gaudin = Festuca rubra L. subsp. commutata Gaudin|T",
        // Genus records above the highest number, in name order; codes came with the source.
        "|15||Avenella species|Avenella species||Avenella species|F",
        "|16||Festuca species|Festuca species||Festuca species|F",
        "|17||Hylocomium species|Hylocomium species||Hylocomium species|F",
        "|18||Poa species|Poa species||Poa species|F",
    };
    EXPECT_EQ(listDump(), expected);
    // No index is made for the new list: its tags are built when it is first opened.
    EXPECT_FALSE(fs::exists(folder() + "species.cdx"));
    EXPECT_EQ(
        progress.texts,
        (std::vector<std::string>{
            "Checking species names...", "Building index...", "Checking species name(s)...",
            "Checking species numbers (1)...", "Building index...", "Checking species numbers (2)...",
            "Checking species codes (2)...", "Building index...", "Checking species codes (2)...",
            "Copying species...", "Building indexes...", "Adding genera...", "Completing species list..."}));
    EXPECT_EQ(progress.text, "");
    EXPECT_EQ(core::workspace().find("tar"), nullptr);
}

TEST_F(ImportTest, NamesOnlyGetNumbersCodesAndGenusRecords)
{
    auto r = request("plain", {0, 1, -1, -1, -1});
    ASSERT_TRUE(run(r));
    const std::vector<std::string> expected{
        kListFields,
        "|1|POA ANN|Poa annua|Poa annua||Poa annua|F",
        "|2|POA ANU|Poa annularis|Poa annularis||Poa annularis|F",
        "|3|POA -SP|Poa species|Poa species||Poa|F",
        "|4|FESTR-C|Festuc rubra s. commut|Festuca rubra s. commutata||Festuca rubra subsp. commutata|F",
        // A synonym takes the number of the accepted name before it.
        "|4|FESTR-C|Festuc rubra s. commut|Festuca commutata||"
        "Festuca commutata = Festuca rubra subsp. commutata|T",
        "|5|*FESLOL|x Festuloliu loliaceum|x Festulolium loliaceum||x Festulolium loliaceum|F",
        "|6|MENT*PI|Mentha x piperita|Mentha x piperita||Mentha x piperita|F",
        // Poa has its genus record already.
        "|7|FEST-SP|Festuca species|Festuca species||Festuca species|F",
        "|8|MENT-SP|Mentha species|Mentha species||Mentha species|F",
        "|9|*FES-SP|x Festulolium species|x Festulolium species||x Festulolium species|F",
    };
    EXPECT_EQ(listDump(), expected);
}

TEST_F(ImportTest, GenusNamesIncludedAddsNoRecords)
{
    auto r = request("plain", {0, -1, -1, -1, -1});
    r.genusNames = true;
    ASSERT_TRUE(run(r));
    const auto dump = listDump();
    ASSERT_EQ(dump.size(), 8u); // the fields and the seven source records
    // Without synonyms every record is an accepted name with a number of its own.
    EXPECT_EQ(dump[5], "|5|FESTCOM|Festuca commutata|Festuca commutata||Festuca commutata|F");
}

TEST_F(ImportTest, ProtectedListIsRecognisedWhenOpened)
{
    auto r = request("plain", {0, 1, -1, -1, -1});
    r.protectedList = true;
    ASSERT_TRUE(run(r));
    ASSERT_TRUE(fe.flora.Set("Newlist"));
    EXPECT_TRUE(fe.flora.lIsProtected());
    EXPECT_EQ(fe.flora.GetSpeciesName(2), "Poa annularis");
    xbase::WorkArea &area = core::workspace().area("Newlist");
    area.setOrder(size_t{0});
    area.goTo(2);
    const std::string stored = area.get("abbreviat").str();
    EXPECT_NE(stored.substr(0, 3), "Poa");
    EXPECT_EQ(fe.flora.DeCode(stored), xbase::PadR("Poa annularis", 56));
    EXPECT_EQ(area.get("shortname").str().substr(0, 13), "Poa annularis");
}

// Without numbers, a synonym before any accepted name has number 0 and no accepted name to
// complete it from; an empty source makes an empty list.
TEST_F(ImportTest, LeadingSynonymAndEmptySource)
{
    auto r = request("leadsyn", {0, 1, -1, -1, -1});
    r.genusNames = true;
    ASSERT_TRUE(run(r));
    EXPECT_EQ(listDump(),
              (std::vector<std::string>{kListFields, "|0|||Festuca commutata||Festuca commutata|T",
                                        "|1|POA ANN|Poa annua|Poa annua||Poa annua|F",
                                        "|1|POA ANN|Poa annua|Poa supina||Poa supina = Poa annua|T"}));
    fs::remove_all(folder());
    ASSERT_TRUE(run(request("empty", {0, 1, -1, -1, -1})));
    EXPECT_EQ(listDump(), std::vector<std::string>{kListFields});
}

// A record without a name is no species: it is left out, takes no number, clashes with no
// other nameless record, and the message log names it.
TEST_F(ImportTest, NamelessRecordsAreLeftOutAndLogged)
{
    core::ERRORS errors;
    core::installErrors(&errors);
    auto r = request("nameless", {0, 1, -1, -1, -1});
    r.genusNames = true;
    EXPECT_TRUE(run(r));
    EXPECT_EQ(listDump(),
              (std::vector<std::string>{kListFields, "|1|POA ANN|Poa annua|Poa annua||Poa annua|F",
                                        "|2|POA TRI|Poa trivialis|Poa trivialis||Poa trivialis|F"}));
    EXPECT_TRUE(fe.prompt.scripted.texts("yesno").empty());
    std::vector<std::string> lines;
    for (uint32_t i = 1; i <= errors.lineCount(); ++i)
        lines.push_back(errors.line(i).at(1));
    EXPECT_EQ(lines, (std::vector<std::string>{"Source record 2 has no species name: not imported",
                                               "Source record 3 has no species name: not imported",
                                               "Source record 5 has no species name: not imported"}));
    core::installErrors(nullptr);
}

// The code maker on another open list reads the names as that list deciphers them, and keeps
// the codes a record has.
TEST_F(ImportTest, CodesOfAProtectedListComeFromItsDecipheredNames)
{
    fe.makeList("Prot",
                {{1, "", "Poa annua", "Poa annua", "", ""},
                 {2, "", "Poa annularis", "Poa annularis", "", ""},
                 {3, "", "Poa annua", "Poa annua var. reptans", "", "", true, 1},
                 {4, "CALLVUL", "Calluna vulgaris", "Calluna vulgaris", "", ""}},
                {.isProtected = true});
    ASSERT_TRUE(fe.flora.Open("Prot", false, false));
    ASSERT_TRUE(fe.flora.flags("Prot").lIsProtected);
    species::CreateCode(progress, "Prot");
    xbase::WorkArea &list = core::workspace().area("Prot");
    EXPECT_EQ(list.order(), 1u); // the list's own order is kept
    list.setOrder(size_t{0});
    std::vector<std::string> codes;
    for (list.goTop(); !list.eof(); list.skip(1))
        codes.push_back(list.get("lettercode").str());
    EXPECT_EQ(codes, (std::vector<std::string>{"POA ANN", "POA ANU", "       ", "CALLVUL"}));
}

// 99999 is accepted; a genus record that finds no number above the highest takes the lowest
// free one.
TEST_F(ImportTest, HighestNumberIsAccepted)
{
    ASSERT_TRUE(run(request("max", allFields())));
    const auto dump = listDump();
    ASSERT_EQ(dump.size(), 4u);
    EXPECT_EQ(dump[2].substr(0, 7), "|99999|");
    EXPECT_EQ(dump[3], "|2||Poa species|Poa species||Poa species|F");
}

// Temporary indexes are made in the private temporary folder only, and erased.
TEST_F(ImportTest, TemporaryIndexesLiveInThePrivateTemporaryFolder)
{
    struct RecordingFs : xbase::FileSystem {
        std::set<std::string> indexes;
        std::unique_ptr<xbase::File> open(const std::string &path, xbase::OpenMode mode) override
        {
            if (path.ends_with(".cdx")) indexes.insert(path);
            return real().open(path, mode);
        }
        bool exists(const std::string &path) override { return real().exists(path); }
        void remove(const std::string &path) override { real().remove(path); }
        void rename(const std::string &from, const std::string &to) override { real().rename(from, to); }
    } recording;
    auto r = request("full", allFields());
    {
        UseFileSystem use(recording);
        ASSERT_TRUE(run(r));
    }
    const std::string temp = platform::privateTempDir();
    ASSERT_FALSE(recording.indexes.empty());
    for (const std::string &path : recording.indexes) {
        EXPECT_TRUE(path.starts_with(temp)) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    std::set<std::string> sourceFiles;
    for (const auto &e : fs::directory_iterator(fs::path(r.sourceFile).parent_path()))
        sourceFiles.insert(e.path().filename().string());
    EXPECT_EQ(sourceFiles, (std::set<std::string>{"full.dbf", "full.dbt"}));
}

struct RefusalCase {
    const char *variant;
    species::ImportFields fields;
    std::vector<bool> answers;       // to the "not unique" questions
    std::vector<std::string> alerts; // messages shown
    std::vector<std::string> questions;
};

class ImportRefusalTest : public ImportTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ImportRefusalTest, RefusesBeforeAnythingIsMade)
{
    const RefusalCase &c = GetParam();
    for (bool a : c.answers)
        fe.prompt.scripted.answers.push_back(a);
    EXPECT_FALSE(run(request(c.variant, c.fields)));
    EXPECT_EQ(alerts(), c.alerts);
    EXPECT_EQ(fe.prompt.scripted.texts("yesno"), c.questions);
    EXPECT_TRUE(fe.prompt.scripted.answers.empty());
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(platform::privateTempDir() + "__tmp.cdx"));
}

const char *const kAbort = "\nDo you want abort this operation?";

INSTANTIATE_TEST_SUITE_P(
    Checks, ImportRefusalTest,
    ::testing::Values(
        // Two accepted records named alike: refused whatever the answer.
        RefusalCase{"dupnames",
                    allFields(),
                    {true},
                    {},
                    {std::string("Species name(s) 'Poa annua L.' is not unique!") + kAbort}},
        RefusalCase{"dupnames",
                    allFields(),
                    {false},
                    {},
                    {std::string("Species name(s) 'Poa annua L.' is not unique!") + kAbort}},
        // Without the synonym mark the synonym counts as a third record of that name.
        RefusalCase{"dupnames",
                    {0, -1, -1, -1, -1},
                    {false, false},
                    {},
                    {std::string("Species name(s) 'Poa annua L.' is not unique!") + kAbort,
                     std::string("Species name(s) 'Poa annua L.' is not unique!") + kAbort}},
        RefusalCase{"blanknames",
                    allFields(),
                    {true},
                    {},
                    {std::string("Species name(s) 'Poa annua L.' is not unique!") + kAbort}},
        RefusalCase{"dupnumbers",
                    allFields(),
                    {true},
                    {},
                    {std::string("Species numbers (2) '5' is not unique!") + kAbort}},
        RefusalCase{"dupcodes",
                    allFields(),
                    {true},
                    {},
                    {std::string("Species codes (2) 'POA ANN' is not unique!") + kAbort}},
        RefusalCase{"zero", allFields(), {}, {"Species number = 0 is not accepted!"}, {}},
        RefusalCase{"big", allFields(), {}, {"Species number > 100.000 is not accepted!"}, {}},
        RefusalCase{"negative", allFields(), {}, {"Species number < 0 is not accepted!"}, {}},
        RefusalCase{"emptycode", allFields(), {}, {"Empty species codes are not accepted!"}, {}},
        // Field types.
        RefusalCase{"full", {2, -1, -1, -1, -1}, {}, {"Field 'NR' can not hold species names!"}, {}},
        RefusalCase{"full", {0, -1, -1, 2, -1}, {}, {"Field 'NR' can not hold species codes!"}, {}},
        RefusalCase{"full", {0, -1, -1, -1, 2}, {}, {"Field 'NR' can not hold common names!"}, {}}));

TEST_F(ImportTest, FieldNameWithAQuoteIsRefused)
{
    const std::string path = importSource(fe, "quote");
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(32 + 2); // the first field descriptor's name, "NA_ME"
        f.put('\'');
    }
    EXPECT_FALSE(species::PROPERIMPFILE(path));
    ASSERT_EQ(fe.prompt.scripted.log.size(), 1u);
    EXPECT_EQ(fe.prompt.scripted.log[0].text, "Character not valid: '");
    EXPECT_EQ(fe.prompt.scripted.log[0].title, "Error in field name NA'ME");
    EXPECT_EQ(core::workspace().find("sou"), nullptr);
}

TEST_F(ImportTest, FileThatIsNoTableIsRefused)
{
    const std::string path = fe.env.root.path() + "names.dbf";
    std::ofstream(path) << "Poa annua\nPoa trivialis\n";
    EXPECT_FALSE(species::PROPERIMPFILE(path));
    EXPECT_EQ(alerts(), (std::vector<std::string>{
                            path + " is not a proper file!\nThe format of the file must be dBaseIII"}));
}

// A list that cannot be created is a failed import, and what stood there is left alone.
TEST_F(ImportTest, ListThatCannotBeCreatedFails)
{
    std::ofstream(fe.speciesDir() + "Newlist") << "a file where the folder would go";
    EXPECT_FALSE(run(request("plain", {0, -1, -1, -1, -1})));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_TRUE(alerts()[0].starts_with("Unable to create ")) << alerts()[0];
    EXPECT_TRUE(fs::is_regular_file(fe.speciesDir() + "Newlist"));
}

// The engine fails while the names are copied (the memo file's disk fills up): the half-made
// list goes again, with its folder when the import made it, or leaving what else it held.
TEST_F(ImportTest, FailureWhileCopyingRemovesTheList)
{
    for (bool folderExisted : {false, true}) {
        SCOPED_TRACE(folderExisted);
        fe.prompt.scripted.log.clear();
        fs::remove_all(folder());
        if (folderExisted) {
            fs::create_directories(folder());
            std::ofstream(folder() + "notes.txt") << "kept";
        }
        auto r = request("many", {0, -1, -1, -1, -1});
        r.authorCitation = true;
        FaultyFileSystem faulty;
        faulty.suffix = "species.fpt";
        faulty.writeBudget = 3000;
        bool ok = true;
        {
            UseFileSystem use(faulty);
            ok = run(r);
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_TRUE(alerts()[0].starts_with("Unable to import species list NEWLIST\n")) << alerts()[0];
        EXPECT_EQ(core::workspace().find("tar"), nullptr);
        if (folderExisted) {
            std::set<std::string> left;
            for (const auto &e : fs::directory_iterator(folder()))
                left.insert(e.path().filename().string());
            EXPECT_EQ(left, std::set<std::string>{"notes.txt"});
        } else {
            EXPECT_FALSE(fs::exists(folder()));
        }
    }
}

} // namespace
