// Remarks of the species-and-cover entry: texts of 56, 57 and 1100 characters stored through
// the header field and the remarks table, read back by python3-dbfread; the padding of the
// edit; a refused lock of either table stores nothing.
#include <gtest/gtest.h>
#include "support/command_output.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/remarks.h"
#include "species/species_releve.h"
#include "test_species_entry_env.h"

namespace
{

// What python3-dbfread reads: the header's REMARKS, then each live remarks record as
// "<relevé>:<text>", one a line.
std::string readByDbfread(const std::string &dir)
{
    const std::string script =
        "import sys, dbfread\n"
        "d = sys.argv[1]\n"
        "for r in dbfread.DBF(d + 'pwhabita.dbf', encoding='cp850', char_decode_errors='strict'):\n"
        "    print('H:' + r['REMARKS'])\n"
        "for r in dbfread.DBF(d + 'remarks.dbf', encoding='cp850'):\n"
        "    print('R%d:%s' % (r['RELEVE_NR'], r['REMARKS']))\n";
    const std::string path = dir + "read.py";
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    const test_support::CommandOutput result = test_support::runCommand("/usr/bin/python3 " + path + " " + dir);
    EXPECT_TRUE(result.ok());
    return result.out;
}

// A text of `n` characters that shows where each piece starts and ends.
std::string textOf(size_t n)
{
    std::string text;
    for (size_t k = 0; k < n; ++k)
        text += char('a' + k % 26);
    return text;
}

// What the tables should hold for a text: the first 56 characters in the header (as dbfread
// strips trailing blanks) and 25-character pieces after them.
std::string expectedTables(const std::string &text)
{
    std::string out = "H:" + text.substr(0, 56) + "\n";
    for (size_t at = 56; at < text.size(); at += 25)
        out += "R7:" + text.substr(at, 25) + "\n";
    return out;
}

TEST(SpeciesEntryRemarks, TextsOf56_57And1100CharactersThroughTheRemarksTable)
{
    if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    for (size_t length : {size_t(1100), size_t(57), size_t(56)}) {
        SCOPED_TRACE(length);
        EntryEnv env;
        env.makeDatabase({});
        species::SPECIES s;
        const std::string text = textOf(length);
        // The edit shows the text padded, and hands it back with the padding.
        ASSERT_TRUE(s.RemarksSave("  " + text + std::string(900, ' ')));
        EXPECT_EQ(core::GETREMARKS(), text);
        const std::string shown = species::remarksForDisplay();
        EXPECT_EQ(shown.size(), std::max<size_t>(1000, length));
        EXPECT_EQ(shown.substr(0, length), text);
        core::resetWorkspace();
        EXPECT_EQ(readByDbfread(env.dbDir()), expectedTables(text));
    }
}

TEST(SpeciesEntryRemarks, ALongerTextIsShortenedAndRecordsBeyondItGo)
{
    EntryEnv env;
    env.makeDatabase({});
    species::SPECIES s;
    ASSERT_TRUE(s.RemarksSave(textOf(1100)));
    ASSERT_TRUE(s.RemarksSave("short, with \xe9 in ANSI"));
    EXPECT_EQ(core::GETREMARKS(), "short, with \x82 in ANSI"); // stored in OEM 850
    EXPECT_EQ(species::remarksForDisplay().substr(0, 21), "short, with \xe9 in ANSI");
    xbase::WorkArea &rem = core::workspace().area("rem");
    rem.setOrder(size_t(0));
    int live = 0;
    for (rem.goTop(); !rem.eof(); rem.skip())
        ++live;
    EXPECT_EQ(live, 0);
}

TEST(SpeciesEntryRemarks, ARefusedLockOfEitherTableStoresNothing)
{
    for (const char *table : {"pwhabita.dbf", "remarks.dbf"}) {
        SCOPED_TRACE(table);
        EntryEnv env;
        env.makeDatabase({});
        species::SPECIES s;
        ASSERT_TRUE(s.RemarksSave("kept text"));
        LockHolder other(env.dbDir() + table);
        ASSERT_TRUE(other.locked());
        env.prompt.scripted.answers = {false};
        EXPECT_FALSE(s.RemarksSave(textOf(300)));
        EXPECT_EQ(env.prompt.scripted.texts("yesno"), std::vector<std::string>{"Can not lock file. Retry ?"});
        EXPECT_EQ(core::GETREMARKS(), "kept text");
        // Both tables are free again for the next try.
        xbase::WorkArea &hab = core::workspace().area("hab");
        EXPECT_FALSE(hab.table().fileLocked());
        EXPECT_FALSE(core::workspace().area("rem").table().fileLocked());
    }
}

} // namespace
