// The result files read back: typall.out blocks and pwexport.sdr lines by their column
// positions, stored into the result table and the header columns of a real database, the
// browse's text of a relevé, and the result table's life (erased when empty, packed after
// deletions unless another process holds it, made anew when damaged).
#include "identify_env.h"

#include "child_hold.h"
#include "core/dbfaccess.h"
#include "support/command_output.h"
#include "xbase/workarea.h"

using namespace identify_test;
using analysis::IDENTIFY;

namespace
{

// A typall.out line of 16-character fields after the ignored first character.
std::string fields(const std::vector<std::pair<std::string, std::string>> &entries)
{
    // After the leading blank, field k starts at offset 1 + 16 * k, made up of 9 for the code, 6
    // for the value and a blank.
    std::string line = " ";
    for (const auto &[code, value] : entries)
        line += xbase::PadR(code, 9) + xbase::PadL(value, 6) + " ";
    return line;
}

// A block of 15 lines for a relevé: line 8 the codes with index 1, lines 9-11 the others.
std::vector<std::string> block(const std::string &number,
                               const std::vector<std::vector<std::string>> &entries)
{
    std::vector<std::string> lines{" Rel: " + xbase::PadL(number, 8)};
    for (int i = 2; i <= 7; ++i)
        lines.push_back(" line " + std::to_string(i));
    // The entries are given one per syntaxon but the file is laid out one line per index, so the
    // table is turned round here: line v repeats all codes, each with its value number v.
    for (int v = 0; v < 4; ++v) {
        std::vector<std::pair<std::string, std::string>> row;
        for (const auto &e : entries)
            row.push_back({e[0], e[1 + v]});
        lines.push_back(fields(row));
    }
    for (int i = 12; i <= 15; ++i)
        lines.push_back(" line " + std::to_string(i));
    return lines;
}

} // namespace

