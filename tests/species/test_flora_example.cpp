// The shipped example species list (data/species/Example/species.tsv) and its installation by
// the first run. The derived columns are recomputed with the import's own makers (name
// parser, shortener, letter codes, synonym completion); run with PLOTDESK_WRITE_EXAMPLE_LIST=1
// to write them into the source after the authored columns changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/dictionary.h"
#include "platform/tool_output.h"
#include "species/species_names.h"
#include "test_flora_env.h"
#include "xbase/workarea.h"

namespace fs = std::filesystem;

namespace
{

// Checks the example list as text, as derived data and as an installed table. The source is read
// into plain records; the name columns are then recomputed from the citations alone and compared
// with what the source holds. Further tests check the limits on its content and a few known
// citations, then run the first-run installation and compare the resulting table with the same
// records, so the source file is the common reference. With the environment variable set, the
// derivation test also rewrites that source, which the other tests read.
const std::string kSources = PLOTDESK_SOURCE_DIR "/data/species/";
const std::string kExample = kSources + "Example/species.tsv";

// A value that is not a string gives an empty text, so the callers need no type test of their own.
std::string trimmed(const xbase::Value &value)
{
    return value.isString() ? xbase::RTrim(value.str()) : std::string();
}

// One record of the source, by field name.
struct Record {
    int nr = 0;
    std::string code, shortName, name, native, author;
    bool synonym = false;
    int valid = 0;
    int group = 0;
};

std::vector<Record> records(const core::TableSource &source)
{
    // Cells are found by field name, not position. The look-ups below need all nine names present,
    // since operator[] on an unknown name would quietly give column 0.
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < source.structure.size(); ++i)
        at[source.structure[i].name] = i;
    std::vector<Record> out;
    for (const xbase::Array &row : source.rows) {
        Record r;
        r.nr = int(row[at["SPECIES_NR"]].num());
        r.code = trimmed(row[at["LETTERCODE"]]);
        r.shortName = trimmed(row[at["SHORTNAME"]]);
        r.name = trimmed(row[at["ABBREVIAT"]]);
        r.native = trimmed(row[at["NATIVENAME"]]);
        r.author = trimmed(row[at["AUTHOR"]]);
        // The type is tested first, so a cell that holds no logical value counts as not a synonym.
        r.synonym = row[at["SYNONYM"]].isLogical() && row[at["SYNONYM"]].logical();
        r.valid = int(row[at["VALID_NR"]].num());
        r.group = int(row[at["GROUP"]].num());
        out.push_back(std::move(r));
    }
    return out;
}

// A synonym's own full name: its AUTHOR before " = ".
std::string ownName(const Record &r)
{
    // "Deschampsia flexuosa (L.) Trin. = Avenella flexuosa (L.) Drejer" gives "Deschampsia
    // flexuosa (L.) Trin.". Without a separator find returns npos and substr keeps the whole text.
    return r.synonym ? r.author.substr(0, r.author.find(" = ")) : r.author;
}

// LETTERCODE, SHORTNAME and ABBREVIAT as the makers give them from AUTHOR, per record.
struct Derived {
    std::string code, shortName, name;
};
// Works in two passes. The first parses each citation and collects the accepted names; the letter
// codes are then made for those names together, and the second pass lets synonyms borrow from
// their accepted record. The result has one entry per record, in the same order.
std::vector<Derived> derive(const std::vector<Record> &list)
{
    std::vector<Derived> out(list.size());
    std::vector<species::CodeEntry> accepted;
    // Leads from a place among the accepted names back to the record's index. With records
    // accepted, synonym, accepted it holds 0 and 2, so codes[1] belongs to out[2].
    std::vector<size_t> acceptedAt;
    std::map<int, size_t> byNumber;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string parsed = GetSpecName(ownName(list[i]), true);
        out[i].name = xbase::RTrim(Shorten(parsed, 56));
        if (!list[i].synonym) {
            out[i].shortName = xbase::RTrim(Shorten(parsed, 22));
            accepted.push_back({Shorten(parsed, 56), ""});
            acceptedAt.push_back(i);
            byNumber[list[i].nr] = i;
        }
    }
    // The whole accepted list goes in at once, because a code must be unique within the list and
    // cannot be settled from one name alone.
    const std::vector<std::string> codes = species::letterCodes(accepted);
    for (size_t k = 0; k < codes.size(); ++k)
        out[acceptedAt[k]].code = xbase::RTrim(codes[k]);
    // A separate pass, since a synonym may stand before its accepted name in the file. If its
    // valid number is no accepted record, its code and short name stay empty and the comparison in
    // the test reports it.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].synonym && byNumber.contains(list[i].valid)) {
            out[i].code = out[byNumber[list[i].valid]].code;
            out[i].shortName = out[byNumber[list[i].valid]].shortName;
        }
    return out;
}

