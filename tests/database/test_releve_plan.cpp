// The pure decisions of saving a relevé: the new number, the mandatory report, the species
// rows' plan, EQUAL and LAYER.
#include <gtest/gtest.h>

#include "database/releve_save.h"

namespace
{

using xbase::Value;
using namespace database;

// Checks both halves of the result: the number itself, and whether it lies inside the range. An
// out-of-range number is still returned, so the caller decides whether to refuse it.
TEST(ReleveNumber, FromTheRangeOrTheLast)
{
    struct Case {
        core::ReleveRange range;
        std::optional<long> last;
        long number;
        bool inRange;
    };
    // With no relevé stored the number is the lower bound, but at least 1: {0, 500} gives 1 and
    // {100, 500} gives 100. Otherwise it is last + 1, even below the range: after 20 in {100, 500}
    // comes 21, flagged as outside, not 100. The upper bound belongs to the range, so 500 passes
    // and 501 does not.
    const std::vector<Case> cases = {
        {{0, 500}, std::nullopt, 1, true},  {{100, 500}, std::nullopt, 100, true},
        {{0, 500}, 499, 500, true},         {{0, 500}, 500, 501, false},
        {{100, 500}, 20, 21, false},        {{0, 0}, std::nullopt, 1, false},
    };
    for (const Case &c : cases) {
        const NewNumber n = newReleveNumber(c.range, c.last);
        EXPECT_EQ(n.number, c.number);
        EXPECT_EQ(n.inRange, c.inRange) << n.number;
    }
}

TEST(ReleveValues, CoverScaleEqualAndLayer)
{
    EXPECT_EQ(coverScaleCode("3 "), "03");
    EXPECT_EQ(coverScaleCode(" 12"), "12");
    EXPECT_TRUE(EQUAL({Value::character("a"), Value::number(1)}, {Value::character("a"), Value::number(1)}));
    // EQUAL is strict: a trailing blank, another value type or a different array length each make
    // a difference.
    EXPECT_FALSE(EQUAL({Value::character("a ")}, {Value::character("a")}));
    EXPECT_FALSE(EQUAL({Value::number(1)}, {Value::character("1")}));
    EXPECT_FALSE(EQUAL({Value::number(1)}, {}));
    // Pairs of layer and expected result when the flag is set: 3 falls back to 1, 5 to 4 and 8 to
    // 6, while 0 and 9 stay. Without the flag the layer comes back unchanged.
    const std::vector<std::pair<int, int>> qmn = {{0, 0}, {1, 1}, {3, 1}, {4, 4}, {5, 4}, {6, 6}, {8, 6}, {9, 9}};
    for (auto [in, out] : qmn) {
        EXPECT_EQ(LAYER(in, true), out) << in;
        EXPECT_EQ(LAYER(in, false), in);
    }
}

TEST(ReleveValues, GetBlockReadsAndWritesOneElement)
{
    xbase::Array values = {Value::number(1), Value::character("a")};
    // The position counts from 1, so 2 reaches values[1]. The block works on the array itself, not
    // on a copy: the later set shows up in values.
    const FieldBlock block = GETBLOCK(values, 2);
    EXPECT_EQ(block.get().str(), "a");
    block.set(Value::character("b"));
    EXPECT_EQ(values[1].str(), "b");
    EXPECT_TRUE(GETBLOCK(values, 5).get().isNil());
    GETBLOCK(values, 5).set(Value::number(3)); // past the end: nothing
    EXPECT_EQ(values.size(), 2u);
}

TEST(MandatoryReport, LinesPerFailingField)
{
    // Twelve fields, of which only the ones replaced below are mandatory. The same index is used
    // in the values array, so the two lists must stay in step.
    auto fields = [](bool radius) {
        std::vector<MandatoryField> f;
        for (int i = 1; i <= 12; ++i)
            f.push_back({"F" + std::to_string(i), "L" + std::to_string(i), false});
        f[5] = {"COVERSCALE", "Scale", true};
        f[8] = {"CODE9", "Code", true};
        f[9] = {"WIDTH", "Breedte", true};
        f[10] = {"LENGTH", "Lengte", true};
        // A mandatory STRAAL changes how the sizes are judged: length, width and radius then count
        // as one group, reported only when all three are 0. With width 5 and length 0 the report
        // is empty, whereas without the radius 'Lengte' is reported by itself.
        if (radius) f[11] = {"STRAAL", "Straal", true};
        return f;
    };
    auto values = [](const std::string &code, double width) {
        xbase::Array v(12, Value::character("x"));
        // The cover scale is mandatory and blank in every case, yet no expected report names it:
        // mandatoryReport leaves this field out.
        v[5] = Value::character("  ");
        v[8] = Value::character(code);
        v[9] = Value::number(width);
        v[10] = Value::number(0);
        v[11] = Value::number(0);
        return v;
    };
    struct Case {
        bool radius, qrn;
        std::string code;
        double width;
        std::string report;
    };
    // The qrn flag matters only for a partly filled code: seven characters are "not completed",
    // eight are accepted, and eight blanks are "empty".
    const std::vector<Case> cases = {
        {false, false, "12345678", 5, "Mandatory field 'Lengte' is empty\r\n"},
        {false, true, "1234567", 5, "Mandatory field 'Code' is not completed\r\nMandatory field 'Lengte' is empty\r\n"},
        {false, false, "        ", 5, "Mandatory field 'Code' is empty\r\nMandatory field 'Lengte' is empty\r\n"},
        {true, false, "12345678", 0, "Mandatory fields 'Lengte', 'Breedte', and 'Straal' are all 0\r\n"},
        {true, false, "12345678", 5, ""},
        {true, true, "12345678", 5, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mandatoryReport(fields(c.radius), values(c.code, c.width), c.qrn), c.report);
}

TEST(SpeciesPlan, DeletesUpdatesAndAppends)
{
    // Entered rows get record 0, because a row is matched to a stored one by species number and
    // layer, not by record number.
    auto row = [](uint32_t record, int nr, const std::string &layer, const std::string &cover, double extra = 0) {
        return SpeciesRowData{record, nr, layer, cover, {Value::number(extra)}};
    };
    const std::vector<SpeciesRowData> stored = {row(1, 10, "1", "2a"), row(2, 11, "1", "r"), row(3, 10, "2", "1"),
                                                row(4, 12, "", "3")};
    // The plan mixes two kinds of numbers: remove and the first half of update hold stored record
    // numbers, append and the second half of update hold positions in the entered rows. So {4, 0}
    // rewrites record 4 from the first entered row.
    struct Case {
        std::vector<SpeciesRowData> entered;
        std::vector<uint32_t> remove;
        std::vector<std::pair<uint32_t, size_t>> update;
        std::vector<size_t> append;
    };
    const std::vector<Case> cases = {
        // Nothing changed.
        {{row(0, 10, "1", "2a"), row(0, 11, "1", "r"), row(0, 10, "2", "1"), row(0, 12, "", "3")}, {}, {}, {}},
        // One removed, one cover changed, one extra changed, one new.
        {{row(0, 12, "", "3", 7), row(0, 10, "1", "2b"), row(0, 10, "2", "1"), row(0, 13, "1", "+")},
         {2},
         {{1, 1}, {4, 0}},
         {3}},
        // The same species in another layer is another row.
        {{row(0, 10, "3", "2a")}, {1, 2, 3, 4}, {}, {0}},
        // A row without species number is never appended.
        {{row(0, 0, "", "")}, {1, 2, 3, 4}, {}, {}},
        // Twice the same species and layer: the second is new.
        {{row(0, 11, "1", "r"), row(0, 11, "1", "r")}, {1, 3, 4}, {}, {1}},
    };
    // The vectors are compared in order, so updates must follow the stored records, not the order
    // of entry: {1, 1} comes before {4, 0}.
    for (const Case &c : cases) {
        const SpeciesPlan plan = planSpeciesRows(stored, c.entered);
        EXPECT_EQ(plan.remove, c.remove);
        EXPECT_EQ(plan.update, c.update);
        EXPECT_EQ(plan.append, c.append);
    }
    // An extra value of another type counts as no difference.
    EXPECT_FALSE(ATTRCHANGED(row(1, 10, "1", "2a"), SpeciesRowData{0, 10, "1", "2a", {Value::character("x")}}));
}

} // namespace
