// SAVERECORD and GETHABDATA over the open tables: remarks pieces as another reader sees them,
// new relevé numbers under the header lock and the range as it stands at save time, only
// changed fields written, and refused locks that write nothing.
#include "database/dbfolder_env.h"
#include "support/command_output.h"
#include "database/foreign_lock.h"

#include "core/dictionary.h"
#include "core/names.h"
#include "database/releve_save.h"
#include "database/remarks.h"
#include "database/tadmin.h"
#include "species/species_entry_model.h"
#include "xbase/runtime.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

namespace
{

using namespace dbfolder_test;

// Builds a database folder, opens its tables in this process and reads the files back through a
// separate Python process, so that the tests judge what is really on disk and not what the open
// work areas hold.
class SaveEnv : public DbEnv
{
  public:
    // A database with `releves` whose range is {low, high}, opened, its header dictionary set.
    std::string open(const std::vector<Releve> &releves, long low = 0, long high = 500)
    {
        folder = makeDb("save", releves);
        setRange(low, high);
        // EXPECT and not ASSERT, because the fatal gtest macros can only be used in functions that
        // return void.
        EXPECT_TRUE(openTables(folder));
        g().aDictHab = g().aDict[1];
        return folder;
    }
    void setRange(long low, long high)
    {
        // Writes the settings of the folder anew. It may be called while the tables are open,
        // which is how a test moves the range between reading a form and saving it.
        global_test::GlobalEnv::writeSettings(
            folder, global_test::GlobalEnv::settingsArray("Floraned", low, high, 0, 0, "", std::string()));
    }
    // core holds a bare pointer to the admin owned by this object. The destructor body runs before
    // the members are destroyed, so the pointer is withdrawn while the table object still exists.
    ~SaveEnv() { core::installAdmin(nullptr); }
    // The provenance table of the open database, opened and installed.
    void openAdmin()
    {
        auto entry = std::make_shared<core::DbfEntry>();
        entry->name = "Save";
        entry->path = folder;
        g().aDbfSels = {entry};
        admin = std::make_unique<database::TADMIN>();
        ASSERT_TRUE(admin->Open(entry, true, false));
        core::installAdmin(admin.get());
    }
    // RELEVE_NR and whether the record was changed (MOD_DATE set) today, per provenance record.
    std::vector<std::string> provenance()
    {
        std::vector<std::string> out;
        // DToS gives the date as eight digits, the form in which a DBF date field is stored, so it
        // can be compared with the raw bytes.
        const std::string today = xbase::DToS(xbase::Today());
        for (auto &r : read("PwAdmin.dbf", "RELEVE_NR,CREAT_DATE,MOD_DATE"))
            out.push_back(xbase::AllTrim(r["RELEVE_NR"]) + (r["CREAT_DATE"] == today ? " created" : "") +
                          (r["MOD_DATE"] == today ? " changed" : ""));
        return out;
    }
    std::unique_ptr<database::TADMIN> admin;
    static xbase::WorkArea &hab() { return core::workspace().area("hab"); }
    void goReleve(long nr)
    {
        // The seek uses the active order, so the order is set first. Its key is the number
        // right-aligned in six characters: relevé 1 is sought as five blanks and "1".
        hab().setOrder("releve_nr");
        ASSERT_TRUE(hab().seek(xbase::Value::character(xbase::Str(double(nr), 6))));
    }
    // Live records of a table as python3-dbfread reads them: field -> raw bytes, per record.
    std::vector<std::map<std::string, std::string>> read(const std::string &file, const std::string &fields)
    {
        const std::string cmd = "/usr/bin/python3 " + std::string(PLOTDESK_TEST_DIR) + "/database/releve_dump.py " +
                                folder + file + " " + fields;
        std::vector<std::map<std::string, std::string>> out;
        const test_support::CommandOutput result = test_support::runCommand(cmd);
        EXPECT_TRUE(result.ok()) << cmd;
        const std::string &text = result.out;
        size_t at = 0;
        // One line per record, with parts of the form name=hex separated by bars. A last line
        // without a newline is taken too, since end is then npos and the loop stops at the end of
        // the text.
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            std::map<std::string, std::string> record;
            for (const std::string &part : core::CDADELIMIT(text.substr(at, end - at), "|")) {
                const size_t eq = part.find('=');
                std::string bytes;
                // Two hex digits make one byte, so F2=6e65 yields "ne". Hex keeps trailing blanks
                // and code page bytes intact on their way through the text output.
                for (size_t k = eq + 1; k + 1 < part.size() + 1 && k + 2 <= part.size(); k += 2)
                    bytes += char(std::stoi(part.substr(k, 2), nullptr, 16));
                record[part.substr(0, eq)] = bytes;
            }
            out.push_back(record);
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    std::vector<std::string> remarkPieces()
    {
        std::vector<std::string> pieces;
        // Trimming removes the padding of the fixed-width field, so that the size of a piece is
        // the length of its text. A test that needs blanks at the end of a piece has to use read
        // instead.
        for (auto &r : read("remarks.dbf", "REMARKS"))
            pieces.push_back(xbase::RTrim(r["REMARKS"]));
        return pieces;
    }
    std::string folder;
};

// The alphabet repeats every 26 letters while a full remarks piece has 25, so neighbouring pieces
// differ and a swapped or lost piece shows up in the joined text.
std::string letters(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('a' + i % 26);
    return s;
}

xbase::Array withRemarks(xbase::Array values, const std::string &text)
{
    // Element 35 is field 36, the remarks. Short texts are padded to 2000 as in a form's entry;
    // longer ones go in unpadded, because PadR would cut them to 2000.
    values[35] = xbase::Value::character(text.size() < 2000 ? xbase::PadR(text, 2000) : text);
    return values;
}

TEST(ReleveSave, RemarksPiecesAsAnotherReaderSeesThem)
{
    struct Step {
        size_t length;
        std::vector<size_t> pieces;
    };
    // Each step saves over the one before: 120 -> 60 leaves one piece of 4 characters.
    const std::vector<Step> steps = {{56, {}}, {57, {1}}, {120, {25, 25, 14}}, {60, {4}}, {56, {}}};
    SaveEnv t;
    t.open({{1}});
    for (const Step &s : steps) {
        SCOPED_TRACE(s.length);
        t.goReleve(1);
        // Read again in each step, because SAVERECORD decides what changed by comparing with old;
        // an outdated array would describe the text of an earlier step.
        const xbase::Array old = database::GETHABDATA(false);
        xbase::Array values = withRemarks(old, letters(s.length));
        ASSERT_TRUE(database::SAVERECORD(values, old, false));
        const auto pieces = t.remarkPieces();
        // Fatal, because the loop below indexes s.pieces by the number of pieces found.
        ASSERT_EQ(pieces.size(), s.pieces.size());
        std::string joined = letters(std::min<size_t>(s.length, 56));
        for (size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k].size(), s.pieces[k]);
            joined += pieces[k];
        }
        EXPECT_EQ(joined, letters(s.length));
        EXPECT_EQ(xbase::RTrim(t.read("pwhabita.dbf", "REMARKS").at(0)["REMARKS"]), letters(std::min<size_t>(s.length, 56)));
    }
}

