// Broken index files: bytes patched at offsets computed from a real file's layout must give a
// corrupt-file error naming the file and the bad offset, never a crash, a hang or garbage.
#include <fstream>
#include <functional>
#include <random>

#include "test_cdx_util.h"

using namespace xbase;
using namespace cdxtest;

namespace
{

constexpr uint16_t kKeyLength = 12;

// Where the pages of the test file lie, read with the format codecs.
struct Layout {
    uint32_t dirRoot, tagHeader, tagRoot, firstLeaf, secondLeaf;
    uint64_t size;
};

std::string makeFile(const ScratchDir &dir, Layout &l)
{
    std::string path = dir.path("c.cdx");
    {
        auto file = CdxFile::create(path);
        auto b = file->buildTag(
            {"RELEVE_NR", "str(releve_nr, 6)", "! Deleted()", kKeyLength, KeyType::Character, false, false});
        for (uint32_t r = 1; r <= 5000; ++r) {
            char k[16];
            std::snprintf(k, sizeof k, "%6u%5u%u", r / 20, r % 20 * 3, r % 2);
            b->add(k, r);
        }
        b->finish();
    }
    std::vector<uint8_t> f = readAll(path);
    l.size = f.size();
    l.dirRoot = cdx::le32(f.data());
    cdx::Node tags;
    cdx::decodeNode(f.data() + l.dirRoot, cdx::kTagNameLength, ' ', tags, path, l.dirRoot);
    l.tagHeader = tags.recnos.at(0);
    l.tagRoot = cdx::le32(f.data() + l.tagHeader);
    cdx::Node root;
    cdx::decodeNode(f.data() + l.tagRoot, kKeyLength, ' ', root, path, l.tagRoot);
    EXPECT_FALSE(root.leaf) << "the test needs a tree with interior pages";
    cdx::Node n = root;
    while (!n.leaf) {
        l.firstLeaf = n.children.at(0);
        cdx::decodeNode(f.data() + l.firstLeaf, kKeyLength, ' ', n, path, l.firstLeaf);
    }
    l.secondLeaf = n.right;
    return path;
}

void put32(std::vector<uint8_t> &f, uint64_t at, uint32_t v)
{
    cdx::putLe32(f.data() + at, v);
}

// Everything a reader and a writer do with the tag.
void useTag(const std::string &path)
{
    auto file = CdxFile::open(path, false);
    CdxTag *tag = file->findTag("releve_nr");
    if (!tag) return;
    tag->keyExpr();
    for (bool ok = tag->first(); ok; ok = tag->next()) {
    }
    for (bool ok = tag->last(); ok; ok = tag->prev()) {
    }
    tag->keyCount();
    tag->seek("   100");
    tag->keyNo();
    for (uint32_t r = 1; r <= 800; ++r)
        tag->insert("   123", 100000 + r); // splits take pages
    tag->remove("   100 30", 2001);
    file->commit();
}

struct CorruptCase {
    const char *name;
    std::function<void(std::vector<uint8_t> &, const Layout &)> patch;
    std::function<int64_t(const Layout &)> offset; // the offset the error must name
};

const CorruptCase kCases[] = {
    {"fileShorterThanHeader", [](auto &f, auto &) { f.resize(600); }, [](auto &) { return 0; }},
    {"directoryKeyLength", [](auto &f, auto &) { put16(f, cdx::kHdrKeyLength, 0); },
     [](auto &) { return cdx::kHdrKeyLength; }},
    {"expressionPoolLengths",
     [](auto &f, auto &l) {
         put16(f, l.tagHeader + cdx::kHdrKeyExprLength, 400);
         put16(f, l.tagHeader + cdx::kHdrForLength, 400);
     },
     [](auto &l) { return l.tagHeader + cdx::kHdrForLength; }},
    {"tagKeyLengthTooLong", [](auto &f, auto &l) { put16(f, l.tagHeader + cdx::kHdrKeyLength, 300); },
     [](auto &l) { return l.tagHeader + cdx::kHdrKeyLength; }},
    {"tagHeaderOutsideFile",
     [](auto &f, auto &l) {
         cdx::Node dir;
         cdx::decodeNode(f.data() + l.dirRoot, cdx::kTagNameLength, ' ', dir, "", l.dirRoot);
         dir.recnos[0] = static_cast<uint32_t>(l.size + 4096);
         cdx::encodeNode(dir, ' ', f.data() + l.dirRoot);
     },
     [](auto &l) { return l.dirRoot; }},
    {"rootMisaligned", [](auto &f, auto &l) { put32(f, l.tagHeader, l.tagRoot + 3); },
     [](auto &l) { return l.tagHeader; }},
    {"rootPastTheEnd", [](auto &f, auto &l) { put32(f, l.tagHeader, static_cast<uint32_t>(l.size + 512)); },
     [](auto &l) { return l.tagHeader; }},
    {"rootInHeader", [](auto &f, auto &l) { put32(f, l.tagHeader, 512); },
     [](auto &l) { return l.tagHeader; }},
    {"childPointsToItsParent",
     [](auto &f, auto &l) { cdx::putBe32(f.data() + l.tagRoot + 12 + kKeyLength + 4, l.tagRoot); },
     [](auto &l) { return l.tagHeader; }},
    {"interiorWithoutKeys", [](auto &f, auto &l) { put16(f, l.tagRoot + 2, 0); },
     [](auto &l) { return l.tagRoot + 2; }},
    {"interiorCountBeyondPage", [](auto &f, auto &l) { put16(f, l.tagRoot + 2, 40); },
     [](auto &l) { return l.tagRoot + 2; }},
    {"leafCountBeyondPage", [](auto &f, auto &l) { put16(f, l.firstLeaf + 2, 600); },
     [](auto &l) { return l.firstLeaf + 2; }},
    {"leafRecordBits", [](auto &f, auto &l) { f[l.firstLeaf + 20] = 40; },
     [](auto &l) { return l.firstLeaf + 14; }},
    {"leafEntryBytes", [](auto &f, auto &l) { f[l.firstLeaf + 23] = 0; },
     [](auto &l) { return l.firstLeaf + 14; }},
    {"leafMaskDisagrees", [](auto &f, auto &l) { f[l.firstLeaf + 18] = 0x03; },
     [](auto &l) { return l.firstLeaf + 14; }},
    {"leafKeysOverrun", [](auto &f, auto &l) { put16(f, l.firstLeaf + 2, 120); },
     [](auto &) { return int64_t{-1}; }},
    {"unknownAttributes", [](auto &f, auto &l) { put16(f, l.firstLeaf, 9); },
     [](auto &l) { return l.firstLeaf; }},
    {"leafLinksToItself", [](auto &f, auto &l) { put32(f, l.firstLeaf + 8, l.firstLeaf); },
     [](auto &l) { return l.firstLeaf; }},
    // Both links of the first leaf name the second: a step back from the first leaf must not
    // be taken for a step forward, which walked the first two leaves round for ever.
    {"leftLinkEqualsRightLink", [](auto &f, auto &l) { put32(f, l.firstLeaf + 4, l.secondLeaf); },
     [](auto &l) { return l.secondLeaf; }},
    {"freeListOutside", [](auto &f, auto &) { put32(f, cdx::kHdrFree, 1000); },
     [](auto &) { return cdx::kHdrFree; }},
    {"truncatedInsideTheTree", [](auto &f, auto &l) { f.resize(l.size - 700); },
     [](auto &) { return int64_t{-1}; }},
};

class CdxCorrupt : public ::testing::TestWithParam<CorruptCase>
{
};

TEST_P(CdxCorrupt, IsRefusedWithFileAndOffset)
{
    ScratchDir dir;
    Layout l;
    std::string path = makeFile(dir, l);
    std::vector<uint8_t> f = readAll(path);
    GetParam().patch(f, l);
    writeAll(path, f);
    try {
        useTag(path);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_EQ(e.kind(), ErrorKind::CorruptFile) << e.what();
        EXPECT_EQ(e.file(), path);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
        int64_t want = GetParam().offset(l);
        if (want >= 0) {
            EXPECT_EQ(e.offset(), want) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CdxCorrupt, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Random damage anywhere: each run either works or ends in a corrupt-file error.
TEST(CdxCorruptRandom, DamagedPagesNeverCrashOrHang)
{
    ScratchDir dir;
    Layout l;
    std::string path = makeFile(dir, l);
    const std::vector<uint8_t> good = readAll(path);
    std::mt19937 rng(2024);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> f = good;
        // Hit the header, the directory or the tree pages.
        for (int i = 0, n = 1 + rng() % 6; i < n; ++i)
            f[rng() % f.size()] = static_cast<uint8_t>(rng());
        writeAll(path, f);
        try {
            useTag(path);
        } catch (const Error &e) {
            ASSERT_EQ(e.kind(), ErrorKind::CorruptFile) << "round " << round << ": " << e.what();
            ++refused;
        }
    }
    EXPECT_GT(refused, 50);
}

} // namespace
