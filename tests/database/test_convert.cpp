// Older and foreign layouts written by python3-dbf open after their conversion, and
// python3-dbfread reads the converted tables; skipped values are in the message log; another
// user's open refuses a needed conversion with nothing changed; a conversion killed at any
// step of its swap leaves, after recovery, the old or the new tables complete.
#include "database/opendb_env.h"

#include "open_watch.h"
#include "second_appender.h"

#include "core/table_swap.h"
#include "database/convert.h"

#include <csignal>

namespace
{

using namespace opendb_test;

// Runs each test on databases made from named fixtures, opened through the normal open command and
// read back by an outside reader, so the program's own table code does not check itself.
class Convert : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The skip is in SetUp because that keeps the test body from running; the same goes for
        // the failed assertion below it.
        if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
        ASSERT_TRUE(t.loaded);
    }
    OpenEnv t;
};

TEST_F(Convert, HeaderOf35FieldsTakesTheDictionaryLayout)
{
    const auto entry = t.fixture("alien35", "alien");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    // The tables are closed before the dump, so the outside reader sees what was finally written
    // to disk.
    database::CLOSEDATABASE();
    const auto lines = OpenEnv::dump(entry->path + "pwhabita.dbf");
    // A dump is one line with the field list and then one line per record, so three relevés give
    // four lines and lines[n] is relevé n.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(OpenEnv::fieldsOf(lines[0]), OpenEnv::dictionaryFields());
    // The values must land under their own field names: F2 gives a1 to a3 and F21 gives b1 to b3,
    // while F20 stays empty instead of taking a neighbour's value.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(OpenEnv::value(lines[size_t(n)], "RELEVE_NR"), std::to_string(n));
        EXPECT_EQ(OpenEnv::value(lines[size_t(n)], "F2"), "a" + std::to_string(n));
        EXPECT_EQ(OpenEnv::value(lines[size_t(n)], "F21"), "b" + std::to_string(n));
        EXPECT_EQ(OpenEnv::value(lines[size_t(n)], "F20"), "");
    }
    // Neither the work copy nor a swap journal may remain. A journal left behind would mean the
    // swap had not been finished.
    EXPECT_FALSE(std::filesystem::exists(entry->path + "_pwhabita.dbf"));
    EXPECT_TRUE(core::swapJournals(entry->path).empty());
    // The converted layout opens without a conversion.
    const auto again = OpenEnv::snapshot(entry->path);
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE();
    // Only the header table is compared; the check makes no claim about the other files in the
    // folder.
    EXPECT_EQ(OpenEnv::snapshot(entry->path).at(entry->path + "pwhabita.dbf"), again.at(entry->path + "pwhabita.dbf"));
}

TEST_F(Convert, ExtraFieldsAreKeptAsTheyAre)
{
    const auto entry = t.fixture("extra3", "extra");
    const auto before = OpenEnv::dump(entry->path + "pwhabita.dbf");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    // The 40 fields of the dictionary plus the three extra ones.
    ASSERT_EQ(t.g().aDictHab.size(), 43u);
    EXPECT_EQ(core::dictText(t.g().aDictHab[39], core::kDicName), "E40");
    EXPECT_EQ(t.g().aDictHab[39].size(), core::kDicColumns);
    // Indexes 40 to 42 are the extra fields 41 to 43. Their entries have 16 columns, whereas field
    // 40 at index 39 has the full dictionary width.
    for (size_t i = 40; i < 43; ++i)
        EXPECT_EQ(t.g().aDictHab[i].size(), 16u);
    EXPECT_EQ(core::dictText(t.g().aDictHab[42], core::kDicName), "X3");
    database::CLOSEDATABASE();
    // Equal dumps, field list included, show that extra fields after the dictionary's own do not
    // trigger a rebuild.
    EXPECT_EQ(OpenEnv::dump(entry->path + "pwhabita.dbf"), before);
}

