// Deleting relevés ("Delete releves"): the marked relevés, a range and a list are counted in
// the dialog "Delete_Releves", and PACKDATABASE removes them with their species rows, remarks
// and provenance records from the database opened exclusively, then packs the tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/global.h"
#include "mainwin/browse_ops.h"

namespace mainwin
{

// The relevé numbers a range deletes: {0, 0} none; a lower limit of 0 with an upper one above
// 0 means 1 to the upper one; relevé 0 is never in it. {0, 0} for an empty or reversed range.
core::ReleveRange effectiveRange(const core::ReleveRange &range);

// What the dialog shows and edits.
struct DeleteForm {
    long marked = 0;
    core::ReleveRange range;
    std::vector<long> list;
    // The marked relevés, the numbers of the range and the list's length.
    long count() const;
    // "<n> releve is" or "<n> releves are" before "already marked for deletion ".
    std::string countText() const;
};

// The dialog "Delete_Releves": true after "&Delete" and a Yes to the question; the form then
// holds the range and list. The ui installs it; without it the dialog is cancelled.
class DeleteWindow
{
  public:
    virtual ~DeleteWindow() = default;
    virtual bool run(DeleteForm &form) = 0;
};
void installDeleteWindow(DeleteWindow *window); // the caller keeps ownership
// The question "&Delete" asks.
std::string deleteQuestion(long count);

// PACKDATABASE: on the open database's tables (opened exclusively), deletes every relevé that
// is marked, in the list, or within the effective range, with its species rows, remarks and
// provenance record; when any went, the three index files are erased and the tables packed.
// The count of relevés deleted.
long PACKDATABASE(const std::vector<long> &marked, const core::ReleveRange &range, const std::vector<long> &list);

// DELRELEVES: the whole command for the browse `host` over the single open database. The
// database is opened exclusively for the dialog; after Cancel or a failure it is opened
// shared again, after Delete the browse window closes and a new one shows the database.
void DELRELEVES(BrowseHost &host);

inline constexpr const char *kExclusiveRefused = "Unable to open the database in EXCLUSIVE mode";

} // namespace mainwin
