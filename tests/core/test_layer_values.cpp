// Preparing a relevé's species entries: layer exclusion and merging through the cover scale,
// the value transformations and the standardisation, over a small hand-made scale list.
#include "core/layer_values.h"

#include "core/cover.h"
#include "core/errors.h"
#include "core/global.h"
#include "core/globals.h"
#include "core/prompt.h"
#include "platform/codepage.h"
#include "test_errors_env.h"
#include "xbase/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using core::LayerOptions;
using core::SpeciesEntry;
using xbase::Value;

namespace
{

Value C(std::string s)
{
    return Value::character(std::move(s));
}

// Gives each test a program state with a scale list and an open message log. The cover object
// looks its scale up in the installed GLOBAL, so Set works only after SetUp.
class LayerValues : public ::testing::Test
{
  protected:
    core::GLOBAL global;
    MessageLogEnv logEnv;
    core::ScopedPrompt prompt;
    core::ERRORS log;

    void SetUp() override
    {
        platform::setOemCodePage(850);
        const auto N = [](double v) { return Value::number(v, 5, 1); };
        // Each row holds a scale number, two padded names and then pairs of code and value. Scale
        // 01 thus turns "r " into 1, "+ " into 2, "1 " into 3, "3 " into 38 and "5 " into 88.
        // Codes are two characters wide, so the blank belongs to them. Scales 00 and 98 have no
        // pairs because their entries are numbers already.
        global.aHelpLst.push_back({
            {C("00"), C(xbase::PadR("Percentages", 30)), C(xbase::PadR("Percentage", 40))},
            {C("01"), C(xbase::PadR("Braun-Blanquet", 30)), C(xbase::PadR("BB", 40)), C("r "), N(1), C("+ "),
             N(2), C("1 "), N(3), C("3 "), N(38), C("5 "), N(88)},
            {C("98"), C("Numbers (< 65025)"), C("Numbers (< 65025)")},
        });
        core::installGlobal(&global);
        core::installErrors(&log);
        log.Open();
    }
    void TearDown() override
    {
        log.Close(true);
        // Both objects are members of the fixture and are destroyed after this, so the pointers
        // are cleared first.
        core::installErrors(nullptr);
        core::installGlobal(nullptr);
    }

    std::vector<std::string> logged() { return log.textLines(true); }
};

// The value stays 0 because COMBINELAYERS has to work it out from the code.
SpeciesEntry row(int number, int layer, const std::string &code)
{
    // The key is the number in five places followed by the layer, so species 20 in layer 6 gives "
    // 206".
    return {number, layer, 0, code, core::speciesKey(number, layer)};
}

struct Prepared {
    int number, layer;
    double value;
    std::string key;
};

struct CombineCase {
    const char *name;
    const char *scale;
    std::vector<SpeciesEntry> rows;
    LayerOptions layers;
    std::vector<Prepared> expected;
};

// The layer must be at least 1: layer 6 sets exclude[5], and layer 0 would give an index far
// outside the array.
LayerOptions excluding(int layer, bool combine = false)
{
    LayerOptions o;
    o.combineAll = combine;
    o.exclude[size_t(layer - 1)] = true;
    return o;
}

} // namespace

TEST_F(LayerValues, CombineLayersExcludesConvertsAndMerges)
{
    // Rows are given out of key order to show that the result is sorted. In the case that stops at
    // 99, 90 + 95 * 10 / 100 = 99.5 is cut to 99. Excluding layer 6 before merging leaves species
    // 20 with 38 alone, while merging first would have given 92.56. Merged rows carry layer 0, in
    // the key too.
    const std::vector<CombineCase> cases = {
        {"codes become numbers in key order",
         "01",
         {row(20, 6, "3 "), row(7, 1, "r ")},
         {},
         {{7, 1, 1, "    71"}, {20, 6, 38, "   206"}}},
        // 38 + 88 * 62 / 100 = 92.56, capped at 99 only above it.
        {"two layers of a species merge into layer 0",
         "01",
         {row(20, 6, "5 "), row(20, 1, "3 "), row(9, 6, "+ ")},
         {true, {}},
         {{9, 0, 2, "    90"}, {20, 0, 92.56, "   200"}}},
        {"merging stops at 99", "00", {row(5, 1, "90"), row(5, 2, "95")}, {true, {}}, {{5, 0, 99, "    50"}}},
        {"the herb layer excluded before merging",
         "01",
         {row(20, 6, "5 "), row(20, 1, "3 "), row(4, 0, "1 ")},
         excluding(6, true),
         {{4, 0, 3, "    40"}, {20, 0, 38, "   200"}}},
        {"layer 0 is never excluded", "01", {row(4, 0, "1 ")}, excluding(6), {{4, 0, 3, "    40"}}},
        {"a number scale reads the displayed number",
         "98",
         {row(3, 6, "300  ")},
         {},
         {{3, 6, 300, "    36"}}},
        {"only excluded rows leave nothing", "01", {row(3, 6, "1 ")}, excluding(6, true), {}},
    };
    for (const auto &c : cases) {
        core::TCOVER cover;
        ASSERT_TRUE(cover.Set(c.scale)) << c.name;
        const auto out = core::COMBINELAYERS(c.rows, cover, c.layers, false, 1, 12);
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].number, c.expected[i].number) << c.name;
            EXPECT_EQ(out[i].layer, c.expected[i].layer) << c.name;
            EXPECT_DOUBLE_EQ(out[i].value, c.expected[i].value) << c.name;
            EXPECT_EQ(out[i].key, c.expected[i].key) << c.name;
        }
    }
    // None of the cases may log anything, so a code that failed to match its scale would show up
    // here.
    EXPECT_TRUE(logged().empty());
}

