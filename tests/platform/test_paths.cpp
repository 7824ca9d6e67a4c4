// Folder values and the case-insensitive look-up of known file names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/scratch.h"

using namespace platform;

// Covers the way from stored text to a path on disk. folderValue turns a stored folder into either
// an empty string or a path ending in a slash; resolveFile and findFile then match a name below a
// folder, part by part, without regard to case. One table serves both look-ups: resolveFile gives
// a path even when nothing is there, while findFile gives a value only for an existing entry, and
// that value must be the same path.
TEST(Paths, FolderValuesFromStoredData)
{
    struct Case {
        const char *stored;
        const char *expected;
    };
    const Case cases[] = {
        {"C:\\PLOTWIN\\DATA\\", ""}, // written on Windows: a missing folder here
        {"c:", ""},
        {"D:/x", ""},
        {"  /home/jan/data  ", "/home/jan/data/"},
        {"/data\\sub\\", "/data/sub/"},
        {"\\\\server\\share", "//server/share/"},
        {"/a//", "/a/"},
        {"/", "/"},
        {"", ""},
        {"relative\\dir", "relative/dir/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(folderValue(c.stored), c.expected) << c.stored;
    EXPECT_TRUE(isDriveLetterPath("z:\\"));
    // The letter has to come first with the colon right after it; a digit in its place does not
    // count.
    EXPECT_FALSE(isDriveLetterPath("/c:"));
    EXPECT_FALSE(isDriveLetterPath("1:"));
}

TEST(Paths, KnownNamesFoundWhateverTheirCase)
{
    ScratchDir dir;
    dir.write("PwHabita.DBF", "");
    dir.write("files.dbf", "");
    // These are three separate files only where the file system tells case apart. Capitals sort
    // before small letters, so BOTH.DBF comes first in byte order.
    dir.write("Both.dbf", "");
    dir.write("both.dbf", "");
    dir.write("BOTH.DBF", "");
    std::filesystem::create_directories(dir / "Popup/VegDict");
    dir.write("Popup/VegDict/HLPLISTS.dbf", "");

    struct Case {
        std::string folder;
        const char *name;
        std::string resolved;
        bool exists;
    };
    const std::string root = dir.path();
    // Parts that exist take their spelling from the disk and the rest stay as given:
    // POPUP/NewDict/x.dbf becomes Popup/NewDict/x.dbf.
    const Case cases[] = {
        {root, "pwhabita.dbf", root + "PwHabita.DBF", true},
        {root, "FILES.DBF", root + "files.dbf", true},
        {root, "both.dbf", root + "both.dbf", true}, // the exact spelling wins
        {root, "BoTh.DbF", root + "BOTH.DBF", true}, // else the first in byte order
        {root, "popup\\vegdict\\hlplists.dbf", root + "Popup/VegDict/HLPLISTS.dbf", true},
        {root, "POPUP/NewDict/x.dbf", root + "Popup/NewDict/x.dbf", false},
        {root, "PwAdmin.dbf", root + "PwAdmin.dbf", false}, // a new file keeps the given name
        {root + "Popup", "VEGDICT/", root + "Popup/VegDict/", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveFile(c.folder, c.name), c.resolved);
        auto found = findFile(c.folder, c.name);
        EXPECT_EQ(found.has_value(), c.exists);
        if (found) {
            EXPECT_EQ(*found, c.resolved);
        }
    }
}