TEST(ReleveSave, TextsStoredInTheOemCodePageAndRemarksNeverCut)
{
    SaveEnv t;
    t.open({{1}});
    t.goReleve(1);
    const xbase::Array old = database::GETHABDATA(false);
    // 2990 letters and 7 more characters make 2997, well past the 2000 to which shorter entries
    // are padded.
    const std::string long3000 = std::string(2990, 'x') + "\xe9t\xe9 end"; // ANSI "été end"
    xbase::Array values = withRemarks(old, long3000);
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the c would be read as part of the character code.
    values[1] = xbase::Value::character("\xe9" "cu "); // F2, ANSI "écu"
    ASSERT_TRUE(database::SAVERECORD(values, old, false));
    const auto header = t.read("pwhabita.dbf", "F2");
    EXPECT_EQ(header.at(0).at("F2"), "\x82" "cu "); // cp850 é
    // The header record holds the first 56 characters, all x here, and remarks.dbf only what
    // follows.
    std::string stored = std::string(56, 'x');
    for (const auto &piece : t.read("remarks.dbf", "REMARKS"))
        stored += piece.at("REMARKS");
    // Trimmed once, after joining. Trimming each piece would lose a blank of the text that happens
    // to fall at the end of a piece.
    stored = xbase::RTrim(stored);
    EXPECT_EQ(stored.size(), 2997u);
    EXPECT_EQ(stored.substr(2985), "xxxxx\x82t\x82 end");
    t.goReleve(1);
    // GETREMARKS hands back the stored cp850 bytes; it does not turn them into ANSI again.
    EXPECT_EQ(database::GETREMARKS(), stored);
}

