// The index page cache: look-ups by page number, reuse of evicted slots, the clock that
// evicts unused leaves before interior pages and never a changed page; and a tag far larger
// than the cache, whose seeks, walks and upkeep stay right while pages come and go.
#include <random>

#include "test_cdx_util.h"
#include "xbase/cdx_page_cache.h"

using namespace xbase;
using namespace cdxtest;

namespace
{

struct Page {
    int lifetime = 1; // 0: must stay
    std::vector<int> buffer;
};

TEST(CdxPageCache, FindsAddsErasesAndReusesEntries)
{
    cdx::PageCache<Page> cache(512);
    EXPECT_EQ(cache.find(1024), cache.end());
    cache.add(1024).buffer.assign(100, 7);
    cache.add(4096).buffer.assign(3, 1);
    ASSERT_NE(cache.find(1024), cache.end());
    EXPECT_EQ(cache.find(1024)->first, 1024u);
    EXPECT_EQ(cache.find(1024)->second.buffer.size(), 100u);
    EXPECT_EQ(cache.find(1025), cache.end()); // not a page start
    EXPECT_EQ(cache.find(1536), cache.end());
    EXPECT_EQ(cache.size(), 2u);
    cache.erase(1024);
    EXPECT_EQ(cache.find(1024), cache.end());
    EXPECT_EQ(cache.count(4096), 1u);
    // The next page added takes over the erased entry's slot, not its value.
    Page &again = cache.add(1u << 30);
    EXPECT_TRUE(again.buffer.empty());
    EXPECT_EQ(cache.find(1u << 30)->first, 1u << 30);
    EXPECT_EQ(cache.size(), 2u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find(4096), cache.end());
}

TEST(CdxPageCache, ClockEvictsUnusedShortLivedEntriesFirstAndNeverPinnedOnes)
{
    cdx::PageCache<Page> cache(512);
    // Pages 1-100: leaves (1 turn), 101-120: interior (4 turns), 121-130: changed (pinned).
    for (uint32_t p = 1; p <= 130; ++p)
        cache.add(p * 512).lifetime = p <= 100 ? 1 : p <= 120 ? 4 : 0;
    auto lifetime = [](const Page &pg) { return static_cast<unsigned>(pg.lifetime); };
    cache.shrinkTo(60, lifetime);
    EXPECT_EQ(cache.size(), 60u);
    for (uint32_t p = 101; p <= 130; ++p)
        EXPECT_EQ(cache.count(p * 512), 1u) << p;
    // Interior pages outlive leaves, even leaves used since.
    for (uint32_t p = 1; p <= 100; ++p)
        if (cache.count(p * 512)) cache.find(p * 512);
    cache.add(200 * 512).lifetime = 1;
    cache.shrinkTo(31, lifetime);
    EXPECT_EQ(cache.size(), 31u);
    for (uint32_t p = 101; p <= 130; ++p)
        EXPECT_EQ(cache.count(p * 512), 1u) << p;
    // Nothing but pinned entries left to evict: it stops, keeping them.
    cache.shrinkTo(0, lifetime);
    EXPECT_EQ(cache.size(), 10u);
}

// Keys 0, 2, 4, ... as 8-digit text; odd numbers are absent until inserted.
std::string key(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%08u", v);
    return b;
}

TEST(CdxPageCache, TagFarLargerThanTheCacheStaysRight)
{
    constexpr uint32_t kKeys = 1'500'000; // some 25,000 leaves: more than the cache holds
    ScratchDir dir;
    const std::string path = dir.path("big.cdx");
    {
        auto file = CdxFile::create(path);
        auto b = file->buildTag({"T", "k", "", 8, KeyType::Character, false, false});
        for (uint32_t i = 0; i < kKeys; ++i)
            b->add(key(2 * i), i + 1);
        b->finish();
    }
    auto file = CdxFile::open(path, false);
    CdxTag &tag = *file->findTag("T");
    std::mt19937 rng(7);
    std::set<uint32_t> added;
    for (int round = 0; round < 40000; ++round) {
        const uint32_t v = rng() % (2 * kKeys);
        switch (round % 4) {
        case 0: { // seek, then a short walk
            const bool present = v % 2 == 0 || added.count(v);
            ASSERT_EQ(tag.seek(key(v)), present) << v;
            uint32_t expect = v;
            for (int s = 0; s < 40 && tag.positioned(); ++s) {
                ASSERT_EQ(tag.key(), key(expect));
                tag.next();
                ++expect;
                while (expect % 2 && !added.count(expect) && expect < 2 * kKeys)
                    ++expect;
            }
            break;
        }
        case 1: // an odd key goes in
            if (v % 2) {
                ASSERT_EQ(tag.insert(key(v), 5'000'000 + v), added.insert(v).second);
            }
            break;
        case 2: // an even key goes out and comes back
            if (v % 2 == 0) {
                ASSERT_TRUE(tag.remove(key(v), v / 2 + 1));
                ASSERT_FALSE(tag.find(key(v), v / 2 + 1));
                ASSERT_TRUE(tag.insert(key(v), v / 2 + 1));
            }
            break;
        default:
            ASSERT_EQ(tag.find(key(v), v % 2 ? 5'000'000 + v : v / 2 + 1), v % 2 == 0 || added.count(v) > 0);
        }
        if (round % 5000 == 4999) file->commit();
    }
    file->commit();
    auto again = CdxFile::open(path, false);
    EXPECT_EQ(again->findTag("T")->keyCount(), kKeys + added.size());
}

} // namespace
