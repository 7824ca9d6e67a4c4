// The header form's placement of fields on pages and columns.
#include "database/releve_layout.h"

#include <algorithm>

namespace database
{

namespace
{

// Page and column of the entry at position p (from 1).
std::pair<int, int> slotOf(int p)
{
    if (p < 18) return {1, 1};
    if (p < 36) return {1, 2};
    const int page = 2 + (p - 36) / 40;
    // Page 6 would end at entry 235; entry 236 computes page 7, so it and all later ones join the
    // second column of page 6.
    if (page > kFormPages) return {kFormPages, 2};
    return {page, (p - 36) % 40 < 20 ? 1 : 2};
}

} // namespace

FormPlan placeFormFields(std::vector<int> order, int headerFields, bool qmn)
{
    constexpr int kQmnLead = 55;
    if (qmn) {
        const auto it = std::find(order.begin(), order.end(), kQmnLead);
        // The entries ahead of 55 each move down one position, which can change their slot: the
        // one at 17 goes to 18 and so into the second column of page 1.
        if (it != order.end()) std::rotate(order.begin(), it, it + 1);
    }
    FormPlan plan;
    // Pages and columns count from 1, so row 0 and column 0 of this array stay unused.
    int rows[kFormPages + 1][3] = {};
    for (size_t i = 0; i < order.size(); ++i) {
        const int field = order[i];
        if (field < 1 || field > headerFields) continue;
        if (field == kRemarksField) {
            plan.remarks = true;
            continue;
        }
        const auto [page, column] = slotOf(int(i) + 1);
        plan.places.push_back({field, page, column, rows[page][column]++});
    }
    for (int page = 1; page <= kFormPages; ++page)
        if ((page == 1 && plan.remarks) || rows[page][1] + rows[page][2] > 0) plan.pages.push_back(page);
    return plan;
}

} // namespace database