TEST(IdentifyResults, TypallBlocks)
{
    std::vector<std::vector<std::string>> ten;
    for (int k = 0; k < 10; ++k)
        ten.push_back({"S" + std::to_string(k), "1.0", "2.0", "3.0", "4.0"});
    struct Case {
        const char *name;
        std::vector<std::string> lines;
        int maxAlt;
        std::optional<std::vector<std::vector<double>>> values; // none: skipped
    };
    const std::vector<std::vector<double>> tenValues(10, {1, 2, 3, 4});
    const auto whole = block("7", ten);
    // Nine lines end after the second of the four index lines, so the block has a valid number but
    // incomplete values.
    const std::vector<std::string> shortBlock(whole.begin(), whole.begin() + 9);
    // The blank code in the middle ends the list, so C is not read although its values are
    // complete. The limits act on single values, 2000 becoming 999 and -150 becoming -99, and
    // 12.34 is rounded to one decimal.
    const Case cases[] = {
        {"ten alternatives", block("7", ten), 10, tenValues},
        {"held to the maximum asked", block("7", ten), 2, std::vector<std::vector<double>>(2, {1, 2, 3, 4})},
        {"an empty code stops",
         block("7", {{"A", "1", "2", "3", "4"}, {"", "9", "9", "9", "9"}, {"C", "1", "1", "1", "1"}}), 10,
         std::vector<std::vector<double>>{{1, 2, 3, 4}}},
        {"values held between -99 and 999", block("7", {{"A", "2000", "1234.5", "-150", "12.34"}}), 10,
         std::vector<std::vector<double>>{{999, 999, -99, 12.3}}},
        {"a short block", shortBlock, 10, std::nullopt},
        {"no releve number", block("abc", ten), 10, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = analysis::parseTypallBlock(c.lines, c.maxAlt);
        // Both sides must agree on whether there is a result before either is dereferenced below.
        ASSERT_EQ(got.has_value(), c.values.has_value());
        if (!got) continue;
        EXPECT_EQ(got->releve, 7);
        std::vector<std::vector<double>> values;
        for (const auto &e : got->entries)
            values.push_back({e.value[0], e.value[1], e.value[2], e.value[3]});
        EXPECT_EQ(values, *c.values);
    }
    // Lines shorter than the fields they should hold end the entries instead of failing.
    auto cut = block("7", ten);
    // 17 characters are the leading blank and the first field. The other three lines still hold
    // ten fields, so the shortest line decides and one entry remains.
    cut[7] = cut[7].substr(0, 17);
    EXPECT_EQ(analysis::parseTypallBlock(cut, 10)->entries.size(), 1u);
}

TEST(IdentifyResults, SdrColumnsAndRows)
{
    analysis::SdrColumns c;
    // The names are read in any case and with blanks around the equals sign. The unknown XYZ is
    // passed over, and the last NAM, running from 9 to 3, must not replace the good range before
    // it.
    for (const char *h :
         {"cod=2-8", "Val = 10-14", "SAT=16-19", "SIM=21-24", "NAM=26-60", "XYZ=1-2", "NAM=9-3"})
        analysis::readSdrHeader(h, c);
    EXPECT_EQ(c.code, 2);
    EXPECT_EQ(c.val[0], 10);
    EXPECT_EQ(c.val[1], 14);
    EXPECT_EQ(c.nam[0], 26); // a reversed range is no range
    // Only a number in brackets counts; a header line or a lone bracket gives 0 and does not fail.
    EXPECT_EQ(analysis::sdrNumber("[      12]"), 12);
    EXPECT_EQ(analysis::sdrNumber("COD=2-8"), 0);
    EXPECT_EQ(analysis::sdrNumber("["), 0);

    // Columns count from 1: the code starts at 2, 123.4 fills 10-14, 9999 fills 16-19, the 7 ends
    // at 24 and the name starts at 26. The name range runs to 60, well past the end of this line,
    // and is cut there.
    const std::string line = " 10bc-r  123.4 9999    7 Caricetum";
    auto row = analysis::sdrRow(line, c, false);
    EXPECT_EQ(row.code, "10bc-r");
    EXPECT_EQ(row.index[0], 123);
    EXPECT_EQ(row.index[1], 9999);
    EXPECT_EQ(row.index[2], 7);
    EXPECT_EQ(row.name, "Caricetum");
    // With the last argument set, the code is put in capitals, loses its hyphen and gets a G at
    // the end.
    EXPECT_EQ(analysis::sdrRow(" abc-r", c, true).code, "ABCRG");
    EXPECT_EQ(analysis::sdrRow(" 1x-d", c, true).code, "1XDG");
    // A header without a range: empty text and 0.
    analysis::SdrColumns onlyCode;
    onlyCode.code = 2;
    row = analysis::sdrRow(line, onlyCode, false);
    EXPECT_EQ(row.index[0], 0);
    EXPECT_EQ(row.name, "");
    // The line ends before the code column begins, which gives an empty code.
    EXPECT_EQ(analysis::sdrRow("x", c, false).code, "");
}

// Each test gets a fresh database with one header record prepared as if an earlier run had left
// it, and an IDENTIFY that reads its result files from the environment's output folder.
class IdentifyStore : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        DbShape shape;
        shape.extraHab = {{"ASSOCIA_03", 'C', 7, 0}, {"NEW_SYNTAX", 'C', 7, 0}};
        env = std::make_unique<IdentifyEnv>(1, shape);
        // Column 03 and an earlier result row are left from an earlier run.
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.goTop();
        // The record must be locked before replace may write to it, and is released again so that
        // the import can take its own locks.
        ASSERT_TRUE(hab.lockRecord());
        hab.replace("ASSOCIA_03", Value::character("OLD"));
        // This column holds the researcher's own choice, which Refresh marks in its list and
        // repeats in its last line.
        hab.replace("NEW_SYNTAX", Value::character("09B02"));
        hab.unlock();
        identify = std::make_unique<IDENTIFY>();
        identify->cWriteDir = env->out();
    }
    void TearDown() override
    {
        // The IDENTIFY object works on the environment's tables, so it is released before they go.
        identify.reset();
        env.reset();
    }

    void typall(const std::vector<std::vector<std::string>> &blocks)
    {
        std::string text;
        for (const auto &b : blocks)
            for (const auto &l : b)
                text += l + "\r\n";
        IdentifyEnv::write(env->out() + "typall.out", text);
    }

    // The result rows as "releve:code:index:value".
    std::vector<std::string> rows(const std::string &table)
    {
        std::vector<std::string> out;
        auto t = xbase::DbfTable::open(table, {true, true});
        for (uint32_t r = 1; r <= t->recCount(); ++r) {
            t->go(r);
            // Deleted records are skipped here but still counted by recCount(), which is how the
            // tests tell a deletion from a pack.
            if (t->deleted()) continue;
            std::string line;
            for (int f = 0; f < t->fieldCount(); ++f) {
                const Value v = t->get(f);
                // A number is printed with the width and decimals of its field, so a stored 999
                // reads 999.0.
                line += (f > 0 ? ":" : "") +
                        (v.isNumber()
                             ? xbase::AllTrim(xbase::Str(v.num(), v.numShape().width, v.numShape().decimals))
                             : xbase::RTrim(v.str()));
            }
            out.push_back(line);
        }
        return out;
    }

    std::unique_ptr<IdentifyEnv> env;
    std::unique_ptr<IDENTIFY> identify;
    Meter meter;
    bool cancel = false;
};