TEST_F(Convert, Field40DiffersRebuildsInDictionaryOrder)
{
    const auto entry = t.fixture("field40", "qmn");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    EXPECT_EQ(t.g().aDictHab.size(), 42u);
    database::CLOSEDATABASE();
    const auto lines = OpenEnv::dump(entry->path + "pwhabita.dbf");
    ASSERT_EQ(lines.size(), 4u);
    // The dictionary's fields come first and in its order; the table's own fields X41 and NOTES
    // follow, which makes the 42 counted above.
    std::vector<std::string> expected = OpenEnv::dictionaryFields();
    expected.push_back("X41 C 5 0");
    expected.push_back("NOTES M 10 0");
    EXPECT_EQ(OpenEnv::fieldsOf(lines[0]), expected);
    // Relevé 2 held 123456789, too large for the field, so it ends up empty and is logged. Relevé
    // 3 is empty too but adds no log line.
    const std::vector<std::string> e40 = {"12.5", "", ""};
    for (int n = 1; n <= 3; ++n) {
        const std::string &line = lines[size_t(n)];
        EXPECT_EQ(OpenEnv::value(line, "AUTHOR"), "Observer " + std::to_string(n));
        EXPECT_EQ(OpenEnv::value(line, "E40"), e40[size_t(n - 1)]);
        EXPECT_EQ(OpenEnv::value(line, "X41"), "k" + std::to_string(n));
        // The memos are 100, 200 and 300 x's long after their heading, so a text cut short or
        // attached to the wrong record would show.
        EXPECT_EQ(OpenEnv::value(line, "NOTES"), "memo " + std::to_string(n) + " " + std::string(100 * n, 'x'));
    }
    // The value that does not fit N 5.1 is in the log with its relevé and field.
    const auto log = t.logLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("E40"), std::string::npos);
    EXPECT_NE(log[0].find("123456789"), std::string::npos);
    ASSERT_GE(t.errors.lineCount(), 1u);
    EXPECT_EQ(t.errors.line(1).at(0), "2");
}

TEST_F(Convert, OldestLayoutGetsLayersAndItsNewHeaderFields)
{
    t.binding.oldCodes = true;
    // The old species number 101 stands for species 1001 in layer 3.
    t.binding.oldNumbers = {{101, {1001, 3}}};
    const auto entry = t.fixture("oldest", "old");
    ASSERT_TRUE(database::_OPENDATABASE(entry));
    database::CLOSEDATABASE();
    const auto species = OpenEnv::dump(entry->path + "pwabund.dbf");
    ASSERT_EQ(species.size(), 4u);
    EXPECT_EQ(species[0], "fields|RELEVE_NR N 6 0|SPECIES_NR N 5 0|COVER_CODE C 2 0|LAYER N 1 0");
    // 101 was translated and its layer filled in. The numbers 102 and 999 below have no
    // translation, so they stay as they are with an empty layer.
    EXPECT_EQ(species[1], "RELEVE_NR=1|SPECIES_NR=1001|COVER_CODE=3|LAYER=3");
    EXPECT_EQ(species[2], "RELEVE_NR=1|SPECIES_NR=102|COVER_CODE=+|LAYER=");
    EXPECT_EQ(species[3], "RELEVE_NR=2|SPECIES_NR=999|COVER_CODE=1|LAYER=");

    const auto header = OpenEnv::dump(entry->path + "pwhabita.dbf");
    ASSERT_EQ(header.size(), 4u);
    std::vector<std::string> expected = OpenEnv::dictionaryFields();
    expected.push_back("LONGITUDE C 7 0");
    expected.push_back("LATITUDE C 6 0");
    EXPECT_EQ(OpenEnv::fieldsOf(header[0]), expected);
    // One row per relevé: exposition, altitude, longitude. Exposition is stored in tens of
    // degrees, so 270 becomes 27 and 3 leaves nothing to store.
    const std::vector<std::vector<std::string>> values = {
        {"27", "12", "5.125"}, {"", "", "10.250"}, {"", "1235", "15.375"}};
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(OpenEnv::value(header[n], "EXPOSITION"), values[n - 1][0]);
        EXPECT_EQ(OpenEnv::value(header[n], "ALTITUDE"), values[n - 1][1]);
        EXPECT_EQ(OpenEnv::value(header[n], "LONGITUDE"), values[n - 1][2]);
        EXPECT_EQ(OpenEnv::value(header[n], "LATITUDE"), "52.500");
        EXPECT_EQ(OpenEnv::value(header[n], "COVERSCALE"), "02");
    }
    // The exposition of 3 degrees left empty and the rounded altitude are in the log, each with
    // its relevé; 270 degrees and 12 metres come through whole and are not.
    const std::vector<std::pair<std::string, std::string>> logged = {
        {"2", "EXPOSITION = '3': no exposition of 10 degrees or more, left empty"},
        {"3", "ALTITUDE = '1234.7': stored as 1235"}};
    const auto log = t.logLines();
    // The exact count matters as much as the texts: a line for a value that came through whole
    // would make the log longer than these two.
    ASSERT_EQ(log.size(), logged.size());
    ASSERT_EQ(t.errors.lineCount(), logged.size());
    for (size_t i = 0; i < logged.size(); ++i) {
        // The error list counts its lines from 1, the log vector from 0. The first column holds
        // the relevé number.
        EXPECT_EQ(xbase::AllTrim(t.errors.line(i + 1).at(0)), logged[i].first);
        EXPECT_NE(log[i].find(logged[i].second), std::string::npos) << log[i];
    }
}

