// ACCESS::AllowEdit for a catalogue entry: the edit right of the database a change is made in.
#include "core/access.h"
#include "core/global.h"
#include "core/globals.h"

namespace core
{

bool ACCESS::AllowEdit(const DbfEntry *entry) const
{
    if (!entry) {
        const GLOBAL *global = OGLOBAL();
        if (global && !global->aDbfSels.empty()) entry = global->aDbfSels.front().get();
    }
    if (!entry) return AllowEdit(std::string_view{}, std::string_view{});
    return AllowEdit(entry->name, entry->area);
}

} // namespace core
