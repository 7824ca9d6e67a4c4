// The installed program-wide objects.
#include "core/globals.h"

namespace core
{

namespace
{

ACCESS *accessObject = nullptr;

} // namespace

ACCESS *OACCESS()
{
    return accessObject;
}

void installAccess(ACCESS *access)
{
    accessObject = access;
}

} // namespace core
