// The files of an export run: nothing replaces a user's file until the run commits; an
// abandoned or failed run leaves the old file byte for byte and no temporary file behind.
#include "export/driver/output_set.h"

#include "core/prompt.h"
#include "platform/codepage.h"
#include "platform/scratch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using exporting::OutputSet;

namespace
{

// Binary mode keeps CR LF visible to the comparisons. A file that cannot be opened reads as an
// empty string.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes can be read back as
    // soon as this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Counts the folder's direct entries; a result of 1 means that only the target is there and no
// temporary file was left.
size_t entriesIn(const std::string &folder)
{
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class OutputSetTest : public ::testing::Test
{
  protected:
    ScratchDir dir;
    core::ScopedPrompt prompt;
    std::string target() { return dir.path() + "out.cc!"; }
    void SetUp() override
    {
        platform::setOemCodePage(850);
        spit(target(), "old bytes\r\n");
    }
    // The hook is global, so it is cleared after each test to keep a simulated write failure out
    // of the next one.
    void TearDown() override { exporting::setTextWriteHook({}); }
};

} // namespace

TEST_F(OutputSetTest, CommitReplacesWithAnsiCrLfText)
{
    OutputSet set;
    auto *out = set.text(target());
    ASSERT_NE(out, nullptr);
    // With code page 850 the byte 0x82 is converted to 0xE9 in the ANSI file.
    out->line("caf\x82"); // OEM e-acute
    out->ansiLine("plain");
    EXPECT_EQ(slurp(target()), "old bytes\r\n");
    ASSERT_TRUE(set.commit());
    EXPECT_EQ(slurp(target()), "caf\xe9\r\nplain\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(OutputSetTest, AbandonKeepsTheOldFile)
{
    {
        OutputSet set;
        set.text(target())->line("new");
        // A reserved path is for content written by other code, here spit(). Abandoning must
        // remove that file as well as the text output.
        const std::string reserved = set.reserve(dir.path() + "other.dbf");
        spit(reserved, "table");
        set.abandon();
    }
    {
        OutputSet dropped; // going out of scope without commit abandons too
        dropped.text(target())->line("new");
    }
    EXPECT_EQ(slurp(target()), "old bytes\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST_F(OutputSetTest, WriteFailureKeepsTheOldFileAndSaysSo)
{
    // Reports half of the bytes as written, as a full disk might, which makes commit() fail.
    exporting::setTextWriteHook([](const char *, size_t size, std::FILE *) { return size / 2; });
    OutputSet set;
    set.text(target())->line("new");
    EXPECT_FALSE(set.commit());
    EXPECT_EQ(slurp(target()), "old bytes\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    const auto alerts = prompt.scripted.texts("alert");
    ASSERT_EQ(alerts.size(), 1u);
    // The message names the file the user asked for, not a temporary one.
    EXPECT_EQ(alerts[0], "Unable to write " + dir.path() + "out.cc!");
}

TEST_F(OutputSetTest, UncreatableTargetIsReported)
{
    OutputSet set;
    // The folder does not exist, so text() returns null and alerts at once, without waiting for
    // commit(). Callers have to check the pointer before writing.
    EXPECT_EQ(set.text(dir.path() + "no/such/x.txt"), nullptr);
    ASSERT_EQ(prompt.scripted.texts("alert").size(), 1u);
}
