// Index files as other xBase engines write and read them: the tag header's expression layout
// (pinned byte for byte, and read in both the current and our earlier form), and a leaf page
// packed more tightly than our own encoder packs, which must take appends and deletes around
// and inside it without being re-packed into more than a page.
#include <cstring>

#include "test_cdx_util.h"

using namespace xbase;
using namespace cdxtest;
using namespace std::string_view_literals;

namespace
{

// The header offset of the file's only tag, from the tag directory's root leaf.
uint32_t onlyTagHeader(const std::vector<uint8_t> &f)
{
    cdx::Node dir;
    cdx::decodeNode(f.data() + cdx::kHeaderSize, cdx::kTagNameLength, ' ', dir, "dir", cdx::kHeaderSize);
    EXPECT_EQ(dir.count(), 1u);
    return dir.recnos.at(0);
}

// --- tag header -------------------------------------------------------------------------------

TEST(CdxTagHeader, ForConditionLayoutIsPinned)
{
    ScratchDir dir;
    const std::string path = dir.path("h.cdx");
    CdxFile::create(path)->addTag(
        {"SPECIES", "upper(name)", "! Deleted()", 20, KeyType::Character, true, false});
    std::vector<uint8_t> f = readAll(path);
    const uint32_t at = onlyTagHeader(f);
    ASSERT_EQ(at, 1536u);
    std::vector<uint8_t> want(cdx::kHeaderSize, 0);
    const uint8_t head[16] = {0x00, 0x0A, 0x00, 0x00, // root page 2560
                              0,    0,    0,    0,    // free list (file header only)
                              0,    0,    0,    0,    // version (file header only)
                              20,   0,                // key length
                              0x69,                   // unique | FOR | compact | compound
                              1};
    std::memcpy(want.data(), head, sizeof head);
    const uint8_t exprs[10] = {0,  0, // ascending
                               12, 0, // FOR text at 12 in the pool: after "upper(name)" and its NUL
                               12, 0, // FOR length with its NUL
                               0,  0, // key text at 0
                               12, 0};
    std::memcpy(want.data() + 502, exprs, sizeof exprs);
    std::memcpy(want.data() + 512, "upper(name)\0! Deleted()\0", 24);
    ASSERT_GE(f.size(), at + cdx::kHeaderSize);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + at, f.begin() + at + cdx::kHeaderSize), want);
}

struct HeaderLayoutCase {
    const char *name;
    uint16_t forPos, forLen, keyPos, keyLen;
    std::string_view pool; // NULs included
    const char *key, *cond;
};

const HeaderLayoutCase kLayouts[] = {
    {"current", 12, 12, 0, 12, "upper(name)\0! Deleted()\0"sv, "upper(name)", "! Deleted()"},
    {"ourEarlier", 24, 12, 0, 12, "upper(name)\0! Deleted()\0"sv, "upper(name)", "! Deleted()"},
    {"forTextFirst", 0, 12, 12, 12, "! Deleted()\0upper(name)\0"sv, "upper(name)", "! Deleted()"},
    {"noFor", 12, 1, 0, 12, "upper(name)\0\0"sv, "upper(name)", ""},
};

class CdxTagHeaderLayout : public ::testing::TestWithParam<HeaderLayoutCase>
{
};

TEST_P(CdxTagHeaderLayout, ReadsTheExpressions)
{
    const HeaderLayoutCase &c = GetParam();
    ScratchDir dir;
    const std::string path = dir.path("h.cdx");
    {
        auto file = CdxFile::create(path);
        CdxTag &t =
            file->addTag({"SPECIES", "upper(name)", "! Deleted()", 20, KeyType::Character, false, false});
        t.insert("ABIES", 1);
    }
    std::vector<uint8_t> f = readAll(path);
    const uint32_t at = onlyTagHeader(f);
    put16(f, at + cdx::kHdrForPos, c.forPos);
    put16(f, at + cdx::kHdrForLength, c.forLen);
    put16(f, at + cdx::kHdrKeyExprPos, c.keyPos);
    put16(f, at + cdx::kHdrKeyExprLength, c.keyLen);
    std::fill(f.begin() + at + cdx::kHdrPool, f.begin() + at + cdx::kHeaderSize, 0);
    std::memcpy(f.data() + at + cdx::kHdrPool, c.pool.data(), c.pool.size());
    writeAll(path, f);
    auto file = CdxFile::open(path, false);
    CdxTag &t = *file->findTag("species");
    EXPECT_EQ(t.keyExpr(), c.key);
    EXPECT_EQ(t.forExpr(), c.cond);
    ASSERT_TRUE(t.seek("ABIES"));
    EXPECT_EQ(t.recno(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CdxTagHeaderLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.name); });