TEST_F(IdentifyStore, AssociaRowsAndColumns)
{
    const std::vector<std::vector<std::string>> three = {{"09A01", "12.3", "45.6", "7.8", "9.1"},
                                                         {"09B02", "20.0", "30.5", "1234.5", "-150.0"},
                                                         {"11AA03", "35.5", "10.0", "3.0", "4.0"}};
    // Relevé 99 is not in the header table, so its block must leave no trace in the results.
    typall({block("1", three), block("2", {three[1]}), block("99", three)});
    // Two alternatives go to the header columns, while the result table takes all three.
    identify->nStore = 2;
    identify->ReadAssResults(meter, 3, 10, cancel);
    EXPECT_TRUE(env->scripted().texts("alert").empty());
    EXPECT_TRUE(env->scripted().texts("stop").empty());

    // Three syntaxa with four indexes give 12 rows for relevé 1, and one gives 4 for relevé 2. The
    // limits of 999.0 and -99.0 are the widest values that fit the five places of the VALUE field.
    EXPECT_EQ(
        rows(env->marsh->path + "associa.dbf"),
        (std::vector<std::string>{"1:09A01:1:12.3", "1:09A01:2:45.6", "1:09A01:3:7.8", "1:09A01:4:9.1",
                                  "1:09B02:1:20.0", "1:09B02:2:30.5", "1:09B02:3:999.0", "1:09B02:4:-99.0",
                                  "1:11AA03:1:35.5", "1:11AA03:2:10.0", "1:11AA03:3:3.0", "1:11AA03:4:4.0",
                                  "2:09B02:1:20.0", "2:09B02:2:30.5", "2:09B02:3:999.0", "2:09B02:4:-99.0"}));
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.setOrder("releve_nr");
    // The index key is the number as text in six places, so the seek must pad it the same way.
    ASSERT_TRUE(hab.seek(Value::character(xbase::Str(1, 6))));
    EXPECT_EQ(hab.get("ASSOCIA_01").str(), "09A01  ");
    EXPECT_EQ(hab.get("INCOMPL_01").num(), 7.8);
    EXPECT_EQ(hab.get("WEIRDNE_01").num(), 9.1);
    EXPECT_EQ(hab.get("ASSOCIA_02").str(), "09B02  ");
    EXPECT_EQ(hab.get("WEIRDNE_02").num(), -99);
    // The run stores two alternatives, so the old third one is blanked; otherwise it would look
    // like part of the new result.
    EXPECT_EQ(xbase::RTrim(hab.get("ASSOCIA_03").str()), "");
    EXPECT_EQ(hab.fieldIndex("ASSOCIA_04"), -1);
    // Only a run's own files stay when Save was not ticked.
    EXPECT_FALSE(std::filesystem::exists(env->out() + "typall.out"));

    // The browse's text of relevé 1, the researcher's own judgement marked.
    IDENTIFY browse;
    ASSERT_TRUE(browse.Open());
    hab.seek(Value::character(xbase::Str(1, 6)));
    const std::string head =
        "   Syntaxon  Index  Norm.Lh. Incompl. Weirdn.\r\n   " + std::string(42, '-') + "\r\n";
    // The star stands at 09B02 because it equals the researcher's choice set in SetUp.
    EXPECT_EQ(browse.Refresh(), head + "   09A01     12.3     45.6     7.8     9.1    09A01  \r\n"
                                       " * 09B02     20.0     30.5   999.0   -99.0    09B02  \r\n"
                                       "   11AA03    35.5     10.0     3.0     4.0    11AA03 \r\n"
                                       "\r\nOordeel onderzoeker: 09B02 - 09B02\r\n");
    // The argument false leaves out the three blanks of indent, so the heading starts in the first
    // column.
    EXPECT_EQ(browse.Refresh(false).substr(0, 10), "Syntaxon  ");
    // Relevé 3 has no result rows, and then not even the heading is returned.
    hab.seek(Value::character(xbase::Str(3, 6)));
    EXPECT_EQ(browse.Refresh(), "");
    browse.Close();

    // A second run replaces a relevé's rows, and the table is packed when it closes.
    typall({block("2", {three[2]})});
    identify->ReadAssResults(meter, 3, 10, cancel);
    const auto after = rows(env->marsh->path + "associa.dbf");
    // The 12 rows of relevé 1 stay, and the 4 of relevé 2 are replaced by 4 new ones at the end.
    EXPECT_EQ(after.size(), 16u);
    EXPECT_EQ(after.back(), "2:11AA03:4:4.0");
    // An equal record count proves that the replaced rows are physically gone and not just marked.
    EXPECT_EQ(xbase::DbfTable::open(env->marsh->path + "associa.dbf", {true, true})->recCount(), 16u);
}

