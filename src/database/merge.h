// Merging the selected relevés of the open database into one new relevé: each species' cover
// is the mean of its covers weighted by the relevés' plot areas, the header values are the
// first relevé's and the plot area is the sum.
#pragma once

#include <string>
#include <vector>

namespace database
{

// The dialog "Merge_Releves".
class MergeWindow
{
  public:
    virtual ~MergeWindow() = default;
    // True when "&Combine" closed it; `preserve` is check box 101.
    virtual bool show(const std::string &caption, bool &preserve) = 0;
};
void installMergeWindow(MergeWindow *window); // the caller keeps ownership

// The relevé numbers of the selection table "sel" that belong to the open database, in the
// selection's order.
std::vector<long> selectedInOpenDatabase();

// _MERGERELEVES: the relevés `numbers` of the open database into one new relevé, written in
// place under the file locks of every table it writes. With `preserve` the layers stay apart,
// else each species' layers are taken together into layer 0. The new relevé's number, or 0
// when nothing was written (after the message that says why).
long _MERGERELEVES(const std::vector<long> &numbers, bool preserve);

// MERGERELEVES: the menu command.
void MERGERELEVES();

} // namespace database
