// Appending another database to the open one, its relevés renumbered after the highest.
#pragma once

#include "core/global.h"

namespace database
{

// The menu command: a warning, then the catalogue dialog whose action is _APPENDDBASE.
void APPENDDBASE();
// The checks on the chosen source (not the open database itself; a provenance table when the
// open database keeps one), then the copying.
bool _APPENDDBASE(const core::DbfEntryPtr &source);
// The copying: true when every relevé of the source is in the open database.
bool __APPENDDBASE(const core::DbfEntryPtr &source);

} // namespace database