TEST_F(IdentifyStore, OtherMethodsStoreNothingAndAMissingFileIsTold)
{
    typall({block("1", {{"09A01", "1", "2", "3", "4"}})});
    identify->nStore = 2;
    // Method 2 leads to a message alone: no result table appears, the old header value stays and
    // cancel is not set.
    identify->ReadAssResults(meter, 2, 10, cancel);
    ASSERT_EQ(env->scripted().texts("info").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(env->marsh->path + "associa.dbf"));
    EXPECT_EQ(xbase::RTrim(core::workspace().area("hab").get("ASSOCIA_03").str()), "OLD");
    EXPECT_FALSE(cancel);

    // The typall.out written above is no longer there after the first call, so this one, which
    // does need it, reports the full path and sets cancel.
    identify->ReadAssResults(meter, 3, 10, cancel);
    EXPECT_EQ(
        env->scripted().texts("alert"),
        (std::vector<std::string>{"Unable to open the Associa output file\n(" + env->out() + "typall.out)"}));
    EXPECT_TRUE(cancel);
}

TEST_F(IdentifyStore, ARefusedLockKeepsTheResultFile)
{
    typall({block("1", {{"09A01", "1", "2", "3", "4"}})});
    {
        // The lock is held by another process, since it is the conflict between processes that the
        // import has to notice. It lasts until the end of this block.
        ChildHold holder([path = env->marsh->path](xbase::Workspace &ws) {
            ws.open(path + "pwhabita.dbf", "h", {true, false}).lockFile();
            return true;
        });
        identify->ReadAssResults(meter, 3, 10, cancel);
    }
    const auto alerts = env->scripted().texts("alert");
    // The count is asserted first because the next lines read alerts[0].
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("not stored"), std::string::npos);
    EXPECT_NE(alerts[0].find(env->out() + "typall.out"), std::string::npos);
    // With nothing stored, the result file is the only copy of the run and has to stay.
    EXPECT_TRUE(std::filesystem::exists(env->out() + "typall.out"));
    // The empty table made for the run is gone again.
    EXPECT_FALSE(std::filesystem::exists(env->marsh->path + "associa.dbf"));
}

TEST_F(IdentifyStore, TablesAreMadeAnewEmptiedAndPackedOnlyWhenFree)
{
    const std::string dbf = env->marsh->path + "associa.dbf";
    // A table of no bytes is erased; a damaged table and one of the other program are made anew.
    IdentifyEnv::write(dbf, "");
    // Open reports failure here even though it was asked to make a table if needed; the erased
    // file is all that remains of the call.
    EXPECT_FALSE(IDENTIFY().Open(true));
    EXPECT_FALSE(std::filesystem::exists(dbf));
    {
        // Forty equal letters are not a table header, so this file counts as damaged and not as
        // empty.
        IdentifyEnv::write(dbf, std::string(40, 'x'));
        IDENTIFY a;
        ASSERT_TRUE(a.Open(true));
        EXPECT_GT(core::workspace().area("associa").fieldIndex("INDEX"), -1);
        a.Close();
        EXPECT_FALSE(std::filesystem::exists(dbf)); // empty: erased
    }
    {
        IDENTIFY syn;
        // A table made for program 2 has INDEX_1 to INDEX_3 and no INDEX, so under the name
        // associa it has the wrong columns and must be replaced.
        syn.nProg = 2;
        syn.cAssFile = env->marsh->path + "associa";
        syn.CreateAssDbf();
        IDENTIFY a;
        ASSERT_TRUE(a.Open(true));
        EXPECT_GT(core::workspace().area("associa").fieldIndex("INDEX"), -1);
        a.Close();
    }

    // Two relevés with one syntaxon each give 2 * 4 = 8 records, the number that the counts below
    // start from.
    typall({block("1", {{"A", "1", "2", "3", "4"}}), block("2", {{"B", "1", "2", "3", "4"}})});
    identify->ReadAssResults(meter, 3, 10, cancel);
    typall({block("1", {{"C", "1", "2", "3", "4"}})});
    {
        // Another process has the table open: the rows are deleted, but not packed away.
        ChildHold holder([dbf](xbase::Workspace &ws) {
            ws.open(dbf, "a", {true, true});
            return true;
        });
        identify->ReadAssResults(meter, 3, 10, cancel);
        // The four old rows of relevé 1 are only marked and four new ones are added, so 8 becomes
        // 12.
        EXPECT_EQ(xbase::DbfTable::open(dbf, {true, true})->recCount(), 12u);
    }
    IDENTIFY later;
    // This object has deleted nothing itself, so the count is set by hand to make Close pack what
    // the earlier run left behind.
    later.nDeleted = 1;
    ASSERT_TRUE(later.Open());
    later.Close();
    EXPECT_EQ(xbase::DbfTable::open(dbf, {true, true})->recCount(), 8u);
    // Packing removes the first four records, so relevé 2 moves to the front and the new rows of
    // relevé 1 follow it.
    EXPECT_EQ(rows(dbf).front(), "2:B:1:1.0");

    // An outside reader sees both tables as made.
    IDENTIFY syn;
    syn.nProg = 2;
    syn.cAssFile = env->marsh->path + "syndiat";
    syn.CreateAssDbf();
    for (const std::string &table : {dbf, env->marsh->path + "syndiat.dbf"}) {
        // An independent reader checks the header bytes, which a test through the same library
        // would not. Error output is joined to the rest so that a failure shows its cause.
        const auto read = test_support::runCommand(
            "/usr/bin/python3 -c \"import dbfread,sys; t=dbfread.DBF(sys.argv[1]); "
            "print(','.join(f.name+f.type+str(f.length)+'.'+str(f.decimal_count) for f in t.fields)); "
            "print(len(list(t)))\" '" +
            table + "' 2>&1");
        ASSERT_EQ(read.status, 0) << read.out;
        // Each field is printed as name, type, length and decimals without a gap: VALUEN5.1 is
        // VALUE, numeric, five places with one decimal. The second line is the number of live
        // rows.
        EXPECT_EQ(read.out, table == dbf ? "RELEVE_NRN6.0,SYNTAXONC7.0,INDEXN1.0,VALUEN5.1\n8\n"
                                         : "RELEVE_NRN6.0,SYNTAXONC7.0,INDEX_1N4.0,INDEX_2N4.0,INDEX_3N4.0,"
                                           "SYNTAXNAMEC48.0\n0\n");
    }
}