TEST(ReleveSave, NewReleveNumbersAndTheRange)
{
    struct Case {
        std::vector<Releve> releves;
        long low, high;
        long laterHigh; // the range at save time
        bool saved;
        long number;
        std::string message;
    };
    // A single-user set-up: the user manages the range.
    const std::string out = "The new releve number is out of range\r\nRedefine the range first";
    // The new number follows the highest one, not the last record: 7 and then 3 give 8. With 400
    // stored and the range cut to 400 before the save, 401 is refused although it was allowed when
    // the form was read.
    const std::vector<Case> cases = {
        {{}, 0, 500, 500, true, 1, ""},
        {{}, 200, 500, 500, true, 200, ""},
        {{{7}, {3}}, 0, 500, 500, true, 8, ""},
        {{{500}}, 0, 500, 500, false, 0, out},
        {{{400}}, 0, 500, 400, false, 0, out}, // the range shrank after the form opened
    };
    for (const Case &c : cases) {
        SaveEnv t;
        t.open(c.releves, c.low, c.high);
        const xbase::Array old = database::GETHABDATA(false);
        xbase::Array values = old;
        // A save without a cover scale is refused, which would hide the outcome tested here. The
        // loose "3 " also shows that the code is stored as "03".
        values[5] = xbase::Value::character("3 ");
        values[1] = xbase::Value::character("new");
        t.setRange(c.low, c.laterHigh);
        // Taken after setRange, because the settings lie in the same folder and their change must
        // not be put down to the save.
        const auto before = DbEnv::snapshot(t.folder);
        EXPECT_EQ(database::SAVERECORD(values, old, true), c.saved);
        const auto records = t.read("pwhabita.dbf", "RELEVE_NR,COVERSCALE,F2");
        if (c.saved) {
            ASSERT_EQ(records.size(), c.releves.size() + 1);
            EXPECT_EQ(records.back().at("RELEVE_NR"), xbase::Str(double(c.number), 6));
            EXPECT_EQ(records.back().at("COVERSCALE"), "03");
            EXPECT_EQ(records.back().at("F2"), "new ");
            // SAVERECORD puts the number it assigned into the caller's array, so the form can go
            // on with the saved relevé.
            EXPECT_EQ(long(values[0].num()), c.number);
        } else {
            EXPECT_EQ(DbEnv::snapshot(t.folder), before);
            EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{c.message});
        }
    }
}

TEST(ReleveSave, OnlyChangedFieldsAreWritten)
{
    SaveEnv t;
    t.open({{1}, {2}});
    t.goReleve(2);
    const xbase::Array old = database::GETHABDATA(false);
    xbase::Array values = old;
    // The only difference from old, and so the only field the save may write.
    values[2] = xbase::Value::character("F3");
    // Another process changed F4 of the same relevé since the form read it.
    {
        // A workspace of its own opens the table a second time, so the change does not pass
        // through the work area the save uses.
        xbase::Workspace other;
        xbase::WorkArea &theirs = other.open(t.folder + "pwhabita.dbf", "theirs", {true, false});
        theirs.goTo(2);
        ASSERT_TRUE(theirs.lockRecord());
        theirs.replace("F4", xbase::Value::character("B"));
        // The record lock must be gone before the save below, which needs the header table itself.
        theirs.unlock();
    }
    ASSERT_TRUE(database::SAVERECORD(values, old, false));
    const auto records = t.read("pwhabita.dbf", "RELEVE_NR,F3,F4");
    EXPECT_EQ(records.at(1).at("F3"), "F3  ");
    // values still holds the blank F4 read earlier. Writing the whole array back would have wiped
    // out the "B".
    EXPECT_EQ(records.at(1).at("F4"), "B   ");
    EXPECT_EQ(records.at(0).at("F3"), "    ");
}

TEST(ReleveSave, EmptyCoverScaleRefuses)
{
    SaveEnv t;
    t.open({{1}});
    t.goReleve(1);
    const xbase::Array old = database::GETHABDATA(false);
    xbase::Array values = old;
    values[5] = xbase::Value::character("  ");
    // A real change beside the blank scale: without it, an untouched folder could simply mean that
    // there was nothing to write.
    values[1] = xbase::Value::character("x");
    const auto before = DbEnv::snapshot(t.folder);
    EXPECT_FALSE(database::SAVERECORD(values, old, false));
    EXPECT_EQ(DbEnv::snapshot(t.folder), before);
    ASSERT_EQ(t.scripted().texts("alert").size(), 1u);
    // rfind with position 0 tests only the beginning of the text, as the field's label follows it.
    EXPECT_EQ(t.scripted().texts("alert")[0].rfind("Field '", 0), 0u);
}

