// The program-wide objects and their accessors. Start-up creates each object in its fixed
// order and installs it here; until then its accessor returns nullptr, and code that runs
// before that point must not use it. The owner (start-up, or the test fixture) keeps the
// object alive while it is installed and installs nullptr before destroying it.
#pragma once

namespace core
{

class ACCESS;
class GLOBAL;
class AdminPort;
class FloraPort;
class SelectionPort;
class FramePort;
class BrowsePort;
class ERRORS;

// Settings file, folders and user level.
ACCESS *OACCESS();
void installAccess(ACCESS *access);

// The program state, created first (core/global.h).
GLOBAL *OGLOBAL();
void installGlobal(GLOBAL *global);

// The objects of the subsystems above the core, seen through the interfaces the core needs
// of them (core/global_ports.h): the provenance table TADMIN, the species-list store FLORA,
// the main frame, the selection SELECTION and the current header browse.
AdminPort *OADMIN();
void installAdmin(AdminPort *admin);
FloraPort *OFLORA();
void installFlora(FloraPort *flora);
FramePort *OWNDMAIN();
void installMainWindow(FramePort *frame);
SelectionPort *OSELECT();
void installSelect(SelectionPort *selection);
BrowsePort *OBROWSE();
void installBrowse(BrowsePort *browse);

// The message log (core/errors.h), created after FLORA.
ERRORS *OERRORS();
void installErrors(ERRORS *errors);

} // namespace core