// An unknown code does not drop the entry: the species stays with the value 1, and the log names
// the relevé, here 314, so the user can find it.
TEST_F(LayerValues, CodeOutsideTheScaleIsLoggedWithItsValue)
{
    core::TCOVER cover;
    ASSERT_TRUE(cover.Set("01"));
    const auto out = core::COMBINELAYERS({row(8, 6, "x ")}, cover, {}, false, 1, 314);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0].value, 1);
    const auto lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("314"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Cover code 'x ' not part of Braun-Blanquet scale, value set to 1"),
              std::string::npos)
        << lines[0];
}

TEST_F(LayerValues, KeptCodesAndOtherFields)
{
    core::TCOVER cover;
    ASSERT_TRUE(cover.Set("01"));
    auto kept = core::COMBINELAYERS({row(8, 6, "+ ")}, cover, {}, true, 1, 1);
    ASSERT_EQ(kept.size(), 1u);
    // The kept code loses its trailing blank, and the value is still worked out beside it.
    EXPECT_EQ(kept[0].code, "+");
    EXPECT_DOUBLE_EQ(kept[0].value, 2);
    // A species field is neither converted nor merged.
    std::vector<SpeciesEntry> field = {{8, 6, 4.5, {}, "    86"}, {8, 1, 2, {}, "    81"}};
    // Merging is asked for, yet both rows of species 8 remain, because field 5 is not the cover
    // field 1. They also keep the order given, with layer 6 before layer 1.
    const auto same = core::COMBINELAYERS(field, cover, {true, {}}, false, 5, 1);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0].key, "    86");
}

TEST(LayerTransforms, TransPercTable)
{
    const auto &bounds = core::kPerc2OrdStart;
    struct Case {
        double x;
        int how;
        double expected;
    };
    // Kinds 1 and 5 leave the value alone. Kind 2 gives a class from 0 to 9: 0.01 is still 0,
    // 0.011 is already 1, and 300 stays at 9. Kind 3 gives ln(9 + 1) for 9, while 0.5 gives ln 2,
    // the same as 1 would. Kind 4 is the square root, and kind 6 gives 1 for a value above zero.
    const std::vector<Case> cases = {
        {12.5, 1, 12.5},
        {12.5, 5, 12.5},
        {0.5, 2, 1},
        {100, 2, 9},
        {0.01, 2, 0},
        {300, 2, 9},
        {0.011, 2, 1},
        {6, 2, 4},
        {0, 6, 0},
        {0.1, 6, 1},
        {0.5, 3, std::log(2.0)},
        {9, 3, std::log(10.0)},
        {16, 4, 4},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(core::TRANSPERC(c.x, c.how, bounds), c.expected) << c.x << " under " << c.how;
}

// Values become percentages of their total: 30 and 10 add up to 40, which gives 75 and 25.
TEST(LayerTransforms, StandardizeToTheReleveTotal)
{
    auto out = core::STANDARDIZE({{1, 0, 30, {}, ""}, {2, 0, 10, {}, ""}});
    EXPECT_DOUBLE_EQ(out[0].value, 75);
    EXPECT_DOUBLE_EQ(out[1].value, 25);
    // A total of 0 must not be divided by, so the values stay 0 instead of becoming not-a-number.
    out = core::STANDARDIZE({{1, 0, 0, {}, ""}, {2, 0, 0, {}, ""}});
    EXPECT_DOUBLE_EQ(out[0].value, 0);
    EXPECT_DOUBLE_EQ(out[1].value, 0);
}
