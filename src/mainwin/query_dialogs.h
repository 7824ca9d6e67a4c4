// The query builder's dialogs: "Query032" with its pages "Query1" (header criteria) and
// "Query2" (species criteria), the value dialogs "Range_of_items" and "List_of_items", the
// run's "Status_Select", and the restoring of a criteria file into the open dialog. The
// criteria themselves are built and run by QUERY (query.h); these functions only collect
// the user's choices and show the results.
#pragma once

#include <functional>
#include <optional>

#include "mainwin/query.h"
#include "xbase/value.h"

class QListWidget;

namespace mainwin
{

// The species selection the "And/&Or" and "And &Not" buttons open (SPECIES:Select over the
// current list): the chosen rows, nothing when cancelled. Tests put their own in; the call
// returns the one installed before, and an empty function restores the species dialog.
using SpeciesPicker = std::function<std::optional<xbase::Array>(const xbase::Array &initial, bool lMark)>;
SpeciesPicker setSpeciesPicker(SpeciesPicker picker);

// The dialog "Query032" over `query` (which keeps oDlg while it is shown): collects the
// criteria and, on "E&xecute", runs them behind the status dialog and writes "autosave.sel".
void showQuery(QUERY &query);

// The dialog "Status_Select": runs `bRun` with the dialog's texts and the abort flag as
// soon as it is shown, and closes when the run has ended. "&Cancel" only sets the flag.
// True when the user cancelled.
bool Status(const QUERY &query, const std::function<void(QuerySays &aSays, bool &lAbort)> &bRun);

// Adds the values of a file the user picks to a list box (the list dialog's "&Load").
void LoadFile(QListWidget &oList);

// "&Retrieve": a criteria file the user picks replaces the criteria of `query`, and the
// open query dialog shows them.
void Restore(QUERY &query);

} // namespace mainwin
