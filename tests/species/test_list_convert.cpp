// The old-layout upgrade, synchronising, the text export and the Dorlek_cz conversion table.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/table_swap.h"
#include "platform/ascii.h"
#include "platform/codepage.h"
#include "platform/tool_output.h"
#include "second_appender.h"
#include "species/list_manage.h"
#include "test_list_env.h"
#include "xbase/workarea.h"
#include "xbase/workspace.h"

using namespace species;
namespace fs = std::filesystem;

namespace
{

// Number, VALID_NR and synonym flag of every record, in record order.
std::vector<std::tuple<int, int, bool>> numbers(const std::string &table)
{
    // The table is read by record number, without an index, so row n of the result is physical
    // record n. Callers rely on this to tell which synonym got which number.
    auto t = xbase::DbfTable::open(table, {true, true});
    std::vector<std::tuple<int, int, bool>> rows;
    for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->go(r);
        rows.emplace_back(static_cast<int>(t->get("SPECIES_NR").num()), static_cast<int>(t->get("VALID_NR").num()),
                          t->get("SYNONYM").logical());
    }
    return rows;
}

// An old-layout list: synonyms share the number of the accepted name before them.
std::vector<SpeciesRow> oldLayoutRows()
{
    // Three pairs share a number: 50001, 50003 and 12. The gaps at 50002 and 50004 are left free
    // so that the upgrade has to step over taken numbers, and the low pair comes last to show
    // where its synonym is numbered.
    return {{50001, "POA-ANN", "Poa annua", "Poa annua", "", "Poa annua L."},
            {50001, "POA-ANN", "Poa annua", "Poa reptans", "", "Poa reptans = Poa annua", true},
            {50003, "CALLVUL", "Calluna vulgaris", "Calluna vulgaris", "", "Calluna vulgaris (L.) Hull"},
            {50003, "CALLVUL", "Calluna vulgaris", "Erica vulgaris", "", "Erica vulgaris L.", true},
            {12, "PHRAAUS", "Phragmites australis", "Phragmites australis", "", "Phragmites australis"},
            {12, "PHRAAUS", "Phragmites australis", "Phragmites communis", "", "Phragmites communis Trin.", true}};
}

