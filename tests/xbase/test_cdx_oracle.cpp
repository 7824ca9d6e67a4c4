// Independent reader: Perl's XBase::Index (libdbd-xbase-perl) walks the tags we write, down
// through the interior pages, and must list the same keys with the same record numbers in
// the same order. Its writer (insert/delete on an existing tag) is the only CDX writer in
// Debian; tags it changed must read back here as it lists them.
#include <algorithm>
#include "support/command_output.h"
#include <cstdio>
#include <cstring>
#include <random>
#include <sys/wait.h>

#include "test_cdx_util.h"

using namespace xbase;
using namespace cdxtest;

namespace
{

const std::string kScripts = std::string(PLOTDESK_TEST_DIR) + "/xbase/scripts/";

std::string runPerl(const std::string &args)
{
    std::string cmd = "/usr/bin/perl " + args + " 2>&1";
    const test_support::CommandOutput result = test_support::runCommand(cmd);
    if (!result.ok()) throw std::runtime_error(cmd + " failed:\n" + result.out);
    return result.out;
}

std::string perlDump(const std::string &cdx, const std::string &tag, KeyType type)
{
    return runPerl(kScripts + "cdx_dump.pl '" + cdx + "' " + tag +
                   (type == KeyType::Character ? " C" : " N"));
}

// The listing the Perl script must print for these entries, in stored (ascending) order.
std::string listing(std::vector<Entry> entries, KeyType type, bool descending)
{
    if (descending) std::reverse(entries.begin(), entries.end()); // Perl walks the pages as stored
    std::string out;
    char buf[64];
    for (auto &[key, recno] : entries) {
        if (type == KeyType::Character) {
            size_t n = key.find_last_not_of(' ') + 1;
            for (size_t i = 0; i < n; ++i) {
                std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(key[i]));
                out += buf;
            }
            std::snprintf(buf, sizeof buf, "\t%u\n", recno);
        } else {
            std::snprintf(buf, sizeof buf, "%.17g\t%u\n",
                          cdx::decodeNumber(reinterpret_cast<const uint8_t *>(key.data())), recno);
        }
        out += buf;
    }
    return out;
}

// "" when both listings agree, else where they part (gtest's own diff of long texts is too costly).
std::string difference(const std::string &perl, const std::string &ours)
{
    if (perl == ours) return "";
    size_t at = std::mismatch(perl.begin(), perl.end(), ours.begin(), ours.end()).first - perl.begin();
    size_t from = perl.rfind('\n', at);
    from = from == std::string::npos ? 0 : from + 1;
    size_t lineNo = std::count(perl.begin(), perl.begin() + from, '\n') + 1;
    return "line " + std::to_string(lineNo) + ": perl '" + perl.substr(from, 120) + "' ours '" +
           ours.substr(from, 120) + "'";
}

struct OracleCase {
    const char *name;
    uint16_t keyLength;
    KeyType type;
    bool unique;
    bool descending;
    int keys;
    int distinct;
    bool upkeep; // inserted one by one with removals (split and merged pages), else built
};