TEST(ReleveSave, RemarksLockHeldElsewhereWritesNothing)
{
    SaveEnv t;
    t.open({{1, std::string(56, 'h'), {"old"}}});
    t.goReleve(1);
    const xbase::Array old = database::GETHABDATA(false);
    // The entry changes the header's part of the remarks, their continuation and F2. Only the
    // continuation lies in the locked table, so the test shows that the header is not written
    // before the remarks lock is obtained.
    xbase::Array values = withRemarks(old, std::string(56, 'n') + "new text");
    values[1] = xbase::Value::character("F2");
    // A copy to show that a refused save leaves the caller's array as it was; the retry further
    // down relies on that.
    const xbase::Array entry = values;
    const auto before = DbEnv::snapshot(t.folder);
    {
        ForeignLock holder(t.folder + "remarks.dbf");
        ASSERT_TRUE(holder.held());
        // The one scripted answer, no, gives up on the lock instead of trying again.
        t.scripted().answers = {false};
        EXPECT_FALSE(database::SAVERECORD(values, old, false));
    }
    EXPECT_EQ(DbEnv::snapshot(t.folder), before);
    EXPECT_TRUE(database::EQUAL(values, entry));
    // Once the lock is free, the same entry saves.
    EXPECT_TRUE(database::SAVERECORD(values, old, false));
    t.goReleve(1);
    EXPECT_EQ(database::GETREMARKS(), std::string(56, 'n') + "new text");
}

TEST(ReleveSave, HeaderLockHeldByAnotherEditorAsksAndKeepsTheEntry)
{
    SaveEnv t;
    t.open({{1}});
    t.goReleve(1);
    const xbase::Array old = database::GETHABDATA(false);
    xbase::Array values = withRemarks(old, std::string(70, 'r'));
    values[3] = xbase::Value::character("mine");
    const xbase::Array entry = values;
    const auto before = DbEnv::snapshot(t.folder);
    {
        ForeignLock other(t.folder + "pwhabita.dbf");
        ASSERT_TRUE(other.held());
        t.scripted().answers = {false};
        EXPECT_FALSE(database::SAVERECORD(values, old, false));
        // Either kind of question will do, but there must be exactly one.
        EXPECT_EQ(t.scripted().texts("yesno").size() + t.scripted().texts("retry").size(), 1u);
    }
    EXPECT_EQ(DbEnv::snapshot(t.folder), before);
    EXPECT_TRUE(database::EQUAL(values, entry));
    EXPECT_TRUE(database::SAVERECORD(values, old, false));
    EXPECT_EQ(t.read("pwhabita.dbf", "F4").at(0).at("F4"), "mine");
    // 70 characters less the 56 in the header leave one row of 14.
    EXPECT_EQ(t.remarkPieces(), std::vector<std::string>{std::string(14, 'r')});
}

// Species rows written straight into the species table before it is opened.
void addSpecies(const std::string &folder, const std::vector<std::array<int, 3>> &rows)
{
    auto abu = xbase::DbfTable::open(folder + "pwabund.dbf", {false, false});
    // The rows are appended in the order given, so record numbers follow the list.
    for (const auto &[releve, nr, layer] : rows) {
        abu->appendBlank();
        abu->put("RELEVE_NR", xbase::Value::number(releve, 6));
        abu->put("SPECIES_NR", xbase::Value::number(nr, 5));
        abu->put("LAYER", xbase::Value::number(layer, 1));
        abu->put("COVER_CODE", xbase::Value::character("1 "));
    }
    abu->close();
}

