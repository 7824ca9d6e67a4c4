// The 8-character codes of old-code species lists: layers mapped onto the layers such a list
// has, merged entries, and the code of a key with its fall-backs. The list's rows are given
// as a table {number, layer} -> OLDLETCODE.
#include "species/species_codes.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

species::OldCodeRow rows(std::map<std::pair<int, int>, std::string> table)
{
    return [table](int nr, int layer) -> std::optional<std::string> {
        const auto it = table.find({nr, layer});
        if (it == table.end()) return std::nullopt;
        return it->second;
    };
}

core::SpeciesEntry entry(int nr, int layer, double value)
{
    return {nr, layer, value, {}, core::speciesKey(nr, layer)};
}

} // namespace

TEST(OldCodes, LayersMapOntoTheListsLayersAndMerge)
{
    const auto list =
        rows({{{5, 1}, "QUERROB1"}, {{5, 0}, "QUERROB "}, {{5, 6}, "QUERROB6"}, {{8, 0}, "POA_ANN "}});
    // Layers 2 and 3 become 1 and merge with layer 1 (MAXCOVER 10, 20 -> 28, then 5 -> 31.6);
    // layer 4 has no row of layer 4 and becomes 0; layer 9 is not mapped.
    const auto out = species::_8LETTERCODE(
        {entry(5, 2, 10), entry(5, 3, 20), entry(5, 1, 5), entry(5, 4, 3), entry(5, 6, 1), entry(8, 9, 2)},
        list);
    struct Expect {
        const char *key;
        double value;
    };
    const std::vector<Expect> expected = {{"    50", 3}, {"    51", 31.6}, {"    56", 1}, {"    80", 2}};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].key, expected[i].key);
        EXPECT_DOUBLE_EQ(out[i].value, expected[i].value) << expected[i].key;
    }
}

TEST(OldCodes, CodeOfAKey)
{
    const auto list = rows({{{5, 1}, "QUERROB1"}, {{5, 0}, "QUERROB "}});
    struct Case {
        const char *key, *code;
    };
    for (const Case &c : std::vector<Case>{
             {"    51", "QUERROB1"}, {"    56", "QUERROB "}, {"    50", "QUERROB "}, {"123456", "*12345**"}})
        EXPECT_EQ(species::LETTERCODE(c.key, list), c.code) << c.key;
}