TEST_F(Convert, NotEnoughDiskSpaceIsRefusedBeforeAnything)
{
    const auto entry = t.fixture("oldest", "big");
    const auto habSize = (long long)std::filesystem::file_size(entry->path + "pwhabita.dbf");
    // One byte less than the size of the header table is refused and exactly that size, further
    // down, is enough, so the two calls pin the limit from both sides.
    database::setFreeDiskSpace([&](const std::string &) { return habSize - 1; });
    const auto before = OpenEnv::snapshot(entry->path);
    EXPECT_FALSE(database::_OPENDATABASE(entry));
    // The replacement refers to a local of this test, so it is removed before anything else can
    // ask for the free space.
    database::setFreeDiskSpace({});
    EXPECT_EQ(t.scripted().texts("alert"),
              std::vector<std::string>{"There is not enough diskspace to convert the database BIG"});
    EXPECT_EQ(OpenEnv::snapshot(entry->path), before);
    // With room enough it converts.
    database::setFreeDiskSpace([&](const std::string &) { return habSize; });
    EXPECT_TRUE(database::_OPENDATABASE(entry));
    database::setFreeDiskSpace({});
}

TEST_F(Convert, AnotherUsersOpenRefusesTheConversion)
{
    for (const char *kind : {"alien35", "field40", "oldest"}) {
        SCOPED_TRACE(kind);
        // Alerts add up over the rounds; without this the second kind would see two messages.
        t.scripted().log.clear();
        const auto entry = t.fixture(kind, std::string("use_") + kind);
        const auto before = OpenEnv::snapshot(entry->path);
        // Keeps the tables in use until the end of this round. The snapshot is taken before it, so
        // the comparison covers the whole refused attempt.
        SharedHolder holder(entry->path);
        ASSERT_TRUE(holder.held());
        EXPECT_FALSE(database::_OPENDATABASE(entry));
        EXPECT_EQ(t.scripted().texts("alert"), std::vector<std::string>{database::kInUseMessage});
        EXPECT_EQ(OpenEnv::snapshot(entry->path), before);
        // A refused open must also give back the tables it had opened itself, under all three
        // aliases.
        for (const char *alias : {"hab", "abu", "rem"})
            EXPECT_FALSE(core::workspace().find(alias)) << alias;
    }
}

// The swap steps of a conversion, named as the swap helper names them.
std::vector<std::string> swapSteps(OpenEnv &t, const std::string &kind, const std::string &name)
{
    // Converts a fresh fixture without interruption and notes each step. The converted folder
    // stays behind, and the kill test uses it as its picture of the new tables.
    const auto entry = t.fixture(kind, name);
    std::vector<std::string> steps;
    // Returning true lets the swap carry on. The hook writes to a local vector, so it has to be
    // removed before this function returns.
    core::setTableSwapHook([&](std::string_view step) {
        steps.emplace_back(step);
        return true;
    });
    EXPECT_TRUE(database::_OPENDATABASE(entry));
    core::setTableSwapHook({});
    database::CLOSEDATABASE();
    return steps;
}

// Another instance appends to the header table after a conversion built its copy and before
// the copy moves in: the old table is still held, so the append is refused; one that got
// through would be lost with the old table.
TEST_F(Convert, AnotherInstanceCannotAppendBetweenTheCopyAndTheSwap)
{
    // Each layout with the work copy its conversion writes; the name differs by kind of
    // conversion.
    const std::pair<const char *, const char *> cases[] = {
        {"alien35", "_pwhabita.dbf"}, {"field40", "habita.dbf"}, {"oldest", "habita.dbf"}};
    for (const auto &[kind, work] : cases) {
        SCOPED_TRACE(kind);
        const auto entry = t.fixture(kind, std::string("append_") + kind);
        const std::string table = entry->path + "pwhabita.dbf";
        SecondAppender other(table, "RELEVE_NR", 777, 6);
        bool appended = false;
        {
            // The watch lives only in this inner block, around the open and close, so the dumps
            // further down do not run under it.
            OpenWatch files;
            files.when = writeOpenAfter(table, entry->path + work);
            files.opened = [&] { appended = other.append(); };
            EXPECT_TRUE(database::_OPENDATABASE(entry));
            database::CLOSEDATABASE();
        }
        EXPECT_EQ(other.stop(), 0);
        // Shows that the append was really tried, and once. Without it the test would also pass if
        // the watch never fired, because `appended` starts as false.
        ASSERT_EQ(other.asked(), 1);
        EXPECT_FALSE(appended);
        long found = 0;
        for (const std::string &line : OpenEnv::dump(table))
            found += OpenEnv::value(line, "RELEVE_NR") == "777";
        // The check above does not end the test, so this still tells what became of an append that
        // got through: `appended` true with none found means the record was lost.
        EXPECT_EQ(found, appended ? 1 : 0);
    }
}

