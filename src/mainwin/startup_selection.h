// What start-up and shut-down need of the selection: the exclusive hold on selected.dbf that
// keeps a second instance out, the SELECTION object with its window, and closing both at the
// end.
#pragma once

#include <memory>

#include "core/global_ports.h"

namespace mainwin
{

class MainFrame;

// Right after the local data folder is fixed: selected.dbf of that folder opened exclusively
// (created when missing) and held until closeSelection. False, after the stop box, when
// another instance holds it; nothing was written then.
bool holdSelectionTable();
// The frame's init handler: the selection (SELECTION:New) with its window in the frame.
std::unique_ptr<core::SelectionPort> createSelection(MainFrame &frame);
// Shut-down: the selection table and its window close; the hold ends.
void closeSelection(core::SelectionPort *selection);
// The table "sel" is open.
bool selectionOpen();

// The stop box of a selection table that cannot be opened exclusively.
std::string selectionStopMessage(const std::string &baseName);

} // namespace mainwin
