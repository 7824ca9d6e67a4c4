// INI files with Windows profile semantics: look-ups, in-place writes, preserved layout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/profile_file.h"
#include "platform/scratch.h"

using platform::ProfileFile;

namespace
{

// Most tests parse a text held in memory, read or edit it through ProfileFile and compare the
// complete text afterwards, so a change to any other byte shows up. The edits report success as a
// bool, and a refused write must leave both the text and the modified flag alone. The last test
// uses getProfileString and writeProfileString instead, which take the path of a file on disk and
// load or replace it within the one call.
ProfileFile parsed(const std::string &text)
{
    ProfileFile p;
    p.parse(text);
    return p;
}

} // namespace

TEST(ProfileFile, ReadsAsWindowsDoes)
{
    struct Case {
        const char *what;
        std::string file;
        const char *section;
        const char *key;
        const char *expected;
    };
    // A look-up stops at the first section of the name even when the key is not in it, so k=2
    // under the second [a] is not found. The line "[B" has no closing bracket and starts no
    // section, which leaves k=3 in A.
    const Case cases[] = {
        {"names ignore case", "[Directories]\r\nLocalDir=/data/\r\n", "DIRECTORIES", "localdir", "/data/"},
        {"value and names trimmed", "[ User ]\r\n  Last_user \t=\t  piet  \t\r\n", "user", "last_user",
         "piet"},
        {"first key wins", "[A]\r\nk=1\r\nK=2\r\n", "a", "k", "1"},
        {"first section wins", "[A]\r\nx=1\r\n[a]\r\nk=2\r\n", "A", "k", "<def>"},
        {"comment is no key", "[A]\r\n;k=1\r\n", "A", "k", "<def>"},
        {"key before any section is ignored", "k=1\r\n[A]\r\n", "A", "k", "<def>"},
        {"missing section", "[A]\r\nk=1\r\n", "B", "k", "<def>"},
        {"empty value is a value", "[A]\r\nk=\r\n", "A", "k", ""},
        {"value keeps inner = and bytes", "[A]\r\nk=a=b \xe9\r\n", "A", "k", "a=b \xe9"},
        {"LF and lone CR endings", "[A]\nx=1\r[B]\rk=2", "b", "K", "2"},
        {"unclosed section line belongs to the previous section", "[A]\r\n[B\r\nk=3\r\n", "A", "k", "3"},
        {"line without = is no key", "[A]\r\nk\r\n", "A", "k", "<def>"},
        {"last line without ending", "[A]\r\nk=4", "A", "k", "4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFile p = parsed(c.file);
        EXPECT_EQ(p.getString(c.section, c.key, "<def>"), c.expected);
        // The default doubles as the mark for a missing key. An empty value is expected as "" and
        // not as the default, so it must count as contained.
        EXPECT_EQ(p.contains(c.section, c.key), std::string(c.expected) != "<def>");
        EXPECT_EQ(p.text(), c.file) << "parsing alone changes nothing";
    }
}

TEST(ProfileFile, WritesInPlaceOrAppends)
{
    struct Case {
        const char *what;
        std::string before;
        const char *section;
        const char *key;
        const char *value;
        std::string after;
    };
    // A changed value replaces only the value: "Last_User = jan" becomes "Last_User = piet" with
    // its blanks, and "x=1" before a lone CR keeps that CR. Added lines take the ending the file
    // already uses, or CR LF in an empty file. A new section gets a blank line before it unless
    // the file was empty.
    const Case cases[] = {
        {"value changed on its own line, spelling and spacing kept",
         "; settings\r\n[User]\r\nLast_User = jan\r\nX=1\r\n", "USER", "last_user", "piet",
         "; settings\r\n[User]\r\nLast_User = piet\r\nX=1\r\n"},
        {"new key after the last key, before blank line and next comment",
         "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2\r\n", "a", "new", "v",
         "[A]\r\nx=1\r\nnew=v\r\n\r\n; about B\r\n[B]\r\ny=2\r\n"},
        {"new key in a section without keys goes under its line", "[A]\r\n\r\n[B]\r\n", "A", "k", "1",
         "[A]\r\nk=1\r\n\r\n[B]\r\n"},
        {"new section at the end after a blank line", "[A]\r\nx=1\r\n", "Fonts", "Browse", "Arial",
         "[A]\r\nx=1\r\n\r\n[Fonts]\r\nBrowse=Arial\r\n"},
        {"last line without ending gets one", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"LF file stays LF", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new file is CR LF", "", "Directories", "Tempdir", "", "[Directories]\r\nTempdir=\r\n"},
        {"write goes to the first of duplicate sections", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "a", "K", "9",
         "[A]\r\nk=9\r\n[A]\r\nk=2\r\n"},
        {"mixed endings kept line by line", "[A]\nx=1\ry=2\r\n", "A", "x", "5", "[A]\nx=5\ry=2\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProfileFile p = parsed(c.before);
        ASSERT_TRUE(p.writeString(c.section, c.key, c.value));
        EXPECT_EQ(p.text(), c.after);
        EXPECT_EQ(p.getString(c.section, c.key, "<def>"), c.value);
        EXPECT_TRUE(p.modified());
    }
}

TEST(ProfileFile, RefusesTextThatWouldNotReadBack)
{
    struct Case {
        const char *section;
        const char *key;
        const char *value;
    };
    // Each text would read back as something else. The key "k=x" would become key k with value
    // "x=v", since the first = divides the line; ";k" would be a comment; and "v\r\nx=1" would add
    // a second key. A lone CR ends a line too, so "v\rw" is refused as well.
    const Case cases[] = {
        {"", "k", "v"},   {"A]", "k", "v"}, {"A\r\n[B", "k", "v"}, {"A", "", "v"},         {"A", "k=x", "v"},
        {"A", ";k", "v"}, {"A", "[k", "v"}, {"A", "k\n", "v"},     {"A", "k", "v\r\nx=1"}, {"A", "k", "v\rw"},
    };
    // The file already holds k in A, so a refused value that was written after all would overwrite
    // k=1 and show in the text.
    const std::string before = "[A]\r\nk=1\r\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
        ProfileFile p = parsed(before);
        EXPECT_FALSE(p.writeString(c.section, c.key, c.value));
        EXPECT_EQ(p.text(), before);
        EXPECT_FALSE(p.modified());
    }
}

TEST(ProfileFile, RemovesKeysAndSections)
{
    ProfileFile p =
        parsed("[Recent]\r\nFile1=a\r\n; keep\r\nfile1=b\r\nFile2=c\r\n[X]\r\nk=1\r\n[recent]\r\nz=1\r\n");
    // Both File1 and file1 go. Removing only the first would let the second, b, surface as the
    // value, because look-ups take the first match. The comment between them stays.
    EXPECT_TRUE(p.removeKey("RECENT", "file1"));
    EXPECT_EQ(p.text(), "[Recent]\r\n; keep\r\nFile2=c\r\n[X]\r\nk=1\r\n[recent]\r\nz=1\r\n");
    EXPECT_FALSE(p.removeKey("Recent", "File1"));
    EXPECT_FALSE(p.removeKey("None", "File1"));
    // Every section of the name goes, so no later duplicate surfaces in its place.
    EXPECT_TRUE(p.removeSection("recent"));
    EXPECT_EQ(p.text(), "[X]\r\nk=1\r\n");
    EXPECT_EQ(p.getString("Recent", "z", "<def>"), "<def>");
    EXPECT_FALSE(p.removeSection("recent"));
}

TEST(ProfileFile, ListsSectionsAndKeysOnceInFileOrder)
{
    // Browse and browse count as one key under the first spelling, and the commented Species does
    // not count, so Species comes from the line with 4. Selection stands under a later [COLORS],
    // which look-ups by name do not reach.
    ProfileFile p = parsed("x=0\r\n[Colors]\r\nBrowse=1\r\n;Species=2\r\nbrowse=3\r\nSpecies=4\r\n"
                           "[User]\r\n[COLORS]\r\nSelection=5\r\n");
    EXPECT_EQ(p.sections(), (std::vector<std::string>{"Colors", "User"}));
    EXPECT_EQ(p.keys("colors"), (std::vector<std::string>{"Browse", "Species"}));
    // An existing section without keys and a missing section give the same empty list; sections()
    // tells them apart.
    EXPECT_TRUE(p.keys("User").empty());
    EXPECT_TRUE(p.keys("none").empty());
}

TEST(ProfileFile, FileRoundTripThroughSave)
{
    ScratchDir dir;
    const std::string ini = dir / "pwdesk.ini";
    const std::string original =
        ";comment\r\n[User]\r\nLast_user=jan\r\nweird line\r\n\r\n[Format]\r\nBeep=.F.";
    dir.write("pwdesk.ini", original);
    // A newly created file commonly gets 0644, so 0640 shows whether the permissions were carried
    // over when the file is replaced.
    chmod(ini.c_str(), 0640);

    EXPECT_EQ(platform::getProfileString(ini, "format", "BEEP", "x"), ".F.");
    ASSERT_TRUE(platform::writeProfileString(ini, "Format", "Beep", ".T."));
    ASSERT_TRUE(platform::writeProfileString(ini, "User", "Level", "2"));
    // Level lands directly after Last_user because "weird line" has no = and is not a key. Beep
    // was the last line without an ending, and changing its value adds none.
    EXPECT_EQ(dir.read("pwdesk.ini"),
              ";comment\r\n[User]\r\nLast_user=jan\r\nLevel=2\r\nweird line\r\n\r\n[Format]\r\nBeep=.T.");
    struct stat st;
    ASSERT_EQ(stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "replacing keeps the permissions";

    // A missing file reads as empty and is created by the first write.
    const std::string fresh = dir / "new.ini";
    // Reading must cope with the missing file and return the default; the write after it creates
    // the file.
    EXPECT_EQ(platform::getProfileString(fresh, "A", "k", "d"), "d");
    ASSERT_TRUE(platform::writeProfileString(fresh, "A", "k", "v"));
    EXPECT_EQ(dir.read("new.ini"), "[A]\r\nk=v\r\n");

    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(platform::writeProfileString(dir / "missing/x.ini", "A", "k", "v"));
    EXPECT_FALSE(platform::writeProfileString(ini, "A", "k", "two\nlines"));
}
