// The SQLite database file that stands in for an Access database: created empty (erasing
// what was there), opened only when it is an SQLite file, values bound, compacted in place.
// The files are checked with the sqlite3 tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "platform/scratch.h"
#include "platform/sqlite_db.h"
#include "platform/tool_output.h"
#include "xbase/error.h"

using namespace platform;

namespace
{

// Gives the kind of error that opening ends in. If the file opens after all, the test is marked as
// failed and Argument comes back, a kind that no caller here expects, so the caller's own
// comparison fails too.
xbase::ErrorKind openError(const std::string &path)
{
    try {
        SqliteDb::open(path);
    } catch (const xbase::Error &e) {
        return e.kind();
    }
    ADD_FAILURE() << path << " opened";
    return xbase::ErrorKind::Argument;
}

// The inode number tells a file rewritten in place from a new one renamed over it, which the path
// alone cannot show.
ino_t inode(const std::string &path)
{
    struct stat st {
    };
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

} // namespace

TEST(SqliteDb, CreateLeavesAnEmptyDatabaseInPlaceOfAnyFile)
{
    ScratchDir dir;
    const std::string file = dir / "pwexport.mdb";
    dir.write("pwexport.mdb", "an older export, not a database");
    // SQLite takes a journal beside a database for an interrupted transaction and may roll it back
    // into the file, so create has to remove the old one as well.
    dir.write("pwexport.mdb-journal", "stale journal");
    {
        // The inner scope ends the connection before the file is read from outside.
        auto db = SqliteDb::create(file);
        EXPECT_EQ(db->path(), file);
    }
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
    // The magic is 16 bytes with its closing zero byte. The length is passed because a string
    // built from the literal alone would stop at that zero.
    EXPECT_EQ(dir.read("pwexport.mdb").substr(0, 16), std::string("SQLite format 3\0", 16));
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check;"), "ok\n");
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM sqlite_master;"), "0\n");
}

TEST(SqliteDb, StatementsTakeTheirValuesBound)
{
    ScratchDir dir;
    const std::string file = dir / "x.mdb";
    {
        auto db = SqliteDb::create(file);
        db->execute(
            "CREATE TABLE [headerdata] ([RELEVE_NR] INTEGER, [AUTHOR] TEXT(40), [COVER] REAL, [X] BIT)");
        // Quotes, a bracket and a semicolon would end the statement if the value were pasted into
        // the SQL. Bound, the text comes back unchanged and the table still stands.
        const std::string hostile = "O'Brien\"); DROP TABLE headerdata; --";
        // The empty alternative, std::monostate, is stored as NULL.
        const SqlValue row[] = {int64_t(12), hostile, 2.5, std::monostate{}};
        db->execute("INSERT INTO headerdata (RELEVE_NR, AUTHOR, COVER, X) VALUES (?, ?, ?, ?)", row);
        // The byte E9 on its own is not valid UTF-8. The text must come back with the same three
        // bytes, neither converted nor refused.
        const SqlValue row2[] = {int64_t(-3), std::string("\xE9t\xE9", 3), 0.0, int64_t(1)};
        db->execute("INSERT INTO headerdata VALUES (?, ?, ?, ?)", row2);
        // SQLite itself treats an unbound parameter as NULL and would store a row of one value and
        // three NULLs, so the wrapper has to compare the counts.
        const SqlValue tooFew[] = {int64_t(1)};
        EXPECT_THROW(db->execute("INSERT INTO headerdata VALUES (?, ?, ?, ?)", tooFew), xbase::Error);
        EXPECT_THROW(db->execute("INSERT INTO nosuchtable VALUES (1)"), xbase::Error);
        EXPECT_THROW(db->execute("CREATE TABLE headerdata (a)"), xbase::Error);
    }
    // quote() makes NULL visible, which would otherwise print like an empty text. Two rows also
    // prove that the failed inserts left nothing.
    EXPECT_EQ(sqliteTool(
                  file, "SELECT RELEVE_NR, AUTHOR, COVER, quote(X) FROM headerdata ORDER BY RELEVE_NR DESC;"),
              "12|O'Brien\"); DROP TABLE headerdata; --|2.5|NULL\n-3|\xE9t\xE9|0.0|1\n");
}

TEST(SqliteDb, OpenRefusesWhatIsNotAnSQLiteDatabase)
{
    ScratchDir dir;
    // The first bytes of a Jet database: an Access file handed to us must stay untouched.
    const std::string jet("\x00\x01\x00\x00Standard Jet DB\x00", 20);
    dir.write("old.mdb", jet);
    // Six bytes are fewer than the 16 of the magic; a file too short to judge counts as corrupt.
    dir.write("short.db", "SQLite");
    EXPECT_EQ(openError(dir / "old.mdb"), xbase::ErrorKind::CorruptFile);
    EXPECT_EQ(dir.read("old.mdb"), jet);
    EXPECT_EQ(openError(dir / "short.db"), xbase::ErrorKind::CorruptFile);
    EXPECT_EQ(openError(dir / "missing.mdb"), xbase::ErrorKind::NotFound);
    // SQLite can create a missing file on opening, so the test checks that asking for one leaves
    // none behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.mdb"));

    // A header with garbage behind it is refused when opened, not at the first write.
    std::string damaged(std::string("SQLite format 3\0", 16) + std::string(4080, '\xFF'));
    // 16 bytes of correct magic and 4080 of FF make 4096 bytes. A look at the magic alone would
    // accept it, and SQLite reads a file lazily, so open has to make it read the header.
    dir.write("damaged.db", damaged);
    EXPECT_THROW(SqliteDb::open(dir / "damaged.db"), xbase::Error);

    // The handle from create is a temporary, gone at the end of the statement, before the file is
    // opened again.
    SqliteDb::create(dir / "good.db")->execute("CREATE TABLE t (a)");
    auto db = SqliteDb::open(dir / "good.db");
    db->execute("INSERT INTO t VALUES (1)");
    // The handle is still open here, so the row is visible to another process just because an
    // insert outside BEGIN commits by itself.
    EXPECT_EQ(sqliteTool(dir / "good.db", "SELECT a FROM t;"), "1\n");
}

TEST(SqliteDb, VacuumShrinksTheFileInPlace)
{
    ScratchDir dir;
    const std::string file = dir / "big.mdb";
    auto db = SqliteDb::create(file);
    db->execute("CREATE TABLE t (a TEXT)");
    const SqlValue text[] = {std::string(2000, 'x')};
    // One transaction around the inserts saves a commit, with its disk writes, for each of the 500
    // rows.
    db->execute("BEGIN");
    for (int i = 0; i < 500; ++i)
        db->execute("INSERT INTO t VALUES (?)", text);
    db->execute("COMMIT");
    // Deleted rows leave free pages inside the file, so it keeps its size of about a megabyte
    // until the vacuum.
    db->execute("DELETE FROM t WHERE rowid > 10");
    const auto before = std::filesystem::file_size(file);
    const ino_t node = inode(file);
    db->vacuum();
    const auto after = std::filesystem::file_size(file);
    // 10 of 500 rows remain, so the file must shrink to under a tenth.
    EXPECT_LT(after * 10, before);
    EXPECT_EQ(inode(file), node); // the same file, not a renamed copy
    EXPECT_EQ(sqliteTool(file, "SELECT count(*) FROM t;"), "10\n");
    EXPECT_EQ(sqliteTool(file, "PRAGMA integrity_check;"), "ok\n");
    // Nothing beside it was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}