// --- a leaf packed more tightly than ours -----------------------------------------------------

constexpr uint16_t kLen = 8;

// The keys of the tight leaf: "ABC" and then pairs such as "AC" and "AC     C", whose shared
// head runs into the blanks the previous key ends with. Another engine stores each of them in
// one byte; we never share a previous key's pad bytes and need six for every second key.
std::vector<std::string> tightKeys()
{
    std::vector<std::string> keys{"ABC     "};
    for (int c = 0x43; keys.size() < 162; ++c) {
        std::string k = std::string("A") + static_cast<char>(c) + "      ";
        keys.push_back(k);
        if (keys.size() < 162) keys.push_back(k.substr(0, 7) + "C");
    }
    return keys;
}

// Packs the keys as that engine does: 2-byte entries (8 record bits, 4 + 4 count bits) and
// every shared byte used. The page comes out exactly full.
void packTight(const std::vector<std::string> &keys, uint32_t firstRecno, uint8_t *p)
{
    std::memset(p, 0, cdx::kPageSize);
    size_t keyEnd = cdx::kPageSize;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string &k = keys[i];
        size_t trail = 0;
        while (trail < kLen && k[kLen - 1 - trail] == ' ')
            ++trail;
        size_t dup = 0;
        while (i > 0 && dup < kLen - trail && keys[i - 1][dup] == k[dup])
            ++dup;
        keyEnd -= kLen - dup - trail;
        std::memcpy(p + keyEnd, k.data() + dup, kLen - dup - trail);
        const uint32_t v = (firstRecno + i) | (dup << 8) | (trail << 12);
        p[cdx::kLeafDataStart + 2 * i] = static_cast<uint8_t>(v);
        p[cdx::kLeafDataStart + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    const size_t used = cdx::kPageSize - keyEnd + 2 * keys.size();
    ASSERT_EQ(used, cdx::kLeafDataSize);
    cdx::putLe16(p + 12, 0); // no byte free
    cdx::putLe32(p + 14, 0xFF);
    p[18] = 0x0F;
    p[19] = 0x0F;
    p[20] = 8;
    p[21] = 4;
    p[22] = 4;
    p[23] = 2;
}

std::string smallKey(uint32_t v)
{
    char k[16];
    std::snprintf(k, sizeof k, "0%04u", v);
    std::string s = k;
    s.resize(kLen, ' ');
    return s;
}

// A tag of two leaves under one root: 40 short keys in ours, then the tight leaf.
struct TightFile {
    std::string path;
    Model model;
    uint32_t tight = 0; // the tight leaf's page
};

TightFile makeTightFile(const ScratchDir &dir)
{
    TightFile t;
    t.path = dir.path("tight.cdx");
    CdxFile::create(t.path)->addTag({"T", "name", "", kLen, KeyType::Character, false, false});
    std::vector<uint8_t> f = readAll(t.path);
    const uint32_t header = onlyTagHeader(f);
    const uint32_t left = static_cast<uint32_t>(f.size()), tight = left + 512, root = left + 1024;
    f.resize(f.size() + 3 * cdx::kPageSize);

    cdx::Node a;
    a.keyLength = kLen;
    for (uint32_t i = 1; i <= 40; ++i) {
        a.insert(a.count(), reinterpret_cast<const uint8_t *>(smallKey(i * 10).data()), i);
        t.model.insert(smallKey(i * 10), i);
    }
    a.right = tight;
    cdx::encodeNode(a, ' ', f.data() + left);

    const std::vector<std::string> keys = tightKeys();
    packTight(keys, 90, f.data() + tight);
    cdx::putLe16(f.data() + tight, cdx::kAttrLeaf);
    cdx::putLe16(f.data() + tight + 2, static_cast<uint16_t>(keys.size()));
    cdx::putLe32(f.data() + tight + 4, left);
    cdx::putLe32(f.data() + tight + 8, cdx::kNoPage);
    for (size_t i = 0; i < keys.size(); ++i)
        t.model.insert(keys[i], static_cast<uint32_t>(90 + i));

    cdx::Node r;
    r.leaf = false;
    r.root = true;
    r.keyLength = kLen;
    r.insert(0, a.key(a.count() - 1), a.recnos.back(), left);
    r.insert(1, reinterpret_cast<const uint8_t *>(keys.back().data()),
             static_cast<uint32_t>(90 + keys.size() - 1), tight);
    cdx::encodeNode(r, ' ', f.data() + root);
    cdx::putLe32(f.data() + header + cdx::kHdrRoot, root);
    writeAll(t.path, f);
    t.tight = tight;
    return t;
}

struct TightCase {
    const char *name;
    int insertBefore; // keys added to the leaf before the tight one (splits it)
    int removeBefore; // of the first keys of that leaf (merges, and at 40 empties it)
    int removeInside; // keys taken out of the tight leaf
    int insertInside; // keys added among the tight leaf's
    bool tightKept;   // the tight leaf's packed keys must still be the bytes written by hand
};

const TightCase kTight[] = {
    {"splitBesideIt", 400, 0, 0, 0, true}, {"mergeBesideIt", 400, 380, 0, 0, true},
    {"emptyBesideIt", 0, 40, 0, 0, true},  {"deleteInside", 0, 0, 7, 0, false},
    {"appendInside", 0, 0, 0, 7, false},   {"everything", 300, 200, 30, 30, false},
};

class CdxTightLeaf : public ::testing::TestWithParam<TightCase>
{
};

TEST_P(CdxTightLeaf, TakesAppendsAndDeletes)
{
    const TightCase &c = GetParam();
    ScratchDir dir;
    TightFile t = makeTightFile(dir);
    const std::vector<uint8_t> before = readAll(t.path);
    {
        auto file = CdxFile::open(t.path, false);
        CdxTag &tag = *file->findTag("T");
        ASSERT_EQ(walk(tag), t.model.inOrder());
        uint32_t recno = 1000;
        for (int i = 0; i < c.insertBefore; ++i) {
            const std::string k = smallKey(static_cast<uint32_t>(i * 37 % 399 + 1));
            ASSERT_TRUE(tag.insert(k, recno));
            t.model.insert(k, recno++);
        }
        for (int i = 1; i <= c.removeBefore; ++i) {
            // The 40 keys written by hand first, then those added above.
            const bool own = i <= 40;
            const std::string k = smallKey(static_cast<uint32_t>(own ? i * 10 : (i - 41) * 37 % 399 + 1));
            const uint32_t r = static_cast<uint32_t>(own ? i : 1000 + i - 41);
            ASSERT_TRUE(tag.remove(k, r)) << k;
            t.model.remove(k, r);
        }
        const std::vector<std::string> keys = tightKeys();
        for (int i = 0; i < c.removeInside; ++i) {
            const size_t at = static_cast<size_t>(i * 23 % 162);
            ASSERT_TRUE(tag.remove(keys[at], static_cast<uint32_t>(90 + at)));
            t.model.remove(keys[at], static_cast<uint32_t>(90 + at));
        }
        for (int i = 0; i < c.insertInside; ++i) {
            std::string k = keys[static_cast<size_t>(i * 5 % 162)];
            k[6] = 'B';
            ASSERT_TRUE(tag.insert(k, recno));
            t.model.insert(k, recno++);
        }
        file->commit();
    }
    const std::vector<uint8_t> after = readAll(t.path);
    if (c.tightKept) {
        ASSERT_GE(after.size(), t.tight + cdx::kPageSize);
        EXPECT_TRUE(std::equal(before.begin() + t.tight + 12, before.begin() + t.tight + cdx::kPageSize,
                               after.begin() + t.tight + 12));
    }
    auto file = CdxFile::open(t.path, false);
    CdxTag &tag = *file->findTag("T");
    EXPECT_EQ(walk(tag), t.model.inOrder());
    EXPECT_EQ(walkBack(tag), t.model.inOrder());
    EXPECT_EQ(tag.keyCount(), t.model.entries.size());
    for (const auto &[k, r] : t.model.entries)
        ASSERT_TRUE(tag.find(k, r)) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, CdxTightLeaf, ::testing::ValuesIn(kTight),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
