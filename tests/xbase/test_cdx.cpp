// Compound index round trips: key upkeep across many page splits and merges checked against a
// reference model (duplicates, trailing blanks, unique, descending, numeric keys, long keys),
// seeks, cursor movement while keys change, bulk builds, cancel, and tag management.
#include <algorithm>
#include <cstring>
#include <random>

#include "test_cdx_util.h"

using namespace xbase;
using namespace cdxtest;

namespace
{

struct UpkeepCase {
    const char *name;
    uint16_t keyLength;
    KeyType type;
    bool unique;
    bool descending;
    int distinct; // how many different key values appear (few: many duplicates)
    int ops;
};

std::string makeKey(const UpkeepCase &c, std::mt19937 &rng)
{
    int v = std::uniform_int_distribution<int>(0, c.distinct - 1)(rng);
    if (c.type != KeyType::Character) {
        double d = (v - c.distinct / 2) * 0.25;
        auto b = cdx::encodeNumber(d);
        return std::string(reinterpret_cast<const char *>(b.data()), 8);
    }
    // Text of varying length, so trailing blanks and shared prefixes vary from key to key.
    std::string s = std::to_string(v * 7919 % 100003);
    s = std::string(v % 3, 'A') + s + std::string(v % 5, 'z');
    if (s.size() > c.keyLength) s.resize(c.keyLength);
    if (c.keyLength > 40) s = std::string(static_cast<size_t>(v % 7) * 20, 'Q') + s; // long shared heads
    s.resize(c.keyLength, ' ');
    return s;
}

// The entry a seek must land on, per the model, or nullptr at end.
const Entry *expectedSeek(const std::vector<Entry> &order, const std::string &prefix, bool descending,
                          bool &found)
{
    size_t n = prefix.size();
    for (const Entry &e : order) {
        int c = e.first.compare(0, n, prefix);
        if (descending ? c <= 0 : c >= 0) {
            found = c == 0;
            return &e;
        }
    }
    found = false;
    return nullptr;
}

// Seeks by prefixes of present keys (and just past them), soft and exact. On a freshly opened
// file they search leaves that were never decoded.
void checkSeeks(CdxTag &tag, const Model &m, std::mt19937 &rng)
{
    std::vector<Entry> want = m.inOrder();
    for (int i = 0; i < 40 && !want.empty(); ++i) {
        const Entry &probe = want[rng() % want.size()];
        size_t n = 1 + rng() % probe.first.size();
        std::string prefix = probe.first.substr(0, n);
        if (i % 3 == 0 && !prefix.empty())
            prefix.back() = static_cast<char>(prefix.back() + 1); // maybe absent
        bool found;
        const Entry *e = expectedSeek(want, prefix, m.descending, found);
        bool soft = i % 2 == 0;
        ASSERT_EQ(tag.seek(prefix, soft), found) << "prefix '" << prefix << "'";
        if (found || (soft && e)) {
            ASSERT_TRUE(tag.positioned());
            EXPECT_EQ(tag.key(), e->first);
            EXPECT_EQ(tag.recno(), e->second);
            EXPECT_EQ(tag.keyNo(), static_cast<uint64_t>(e - want.data()) + 1);
        } else {
            EXPECT_TRUE(tag.eof());
            EXPECT_EQ(tag.keyNo(), 0u);
        }
    }
}

void checkTag(CdxTag &tag, const Model &m, std::mt19937 &rng)
{
    std::vector<Entry> want = m.inOrder();
    ASSERT_EQ(walk(tag), want);
    ASSERT_EQ(walkBack(tag), want);
    ASSERT_EQ(tag.keyCount(), want.size());
    checkSeeks(tag, m, rng);
}

class CdxUpkeep : public ::testing::TestWithParam<UpkeepCase>
{
};

TEST_P(CdxUpkeep, MatchesModelAcrossSplitsMergesAndReopen)
{
    const UpkeepCase &c = GetParam();
    ScratchDir dir;
    std::string path = dir.path("t.cdx");
    std::mt19937 rng(12345);
    Model m;
    m.unique = c.unique;
    m.descending = c.descending;
    auto file = CdxFile::create(path);
    file->addTag({"T", "k", "", c.keyLength, c.type, c.unique, c.descending});
    std::vector<Entry> pool; // entries once inserted, for removals (some already gone)
    for (int i = 0; i < c.ops; ++i) {
        CdxTag &tag = *file->findTag("t");
        if (rng() % 10 < 7 || pool.empty()) {
            std::string k = makeKey(c, rng);
            uint32_t r = 1 + rng() % 5000000;
            ASSERT_EQ(tag.insert(k, r), m.insert(k, r));
            pool.push_back({k, r});
        } else {
            size_t at = rng() % pool.size();
            Entry e = pool[at];
            pool[at] = pool.back();
            pool.pop_back();
            ASSERT_EQ(tag.remove(e.first, e.second), m.remove(e.first, e.second));
        }
        if ((i + 1) % (c.ops / 4) == 0) {
            checkTag(tag, m, rng);
            file->commit();
            file = CdxFile::open(path, false);
            file->findTag("T")->setKeyType(c.type); // the file does not say how keys are padded
            checkSeeks(*file->findTag("T"), m, rng);
            checkTag(*file->findTag("T"), m, rng);
        }
    }
    // Empty it completely: merges all the way up to an empty root leaf.
    CdxTag &tag = *file->findTag("T");
    for (const Entry &e : std::vector<Entry>(m.entries.begin(), m.entries.end()))
        ASSERT_TRUE(tag.remove(e.first, e.second));
    m.entries.clear();
    file->commit();
    file = CdxFile::open(path, false);
    file->findTag("T")->setKeyType(c.type);
    checkTag(*file->findTag("T"), m, rng);
    EXPECT_FALSE(file->findTag("T")->first());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdxUpkeep,
    ::testing::Values(UpkeepCase{"chars", 12, KeyType::Character, false, false, 3000, 20000},
                      UpkeepCase{"duplicates", 12, KeyType::Character, false, false, 7, 12000},
                      UpkeepCase{"unique", 12, KeyType::Character, true, false, 900, 8000},
                      UpkeepCase{"descending", 12, KeyType::Character, false, true, 500, 8000},
                      UpkeepCase{"uniqueDescending", 10, KeyType::Character, true, true, 300, 4000},
                      UpkeepCase{"numeric", 8, KeyType::Numeric, false, false, 2000, 12000},
                      UpkeepCase{"longKeys", 240, KeyType::Character, false, false, 400, 3000},
                      UpkeepCase{"oneByte", 1, KeyType::Character, false, false, 5, 6000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CdxNumberKeys, EncodingSortsLikeNumbersAndRoundTrips)
{
    std::vector<double> values = {-1e300, -12345.5, -1, -0.25, 0, 1e-300, 0.25, 1, 2, 12345.5, 1e300};
    for (size_t i = 0; i < values.size(); ++i) {
        auto a = cdx::encodeNumber(values[i]);
        EXPECT_EQ(cdx::decodeNumber(a.data()), values[i]);
        if (i > 0) {
            auto p = cdx::encodeNumber(values[i - 1]);
            EXPECT_LT(std::memcmp(p.data(), a.data(), 8), 0) << values[i - 1] << " vs " << values[i];
        }
    }
    EXPECT_EQ(cdx::encodeNumber(-0.0), cdx::encodeNumber(0.0));
}

// A cursor keeps its place while keys around it (and under it) come and go.
TEST(CdxCursor, FollowsChangesAroundTheCurrentKey)
{
    ScratchDir dir;
    auto file = CdxFile::create(dir.path("c.cdx"));
    CdxTag &tag = file->addTag({"N", "n", "", 6, KeyType::Character, false, false});
    for (uint32_t r = 1; r <= 3000; ++r)
        tag.insert(std::to_string(r % 1000), r);
    ASSERT_TRUE(tag.seek("500"));
    EXPECT_EQ(tag.recno(), 500u);
    // Remove the current entry: next() goes on with the one that followed it.
    ASSERT_TRUE(tag.remove(tag.key(), 500));
    ASSERT_TRUE(tag.next());
    EXPECT_EQ(tag.key(), "500   ");
    EXPECT_EQ(tag.recno(), 1500u);
    // Insert right after the current entry: next() sees it.
    ASSERT_TRUE(tag.insert("500", 1600));
    ASSERT_TRUE(tag.next());
    EXPECT_EQ(tag.recno(), 1600u);
    ASSERT_TRUE(tag.prev());
    EXPECT_EQ(tag.recno(), 1500u);
    // Past the ends.
    ASSERT_TRUE(tag.last());
    EXPECT_FALSE(tag.next());
    EXPECT_TRUE(tag.eof());
    ASSERT_TRUE(tag.prev()); // from the end back onto the last key
    ASSERT_TRUE(tag.first());
    EXPECT_FALSE(tag.prev());
    EXPECT_TRUE(tag.bof());
    ASSERT_TRUE(tag.find("999", 2999));
    EXPECT_FALSE(tag.find("999", 3001));
    EXPECT_THROW(tag.seek("1234567"), Error); // longer than the key
}

// Building from a stream gives exactly what inserting the same keys one by one gives,
// through the in-memory sort and through sorted runs on disk; the runs are cleaned up.
TEST(CdxBuild, MatchesInsertsInMemoryAndThroughSortedRuns)
{
    ScratchDir dir;
    std::mt19937 rng(7);
    std::vector<Entry> keys;
    for (uint32_t r = 1; r <= 60000; ++r) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%6u%5u%1u", static_cast<unsigned>(rng() % 4000),
                      static_cast<unsigned>(rng() % 300), static_cast<unsigned>(rng() % 3));
        keys.push_back({buf, r});
    }
    auto file = CdxFile::create(dir.path("b.cdx"));
    CdxTag &inserted = file->addTag({"INS", "k", "", 12, KeyType::Character, false, false});
    for (auto &[k, r] : keys)
        inserted.insert(k, r);
    for (size_t budget : {size_t{64} << 20, size_t{200} << 10}) {
        std::string name = budget > (1u << 20) ? "MEM" : "RUNS";
        CdxBuildOptions opt;
        opt.memoryBudget = budget;
        opt.tempDir = dir.path("tmp");
        std::filesystem::create_directory(opt.tempDir);
        uint64_t lastDone = 0;
        opt.progress = [&](uint64_t done, uint64_t) { lastDone = done; };
        auto b = file->buildTag({name, "k", "", 12, KeyType::Character, false, false}, opt);
        for (auto &[k, r] : keys)
            ASSERT_TRUE(b->add(k, r));
        CdxTag *built = b->finish();
        ASSERT_NE(built, nullptr);
        EXPECT_GT(lastDone, 0u);
        EXPECT_EQ(walk(*built), walk(inserted)) << name;
        b.reset();
        EXPECT_TRUE(std::filesystem::is_empty(opt.tempDir)) << name;
    }
    file->commit();
    file = CdxFile::open(dir.path("b.cdx"), false);
    EXPECT_EQ(walk(file->tag(1)), walk(file->tag(0)));
    EXPECT_EQ(walk(file->tag(2)), walk(file->tag(0)));
    EXPECT_EQ(file->tag(2).keyCount(), keys.size());
}

TEST(CdxBuild, UniqueKeepsTheFirstRecordAndDescendingWalksReversed)
{
    ScratchDir dir;
    auto file = CdxFile::create(dir.path("u.cdx"));
    auto b = file->buildTag({"U", "k", "", 4, KeyType::Character, true, true});
    for (uint32_t r = 1; r <= 9; ++r)
        b->add(std::to_string(r % 3), r);
    CdxTag *tag = b->finish();
    ASSERT_NE(tag, nullptr);
    std::vector<Entry> want = {{"2   ", 2}, {"1   ", 1}, {"0   ", 3}};
    EXPECT_EQ(walk(*tag), want);
    EXPECT_FALSE(tag->insert("1", 10)); // a unique tag keeps the first record of a key
    EXPECT_TRUE(tag->seek("1"));
    EXPECT_EQ(tag->keyNo(), 2u);
}

TEST(CdxBuild, CancelLeavesNoTagAndTheFileAsItWas)
{
    ScratchDir dir;
    std::string path = dir.path("x.cdx");
    auto file = CdxFile::create(path);
    file->addTag({"KEEP", "k", "", 6, KeyType::Character, false, false}).insert("a", 1);
    file->commit();
    auto before = std::filesystem::file_size(path);
    for (bool duringAdd : {true, false}) {
        CdxBuildOptions opt;
        uint64_t calls = 0;
        // Cancel while keys come in, or later while pages are written.
        opt.cancelled = [&] { return ++calls > (duringAdd ? 1u : 4u); }; // 3 polls while adding, 1 at finish
        opt.memoryBudget = 1 << 20;
        opt.tempDir = dir.path("");
        auto b = file->buildTag({"GONE", "k", "", 6, KeyType::Character, false, false}, opt);
        bool fed = true;
        for (uint32_t r = 1; r <= 200000 && fed; ++r)
            fed = b->add(std::to_string(r), r);
        EXPECT_EQ(fed, !duringAdd);
        EXPECT_EQ(b->finish(), nullptr);
    }
    EXPECT_EQ(file->findTag("GONE"), nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), before);
    file = CdxFile::open(path, false);
    EXPECT_EQ(file->tagNames(), std::vector<std::string>{"KEEP"});
    EXPECT_EQ(walk(*file->findTag("keep")), (std::vector<Entry>{{"a     ", 1}}));
}

