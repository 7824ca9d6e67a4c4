// GETREMARKS and SAVEREMARKS: the split at 56 characters, 25-character pieces, the joined
// text trimmed as a whole, and the remarks lock.
#include "database/dbfolder_env.h"

#include "database/remarks.h"

namespace
{

using namespace dbfolder_test;

std::vector<std::string> storedPieces(long releve)
{
    std::vector<std::string> out;
    xbase::WorkArea &rem = core::workspace().area("rem");
    for (rem.goTop(); !rem.eof(); rem.skip())
        if (rem.get("RELEVE_NR").num() == releve) out.push_back(rem.get("REMARKS").str());
    return out;
}

TEST(Remarks, PiecesOfTheTextAfter56Characters)
{
    struct Case {
        size_t length;
        std::vector<size_t> pieces;
    };
    const std::vector<Case> cases = {{0, {}}, {56, {}}, {57, {1}}, {81, {25}}, {82, {25, 1}}, {131, {25, 25, 25}}};
    for (const Case &c : cases) {
        std::string text;
        for (size_t i = 0; i < c.length; ++i)
            text += char('a' + i % 26);
        const auto pieces = database::remarksPieces(text);
        ASSERT_EQ(pieces.size(), c.pieces.size()) << c.length;
        std::string joined = text.substr(0, std::min<size_t>(56, text.size()));
        for (size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(pieces[k].size(), c.pieces[k]);
            joined += pieces[k];
        }
        EXPECT_EQ(joined, text);
    }
}

// Writes a text as its callers do: the header field under the locks, then the rest.
bool store(long releve, const std::string &text)
{
    xbase::WorkArea &hab = core::workspace().area("hab");
    xbase::WorkArea &rem = core::workspace().area("rem");
    if (!core::NETLOCK(hab, core::kLockFile) || !core::NETLOCK(rem, core::kLockFile)) return false;
    hab.seek(xbase::Value::character(xbase::Str(double(releve), 6)));
    hab.replaceRaw(hab.fieldIndex("REMARKS"), text.substr(0, std::min<size_t>(56, text.size())));
    const bool saved = database::SAVEREMARKS(releve, text);
    hab.unlock();
    rem.unlock();
    return saved;
}

TEST(Remarks, SavedAndReadBack)
{
    DbEnv t;
    ASSERT_TRUE(t.openTables(t.makeDb("rem", {{1}, {2}})));
    const std::string head(56, 'h');
    // A blank at the end of the header part and of a piece belongs to the text.
    const std::string text = std::string(55, 'h') + " " + std::string(24, 'p') + " " + "tail";
    struct Step {
        long releve;
        std::string text;
        std::vector<std::string> stored;
    };
    const std::vector<Step> steps = {
        {1, head, {}},
        {1, head + "x", {"x"}},
        {2, text, {std::string(24, 'p') + " ", "tail"}},
        {1, head + std::string(60, 'y'), {std::string(25, 'y'), std::string(25, 'y'), std::string(10, 'y')}},
        {1, head + "z", {"z"}},
        {1, "short", {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.text);
        ASSERT_TRUE(store(s.releve, s.text));
        std::vector<std::string> expected;
        for (const auto &piece : s.stored)
            expected.push_back(piece + std::string(25 - piece.size(), ' '));
        EXPECT_EQ(storedPieces(s.releve), expected);
        xbase::WorkArea &hab = core::workspace().area("hab");
        hab.seek(xbase::Value::character(xbase::Str(double(s.releve), 6)));
        EXPECT_EQ(database::GETREMARKS(), s.text);
    }
    // Relevé 2 was left alone by the changes of relevé 1.
    EXPECT_EQ(storedPieces(2).size(), 2u);
}

TEST(Remarks, KeptTextOnlyWhenAskedForTheSameReleve)
{
    DbEnv t;
    ASSERT_TRUE(t.openTables(t.makeDb("kept", {{1, "first", {}}, {2, "second", {}}})));
    xbase::WorkArea &hab = core::workspace().area("hab");
    hab.goTop();
    EXPECT_EQ(database::GETREMARKS(), "first");
    // Changed behind its back: a cached read gives the kept text, a plain read the new one.
    ASSERT_TRUE(hab.lockRecord());
    hab.replaceRaw(hab.fieldIndex("REMARKS"), "changed");
    hab.unlock();
    EXPECT_EQ(database::GETREMARKS(true), "first");
    EXPECT_EQ(database::GETREMARKS(), "changed");
    hab.skip();
    EXPECT_EQ(database::GETREMARKS(true), "second");
}

TEST(Remarks, RefusedLockWritesNothing)
{
    DbEnv t;
    const std::string folder = t.makeDb("locked", {{1, std::string(56, 'h'), {"old"}}});
    ASSERT_TRUE(t.openTables(folder));
    // Another user holds the remarks table's file lock.
    xbase::Workspace other;
    xbase::WorkArea &theirs = other.open(folder + "remarks.dbf", "theirs", {true, false});
    ASSERT_TRUE(theirs.lockFile());
    const auto before = DbEnv::snapshot(folder);
    t.scripted().answers = {false};
    EXPECT_FALSE(database::SAVEREMARKS(1, std::string(56, 'h') + "new"));
    EXPECT_EQ(t.scripted().texts("yesno").size() + t.scripted().texts("retry").size(), 1u);
    EXPECT_EQ(DbEnv::snapshot(folder), before);
}

} // namespace
