// The program-wide objects and their accessors. Start-up creates each object in its fixed
// order and installs it here; until then its accessor returns nullptr, and code that runs
// before that point must not use it. The owner (start-up, or the test fixture) keeps the
// object alive while it is installed and installs nullptr before destroying it.
#pragma once

namespace core
{

class ACCESS;

// Settings file, folders and user level.
ACCESS *OACCESS();
void installAccess(ACCESS *access);

} // namespace core