TEST(SpeciesRows, RemovedSpeciesDeletedAndALockedTableWritesNothing)
{
    SaveEnv t;
    t.folder = t.makeDb("species", {{1}, {2}});
    // The row of relevé 2 lies between those of relevé 1, so a position in the model is not a
    // record number: the third row of relevé 1 is record 4.
    addSpecies(t.folder, {{1, 10, 1}, {1, 11, 1}, {2, 10, 1}, {1, 12, 2}});
    ASSERT_TRUE(t.openTables(t.folder));
    t.g().aDictHab = t.g().aDict[1];
    t.goReleve(1);
    species::SpeciesEntryModel model;
    model.setScale("02");
    model.setLayers(true, false);
    // Only the rows of relevé 1 are loaded, three of the four. The function supplies a name for
    // each species number.
    model.loadRows(core::workspace().area("abu"), 1, [](int nr) { return "n" + std::to_string(nr); });
    ASSERT_EQ(model.rows().size(), 3u);
    ASSERT_TRUE(model.remove(1)); // species 11
    // Another editor holds the species table: nothing is written, the model keeps its rows.
    const auto before = DbEnv::snapshot(t.folder);
    {
        ForeignLock other(t.folder + "pwabund.dbf");
        ASSERT_TRUE(other.held());
        t.scripted().answers = {false};
        EXPECT_FALSE(database::saveSpeciesRows(model, false));
    }
    EXPECT_EQ(DbEnv::snapshot(t.folder), before);
    // The refused save leaves the removal pending in the model, so the next call can carry it out
    // without new input.
    EXPECT_EQ(model.rows().size(), 2u);
    EXPECT_TRUE(database::saveSpeciesRows(model, false));
    std::vector<std::string> stored;
    for (auto &r : t.read("pwabund.dbf", "RELEVE_NR,SPECIES_NR,LAYER"))
        stored.push_back(xbase::AllTrim(r["RELEVE_NR"]) + "/" + xbase::AllTrim(r["SPECIES_NR"]) + "/" + r["LAYER"]);
    // Species 10 of relevé 2 remains although relevé 1 has the same species, and the deleted row
    // is gone from the live records.
    EXPECT_EQ(stored, (std::vector<std::string>{"1/10/1", "2/10/1", "1/12/2"}));
}

TEST(Provenance, NewReleveAppendedChangedRelevesStamped)
{
    SaveEnv t;
    t.folder = t.makeDb("prov", {{1}, {2}});
    addSpecies(t.folder, {{1, 10, 1}, {1, 11, 1}});
    t.setRange(0, 500);
    ASSERT_TRUE(t.openTables(t.folder));
    t.g().aDictHab = t.g().aDict[1];
    t.openAdmin();
    // The starting point: both relevés have a provenance record and neither carries today's date,
    // so each later mark comes from a save in this test.
    EXPECT_EQ(t.provenance(), (std::vector<std::string>{"1", "2"}));
    // A new relevé: its provenance record.
    t.goReleve(2);
    xbase::Array values = database::GETHABDATA(false);
    const xbase::Array old = values;
    // The last argument makes this a new relevé, although the values were read from relevé 2 and
    // equal old. The highest number is 2, so it becomes 3.
    ASSERT_TRUE(database::SAVERECORD(values, old, true));
    EXPECT_EQ(t.provenance(), (std::vector<std::string>{"1", "2", "3 created"}));
    // Nothing changed: no stamp.
    t.goReleve(2);
    values = database::GETHABDATA(false);
    // The same array serves as new and old values, so no field differs.
    ASSERT_TRUE(database::SAVERECORD(values, values, false));
    EXPECT_EQ(t.provenance(), (std::vector<std::string>{"1", "2", "3 created"}));
    // A species removed from relevé 1.
    t.goReleve(1);
    species::SpeciesEntryModel model;
    model.setScale("02");
    model.setLayers(true, false);
    model.loadRows(core::workspace().area("abu"), 1, [](int) { return std::string("n"); });
    ASSERT_TRUE(model.remove(0));
    ASSERT_TRUE(database::saveSpeciesRows(model, false));
    // Removing a species stamps the relevé although its header record was not changed. The other
    // two records keep their state.
    EXPECT_EQ(t.provenance(), (std::vector<std::string>{"1 changed", "2", "3 created"}));
    EXPECT_EQ(t.read("pwabund.dbf", "SPECIES_NR").size(), 1u);
}