std::string keyFor(const OracleCase &c, uint32_t v)
{
    if (c.type == KeyType::Numeric) {
        auto b = cdx::encodeNumber((static_cast<double>(v) - c.distinct / 2.0) * 1.25);
        return std::string(reinterpret_cast<const char *>(b.data()), 8);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%6u%5u%u", v / 40, v % 40 * 7, v % 2); // relevé, species, layer
    std::string k = buf;
    k.resize(c.keyLength, ' ');
    if (v % 5 == 0)
        k.replace(k.size() / 2, std::string::npos, k.size() - k.size() / 2, ' '); // trailing blanks
    return k;
}

class CdxOracle : public ::testing::TestWithParam<OracleCase>
{
};

TEST_P(CdxOracle, PerlListsOurTagsIdentically)
{
    const OracleCase &c = GetParam();
    ScratchDir dir;
    std::string path = dir.path("o.cdx");
    std::mt19937 rng(99);
    {
        auto file = CdxFile::create(path);
        file->addTag({"FIRST", "left(name, 4)", "", 4, KeyType::Character, false, false}).insert("abc", 1);
        CdxTagDef def{"ORACLE", "key expression", "! Deleted()", c.keyLength, c.type, c.unique, c.descending};
        if (c.upkeep) {
            CdxTag &tag = file->addTag(def);
            std::vector<Entry> added;
            for (int i = 0; i < c.keys; ++i) {
                Entry e{keyFor(c, rng() % c.distinct), 1 + static_cast<uint32_t>(i)};
                if (tag.insert(e.first, e.second)) added.push_back(e);
            }
            for (size_t i = 0; i < added.size(); i += 2)
                ASSERT_TRUE(tag.remove(added[i].first, added[i].second));
        } else {
            auto b = file->buildTag(def);
            for (int i = 0; i < c.keys; ++i)
                b->add(keyFor(c, rng() % c.distinct), 1 + i);
            ASSERT_NE(b->finish(), nullptr);
        }
        file->commit();
    }
    auto file = CdxFile::open(path, false, true);
    CdxTag &tag = *file->findTag("oracle");
    tag.setKeyType(c.type);
    std::vector<Entry> ours = walk(tag);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(difference(perlDump(path, "ORACLE", c.type), listing(ours, c.type, c.descending)), "");
    EXPECT_EQ(perlDump(path, "FIRST", KeyType::Character), "616263\t1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CdxOracle,
    ::testing::Values(
        OracleCase{"builtSpeciesRows", 12, KeyType::Character, false, false, 60000, 20000, false},
        OracleCase{"upkeepSpeciesRows", 12, KeyType::Character, false, false, 30000, 9000, true},
        OracleCase{"duplicates", 12, KeyType::Character, false, false, 8000, 6, true},
        OracleCase{"unique", 12, KeyType::Character, true, false, 20000, 5000, false},
        OracleCase{"descending", 12, KeyType::Character, false, true, 10000, 3000, true},
        OracleCase{"numeric", 8, KeyType::Numeric, false, false, 20000, 4000, true},
        OracleCase{"longKeys", 200, KeyType::Character, false, false, 3000, 2000, true},
        OracleCase{"longestKeys", 240, KeyType::Character, false, false, 3000, 2000, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Perl's writer changes a tag of ours; we must list what it lists.
TEST(CdxOracle, ReadsATagPerlChanged)
{
    ScratchDir dir;
    std::string path = dir.path("w.cdx");
    Model m;
    {
        auto file = CdxFile::create(path);
        CdxTag &tag = file->addTag(
            {"RELEVE_NR", "str(releve_nr, 6)", "! Deleted()", 6, KeyType::Character, false, false});
        for (uint32_t r = 1; r <= 3000; ++r) {
            char k[8];
            std::snprintf(k, sizeof k, "%6u", r % 700);
            tag.insert(k, r);
            m.insert(k, r);
        }
    }
    std::string script = dir.path("change.pl");
    FILE *f = std::fopen(script.c_str(), "w");
    std::fprintf(f,
                 "use XBase::Index;\n"
                 "my $i = XBase::Index->new('%s', tag => 'RELEVE_NR', type => 'C') or die;\n"
                 "$i->insert('   123', 9001);\n"
                 "$i->delete('   124', 124) or die 'delete';\n"
                 "$i->insert('   650', 9002);\n",
                 path.c_str());
    std::fclose(f);
    runPerl(script);
    m.insert("   123", 9001);
    m.remove("   124", 124);
    m.insert("   650", 9002);
    auto file = CdxFile::open(path, false);
    CdxTag &tag = *file->findTag("releve_nr");
    EXPECT_EQ(walk(tag), m.inOrder());
    EXPECT_EQ(difference(perlDump(path, "RELEVE_NR", KeyType::Character),
                         listing(m.inOrder(), KeyType::Character, false)),
              "");
    // And our upkeep goes on from there.
    ASSERT_TRUE(tag.remove("   123", 9001));
    ASSERT_TRUE(tag.insert("   124", 124));
    file->commit();
    m.remove("   123", 9001);
    m.insert("   124", 124);
    EXPECT_EQ(difference(perlDump(path, "RELEVE_NR", KeyType::Character),
                         listing(m.inOrder(), KeyType::Character, false)),
              "");
}

} // namespace