TEST_F(IdentifyStore, SyndiatTextWithTheResearchersJudgement)
{
    IDENTIFY syn;
    syn.nProg = 2;
    syn.cAssFile = env->marsh->path + "syndiat";
    syn.CreateAssDbf();
    // Only the first alternative goes to the header columns; the second can still be read from the
    // result table.
    syn.nStore = 1;
    ASSERT_TRUE(syn.Open(true));
    analysis::SyndiatRow a{"09B02", {123, 55, 60}, "Ruppietum"}, b{"10BCRG", {12, 9999, 7}, "Caricetum"};
    // Stored under the locks the import takes.
    xbase::WorkArea &hab = core::workspace().area("hab");
    // The result table is opened under the alias associa for this program too, though its file is
    // syndiat.dbf.
    xbase::WorkArea &results = core::workspace().area("associa");
    // Both tables are locked because Write2Syndiat stores into both and leaves the locking to its
    // caller.
    ASSERT_TRUE(hab.lockFile() && results.lockFile());
    syn.Write2Syndiat(1, {a, b});
    syn.Write2Syndiat(99, {a}); // not in the header table: nothing stored
    hab.unlock();
    results.unlock();
    hab.setOrder("releve_nr");
    ASSERT_TRUE(hab.seek(Value::character(xbase::Str(1, 6))));
    // Both alternatives appear with their names, although just one was stored in the header.
    EXPECT_EQ(syn.Refresh(), "   Gemeenschap  Diagn.  Verzadig.  Sim.\r\n   " + std::string(36, '-') +
                                 "\r\n"
                                 "   09B02        123       55       60      Ruppietum\r\n"
                                 "   10BCRG       12        9999     7       Caricetum\r\n"
                                 "\r\n\r\nOordeel onderzoeker: 09B02  09B02\r\n");
    // A header column holds 8 characters: the code of 7 and a blank.
    EXPECT_EQ(syn.SyndiatName(2, "10BCRG  "), "Caricetum");
    // The number selects the alternative and the code must match it. The second one is 10BCRG, so
    // asking for 09B02 there gives nothing, and neither does a third that does not exist.
    EXPECT_EQ(syn.SyndiatName(2, "09B02   "), "");
    EXPECT_EQ(syn.SyndiatName(3, "10BCRG  "), "");
    syn.Close();
    // Two records show that relevé 99 added nothing to the table.
    EXPECT_EQ(xbase::DbfTable::open(env->marsh->path + "syndiat.dbf", {true, true})->recCount(), 2u);
}