TEST(ReleveSave, QrnCodeOfSevenCharactersWarnsAndSaves)
{
    SaveEnv t;
    t.open({{1}});
    t.g().lQrnVersion = true;
    auto &row = t.g().aDictHab[8];
    // The row is brought to its full width before the mandatory flag is set, since writing past
    // the end of a shorter row would be undefined.
    row.resize(core::kDicColumns);
    row[core::kDicObli] = xbase::Value::logical(true);
    t.goReleve(1);
    const xbase::Array old = database::GETHABDATA(false);
    xbase::Array values = old;
    values[8] = xbase::Value::character("1234567");
    database::EditContext form; // the form without controls
    // The checks are on here. An incomplete code only gives a warning, unlike an empty cover
    // scale, which stops the save.
    ASSERT_TRUE(database::SAVERECORD(values, old, false, true, &form));
    const std::string label = database::headerMandatory()[8].label;
    EXPECT_EQ(t.scripted().texts("alert"),
              std::vector<std::string>{"Mandatory field '" + label + "' is not completed\r\n"});
    // The field is four characters wide, so the table keeps only the first four of the seven.
    EXPECT_EQ(t.read("pwhabita.dbf", "F9").at(0).at("F9"), "1234");
    // Without the checks (the list form) nothing is said.
    t.scripted().log.clear();
    // An even shorter code, which would be reported if the checks were on.
    values[8] = xbase::Value::character("12");
    const xbase::Array now = database::GETHABDATA(false);
    ASSERT_TRUE(database::SAVERECORD(values, now, false, false, &form));
    EXPECT_TRUE(t.scripted().texts("alert").empty());
}

// Saves the remarks of relevé 1 from a second process with tables of its own: true when its
// save succeeded.
pid_t saveInChild(SaveEnv &t, const std::string &text, const std::string &author)
{
    const pid_t pid = ::fork();
    // The parent returns at once with the child's process number and saves at the same time.
    // Everything below runs in the child.
    if (pid != 0) return pid;
    // Stays false when the tables cannot be opened or something throws, which becomes exit code 1.
    // Leaving through _exit keeps the child from running the parent's remaining tests and
    // clean-up.
    bool saved = false;
    try {
        // Its own opens: locks of the parent's open files would be its own.
        core::workspace().closeAll();
        if (t.openTables(t.folder)) {
            t.goReleve(1);
            // Each yes is another attempt when the other process holds a lock, so a collision need
            // not end in a refusal.
            t.scripted().answers = {true, true, true, true};
            const xbase::Array old = database::GETHABDATA(false);
            xbase::Array values = withRemarks(old, text);
            values[1] = xbase::Value::character(author);
            saved = database::SAVERECORD(values, old, false);
        }
    } catch (...) {
    }
    ::_exit(saved ? 0 : 1);
}

TEST(TwoEditors, EachSavesItsOwnFieldsAndTheRemarksStayWhole)
{
    SaveEnv t;
    t.open({{1}});
    // The texts differ in every letter and in length, 126 against 96 characters, so a header part
    // of one joined to rows of the other would match neither.
    const std::string a = std::string(56, 'a') + std::string(70, 'A');
    const std::string b = std::string(56, 'b') + std::string(40, 'B');
    t.goReleve(1);
    // Read once before the rounds, so the parent's entry differs from it in the same fields every
    // time. The child reads its own old values after opening the tables.
    const xbase::Array old = database::GETHABDATA(false);
    for (int round = 0; round < 3; ++round) {
        const pid_t child = saveInChild(t, b, "bbb");
        xbase::Array values = withRemarks(old, a);
        values[2] = xbase::Value::character("aaa");
        t.scripted().answers = {true, true, true, true};
        EXPECT_TRUE(database::SAVERECORD(values, old, false));
        int status = 0;
        // The child must have finished before anything is read; its save could otherwise still be
        // under way.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        t.goReleve(1);
        const std::string remarks = database::GETREMARKS();
        // Which process saves last is left open. Either text is right as long as it is whole.
        EXPECT_TRUE(remarks == a || remarks == b) << remarks;
        // Each wrote only what it changed: A field 3, B field 2.
        const auto record = t.read("pwhabita.dbf", "F2,F3").at(0);
        EXPECT_EQ(record.at("F2"), "bbb ");
        EXPECT_EQ(record.at("F3"), "aaa ");
    }
}