TEST(ListUpgrade, SynonymsGetTheFreeNumbersAndTheBackupIsComplete)
{
    ListEnv env;
    env.makeList("Old", oldLayoutRows(), {.isProtected = true, .validNr = false});
    ASSERT_TRUE(CONVERTSPECIESLIST("Old"));
    // Accepted names keep their number and have it as VALID_NR too. Synonyms keep the shared
    // number only in VALID_NR and take the free ones in record order: 50002, then 50004 because
    // 50003 is taken, then 50005. The synonym of 12 therefore gets 50005 and not 13.
    EXPECT_EQ(numbers(env.table("Old")),
              (std::vector<std::tuple<int, int, bool>>{{50001, 50001, false},
                                                       {50002, 50001, true},
                                                       {50003, 50003, false},
                                                       {50004, 50003, true},
                                                       {12, 12, false},
                                                       {50005, 12, true}}));
    auto t = xbase::DbfTable::open(env.table("Old"), {true, true});
    EXPECT_EQ(t->field(t->fieldIndex("ABBREVIAT")).width, 56);
    // Record 4 is the Erica synonym. Memo text lies in species.fpt and the table holds only a
    // reference to it, so a table and memo file that do not belong together would show here.
    t->go(4);
    EXPECT_EQ(t->get("AUTHOR").str(), "Erica vulgaris L."); // memos came along
    t.reset();
    // A finished swap leaves neither a journal nor the "__" copy that was built to replace the
    // table.
    EXPECT_TRUE(core::swapJournals(env.folder("Old")).empty());
    EXPECT_FALSE(fs::exists(env.folder("Old") + "__species.dbf"));
    // Still protected, names intact: the store reads them.
    ASSERT_TRUE(env.flora.Set("Old"));
    EXPECT_TRUE(env.flora.lIsProtected());
    xbase::WorkArea *area = env.flora.area();
    // The number tag has character keys, so the number is sought as text. Abbreviat(0, false) then
    // gives the deciphered name of the record the seek stopped at, which is why a failed seek must
    // end the test.
    ASSERT_TRUE(area->seek(xbase::Value::character("50004")));
    EXPECT_EQ(env.flora.Abbreviat(0, false), "Erica vulgaris");

    const std::string zip = env.folder("Old") + "backup_specieslist.zip";
    // unzip -t unpacks each entry in memory and checks its CRC, so this covers the contents; the
    // zipinfo listing below covers only names and compression.
    const std::string test = toolOutput("/usr/bin/unzip -t '" + zip + "'");
    EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;
    const std::string info = toolOutput("/usr/bin/zipinfo '" + zip + "'");
    EXPECT_NE(info.find("species.dbf"), std::string::npos);
    EXPECT_NE(info.find("species.fpt"), std::string::npos);
    size_t entries = 0;
    // In a zipinfo listing the line of a regular file starts with its permissions, hence with "-",
    // which sets it apart from the heading and the totals. If the last line has no newline, the
    // length passed to substr becomes huge and is cut at the end of the text.
    for (size_t at = info.find("\n-"); at != std::string::npos; at = info.find("\n-", at + 1)) {
        ++entries;
        const std::string line = info.substr(at + 1, info.find('\n', at + 1) - at - 1);
        // defX is zipinfo's mark for deflate at maximum compression.
        EXPECT_NE(line.find(" defX "), std::string::npos) << line;
    }
    // With both names found above, a count of two means that the backup holds the table and its
    // memo file and nothing else.
    EXPECT_EQ(entries, 2u);
}

// Here the numbers come from the table itself: _SPECIESNR becomes VALID_NR and NAMNR becomes the
// new SPECIES_NR. Poa reptans with 7, 7, 8 ends as number 8 with VALID_NR 7. A NAMNR of 0 gives no
// number, so Poa nemoralis stays 9.
TEST(ListUpgrade, ForeignFormatTakesItsOwnNumbers)
{
    ListEnv env;
    const std::string dir = env.folder("Foreign");
    fs::create_directories(dir);
    xbase::DbfTable::create(dir + "species.dbf", {{"SPECIES_NR", 'N', 5, 0}, {"LETTERCODE", 'C', 7, 0},
                                                  {"SHORTNAME", 'C', 22, 0}, {"ABBREVIAT", 'C', 37, 0},
                                                  {"SYNONYM", 'L', 1, 0}, {"_SPECIESNR", 'N', 5, 0},
                                                  {"NAMNR", 'N', 5, 0}, {"KENNZAHL", 'C', 4, 0}});
    {
        auto t = xbase::DbfTable::open(dir + "species.dbf", {false, false});
        const std::tuple<int, const char *, bool, int, int> rows[] = {
            {7, "Poa annua", false, 7, 7}, {7, "Poa reptans", true, 7, 8}, {9, "Poa nemoralis", false, 9, 0}};
        for (const auto &[nr, name, syn, spnr, namnr] : rows) {
            t->appendBlank();
            t->put("SPECIES_NR", xbase::Value::number(nr, 5));
            t->put("SHORTNAME", xbase::Value::character(name));
            t->put("ABBREVIAT", xbase::Value::character(name));
            t->put("SYNONYM", xbase::Value::logical(syn));
            t->put("_SPECIESNR", xbase::Value::number(spnr, 5));
            t->put("NAMNR", xbase::Value::number(namnr, 5));
        }
        // Closed before the conversion, which refuses a list that is in use.
        t->close();
    }
    ASSERT_TRUE(CONVERTSPECIESLIST("Foreign"));
    auto t = xbase::DbfTable::open(dir + "species.dbf", {true, true});
    // Field positions count from 0, so this is the sixth column, created as _SPECIESNR. The count
    // of eight shows that it was renamed and not added beside the old one.
    EXPECT_EQ(t->field(5).name, "VALID_NR"); // renamed in place
    EXPECT_EQ(t->fieldCount(), 8);
    t.reset();
    EXPECT_EQ(numbers(dir + "species.dbf"),
              (std::vector<std::tuple<int, int, bool>>{{7, 7, false}, {8, 7, true}, {9, 9, false}}));
}

