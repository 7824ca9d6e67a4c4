// The index tree stays balanced however long its keys are: keys added one at a time through a
// work area, in rising, falling or shuffled order, leave a tree no deeper than log2(keys) + 1,
// in which every key is found and a walk either way gives them in order. Long keys leave room
// for only two entries on an interior page, the hardest case for keeping the tree shallow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "test_cdx_util.h"
#include "workarea_test_util.h"
#include "xbase/cdx_tag.h"

using namespace xbase;

namespace
{

enum class Order { Rising, Falling, Shuffled };

constexpr uint32_t kKeys = 2000;

// Str(i, 6, 0) + 100 blanks + "Alpha" + 95 blanks, cut or padded to the field's width.
std::string keyFor(uint32_t i, int width)
{
    std::string n = std::to_string(i);
    std::string k = std::string(6 - n.size(), ' ') + n + std::string(100, ' ') + "Alpha";
    k.resize(static_cast<size_t>(width), ' ');
    return k;
}

// log2(keys) + 1 while an interior page holds three entries or more. A page of two entries
// cannot always split into two halves of two; a page left with one entry takes a neighbour's
// next overflow before that neighbour splits, so two levels give about three branches: a
// depth of log_sqrt3(keys) + 1 at most.
size_t depthBound(uint64_t keys, int width)
{
    const double n = static_cast<double>(keys);
    const double levels = cdx::interiorCapacity(static_cast<uint16_t>(width)) >= 3 ? std::log2(n)
                                                                                 : 2 * std::log(n) / std::log(3.0);
    return static_cast<size_t>(std::floor(levels)) + 1;
}

using Case = std::tuple<int, Order, bool>;

class CdxDepth : public ::testing::TestWithParam<Case>
{
  public:
    int width() const { return std::get<0>(GetParam()); }
    bool shared() const { return std::get<2>(GetParam()); }

    std::vector<uint32_t> numbers() const
    {
        std::vector<uint32_t> v(kKeys);
        std::iota(v.begin(), v.end(), 1u);
        if (std::get<1>(GetParam()) == Order::Falling) std::reverse(v.begin(), v.end());
        if (std::get<1>(GetParam()) == Order::Shuffled) std::shuffle(v.begin(), v.end(), std::mt19937(7));
        return v;
    }

    WorkArea &openTable(const char *forCondition = "")
    {
        const std::string dbf = dir.path("long.dbf");
        DbfTable::create(dbf, {{"TXT", 'C', width(), 0}});
        WorkArea &a = ws.open(dbf, "long", {shared(), false});
        EXPECT_TRUE(a.createTag(dir.path("long.cdx"), {"ALL_FIELDS", "TXT", forCondition}));
        a.setOrder("ALL_FIELDS");
        return a;
    }

    void put(WorkArea &a, const std::string &key)
    {
        a.replace("TXT", Value::character(key));
        a.commit();
        if (shared()) a.unlock();
    }

    // Every key of `expected` (key -> record, in key order) is found, both walks give them in
    // order, and the tree is no deeper than the bound.
    void check(WorkArea &a, const std::vector<std::pair<std::string, uint32_t>> &expected, const char *stage)
    {
        SCOPED_TRACE(stage);
        ASSERT_EQ(a.keyCount(), expected.size());
        EXPECT_LE(a.controllingTag()->depth(), depthBound(expected.size(), width()));
        std::vector<uint32_t> order;
        for (const auto &[key, recno] : expected) {
            ASSERT_TRUE(a.seek(Value::character(key))) << key;
            ASSERT_EQ(a.recNo(), recno) << key;
            order.push_back(recno);
        }
        EXPECT_EQ(watest::walkForward(a), order);
        std::reverse(order.begin(), order.end());
        EXPECT_EQ(watest::walkBackward(a), order);
    }

    cdxtest::ScratchDir dir;
    Workspace ws;
};

TEST_P(CdxDepth, KeysAddedOneAtATimeKeepTheTreeBalanced)
{
    WorkArea &a = openTable();
    std::vector<std::pair<std::string, uint32_t>> expected;
    for (uint32_t i : numbers()) {
        uint32_t recno = a.appendBlank();
        put(a, keyFor(i, width()));
        expected.push_back({keyFor(i, width()), recno});
    }
    std::sort(expected.begin(), expected.end());
    check(a, expected, "after the appends");

    // Every third record takes a key above all others: its old key goes, a new one comes.
    for (auto &[key, recno] : expected) {
        if (recno % 3 != 0) continue;
        a.goTo(recno);
        if (shared()) {
            ASSERT_TRUE(a.lockRecord());
        }
        key = keyFor(kKeys + recno, width());
        put(a, key);
    }
    std::sort(expected.begin(), expected.end());
    check(a, expected, "after the key changes");
}

TEST_P(CdxDepth, DeletedRecordsLeaveABalancedTree)
{
    WorkArea &a = openTable("! Deleted()");
    std::vector<std::pair<std::string, uint32_t>> expected;
    for (uint32_t i : numbers()) {
        uint32_t recno = a.appendBlank();
        put(a, keyFor(i, width()));
        expected.push_back({keyFor(i, width()), recno});
    }
    // Nine records in ten go, in the order they came.
    std::vector<std::pair<std::string, uint32_t>> kept;
    for (const auto &[key, recno] : expected) {
        if (recno % 10 == 0) {
            kept.push_back({key, recno});
            continue;
        }
        a.goTo(recno);
        if (shared()) {
            ASSERT_TRUE(a.lockRecord());
        }
        a.deleteRecord();
        a.commit();
        if (shared()) a.unlock();
    }
    std::sort(kept.begin(), kept.end());
    check(a, kept, "after the deletes");
}

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    const char *orders[] = {"Rising", "Falling", "Shuffled"};
    return "Key" + std::to_string(std::get<0>(info.param)) + orders[static_cast<int>(std::get<1>(info.param))] +
           (std::get<2>(info.param) ? "Shared" : "Exclusive");
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, CdxDepth,
                         ::testing::Combine(::testing::Values(10, 100, 158, 206, 240),
                                            ::testing::Values(Order::Rising, Order::Falling, Order::Shuffled),
                                            ::testing::Bool()),
                         caseName);

} // namespace