// Writes the derived columns into the source, keeping every other byte.
void writeDerived(const std::vector<Derived> &derived)
{
    std::ifstream in(kExample);
    std::ostringstream out;
    bool header = true;
    size_t row = 0;
    for (std::string line; std::getline(in, line);) {
        // Comments and blank lines pass through unchanged, and so does the first other line, which
        // holds the column names. That line turns header off, so the lines after it are treated as
        // records.
        if (line.empty() || line[0] == '#' || header) {
            header = header && (line.empty() || line[0] == '#');
            out << line << '\n';
            continue;
        }
        std::vector<std::string> cells;
        std::istringstream split(line);
        for (std::string cell; std::getline(split, cell, '\t');)
            cells.push_back(cell);
        // Guarantees that cells 1 to 3 exist before they are assigned, even for a row with only
        // its number filled in.
        cells.resize(std::max<size_t>(cells.size(), 4));
        cells[1] = derived[row].code;
        cells[2] = derived[row].shortName;
        cells[3] = derived[row].name;
        // Only record lines advance the count, which keeps it in step with derived; the vector
        // must therefore come from this same file.
        ++row;
        for (size_t i = 0; i < cells.size(); ++i)
            out << (i ? "\t" : "") << cells[i];
        out << '\n';
    }
    // The text is complete in memory before this opens the file and truncates it. Binary mode
    // keeps the line ends as plain '\n', and the content test accepts no carriage return.
    std::ofstream(kExample, std::ios::binary) << out.str();
}

// The folder dialog as a new user answers it: Save with the defaults shown.
struct SaveDefaults : core::AccessWindows {
    // Registers itself for its own lifetime, so a test only has to keep one as a local variable.
    SaveDefaults() { core::setAccessWindows(this); }
    ~SaveDefaults() override { core::setAccessWindows(nullptr); }
    bool defineDirectories(core::ACCESS &access, core::DirValues &values, bool) override
    {
        // The values are left as offered, and the dialog counts as saved only when the check
        // returns 0.
        return access.ValidDirValues(values) == 0;
    }
    bool changeTempDir(core::ACCESS &, std::string &) override { return false; }
    bool changePassword(core::ACCESS &, const std::string &, std::string &) override { return false; }
    void manageUsers(core::ACCESS &) override {}
    bool editUser(core::ACCESS &, core::UserRecord &, bool, bool) override { return false; }
};

} // namespace

TEST(ExampleList, DerivedColumnsAreWhatTheMakersGive)
{
    core::TableSource source = core::readTableSource(kExample);
    const std::vector<Record> list = records(source);
    const std::vector<Derived> derived = derive(list);
    // The list was read before this write and is not read again, so a run that updates stale
    // columns still fails below; the next run compares the new file.
    if (std::getenv("PLOTDESK_WRITE_EXAMPLE_LIST")) writeDerived(derived);

    std::map<int, const Record *> byNumber;
    for (const Record &r : list)
        byNumber[r.nr] = &r;
    for (size_t i = 0; i < list.size(); ++i) {
        const Record &r = list[i];
        EXPECT_EQ(r.name, derived[i].name) << r.author;
        EXPECT_EQ(r.shortName, derived[i].shortName) << r.author;
        EXPECT_EQ(r.code, derived[i].code) << r.author;
        if (r.synonym) {
            // The assertion stops the test before the next line, where operator[] would insert a
            // null pointer for an unknown number and dereference it.
            ASSERT_TRUE(byNumber.contains(r.valid)) << r.author;
            EXPECT_EQ(r.author, species::synonymAuthor(ownName(r), byNumber[r.valid]->author));
        }
    }
}