TEST(CdxTags, NamesPositionsDefinitionsAndDeletion)
{
    ScratchDir dir;
    std::string path = dir.path("t.cdx");
    {
        auto file = CdxFile::create(path);
        // Added in this order; the directory itself sorts by name.
        file->addTag({"releve_nr", "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)", "! Deleted()",
                      12, KeyType::Character, false, false});
        file->addTag({"species_nr", "str(species_nr, 5) + str(layer, 1)", "! Deleted()", 6,
                      KeyType::Character, false, false});
        file->addTag({"AMOUNT", "amount", "", 8, KeyType::Numeric, true, true});
        EXPECT_THROW(file->addTag({"Amount", "x", "", 8, KeyType::Numeric, false, false}), Error);
        EXPECT_THROW(file->addTag({"ELEVENCHARS", "x", "", 8, KeyType::Character, false, false}), Error);
    }
    auto file = CdxFile::open(path, true);
    EXPECT_EQ(file->tagNames(), (std::vector<std::string>{"RELEVE_NR", "SPECIES_NR", "AMOUNT"}));
    CdxTag &t = file->tag(0);
    EXPECT_EQ(t.keyExpr(), "str(releve_nr, 6) + str(species_nr, 5) + str(layer, 1, 0)");
    EXPECT_EQ(t.forExpr(), "! Deleted()");
    EXPECT_EQ(t.keyLength(), 12);
    CdxTag *a = file->findTag("amount");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->unique());
    EXPECT_TRUE(a->descending());
    EXPECT_EQ(a->forExpr(), "");
    EXPECT_EQ(file->findTag("nothing"), nullptr);
    EXPECT_THROW(file->tag(3), Error);

    // Deleting a big tag frees its pages for the next one: the file does not grow.
    a->setKeyType(KeyType::Numeric);
    for (uint32_t r = 1; r <= 20000; ++r) {
        auto k = cdx::encodeNumber(r * 1.5);
        a->insert(std::string_view(reinterpret_cast<const char *>(k.data()), 8), r);
    }
    file->commit();
    auto size = std::filesystem::file_size(path);
    file->deleteTag("Amount");
    EXPECT_THROW(a->first(), Error); // the old object refuses work instead of reading freed pages
    file->commit();
    CdxTag &again = file->addTag({"AGAIN", "amount", "", 8, KeyType::Numeric, false, false});
    for (uint32_t r = 1; r <= 20000; ++r) {
        auto k = cdx::encodeNumber(r * 1.5);
        again.insert(std::string_view(reinterpret_cast<const char *>(k.data()), 8), r);
    }
    file->commit();
    EXPECT_LE(std::filesystem::file_size(path), size + 2 * cdx::kHeaderSize);
    file = CdxFile::open(path, false);
    EXPECT_EQ(file->tagNames(), (std::vector<std::string>{"RELEVE_NR", "SPECIES_NR", "AGAIN"}));
    EXPECT_EQ(file->findTag("again")->keyCount(), 20000u);
}

// Enough tags that the tag directory itself splits into several pages.
TEST(CdxTags, ManyTagsKeepTheirOrderAndKeys)
{
    ScratchDir dir;
    std::string path = dir.path("m.cdx");
    std::vector<std::string> names;
    {
        auto file = CdxFile::create(path);
        for (int i = 0; i < 120; ++i) {
            std::string name = std::string("T").append(std::to_string((i * 37) % 120)); // not in name order
            names.push_back(name);
            file->addTag({name, "k", "", 4, KeyType::Character, false, false}).insert(name, i + 1);
        }
        file->deleteTag("T37");
        names.erase(names.begin() + 1);
    }
    auto file = CdxFile::open(path, false);
    EXPECT_EQ(file->tagNames(), names);
    for (size_t i = 0; i < names.size(); ++i) {
        CdxTag *t = file->findTag(names[i]);
        ASSERT_NE(t, nullptr) << names[i];
        ASSERT_TRUE(t->first());
        EXPECT_EQ(t->key().substr(0, names[i].size()), names[i].substr(0, 4));
    }
}

} // namespace
