// One index file shared by several openers: the writer's lock, readers seeing committed key
// changes (and only those), cursors that survive other writers' changes, and processes that
// insert at the same time without losing a key while others read.
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

#include "test_cdx_util.h"

using namespace xbase;
using namespace cdxtest;

namespace
{

std::string key6(uint32_t v)
{
    char b[8];
    std::snprintf(b, sizeof b, "%6u", v);
    return b;
}

std::string makeShared(const ScratchDir &dir, uint32_t keys)
{
    std::string path = dir.path("s.cdx");
    auto file = CdxFile::create(path);
    CdxTag &t =
        file->addTag({"RELEVE_NR", "str(releve_nr, 6)", "! Deleted()", 6, KeyType::Character, false, false});
    for (uint32_t r = 1; r <= keys; ++r)
        t.insert(key6(r * 10), r);
    file->commit();
    return path;
}

// Two opens in one process conflict like two processes: the locks belong to the open file.
TEST(CdxShare, WriterLockAndCommittedChangesOnly)
{
    ScratchDir dir;
    std::string path = makeShared(dir, 100);
    auto a = CdxFile::open(path, true);
    auto b = CdxFile::open(path, true);
    CdxTag &ta = *a->findTag("releve_nr");
    CdxTag &tb = *b->findTag("releve_nr");
    ASSERT_FALSE(tb.seek(key6(55)));

    ASSERT_TRUE(ta.insert(key6(55), 1000)); // takes a's lock until commit
    EXPECT_TRUE(a->locked());
    EXPECT_FALSE(b->lock(20));
    try {
        tb.insert(key6(56), 1001);
        FAIL() << "b wrote while a held the lock";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::LockConflict);
        EXPECT_EQ(e.file(), path);
    }
    EXPECT_FALSE(tb.seek(key6(55))); // not committed yet
    a->commit();
    EXPECT_FALSE(a->locked());
    ASSERT_TRUE(tb.seek(key6(55)));
    EXPECT_EQ(tb.recno(), 1000u);
    EXPECT_EQ(tb.keyCount(), 101u);
    ASSERT_TRUE(b->lock());
    ASSERT_TRUE(tb.insert(key6(56), 1001));
    b->commit();
    EXPECT_TRUE(ta.seek(key6(56)));
}

// Another writer's splits move the root and free pages. A reader's steps go on over the pages
// it holds until it positions again (or needs a page it does not hold); then it sees the new
// state and its cursor finds its place in it.
TEST(CdxShare, ReaderFollowsOtherWritersSplitsAndRemovals)
{
    ScratchDir dir;
    std::string path = makeShared(dir, 50); // a single leaf: the root moves on the first split
    auto writer = CdxFile::open(path, true);
    auto reader = CdxFile::open(path, true);
    CdxTag &w = *writer->findTag("RELEVE_NR");
    CdxTag &r = *reader->findTag("RELEVE_NR");
    ASSERT_TRUE(r.seek(key6(200)));
    ASSERT_EQ(r.recno(), 20u);

    for (uint32_t i = 1; i <= 20000; ++i)
        ASSERT_TRUE(w.insert(key6(i * 10 + 5), 100000 + i));
    ASSERT_TRUE(w.remove(key6(210), 21));
    writer->commit();

    ASSERT_TRUE(r.next()); // still the state of the seek
    EXPECT_EQ(r.key(), key6(210));
    EXPECT_EQ(r.keyCount(), 50u + 20000u - 1u); // counting looks at the file again
    ASSERT_TRUE(r.next());                      // 210 is gone: on to what follows it now
    EXPECT_EQ(r.key(), key6(215));
    ASSERT_TRUE(r.prev());
    EXPECT_EQ(r.key(), key6(205));
    std::vector<Entry> all = walk(r);
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    EXPECT_EQ(all.size(), r.keyCount());
    ASSERT_TRUE(r.seek(key6(205)));
    EXPECT_EQ(r.recno(), 100020u);

    // The reader's own entry vanishes under it.
    ASSERT_TRUE(r.seek(key6(300)));
    ASSERT_TRUE(w.remove(key6(300), 30));
    writer->commit();
    EXPECT_EQ(r.keyNo(), 0u); // no longer in the tag
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.key(), key6(305));
}

// Two processes insert with a lock per key while this one reads: nothing is lost or doubled,
// and every walk the reader makes, even in the middle of commits, is whole and in order.
TEST(CdxShare, ProcessesInsertConcurrentlyWhileOthersRead)
{
    ScratchDir dir;
    std::string path = makeShared(dir, 10);
    constexpr uint32_t kPerWriter = 4000;
    int go[2];
    ASSERT_EQ(pipe(go), 0); // the writers start together once the reader is ready
    std::vector<pid_t> kids;
    for (uint32_t w = 0; w < 2; ++w) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            char c;
            close(go[1]);
            if (read(go[0], &c, 1) != 0) rc = 3;
            try {
                auto file = CdxFile::open(path, true);
                CdxTag &t = *file->findTag("releve_nr");
                for (uint32_t i = 0; i < kPerWriter; ++i) {
                    while (!file->lock(1000)) {
                    }
                    if (!t.insert(key6(1000 + i * 2 + w), 1000 + i * 2 + w)) rc = 2;
                    file->commit();
                }
            } catch (...) {
                rc = 1;
            }
            _exit(rc);
        }
        kids.push_back(pid);
    }
    auto file = CdxFile::open(path, true, true);
    CdxTag &t = *file->findTag("releve_nr");
    close(go[0]);
    close(go[1]); // go
    uint64_t last = 0;
    int walks = 0;
    std::vector<int> status(kids.size(), -1);
    auto running = [&] {
        bool any = false;
        for (size_t i = 0; i < kids.size(); ++i) {
            if (status[i] == -1 && waitpid(kids[i], &status[i], WNOHANG) == 0) status[i] = -1;
            any = any || status[i] == -1;
        }
        return any;
    };
    while (running()) {
        std::vector<Entry> all = walk(t);
        ASSERT_TRUE(std::is_sorted(all.begin(), all.end()));
        ASSERT_GE(all.size(), last);
        last = all.size();
        ++walks;
    }
    for (int st : status)
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "writer failed";
    std::vector<Entry> all = walk(t);
    ASSERT_EQ(all.size(), 10u + 2 * kPerWriter);
    for (uint32_t v = 1000; v < 1000 + 2 * kPerWriter; ++v) {
        ASSERT_TRUE(t.find(key6(v), v)) << v;
    }
    EXPECT_GE(walks, 1);
}

} // namespace