TEST(RemarksCache, KeptPerTableAndReleveAndForgottenBySaving)
{
    SaveEnv t;
    // Both databases have a relevé 1 with a different text, so a text kept by number alone would
    // turn up in the wrong database.
    const std::string first = t.makeDb("first", {{1, "in first", {}}, {2, "two", {}}});
    const std::string second = t.makeDb("second", {{1, "in second", {}}});
    ASSERT_TRUE(t.openTables(first));
    SaveEnv::hab().goTop();
    EXPECT_EQ(database::GETREMARKS(true), "in first");
    // Another database with the same relevé number: its own text.
    core::workspace().closeAll();
    ASSERT_TRUE(t.openTables(second));
    SaveEnv::hab().goTop();
    EXPECT_EQ(database::GETREMARKS(true), "in second");
    // Saving any relevé's remarks forgets the kept text.
    ASSERT_TRUE(SaveEnv::hab().lockRecord());
    // Changes the header field directly, without SAVEREMARKS, so the kept text is not told. The
    // next reading with true therefore still gives the old text.
    SaveEnv::hab().replaceRaw(SaveEnv::hab().fieldIndex("REMARKS"), "changed");
    SaveEnv::hab().unlock();
    EXPECT_EQ(database::GETREMARKS(true), "in second");
    // Relevé 7 is not the current one. That its save is enough shows that the kept text is dropped
    // whatever relevé is saved.
    ASSERT_TRUE(database::SAVEREMARKS(7, "x"));
    EXPECT_EQ(database::GETREMARKS(true), "changed");
}

TEST(ReleveSave, RuleRefusingAFormValueWritesNothing)
{
    struct Case {
        std::string rule;
        std::string typed;
        bool saved;
    };
    const std::vector<Case> cases = {
        {".F.", "abc", false}, // the rule keeps the user in the field
        {".F.", "", true},     // an empty control is not checked
        {".T.", "abc", true},
    };
    for (const Case &c : cases) {
        SaveEnv t;
        t.open({{1}});
        // Index 2 is field F3; the control below is put at the same index so that this rule
        // applies to it.
        auto &row = t.g().aDictHab[2];
        row.resize(core::kDicColumns);
        row[core::kDicEval] = xbase::Value::block(core::COMPILE(c.rule));
        t.goReleve(1);
        const xbase::Array old = database::GETHABDATA(false);
        xbase::Array values = old;
        // A second, valid change: were it written before the rule is evaluated, the snapshot would
        // reveal it.
        values[3] = xbase::Value::character("F4");
        database::ValueControl control(xbase::Value::character(c.typed));
        database::EditContext form;
        // One slot per field, and a null pointer where the form has no control. Only F3 gets one.
        form.controls.assign(old.size(), nullptr);
        form.controls[2] = &control;
        const auto before = DbEnv::snapshot(t.folder);
        EXPECT_EQ(database::SAVERECORD(values, old, false, true, &form), c.saved) << c.rule << c.typed;
        if (c.saved) {
            // values[2] was never set, so the stored text comes from the control: "abc" becomes
            // "abc " in the field of four.
            EXPECT_EQ(t.read("pwhabita.dbf", "F3").at(0).at("F3"), xbase::PadR(c.typed, 4));
        } else {
            EXPECT_EQ(DbEnv::snapshot(t.folder), before);
        }
    }
}

TEST(ReleveSave, CopyQuestionForANewReleve)
{
    struct Case {
        bool last;
        bool answer;
        std::string question;
        std::string f2;
    };
    const std::vector<Case> cases = {
        {true, true, "Copy standard header data from last entered releve ?", "two "},
        {false, true, "Copy standard header data from current releve (1) ?", "one "},
        {false, false, "Copy standard header data from current releve (1) ?", "    "},
    };
    for (const Case &c : cases) {
        SaveEnv t;
        t.open({{1}, {2}});
        // Gives the two relevés different F2 texts, so the result shows which one was copied.
        for (auto [nr, text] : {std::pair{1L, "one"}, std::pair{2L, "two"}}) {
            t.goReleve(nr);
            ASSERT_TRUE(t.hab().lockRecord());
            t.hab().replace("F2", xbase::Value::character(text));
            t.hab().unlock();
        }
        // The position decides the question: on the last relevé it speaks of the last entered one,
        // on any other it names the current number.
        t.goReleve(c.last ? 2 : 1);
        t.scripted().answers = {c.answer};
        const xbase::Array values = database::GETHABDATA(true);
        EXPECT_EQ(t.scripted().texts("yesno"), std::vector<std::string>{c.question});
        // After a yes the source's F2 is in the new entry; after a no it is blank.
        EXPECT_EQ(values[1].str(), c.f2);
        // The remarks are padded to 2000 characters whatever the answer.
        EXPECT_EQ(values[35].str().size(), 2000u);
    }
}

} // namespace