TEST_F(Convert, KilledAtEveryStepOfTheSwapLeavesOldOrNewTables)
{
    t.binding.oldCodes = true;
    t.binding.oldNumbers = {{101, {1001, 3}}};
    // The tables listed are those compared after a kill. For the oldest layout the species table
    // is converted as well as the header.
    struct Kind {
        const char *kind;
        std::vector<std::string> tables;
    };
    const std::vector<Kind> kinds = {{"field40", {"pwhabita.dbf"}},
                                     {"alien35", {"pwhabita.dbf"}},
                                     {"oldest", {"pwhabita.dbf", "pwabund.dbf"}}};
    int count = 0;
    for (const Kind &k : kinds) {
        const std::string reference = std::string("ref_") + k.kind;
        // The uninterrupted run supplies both the steps to kill at and, in its folder, the tables
        // a finished conversion must give.
        const auto steps = swapSteps(t, k.kind, reference);
        ASSERT_GE(steps.size(), 3u) << k.kind;
        const std::string converted = t.access().cLocPwDir + reference + "/";
        // The oldest layout is converted in two swaps; a crash between them leaves the first done.
        const std::string middle = t.access().cLocPwDir + std::string("mid_") + k.kind + "/";
        if (std::string(k.kind) == "oldest") {
            t.fixture(k.kind, std::string("mid_") + k.kind);
            // CONVERTDBASE run by itself, without the rest of the open, gives the tables as they
            // stand between the two swaps.
            core::MYMSGMETER([&](core::Progress &meter) { EXPECT_TRUE(database::CONVERTDBASE(middle, meter)); });
        }
        for (size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE(std::string(k.kind) + " killed at " + steps[s]);
            const std::string name = std::string("kill_") + k.kind + std::to_string(s);
            // Each kill gets a folder of its own, so no round starts from what an earlier crash
            // left behind.
            const auto entry = t.fixture(k.kind, name);
            std::map<std::string, std::vector<std::string>> old;
            for (const auto &table : k.tables)
                old[table] = OpenEnv::dump(entry->path + table);
            // The conversion dies in a child process while the test goes on in the parent. SIGKILL
            // cannot be caught, so no destructor or other cleanup runs, just as in a real crash.
            const pid_t child = ::fork();
            if (child == 0) {
                core::setTableSwapHook([&](std::string_view step) {
                    // Steps are matched by name, so if a name occurs twice the child dies at its
                    // first occurrence.
                    if (step == steps[s]) ::raise(SIGKILL);
                    return true;
                });
                // Normally this does not return. If the step was never reached, the child leaves
                // with code 3 through _exit, without running the parent's exit handlers or the
                // remaining tests.
                database::_OPENDATABASE(entry);
                ::_exit(3);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // Rejects a child that ended by itself, since then no crash was tested.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            // Recovery, as the next catalogue scan runs it.
            t.g().ReadDatabases();
            EXPECT_TRUE(core::swapJournals(entry->path).empty());
            // The middle state counts for the oldest layout only. For the others the flag starts
            // as false, and the && below then never reads the middle folder, which was not made
            // for them.
            bool allOld = true, allNew = true, allMiddle = std::string(k.kind) == "oldest";
            for (const auto &table : k.tables) {
                const auto now = OpenEnv::dump(entry->path + table);
                allOld = allOld && now == old[table];
                allNew = allNew && now == OpenEnv::dump(converted + table);
                allMiddle = allMiddle && now == OpenEnv::dump(middle + table);
            }
            // Each flag covers all tables of the kind together, so a mixture matching none of the
            // three states fails even if every single table is readable.
            EXPECT_TRUE(allOld || allNew || allMiddle);
            // And the database opens afterwards either way.
            EXPECT_TRUE(database::_OPENDATABASE(entry));
            database::CLOSEDATABASE();
            ++count;
        }
    }
    // Three kinds with at least three steps each. This fails if the loops somehow ran fewer rounds
    // than that.
    EXPECT_GE(count, 9);
}

} // namespace