TEST(ExampleList, Content)
{
    std::ifstream in(kExample, std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tab, newline and printable ASCII pass. An accented letter or a carriage return stops the
    // test at its offset.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_TRUE(bytes[i] == '\n' || bytes[i] == '\t' || (bytes[i] >= 32 && bytes[i] < 127)) << "offset " << i;

    const core::TableSource source = core::readTableSource(kExample);
    const xbase::DbStruct expected{{"SPECIES_NR", 'N', 5, 0}, {"LETTERCODE", 'C', 7, 0}, {"SHORTNAME", 'C', 22, 0},
                                   {"ABBREVIAT", 'C', 56, 0}, {"NATIVENAME", 'C', 56, 0}, {"AUTHOR", 'M', 10, 0},
                                   {"SYNONYM", 'L', 1, 0},    {"VALID_NR", 'N', 5, 0},   {"GROUP", 'N', 1, 0}};
    EXPECT_EQ(source.structure, expected);
    const std::vector<Record> list = records(source);
    ASSERT_GE(list.size(), 300u);
    ASSERT_LE(list.size(), 500u);

    std::map<int, const Record *> byNumber;
    std::map<int, int> groups;
    int synonyms = 0;
    std::set<std::string> codes;
    for (const Record &r : list) {
        EXPECT_TRUE(r.nr > 0 && r.nr < 90000) << r.nr;
        // emplace leaves the first record in place and returns false for a repeated number, so
        // this fills the map and tests uniqueness in one step.
        EXPECT_TRUE(byNumber.emplace(r.nr, &r).second) << "number used twice: " << r.nr;
        EXPECT_FALSE(r.author.empty()) << r.nr;
        synonyms += r.synonym;
        if (!r.synonym) {
            // Only accepted names are counted per group; synonyms are counted separately above.
            ++groups[r.group];
            EXPECT_EQ(r.valid, r.nr) << r.author;
            EXPECT_TRUE(codes.insert(r.code).second) << "letter code used twice: " << r.code;
            EXPECT_EQ(r.code.size(), 7u) << r.author;
        }
    }
    // Needs the finished number map, because a synonym may refer to a record further down. The
    // target must itself be accepted, so chains of synonyms are ruled out.
    for (const Record &r : list)
        if (r.synonym) {
            ASSERT_TRUE(byNumber.contains(r.valid)) << r.author;
            EXPECT_FALSE(byNumber[r.valid]->synonym) << r.author;
            EXPECT_EQ(r.group, byNumber[r.valid]->group) << r.author;
        }
    EXPECT_GE(synonyms, 30);
    EXPECT_LE(synonyms, 60);
    EXPECT_GE(groups[3], 50);
    EXPECT_LE(groups[3], 70);
    EXPECT_GE(groups[2], 2);
    EXPECT_LE(groups[2], 10);
    EXPECT_GT(groups[1], 200);
    // The look-ups above create entries for groups 1, 2 and 3 if they are missing, so a size of 3
    // means that no accepted name has another group number.
    EXPECT_EQ(groups.size(), 3u);

    // Record 1 passes every protection test as a plain list: characters 1 to 3 of the first
    // accepted record, 1 and 1 to 10 of the first record.
    const Record &first = list.front();
    EXPECT_FALSE(first.synonym);
    // Both texts are padded to their field widths first, so substr has ten characters to take even
    // from a short name.
    EXPECT_EQ(xbase::PadR(first.shortName, 22).substr(0, 10), xbase::PadR(first.name, 56).substr(0, 10));

    // The list's name is none the program treats specially.
    for (const char *special : {"Dorlek_cz", "C_europe", "Nederlnd", "Floraned", "Floranld", "nederlnd_floraned",
                                "Southafr"})
        EXPECT_EQ(std::string(special).find("Example"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(kSources + "Example"));
}

// Author citations checked against the nomenclature sources, among them combinations
// whose author is easily confused; each name's own full name, accepted or synonym.
TEST(ExampleList, CheckedCitations)
{
    const std::vector<Record> list = records(core::readTableSource(kExample));
    const std::map<std::string, std::string> checked = {
        {"Erophila verna", "Erophila verna (L.) Chevall."},
        {"Draba verna", "Draba verna L."},
        {"Luzula campestris", "Luzula campestris (L.) DC."},
        {"Danthonia decumbens", "Danthonia decumbens (L.) DC."},
        {"Sieglingia decumbens", "Sieglingia decumbens (L.) Bernh."},
    };
    std::set<std::string> seen;
    for (const Record &r : list) {
        const auto it = checked.find(r.name);
        if (it == checked.end()) continue;
        seen.insert(r.name);
        EXPECT_EQ(ownName(r), it->second) << r.nr;
    }
    // Names that are not in the table are skipped above, so without this count a checked name
    // missing from the list would go unnoticed.
    EXPECT_EQ(seen.size(), checked.size());
}

TEST(ExampleList, FirstRunInstallsItAndScanMakesItCurrent)
{
    FloraEnv t;
    SaveDefaults windows;
    const std::string base = t.env.baseFolder();
    // The run counts as a first one only while the base folder does not exist yet.
    ASSERT_FALSE(fs::exists(base));
    // Takes the place of the ACCESS the environment set up, so the folders come from the program's
    // own defaults and not from the test's species folder.
    core::ACCESS &access = t.env.newAccess();
    access.ProcessIniFile();
    // Queued beforehand, as the folder check may ask questions and nobody is there to answer.
    t.prompt.scripted.answers = std::deque<bool>(8, true);
    ASSERT_TRUE(access.CheckDirs());
    EXPECT_TRUE(t.prompt.scripted.texts("alert").empty());
    const std::string folder = access.cFloraDir + "Example/";
    ASSERT_EQ(access.cFloraDir, base + "SPECIES/");
    EXPECT_TRUE(fs::is_regular_file(folder + "species.dbf"));
    EXPECT_TRUE(fs::is_regular_file(folder + "species.fpt"));
    EXPECT_FALSE(fs::exists(folder + "species.cdx"));
    // Exactly the table and its memo file: a work file left behind by the installation would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);

    // An independent reader sees the fields, widths and memos of the source.
    const std::string dump = toolOutput(
        "/usr/bin/python3 -c \"import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], char_decode_errors='strict')\n"
        "print('|'.join('%s:%s:%d:%d' % (f.name, f.type, f.length, f.decimal_count) for f in t.fields))\n"
        "for r in t: print('|'.join(str(r[f.name]).rstrip() for f in t.fields))\" '" +
        folder + "species.dbf'");
    std::istringstream lines(dump);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "SPECIES_NR:N:5:0|LETTERCODE:C:7:0|SHORTNAME:C:22:0|ABBREVIAT:C:56:0|NATIVENAME:C:56:0|"
                    "AUTHOR:M:10:0|SYNONYM:L:1:0|VALID_NR:N:5:0|GROUP:N:1:0");
    const std::vector<Record> list = records(core::readTableSource(kExample));
    size_t row = 0;
    for (; std::getline(lines, line); ++row) {
        // Stops before list[row] could run past the end when the table has more records than the
        // source; the count after the loop catches a table with fewer.
        ASSERT_LT(row, list.size()) << line;
        const Record &r = list[row];
        // Logical values are spelled True and False because the reader prints them as Python does.
        EXPECT_EQ(line, std::to_string(r.nr) + "|" + r.code + "|" + r.shortName + "|" + r.name + "|" + r.native +
                            "|" + r.author + "|" + (r.synonym ? "True" : "False") + "|" + std::to_string(r.valid) +
                            "|" + std::to_string(r.group));
    }
    EXPECT_EQ(row, list.size());

    // The start-up scan makes it the current list with its tags; the look-ups answer.
    t.flora.Scan();
    EXPECT_EQ(t.flora.aFloras, std::vector<std::string>{"Example"});
    EXPECT_EQ(t.flora.cAlias, "Example");
    EXPECT_TRUE(fs::is_regular_file(folder + "species.cdx"));
    // A scan that finds no list ends in a quit, so zero confirms that the installed list was
    // accepted.
    EXPECT_EQ(t.quits, 0);
    ASSERT_TRUE(t.flora.Set("Example"));
    EXPECT_FALSE(t.flora.lIsProtected());
    EXPECT_TRUE(t.flora.lIsLayer());
    EXPECT_TRUE(t.flora.lRespectSynonyms());
    EXPECT_TRUE(t.flora.lGroups());
    EXPECT_EQ(core::workspace().area("Example").orderCount(), 5u);
    EXPECT_EQ(t.flora.GetSpeciesName(list[0].nr), list[0].shortName);
    EXPECT_EQ(t.flora.GetFullSpeciesName(list[0].nr), list[0].author);
    const auto synonym = std::find_if(list.begin(), list.end(), [](const Record &r) {
        return r.author.starts_with("Deschampsia flexuosa (L.) Trin. = ");
    });
    ASSERT_NE(synonym, list.end());
    int nr = synonym->nr;
    EXPECT_TRUE(t.flora.IsSynonym(nr));
    // Asked with the synonym's number, the look-up answers with the accepted name's citation, not
    // the joined text stored in AUTHOR.
    EXPECT_EQ(t.flora.GetFullSpeciesName(nr), "Avenella flexuosa (L.) Drejer");
    EXPECT_EQ(t.flora.GroupNr(nr), 1);
    xbase::WorkArea &area = core::workspace().area("Example");
    // The seek uses the order selected here, so this must come first; the key POAANN then has to
    // land on Poa annua.
    area.setOrder("combinatio");
    EXPECT_TRUE(area.seek(xbase::Value::character("POAANN")));
    EXPECT_EQ(trimmed(area.get("ABBREVIAT")), "Poa annua");
}

TEST(ExampleList, InstalledOnlyIntoAFolderWithoutLists)
{
    FloraEnv t;
    const std::string dir = t.speciesDir();
    // A subfolder without a species table does not count as a list, so the example is still
    // installed beside it.
    fs::create_directories(dir + "notes");
    EXPECT_TRUE(core::installSpeciesLists(dir, kSources));
    EXPECT_TRUE(fs::is_regular_file(dir + "Example/species.dbf"));

    // A folder that holds a list is left alone.
    FloraEnv other;
    other.makeList("Mine", sampleRows());
    // Leaving an existing list alone is also a success, hence true although nothing is made.
    EXPECT_TRUE(core::installSpeciesLists(other.speciesDir(), kSources));
    EXPECT_FALSE(fs::exists(other.speciesDir() + "Example"));

    // Without the program's data nothing is made, and the user is told.
    FloraEnv bare;
    // The data folder named here does not exist, which gives false and one alert in this
    // environment's own prompt.
    EXPECT_FALSE(core::installSpeciesLists(bare.speciesDir(), bare.env.root.path() + "nowhere/"));
    EXPECT_EQ(bare.prompt.scripted.texts("alert"),
              std::vector<std::string>{"The example species list could not be made in " + bare.speciesDir() +
                                       ": the program's data folder is missing"});
}