TEST(ListUpgrade, RefusedWhileInUseAndAFailedStepLeavesTheListByteIdentical)
{
    ListEnv env;
    env.makeList("Old", oldLayoutRows(), {.validNr = false});
    const auto before = folderBytes(env.folder("Old"));
    {
        // The holder lives only in this block. If it outlasted it, the conversions below would be
        // refused as in use and never reach the step that is meant to fail. The refusal comes
        // before the backup is written, as the folder is compared whole, without allowing for a
        // zip.
        ChildHolder other(env.table("Old"));
        EXPECT_FALSE(CONVERTSPECIESLIST("Old"));
        EXPECT_EQ(folderBytes(env.folder("Old")), before);
    }
    for (const char *failing : {"journal", "aside species.dbf", "move __species.fpt", "move __species.dbf"}) {
        SCOPED_TRACE(failing);
        // The hook lets each step pass except the named one. It holds the loop variable by
        // reference and stays installed globally, so it has to be taken out before the round ends
        // and before anything else swaps a table.
        core::setTableSwapHook([&](std::string_view step) { return step != failing; });
        EXPECT_FALSE(CONVERTSPECIESLIST("Old"));
        core::setTableSwapHook(nullptr);
        auto after = folderBytes(env.folder("Old"));
        // The erase returns 1 only if the zip was there, so this also checks that the backup
        // exists although the swap failed. It is taken out because the snapshot was made before
        // there was one.
        EXPECT_TRUE(after.erase("backup_specieslist.zip")); // the backup of the unchanged list
        EXPECT_EQ(after, before);
    }
}

// Another instance appends to the list once the upgraded copy is built and the swap opens the
// list: the list is still held, so the append is refused; one that got through would be lost
// with the old table.
TEST(ListUpgrade, AnotherInstanceCannotAppendBeforeTheSwap)
{
    ListEnv env;
    env.makeList("Old", oldLayoutRows(), {.validNr = false});
    const std::string table = env.table("Old");
    SecondAppender other(table, "SPECIES_NR", 77777, 5);
    bool appended = false;
    {
        OpenWatch files;
        // Opening the list itself for reading and writing marks the start of the swap. The append
        // is tried at that moment, from within the conversion's own open call.
        files.when = [&](const std::string &path, xbase::OpenMode mode) {
            return path == table && mode == xbase::OpenMode::ReadWrite;
        };
        files.opened = [&] { appended = other.append(); };
        EXPECT_TRUE(CONVERTSPECIESLIST("Old"));
    }
    EXPECT_EQ(other.stop(), 0);
    // Without this check the test would pass for nothing if the watch never fired, as appended
    // starts out false.
    ASSERT_EQ(other.asked(), 1);
    EXPECT_FALSE(appended);
    auto list = xbase::DbfTable::open(table, {true, true});
    // Refused, the append leaves the six old rows. Had it got through, seven would be expected, so
    // a row lost with the old table would fail here too.
    EXPECT_EQ(list->recCount(), oldLayoutRows().size() + (appended ? 1 : 0));
}

