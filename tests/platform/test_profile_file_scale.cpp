// Profile files of extreme shapes: memory for the lines stays a small multiple of the file,
// and listing sections and keys or removing sections takes one pass however many there are
// (a pass per entry would run for hours on these inputs).
#include <gtest/gtest.h>

#include <cstdio>

#include "alloc_counter.h"
#include "platform/profile_file.h"

using platform::ProfileFile;

namespace
{

// Generates large texts in memory, parses them and checks what ProfileFile answers. The
// parameterised test fills 4 MiB with one repeated line and limits the memory that
// alloccount::during reports for parse. The other two tests number their sections and keys, so the
// first and last names of a list can be predicted. They measure no time: work that grows with the
// square of the count shows as a run that does not end.
struct ShapeCase {
    const char *name;
    const char *line; // repeated to fill the file
    size_t maxBytesPerByte;
};

// A lone CR makes every byte a line, so 4 allows only four bytes for each line. The key line is 11
// bytes long, so 24 leaves 264 bytes for each.
const ShapeCase kShapes[] = {
    {"bareCarriageReturns", "\r", 4},
    {"blankLines", "\r\n", 4},
    {"comments", "; note\n", 4},
    {"keys", "key=value\r\n", 24},
};

class ProfileFileShape : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P(ProfileFileShape, ParsingTakesAFewBytesPerInputByte)
{
    const ShapeCase &c = GetParam();
    std::string text = "[s]\r\n";
    while (text.size() < (size_t{4} << 20))
        text += c.line;
    ProfileFile p;
    const size_t used = alloccount::during([&] { p.parse(text); });
    EXPECT_LE(used, c.maxBytesPerByte * text.size()) << used / text.size() << " bytes per byte";
    EXPECT_EQ(p.text(), text);
    // Every key line has the same name and value, so the first match answers; the other shapes
    // hold no key and give the empty default.
    EXPECT_EQ(p.getString("s", "key"), std::string(c.line) == "key=value\r\n" ? "value" : "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProfileFileShape, ::testing::ValuesIn(kShapes),
                         [](const auto &info) { return std::string(info.param.name); });

std::string numbered(const char *format, size_t i)
{
    // The longest text made here, "[Other499999]\r\nk=1\r\n", has 20 characters and fits; snprintf
    // would silently cut a longer one.
    char buf[32];
    std::snprintf(buf, sizeof buf, format, i);
    return buf;
}

TEST(ProfileFileScale, ListsAMillionSectionsAndKeysOnce)
{
    constexpr size_t kCount = 1'000'000;
    std::string text;
    for (size_t i = 0; i < kCount; ++i)
        text += numbered("[S%07zu]\r\n", i);
    // The first section again in small letters must not count as new, which leaves the million
    // plus Big.
    text += "[s0000000]\r\n[Big]\r\n";
    for (size_t i = 0; i < kCount; ++i)
        text += numbered("k%07zu=1\r\n", i);
    text += "K0000000=2\r\n";
    ProfileFile p;
    p.parse(text);
    const auto sections = p.sections();
    ASSERT_EQ(sections.size(), kCount + 1);
    EXPECT_EQ(sections.front(), "S0000000");
    EXPECT_EQ(sections[kCount - 1], "S0999999");
    EXPECT_EQ(sections.back(), "Big");
    const auto keys = p.keys("big");
    ASSERT_EQ(keys.size(), kCount);
    EXPECT_EQ(keys.front(), "k0000000");
    EXPECT_EQ(keys.back(), "k0999999");
    EXPECT_EQ(p.getString("BIG", "K0000000"), "1");
}

TEST(ProfileFileScale, RemovesHalfAMillionSectionsOfOneName)
{
    constexpr size_t kCount = 500'000;
    // left collects what must remain: the line before any section and the Other sections, in their
    // order.
    std::string text = "top=1\r\n", left = text;
    for (size_t i = 0; i < kCount; ++i) {
        const std::string other = numbered("[Other%zu]\r\nk=1\r\n", i);
        text += "[Twin]\r\nk=2\r\n" + other;
        left += other;
    }
    ProfileFile p;
    p.parse(text);
    EXPECT_TRUE(p.removeSection("twin"));
    EXPECT_FALSE(p.removeSection("twin"));
    EXPECT_EQ(p.sections().size(), kCount);
    EXPECT_EQ(p.text(), left);
}

} // namespace
