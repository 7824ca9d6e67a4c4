// The POSIX file layer: transfers, errors that name the file, and open-file-description
// locks that conflict between two opens of one file even inside one process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dbf_test_util.h"
#include "xbase/error.h"
#include "xbase/file.h"

using namespace xbase;

namespace
{

class FileLayerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/plotdesk-filetest-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char *name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(FileLayerTest, WritesReadsAndReportsShortReadOnlyAtEnd)
{
    auto &fs = FileSystem::real();
    auto f = fs.open(path("a.bin"), OpenMode::Create);
    std::string data(100000, 'x');
    f->writeAt(data.data(), data.size(), 10);
    EXPECT_EQ(f->size(), 100010u);
    std::string back(200000, '\0');
    EXPECT_EQ(f->readAt(back.data(), back.size(), 10), 100000u);
    EXPECT_EQ(back.substr(0, 100000), data);
    EXPECT_EQ(f->readAt(back.data(), 10, 500000), 0u);
    f->truncate(50);
    EXPECT_EQ(f->size(), 50u);
    f->sync();
}

TEST_F(FileLayerTest, OpenErrorsAreTypedAndNameTheFile)
{
    auto &fs = FileSystem::real();
    try {
        fs.open(path("missing.dbf"), OpenMode::ReadOnly);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotFound);
        EXPECT_EQ(e.file(), path("missing.dbf"));
    }
    fs.open(path("b.bin"), OpenMode::Create);
    try {
        fs.open(path("b.bin"), OpenMode::CreateNew);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_NE(std::string(e.what()).find("b.bin"), std::string::npos);
    }
    EXPECT_THROW(fs.remove(path("missing.dbf")), Error);
}

TEST_F(FileLayerTest, WriteToFullDeviceIsAnIoError)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP();
    auto f = FileSystem::real().open("/dev/full", OpenMode::ReadWrite);
    char buf[16] = {};
    try {
        f->writeAt(buf, sizeof buf, 0);
        FAIL();
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
        EXPECT_EQ(e.file(), "/dev/full");
    }
}

TEST_F(FileLayerTest, LocksBelongToTheOpenFileNotTheProcess)
{
    auto &fs = FileSystem::real();
    fs.open(path("c.bin"), OpenMode::Create);
    auto a = fs.open(path("c.bin"), OpenMode::ReadWrite);
    auto b = fs.open(path("c.bin"), OpenMode::ReadWrite);
    const uint64_t far = 1000000000ull + 5;
    EXPECT_TRUE(a->lock(far, 1, true));
    EXPECT_FALSE(b->lock(far, 1, true));
    EXPECT_FALSE(b->lock(far, 1, false));
    EXPECT_TRUE(b->lock(far + 1, 1, true));
    a->unlock(far, 1);
    EXPECT_TRUE(b->lock(far, 1, false));
    EXPECT_TRUE(a->lock(far, 1, false)); // shared locks coexist
    a.reset();                           // closing drops only a's locks
    EXPECT_FALSE(fs.open(path("c.bin"), OpenMode::ReadWrite)->lock(far, 1, true));
}

// The first bytes of a file are read through a mapping where the disk is local: what another
// process writes must show at once, a truncation of our own must end the reads as before, and
// closing must drop the file's locks while a forked process lives on.
TEST_F(FileLayerTest, HeaderReadsFollowOtherWritersAndTheFileEnd)
{
    auto &fs = FileSystem::real();
    fs.open(path("h.bin"), OpenMode::Create)->writeAt(std::string(600, 'a').data(), 600, 0);
    auto a = fs.open(path("h.bin"), OpenMode::ReadWrite);
    const uint64_t lockAt = 1000000000ull;
    ASSERT_TRUE(a->lock(lockAt, 1, true));
    char got[5] = {};
    ASSERT_EQ(a->readAt(got, 4, 4), 4u);
    EXPECT_EQ(std::string(got), "aaaa");

    dbftest::Child child([&](const dbftest::Child::Channel &ch) {
        auto own = FileSystem::real().open(path("h.bin"), OpenMode::ReadWrite);
        for (const char *v : {"bbbb", "cccc"}) {
            own->writeAt(v, 4, 4);
            ch.send('w');
            if (ch.receive() != 'r') return 1;
        }
        if (ch.receive() != 'c') return 2; // the parent closed its open
        return own->lock(lockAt, 1, true) ? 0 : 3;
    });
    for (const char *v : {"bbbb", "cccc"}) {
        ASSERT_EQ(child.channel().receive(), 'w');
        ASSERT_EQ(a->readAt(got, 4, 4), 4u);
        EXPECT_EQ(std::string(got), v);
        child.channel().send('r');
    }
    a->truncate(6);
    char tail[16];
    EXPECT_EQ(a->readAt(tail, sizeof tail, 0), 6u);
    EXPECT_EQ(a->readAt(tail, 4, 8), 0u);
    a.reset();
    child.channel().send('c');
    EXPECT_EQ(child.wait(), 0) << "the closed open's lock outlived it";
}

} // namespace
