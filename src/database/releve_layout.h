// Where the header form puts each field: tab page, column and row, from the database's field
// order alone. The form's dialog reads this plan; nothing here knows widgets.
//
// Entries of the order are counted from 1, every entry (the remarks and fields the header
// lacks included), and the count decides the place: page 1 holds entries 1-17 in its first
// column and 18-35 in its second; each further page holds 20 entries per column (36-55 and
// 56-75 on page 2, and so on); page 6 takes whatever is left. Rows are counted per column
// over the controls actually placed, so a skipped entry leaves no gap.
#pragma once

#include <vector>

namespace database
{

// The header field of the remarks, shown in a box of its own on page 1.
inline constexpr int kRemarksField = 36;
inline constexpr int kFormPages = 6;

struct FormSlot {
    int field = 0;  // header field number
    int page = 1;   // 1 ... 6
    int column = 1; // 1 or 2
    int row = 0;    // from 0, within the page's column
};

struct FormPlan {
    std::vector<FormSlot> places; // the edit controls in order
    bool remarks = false;        // the remarks box is shown (page 1)
    std::vector<int> pages;      // pages that get a tab, ascending
};

// `order`: field numbers in form order; `headerFields`: the header table's field count;
// `qmn`: the monitoring layout, where field 55, when in the order, leads.
FormPlan placeFormFields(std::vector<int> order, int headerFields, bool qmn);

} // namespace database
