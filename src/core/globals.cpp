// The installed program-wide objects.
#include "core/globals.h"

namespace core
{

namespace
{

// Holds one pointer for each program-wide object, with an accessor that returns it and an
// installer that overwrites it. Installing does not delete or check the object that was there
// before, and nullptr takes an object out. Access is not locked, so threads that install and read
// at the same time need their own synchronisation.
ACCESS *accessObject = nullptr;
GLOBAL *globalObject = nullptr;
AdminPort *adminObject = nullptr;
FloraPort *floraObject = nullptr;
FramePort *frameObject = nullptr;
SelectionPort *selectObject = nullptr;
BrowsePort *browseObject = nullptr;
ERRORS *errorsObject = nullptr;

} // namespace

ACCESS *OACCESS()
{
    return accessObject;
}

void installAccess(ACCESS *access)
{
    accessObject = access;
}

GLOBAL *OGLOBAL()
{
    return globalObject;
}

void installGlobal(GLOBAL *global)
{
    globalObject = global;
}

AdminPort *OADMIN()
{
    return adminObject;
}

void installAdmin(AdminPort *admin)
{
    adminObject = admin;
}

FloraPort *OFLORA()
{
    return floraObject;
}

void installFlora(FloraPort *flora)
{
    floraObject = flora;
}

FramePort *OWNDMAIN()
{
    return frameObject;
}

void installMainWindow(FramePort *frame)
{
    frameObject = frame;
}

SelectionPort *OSELECT()
{
    return selectObject;
}

void installSelect(SelectionPort *selection)
{
    selectObject = selection;
}

BrowsePort *OBROWSE()
{
    return browseObject;
}

void installBrowse(BrowsePort *browse)
{
    browseObject = browse;
}

ERRORS *OERRORS()
{
    return errorsObject;
}

void installErrors(ERRORS *errors)
{
    // The pointer is stored but never dereferenced here, so the forward declaration of its class
    // is enough.
    errorsObject = errors;
}

} // namespace core
