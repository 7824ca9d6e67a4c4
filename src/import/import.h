// The import dispatcher: every Import menu item calls _IMPORT with its import type. The
// importers register themselves per type, so an item is offered only once its importer is
// there. What lies above the logic (the clipboard, the header browse's order and filter)
// is reached through hooks that start-up installs.
#pragma once

#include <functional>

namespace importing
{

// The types the menu passes and the importers nothing reaches; 5, 9 and any other number
// have none.
inline constexpr int kXmlImport = 13;
inline constexpr int kUnderConstruction = 6;

using Importer = std::function<void()>;
// Registers (or, with an empty function, removes) the importer of a type.
void registerImporter(int nType, Importer importer);
bool importerAvailable(int nType);

struct ImportHooks {
    std::function<void()> clearClipboard; // empties the clipboard
    std::function<void()> setDefOrdFilt;  // the header browse in its default order, no filter
    std::function<void()> refreshBrowse;  // the header browse shows the table again
    std::function<void()> loadPopups;     // LOADPOPUPS(.T.): dictionary and popup lists loaded again
};
ImportHooks &importHooks();

// _IMPORT: refuses without the right to change the open database, clears the clipboard,
// resets the header browse and runs the importer of the type ("Under construction" for 6).
void _IMPORT(int nType);

} // namespace importing
