// The header form's placement of fields on pages, columns and rows, from the field order.
#include <gtest/gtest.h>

#include "database/releve_layout.h"

#include <numeric>

namespace
{

using database::placeFormFields;

std::vector<int> firstFields(int n)
{
    std::vector<int> order(size_t(n), 0);
    std::iota(order.begin(), order.end(), 1);
    return order;
}

const database::FormSlot *slotOf(const database::FormPlan &plan, int field)
{
    for (const auto &s : plan.places)
        if (s.field == field) return &s;
    return nullptr;
}

TEST(FormPlacement, PagesColumnsAndRowsFollowTheOrder)
{
    // Order 1..n with field 36 (the remarks) in it; places named by position = field number.
    struct Case {
        int fields;
        int field;
        int page, column, row;
    };
    const std::vector<Case> cases = {
        {40, 1, 1, 1, 0},  {40, 17, 1, 1, 16}, {40, 18, 1, 2, 0},  {40, 35, 1, 2, 17},
        {40, 37, 2, 1, 0}, {80, 55, 2, 1, 18}, {80, 56, 2, 2, 0},  {80, 76, 3, 1, 0},
        {240, 216, 6, 2, 0}, {240, 236, 6, 2, 20},
    };
    for (const Case &c : cases) {
        const auto plan = placeFormFields(firstFields(c.fields), c.fields, false);
        const auto *s = slotOf(plan, c.field);
        ASSERT_NE(s, nullptr) << c.field;
        EXPECT_EQ(s->page, c.page) << c.field;
        EXPECT_EQ(s->column, c.column) << c.field;
        EXPECT_EQ(s->row, c.row) << c.field;
    }
}

TEST(FormPlacement, EntryThirtySixOpensPageTwoAndTheRemarksStayOnPageOne)
{
    // The 36th entry is an ordinary field when the remarks come elsewhere in the order.
    std::vector<int> order = firstFields(35);
    order.push_back(40);
    order.insert(order.begin(), 36); // remarks first: every field moves one position on
    const auto plan = placeFormFields(order, 40, false);
    EXPECT_TRUE(plan.remarks);
    EXPECT_EQ(slotOf(plan, 36), nullptr);
    EXPECT_EQ(slotOf(plan, 35)->page, 2);
    EXPECT_EQ(slotOf(plan, 40)->page, 2);
    EXPECT_EQ(slotOf(plan, 17)->column, 2); // entry 18
    EXPECT_EQ(plan.pages, (std::vector<int>{1, 2}));
}

TEST(FormPlacement, OnlyPagesWithFieldsGetTabs)
{
    struct Case {
        std::vector<int> order;
        int headerFields;
        std::vector<int> pages;
        bool remarks;
    };
    const std::vector<Case> cases = {
        {{}, 40, {}, false},
        {{36}, 40, {1}, true},
        {{1, 2, 3}, 40, {1}, false},
        {firstFields(120), 120, {1, 2, 3, 4}, true},
        // Fields the header lacks get no control but count their position.
        {{1, 99, 98, 97}, 40, {1}, false},
    };
    for (const Case &c : cases) {
        const auto plan = placeFormFields(c.order, c.headerFields, false);
        EXPECT_EQ(plan.pages, c.pages);
        EXPECT_EQ(plan.remarks, c.remarks);
    }
    EXPECT_EQ(placeFormFields({1, 99, 2}, 40, false).places.size(), 2u);
    EXPECT_EQ(slotOf(placeFormFields({1, 99, 2}, 40, false), 2)->row, 1);
}

TEST(FormPlacement, MonitoringLayoutLeadsWithField55)
{
    const std::vector<int> order = {1, 2, 55, 3};
    const auto qmn = placeFormFields(order, 60, true);
    const auto plain = placeFormFields(order, 60, false);
    EXPECT_EQ(qmn.places.front().field, 55);
    EXPECT_EQ(qmn.places[1].field, 1);
    EXPECT_EQ(plain.places.front().field, 1);
    EXPECT_EQ(placeFormFields({1, 2}, 60, true).places.front().field, 1);
}

} // namespace