TEST(ListUpgrade, NextFreeNumberSkipsTakenOnesAndEndsAt99999)
{
    // Indexed by the number itself, so 100000 entries are needed for 99999 to be a valid index.
    std::vector<bool> taken(100000, false);
    taken[50001] = taken[50003] = true;
    // The start number counts as a candidate: 50004 is free and returned as it is, while 50001 is
    // taken and gives 50002. When 99999 is taken as well the result is 0, with no return to lower
    // free numbers.
    const std::pair<int, int> cases[] = {{50001, 50002}, {50003, 50004}, {50004, 50004}, {99999, 99999}};
    for (const auto &[from, expected] : cases)
        EXPECT_EQ(nextFreeNumber(taken, from), expected) << from;
    taken[99999] = true;
    EXPECT_EQ(nextFreeNumber(taken, 99999), 0);
}

// {source protected, target protected, threshold}: what is copied, and the names read right.
TEST(ListSynchronise, CopiesMissingNumbersAtOrAboveTheThresholdWithTheTargetsProtection)
{
    struct Case {
        bool sourceProtected, targetProtected;
        int lowest;
        std::vector<int> copied;
    };
    // 90002 is above the threshold but already in the target, so it is not in any of the lists.
    // The same goes for 1 and 2 in the last case, where the threshold of 1 would let them in.
    const Case cases[] = {{false, false, 90000, {90001, 90005}}, {true, false, 90000, {90001, 90005}},
                          {false, true, 90000, {90001, 90005}},  {true, true, 90000, {90001, 90005}},
                          {false, false, 3, {3, 4, 5, 6, 90001, 90005}},
                          {true, true, 1, {3, 4, 5, 6, 90001, 90005}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.sourceProtected << c.targetProtected << c.lowest);
        // A new environment for each case, since the target is changed by the run before.
        ListEnv env;
        std::vector<SpeciesRow> source = sampleRows();
        source.push_back({90001, "ZZZZNEW", "Zea novum", "Zea novum", "", "Zea novum Sp.", false, 90001});
        source.push_back({90002, "POA-OLD", "Poa kept", "Poa kept in target", "", "", false, 90002});
        source.push_back({90005, "ZZZZSYN", "Zea novum", "Zea synonymum", "", "", true, 90001});
        std::vector<SpeciesRow> target = {sampleRows()[0], sampleRows()[1]};
        target.push_back({90002, "POA-TAR", "Poa target", "Poa of the target", "", "", false, 90002});
        env.makeList("Source", source, {.isProtected = c.sourceProtected});
        env.makeList("Target", target, {.isProtected = c.targetProtected, .native = false});
        const auto sourceBefore = folderBytes(env.folder("Source"));

        EXPECT_EQ(_SYNCHRONISE("Source", "Target", c.lowest, env.flora), static_cast<int>(c.copied.size()));
        ASSERT_TRUE(env.flora.Set("Target"));
        EXPECT_EQ(env.flora.lIsProtected(), c.targetProtected);
        std::vector<int> all;
        xbase::WorkArea *area = env.flora.area();
        for (area->goTop(); !area->eof(); area->skip())
            all.push_back(static_cast<int>(area->get("SPECIES_NR").num()));
        // The target's own three numbers plus the copied ones. They are sorted because the walk
        // above follows the number order, while copied records are added to those already there.
        std::vector<int> expected = {1, 2, 90002}; // in number order (tag 1)
        expected.insert(expected.end(), c.copied.begin(), c.copied.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
        // Names read through the target's own flag; the target's own 90002 untouched.
        EXPECT_EQ(env.flora.GetFullSpeciesName(90001), "Zea novum Sp.");
        ASSERT_TRUE(area->seek(xbase::Value::character("90005")));
        EXPECT_EQ(env.flora.Abbreviat(0, false), "Zea synonymum");
        EXPECT_EQ(env.flora.ValidNr(90005), 90001);
        ASSERT_TRUE(area->seek(xbase::Value::character("90002")));
        EXPECT_EQ(env.flora.Abbreviat(0, false), "Poa of the target");
        // A seek searches the current order, so the switch comes after the number seeks. The key
        // joins the first three letters of genus and epithet in capitals: Zea novum gives ZEANOV.
        // Finding it shows that the copied records are in this tag too.
        area->setOrder("combinatio");
        EXPECT_TRUE(area->seek(xbase::Value::character("ZEANOV")));
        env.flora.Close("Target");
        // Only the source table is compared, as opening a list can build an index in its folder.
        EXPECT_EQ(folderBytes(env.folder("Source")).at("species.dbf"), sourceBefore.at("species.dbf"));
    }
}

TEST(ListSynchronise, ATargetInUseIsRefused)
{
    ListEnv env;
    env.makeList("Source", sampleRows());
    env.makeList("Target", {sampleRows()[0]});
    env.flora.Open("Target");
    env.flora.Close("Target"); // index built
    ChildHolder other(env.table("Target"));
    EXPECT_EQ(_SYNCHRONISE("Source", "Target", 1, env.flora), 0);
    EXPECT_EQ(env.logged().back(), "alert:Unable to open one or two species lists in exclusive mode");
}

// Binary mode keeps the CR LF pairs that the export tests compare. A file that cannot be opened
// gives an empty string.
std::string fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The three layouts byte for byte: a synonym, an empty letter code, and a CP850 0x81 (u
// with diaeresis) that reaches the file as the Windows-1252 0xFC.
TEST(ListExport, ThreeLayoutsByteForByte)
{
    ListEnv env;
    std::vector<SpeciesRow> rows = {
        {2, "BRYUARG", "Bryum argenteum", "Bryum argenteum", "Silver moss", "Bryum argenteum Hedw."},
        {1, "POA-ANN", "Poa annua", "Poa annua", "Annual meadow\x81grass", "Poa annua L.\r\nline two"},
        {3, "POA-ANN", "Poa annua", "Poa reptans", "", "Poa reptans = Poa annua L.", true, 1},
        {4, "", "Carex", "Carex", "", "", false},
    };
    env.makeList("Ex", rows, {.isProtected = true, .validNr = true, .group = false});
    ASSERT_TRUE(env.flora.Set("Ex"));
    const std::string out = env.env.root.path() + "out.txt";
    const std::string n56 = std::string(56, ' ');
    // The text must not be longer than n: the subtraction is unsigned and would wrap to a huge
    // count, making append throw.
    auto pad = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };

    // Full writes all four records in number order, though record 2 was stored first. "S " marks
    // the synonym, the line break inside the citation becomes two blanks so that a record stays on
    // one line, and an empty code keeps its seven columns.
    ASSERT_TRUE(exportList(env.flora, ExportLayout::Full, out));
    const std::string full =
        "  " + std::string("    1") + " POA-ANN " + pad("Poa annua", 56) + " " + pad("Annual meadow\xFCgrass", 56) +
        " Poa annua L.  line two\r\n" + "  " + "    2" + " BRYUARG " + pad("Bryum argenteum", 56) + " " +
        pad("Silver moss", 56) + " Bryum argenteum Hedw.\r\n" + "S " + "    3" + " POA-ANN " + pad("Poa reptans", 56) +
        " " + n56 + " Poa reptans = Poa annua L.\r\n" + "  " + "    4" + "         " + pad("Carex", 56) + " " + n56 +
        " \r\n";
    EXPECT_EQ(fileBytes(out), full);

    // Juice and Tabwin leave out the synonym and the record without a code, and Bryum comes before
    // Poa, so the order is no longer that of the numbers. Juice pads the name to 38 columns;
    // Tabwin puts a point after the fourth character of the code.
    ASSERT_TRUE(exportList(env.flora, ExportLayout::Juice, out));
    EXPECT_EQ(fileBytes(out), "    2BRYUARG" + pad("Bryum argenteum", 38) + "\r\n" + "    1POA-ANN" +
                                  pad("Poa annua", 38) + "\r\n");
    ASSERT_TRUE(exportList(env.flora, ExportLayout::Tabwin, out));
    EXPECT_EQ(fileBytes(out), "BRYU.ARG  Bryum argenteum\r\nPOA-.ANN  Poa annua\r\n");
    EXPECT_EQ(env.prompt.scripted.texts("meter").back(), "Export to " + platform::asciiLower(out));
}

// Dorlek_cz and C_europe: renumbered names give rows, unknown names are copied, Stipa
// smirnovii takes 40002.
TEST(ListDorlek, ConversionTableOnSmallLists)
{
    // Poa nemoralis is 11 here and stands twice in C_europe, as 10 and 11; the row expected below
    // leads to 10. Carex nigra goes from 20 to 30. Poa annua has no namesake in C_europe and gives
    // no row.
    ListEnv env;
    env.makeList("Dorlek_cz", {{10, "POA-ANN", "Poa annua", "Poa annua", "", "", false, 10},
                               {11, "POA-NEM", "Poa nemoralis", "Poa nemoralis", "", "", false, 11},
                               {20, "CARENIG", "Carex nigra", "Carex nigra", "", "", false, 20}},
                  {.isProtected = true});
    env.makeList("C_europe", {{10, "POA-NEM", "Poa nemoralis", "Poa nemoralis", "", "", false, 11},
                              {11, "POA-NEM", "Poa nemoralis", "Poa nemoralis", "", "", false, 11},
                              {30, "CARENIG", "Carex nigra", "Carex nigra", "", "", false, 30},
                              {31, "ERIOANG", "Eriophorum angust.", "Eriophorum angustifolium", "", "", false, 31},
                              {32, "ERIOPOL", "Eriophorum polyst.", "Eriophorum polystachion", "", "", true, 31},
                              {33, "STIPSMI", "Stipa smirn.", "Stipa smirnovii Henrard", "", "", false, 33}});
    CreateDorlekConvertDbf(env.flora);
    ASSERT_TRUE(fs::exists(env.folder("Dorlek_cz") + "convert.dbf"));
    auto conv = xbase::DbfTable::open(env.folder("Dorlek_cz") + "convert.dbf", {true, true});
    std::vector<std::string> rows;
    // Numbers are right-aligned in five columns and names lose the padding of their fixed-width
    // fields, so each record becomes one comparable text.
    for (uint32_t r = 1; r <= conv->recCount(); ++r) {
        conv->go(r);
        rows.push_back(xbase::Str(conv->get("OLD_NR").num(), 5) + "|" +
                       std::string(platform::rtrimBlanks(conv->get("OLD_NAME").str())) + "|" +
                       xbase::Str(conv->get("NEW_NR").num(), 5) + "|" +
                       std::string(platform::rtrimBlanks(conv->get("NEW_NAME").str())));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"   11|Poa nemoralis|   10|Poa nemoralis",
                                              "   20|Carex nigra|   30|Carex nigra",
                                              "   33|Stipa smirnovii Henrard|40002|Stipa smirnovii"}));
    conv.reset();
    // The accepted Eriophorum and its synonym went into Dorlek_cz, scrambled like its names.
    ASSERT_TRUE(env.flora.Set("Dorlek_cz"));
    EXPECT_TRUE(env.flora.lIsProtected());
    xbase::WorkArea *area = env.flora.area();
    // Keys of the number tag are five characters wide and right-aligned, so 31 needs three leading
    // blanks to be found.
    ASSERT_TRUE(area->seek(xbase::Value::character("   31")));
    EXPECT_EQ(env.flora.Abbreviat(0, false), "Eriophorum angustifolium");
    ASSERT_TRUE(area->seek(xbase::Value::character("   32")));
    EXPECT_EQ(env.flora.Abbreviat(0, false), "Eriophorum polystachion");
    EXPECT_EQ(env.flora.ValidNr(32), 31);
    // The new number is not only in the conversion table: C_europe itself now has the species
    // under 40002, with the name shortened from "Stipa smirnovii Henrard".
    ASSERT_TRUE(env.flora.Set("C_europe"));
    EXPECT_EQ(env.flora.GetSpeciesName(40002), "Stipa smirnovii");
}

} // namespace
