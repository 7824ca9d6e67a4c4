// Atomic replacement: the target holds the old or the new contents, never a torn mix.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/scratch.h"
#include "xbase/error.h"

namespace
{

size_t entries(const std::string &folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

} // namespace

TEST(AtomicFile, TargetUnchangedUntilCommit)
{
    ScratchDir dir;
    dir.write("set.ini", "old");
    {
        platform::AtomicFile f(dir / "set.ini");
        f.write("new contents");
        EXPECT_EQ(dir.read("set.ini"), "old");
        EXPECT_EQ(entries(dir.path()), 2u);
        f.commit();
    }
    EXPECT_EQ(dir.read("set.ini"), "new contents");
    EXPECT_EQ(entries(dir.path()), 1u) << "no temporary left behind";

    {
        platform::AtomicFile f(dir / "set.ini");
        f.write("abandoned");
    } // destroyed without commit
    EXPECT_EQ(dir.read("set.ini"), "new contents");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(AtomicFile, WriteAtPatchesTheHeadingAndLaterWritesAppend)
{
    ScratchDir dir;
    dir.write("file.opn", "old");
    platform::AtomicFile f(dir / "file.opn");
    f.write("....body");
    f.writeAt(0, "HEAD");
    f.write("+tail");
    f.writeAt(2, "ad");
    EXPECT_EQ(dir.read("file.opn"), "old");
    f.commit();
    EXPECT_EQ(dir.read("file.opn"), "HEadbody+tail");
}

TEST(AtomicFile, ReplacesThroughASymbolicLink)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir / "real");
    dir.write("real/pwdesk.ini", "old");
    std::filesystem::create_symlink(dir / "real/pwdesk.ini", dir / "link.ini");
    platform::replaceFile(dir / "link.ini", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(dir.read("real/pwdesk.ini"), "new");
}

TEST(AtomicFile, FailuresThrowAndLeaveTheOldFile)
{
    ScratchDir dir;
    EXPECT_THROW(platform::replaceFile(dir / "nofolder/x", "a"), xbase::Error);

    // A full disk, imitated by a file-size limit: the write fails, the old target stays.
    dir.write("data.bin", "old");
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    try {
        platform::replaceFile(dir / "data.bin", std::string(100000, 'x'));
        ADD_FAILURE() << "the write past the limit should fail";
    } catch (const xbase::Error &e) {
        EXPECT_EQ(e.kind(), xbase::ErrorKind::Io);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(dir.read("data.bin"), "old");
    EXPECT_EQ(entries(dir.path()), 1u);
}
